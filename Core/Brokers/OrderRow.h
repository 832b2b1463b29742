/*
 * Holds plain values for display, copied from an order together with its symbol, so a row does not
 * follow later changes to the order.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Core/Brokers/OrderKind.h"
#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

// One working order of the left panel.
struct OrderRow {
    // PanelRows::FromOrders fills the members by position, so their order here must match the list
    // there.
    std::string Symbol;
    brokers::Side Side = brokers::Side::Buy;
    OrderKind Kind = OrderKind::Limit;
    std::int32_t Quantity = 0;
    double Price = 0;
    bool IsProtective = false;
    std::int32_t OrderId = 0;
    bool IsExternal = false;

    bool operator==(const OrderRow&) const = default;
};

}  // namespace vc::core::brokers
