#pragma once

namespace vc::ibkr {

// Attributes of a bid/ask tick.
struct TwsTickAttribBidAsk {
    bool BidPastLow = false;
    bool AskPastHigh = false;

    bool operator==(const TwsTickAttribBidAsk&) const = default;
};

}  // namespace vc::ibkr
