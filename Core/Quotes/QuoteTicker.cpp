/*
 * Keeps the latest positive price of each kind, live and delayed fields sharing one slot, and
 * builds a quote from them on demand.
 */
#include "Core/Quotes/QuoteTicker.h"

namespace vc::core::quotes {

void QuoteTicker::OnPrice(int field, double price) noexcept {
    if (!(price > 0)) return;  // also NaN
    switch (field) {
        case BidField:
        case DelayedBidField: bid_ = price; break;
        case AskField:
        case DelayedAskField: ask_ = price; break;
        case LastField:
        case DelayedLastField: last_ = price; break;
        case CloseField:
        case DelayedCloseField: close_ = price; break;
        default: break;
    }
}

std::optional<Quote> QuoteTicker::Current() const noexcept {
    std::optional<double> price = last_;
    // Bid 10 and ask 11 give 10.5, but only until a first last price arrives.
    if (!price && bid_ && ask_) price = (*bid_ + *ask_) * 0.5;
    if (!price || !close_) return std::nullopt;
    return Quote{*price, *close_};
}

}  // namespace vc::core::quotes
