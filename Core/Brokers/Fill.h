#pragma once

#include "Core/Brokers/Order.h"

namespace vc::core::brokers {

// One order filled completely at one price.
struct Fill {
    brokers::Order Order;
    double Price = 0;

    bool operator==(const Fill&) const = default;
};

}  // namespace vc::core::brokers
