#pragma once
// The broker's contract texts (right, expiry, multiplier) as typed values. Nothing here fails:
// unreadable texts give false, or the multiplier 100.

#include <chrono>
#include <string_view>

#include "Core/Options/OptionRight.h"

namespace vc::core::options {

class OptionContractText {
public:
    static constexpr double DefaultMultiplier = 100;

    // "C"/"CALL" and "P"/"PUT", trimmed, in any letter case. On false `right` is Call.
    static bool TryParseRight(std::string_view text, OptionRight& right);
    // The first 8 characters as "yyyyMMdd"; later characters (a time) are not read. On false
    // `expiry` is 1 January of year 1.
    static bool TryParseExpiry(std::string_view text, std::chrono::year_month_day& expiry);
    // An invariant number (white space around it, a sign, a decimal point and an exponent; no
    // grouping, no NaN or infinity) when above 0, else 100.
    static double ParseMultiplier(std::string_view text);
};

}  // namespace vc::core::options
