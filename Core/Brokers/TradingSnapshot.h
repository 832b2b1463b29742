#pragma once
// The published state of a trading session. Immutable once published; two snapshots are equal
// only when they share their order list.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Brokers/Order.h"
#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

struct TradingSnapshot {
    using OrderList = std::shared_ptr<const std::vector<Order>>;

    std::int32_t PositionQuantity = 0;  // positive long, negative short
    double AveragePrice = 0;            // 0 when flat
    double RealizedPoints = 0;          // price points times contracts
    OrderList Orders = NoOrders();      // copies of the working orders; never null
    bool PositionLoaded = true;         // false while a broker session has not heard its position yet
    // The broker's position report is away: the position is the last one read, moved by the fills
    // heard since.
    bool PositionStale = false;
    // While stale, fills were heard that cannot be matched with the position read: it cannot be
    // known until the report is back.
    bool PositionUnknown = false;
    bool OrdersLoaded = true;  // false while a broker session has not read its working orders yet

    static const OrderList& NoOrders() {
        static const OrderList empty = std::make_shared<const std::vector<Order>>();
        return empty;
    }

    bool operator==(const TradingSnapshot& o) const noexcept {
        return PositionQuantity == o.PositionQuantity && common::SameDouble(AveragePrice, o.AveragePrice) &&
               common::SameDouble(RealizedPoints, o.RealizedPoints) && Orders == o.Orders &&
               PositionLoaded == o.PositionLoaded && PositionStale == o.PositionStale &&
               PositionUnknown == o.PositionUnknown && OrdersLoaded == o.OrdersLoaded;
    }
};

using TradingSnapshotPtr = std::shared_ptr<const TradingSnapshot>;

}  // namespace vc::core::brokers
