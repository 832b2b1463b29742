/*
 * Builds the text of an amount in two layers: WithCurrency places the number and the currency,
 * while Plain and Signed put the sign in front and apply the mask. The switch itself lives in
 * AmountPrivacy and is read anew at each call.
 */
#include "Core/Brokers/Money.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"

namespace vc::core::brokers {

bool Money::Hidden() noexcept { return common::AmountPrivacy::Hidden(); }

void Money::SetHidden(bool hidden) { common::AmountPrivacy::Set(hidden); }

std::string Money::Mask(std::string_view text) { return std::string(Hidden() ? MaskText : text); }

std::string Money::WithCurrency(double magnitude, std::string_view currency, int decimals) {
    // Keeps the format valid for odd arguments: -1 becomes "N0" and 150 becomes "N99".
    const int places = std::clamp(decimals, 0, 99);
    const std::string number = common::FormatNumber(magnitude, fmt::format("N{}", places));
    std::string text;
    if (common::Text::EqualsIgnoreCase(currency, "USD")) {
        text.append("$").append(number);
    } else if (common::Text::EqualsIgnoreCase(currency, "EUR")) {
        text.append(number).append(" €");
    } else {
        text.append(number);
        if (!currency.empty()) text.append(" ").append(currency);
    }
    return std::string(common::Text::Trim(text));
}

std::string Money::Plain(double amount, std::string_view currency, int decimals) {
    // The mask replaces the whole text, sign included, so a hidden amount does not show whether it
    // is a gain or a loss.
    if (Hidden()) return std::string(MaskText);
    std::string text(amount < 0 ? "-" : "");
    // The sign is already written, hence the absolute value: -1234.5 in USD gives "-$1,234.50", in
    // EUR "-1,234.50 €".
    return text.append(WithCurrency(std::fabs(amount), currency, decimals));
}

std::string Money::Signed(double amount, std::string_view currency, int decimals) {
    if (Hidden()) return std::string(MaskText);
    std::string text(amount < 0 ? "-" : "+");
    return text.append(WithCurrency(std::fabs(amount), currency, decimals));
}

}  // namespace vc::core::brokers
