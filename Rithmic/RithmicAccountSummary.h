#pragma once
// The figures of a Rithmic account from its PnL plant: balance, profit closed today, currency and
// the latest open profit (none until one parsed).

#include <optional>
#include <string>
#include <string_view>

namespace vc::rithmic {

struct RithmicAccountSummary {
    double Balance = 0;
    double DayClosedPnl = 0;
    std::string Currency = "USD";
    std::optional<double> OpenPnl;

    bool operator==(const RithmicAccountSummary&) const = default;

    // A money field of an account update: a decimal number in the invariant form with blanks
    // around it, a sign, a decimal point and an exponent allowed; none for anything else
    // (thousands separators, currency symbols, parentheses, NaN, infinities).
    static std::optional<double> ParseMoney(std::string_view text) noexcept;
};

}  // namespace vc::rithmic
