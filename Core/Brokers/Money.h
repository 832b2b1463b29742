#pragma once
// Money amounts as the trading views show them, masked while the process-wide amount privacy
// switch is on.

#include <string>
#include <string_view>

namespace vc::core::brokers {

class Money {
public:
    static constexpr std::string_view MaskText = "••••";

    // While on, every amount formatted here reads MaskText. Off at start. The one switch is
    // AmountPrivacy's: setting it here raises its Changed as well.
    static bool Hidden() noexcept;
    static void SetHidden(bool hidden);

    // The mask while hidden, else the text.
    static std::string Mask(std::string_view text);

    // The magnitude with group separators and `decimals` decimals (invariant), then the currency
    // compared without regard to case: "USD" as "$" before the number, "EUR" as " €" after it, any
    // other code after a blank, none for an empty code; trimmed. Never masked.
    static std::string WithCurrency(double magnitude, std::string_view currency, int decimals);

    // "-" for a negative amount, then WithCurrency of its absolute value; masked while hidden.
    static std::string Plain(double amount, std::string_view currency = "USD", int decimals = 2);

    // "+" for zero or more, "-" below zero, then WithCurrency of the absolute value; masked while
    // hidden.
    static std::string Signed(double amount, std::string_view currency = "USD", int decimals = 2);
};

}  // namespace vc::core::brokers
