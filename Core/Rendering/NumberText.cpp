/*
 * Looks small whole numbers up in prebuilt string tables and hands everything else to the general
 * formatter. Both lookups test the range before casting to an index, so fractions, large values,
 * infinities and NaN take the slower path.
 */
#include "Core/Rendering/NumberText.h"

#include <array>
#include <cmath>

#include "Core/Common/NumberFormat.h"

namespace vc::core::rendering {

namespace {

constexpr int TableSize = 10000;

struct Tables {
    std::array<std::string, TableSize> plain;
    std::array<std::string, TableSize> positive;
    std::array<std::string, TableSize> negative;

    Tables() {
        for (int n = 0; n < TableSize; ++n) {
            plain[static_cast<std::size_t>(n)] = std::to_string(n);
            positive[static_cast<std::size_t>(n)] = "+" + plain[static_cast<std::size_t>(n)];
            negative[static_cast<std::size_t>(n)] = "-" + plain[static_cast<std::size_t>(n)];
        }
    }
};

const Tables& TheTables() {
    // The language builds this static once, on the first call, even if several threads arrive
    // together; afterwards it is only read.
    static const Tables tables;
    return tables;
}

// Infinity equals its own floor and counts as whole here, so the callers' range test is what keeps
// it out of the tables.
bool IsWhole(double value) noexcept { return value == std::floor(value); }

}  // namespace

std::string NumberText::Plain(double value) {
    if (value >= 0 && value < TableSize && IsWhole(value)) return TheTables().plain[static_cast<std::size_t>(value)];
    return common::FormatNumber(value, "G");
}

std::string NumberText::Signed(double value) {
    if (std::fabs(value) < TableSize && IsWhole(value)) {
        // Negative zero also satisfies value >= 0 and so reads "+0".
        if (value >= 0) return TheTables().positive[static_cast<std::size_t>(value)];
        return TheTables().negative[static_cast<std::size_t>(-value)];
    }
    return common::FormatNumber(value, "+0.##;-0.##;+0");
}

}  // namespace vc::core::rendering
