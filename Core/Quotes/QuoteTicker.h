#pragma once
// The latest bid, ask, last price and previous close of one instrument, from broker tick fields.
// Not thread-safe: its owner serialises access.

#include <optional>

#include "Core/Quotes/Quote.h"

namespace vc::core::quotes {

class QuoteTicker {
public:
    static constexpr int BidField = 1;
    static constexpr int AskField = 2;
    static constexpr int LastField = 4;
    static constexpr int CloseField = 9;
    static constexpr int DelayedBidField = 66;
    static constexpr int DelayedAskField = 67;
    static constexpr int DelayedLastField = 68;
    static constexpr int DelayedCloseField = 75;

    // Records a price of a known field; prices that are not numbers or are 0 or less are ignored.
    void OnPrice(int field, double price) noexcept;

    // The last price (else the bid-ask midpoint) with the previous close; none unless both known.
    std::optional<Quote> Current() const noexcept;

private:
    std::optional<double> last_;
    std::optional<double> bid_;
    std::optional<double> ask_;
    std::optional<double> close_;
};

}  // namespace vc::core::quotes
