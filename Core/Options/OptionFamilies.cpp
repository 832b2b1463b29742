/*
 * Chooses one family by narrowing to an exchange, then matching a trading class, then falling back
 * on the number of expiries.
 */
#include "Core/Options/OptionFamilies.h"

#include <vector>

#include "Core/Common/Text.h"

namespace vc::core::options {

using common::Text;

std::optional<OptionFamily> OptionFamilies::Pick(std::span<const OptionFamily> families, std::string_view exchange,
                                                 std::string_view tradingClass) {
    // Pointers into the caller's span, so no family is copied until the chosen one is returned.
    std::vector<const OptionFamily*> candidates;
    for (const OptionFamily& f : families)
        if (Text::EqualsIgnoreCase(f.Exchange, exchange)) candidates.push_back(&f);
    if (candidates.empty())
        for (const OptionFamily& f : families) candidates.push_back(&f);
    if (candidates.empty()) return std::nullopt;

    for (const OptionFamily* f : candidates)
        if (Text::EqualsIgnoreCase(f->TradingClass, tradingClass)) return *f;

    // A null Expirations pointer counts as 0 expiries.
    const auto expiries = [](const OptionFamily* f) { return f->Expirations ? f->Expirations->size() : 0; };
    const OptionFamily* most = candidates.front();
    for (const OptionFamily* f : candidates)
        if (expiries(f) > expiries(most)) most = f;
    return *most;
}

}  // namespace vc::core::options
