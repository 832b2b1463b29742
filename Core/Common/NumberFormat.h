#pragma once
// Number texts in a fixed culture, never the machine's locale.
//
// Patterns:
//  - standard: "G" / "R" / "" (shortest round-trip), "F<d>" (fixed, d decimals, default 2),
//    "N<d>" (fixed with group separators, default 2), "P<d>" (percent);
//  - custom: up to three sections "positive;negative;zero" of '0' (digit shown always), '#'
//    (digit shown when significant), '.', ',' (groups of three between digit placeholders),
//    '%' (times 100), quoted '...' / "..." and \x literals; other characters are literals.
//    A single section prefixes negatives with "-"; with two or more the negative section
//    carries its own signs. A value that rounds to zero takes the zero section (or the first),
//    without a sign.
// Rounding keeps the shortest round-trip digits of the value and rounds them halves away from
// zero, so 0.125 with "0.00" is "0.13" and 2.675 is "2.68".

#include <string>
#include <string_view>

namespace vc::core::common {

enum class NumberCulture {
    Invariant,  // "." decimal, "," groups, "NaN", "Infinity"
    Spanish,    // es-ES: "," decimal, "." groups
};

std::string FormatNumber(double value, std::string_view pattern,
                         NumberCulture culture = NumberCulture::Invariant);

// Integers format exactly (no detour through double for large 64-bit values).
std::string FormatInteger(long long value, std::string_view pattern,
                          NumberCulture culture = NumberCulture::Invariant);

}  // namespace vc::core::common
