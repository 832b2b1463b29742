#pragma once

#include <cstdint>

#include "Core/Brokers/Side.h"
#include "Core/Common/Numeric.h"

namespace vc::core::hedge {

// A real hedge order to send: Sell opens the short, Buy closes it. The limit is not yet on the
// tick grid.
struct HedgeOrderPlan {
    brokers::Side Side = brokers::Side::Sell;
    std::int32_t Contracts = 0;
    double LimitPrice = 0;

    bool operator==(const HedgeOrderPlan& o) const noexcept {
        return Side == o.Side && Contracts == o.Contracts && common::SameDouble(LimitPrice, o.LimitPrice);
    }
};

}  // namespace vc::core::hedge
