#pragma once
// One working order of the account as the last show-orders replay of the order plant listed it.

#include <cstdint>
#include <string>

#include "Core/Brokers/OrderKind.h"
#include "Core/Brokers/Side.h"

namespace vc::rithmic {

struct WorkingOrder {
    std::string BasketId;  // the gateway's identifier of the order
    std::string Tag;       // the order's user_tag; an order tag of this program for its own orders
    core::brokers::Side Side = core::brokers::Side::Buy;
    core::brokers::OrderKind Kind = core::brokers::OrderKind::Limit;
    double Price = 0;  // limit or trigger price; 0 for a market order
    std::int32_t Quantity = 0;                                        // contracts still open

    // Placed by this program: the tag starts with "QZV".
    bool IsOwn() const noexcept;
    // A protective stop of this program: the tag starts with "QZV-BE".
    bool IsProtective() const noexcept;

    // "WorkingOrder { BasketId = …, Tag = …, Side = Buy, Kind = Limit, Price = 5000.25, Quantity = 2,
    // IsOwn = True, IsProtective = False }"
    std::string ToString() const;

    bool operator==(const WorkingOrder&) const = default;
};

}  // namespace vc::rithmic
