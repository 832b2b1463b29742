#pragma once

namespace vc::core::indicators {

// Which side of a candle was confirmed as clearly easier than usual.
enum class EaseConfirmation {
    None = 0,
    Bullish = 1,
    Bearish = 2,
};

}  // namespace vc::core::indicators
