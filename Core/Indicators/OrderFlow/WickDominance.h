#pragma once

namespace vc::core::indicators {

// Which aggressive side traded more in a candle's wick.
enum class WickDominance {
    Ask = 0,       // more buy volume
    Bid = 1,       // more sell volume
    Balanced = 2,  // equal
};

}  // namespace vc::core::indicators
