#pragma once

namespace vc::core::brokers {

// The side of an order or a fill.
enum class Side {
    Buy = 0,
    Sell = 1,
};

}  // namespace vc::core::brokers
