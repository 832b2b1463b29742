#pragma once

#include <cstdint>

namespace vc::core::brokers {

// The position of a session as its panel row needs it.
struct TradingSnapshotView {
    std::int32_t Quantity = 0;
    double AveragePrice = 0;

    bool operator==(const TradingSnapshotView&) const = default;
};

}  // namespace vc::core::brokers
