/*
 * Turns a money text into a finite double, giving none when parsing fails or yields NaN or an
 * infinity.
 */
#include "Rithmic/RithmicAccountSummary.h"

#include <cmath>

#include "Core/Common/NumberParse.h"

namespace vc::rithmic {

std::optional<double> RithmicAccountSummary::ParseMoney(std::string_view text) noexcept {
    const std::optional<double> value = core::common::NumberParse::Float(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace vc::rithmic
