#pragma once

#include <cstdint>

#include "Core/Brokers/OrderKind.h"
#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

// One exit order of a filled bracket: the arguments of the PlaceAsync that sends it.
struct ExitOrder {
    brokers::Side Side = brokers::Side::Sell;
    OrderKind Kind = OrderKind::Stop;
    double Price = 0;
    std::int32_t Quantity = 0;

    bool operator==(const ExitOrder&) const = default;
};

}  // namespace vc::core::brokers
