#pragma once

#include <cstdint>
#include <optional>

#include "Core/Options/ChainQuoteView.h"

namespace vc::core::options {

class StrategyLegPricing {
public:
    // The natural price of a leg: the ask for a buy (quantity above 0), the bid otherwise; none
    // without a view or without that side. No fallback to the other side, the mid or the last.
    static std::optional<double> MarketPrice(std::int32_t quantity, const std::optional<ChainQuoteView>& view) noexcept {
        if (!view) return std::nullopt;
        return quantity > 0 ? view->Ask : view->Bid;
    }
};

}  // namespace vc::core::options
