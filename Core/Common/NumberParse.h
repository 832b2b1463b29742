#pragma once
// Numbers read from texts in the invariant form ("." decimal point), never the machine's locale.

#include <optional>
#include <string_view>

namespace vc::core::common {

class NumberParse {
public:
    // A floating-point number with white space around it, an optional sign, a decimal point and an
    // exponent ("  -1.5e3 "); none for anything else, group separators included.
    static std::optional<double> Float(std::string_view text) noexcept;
};

}  // namespace vc::core::common
