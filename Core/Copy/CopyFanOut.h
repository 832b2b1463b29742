#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Brokers/Order.h"
#include "Core/Copy/CopyGroup.h"
#include "Core/Copy/FanOutPlan.h"

namespace vc::core::copy {

class CopyFanOut {
public:
    using IsReady = std::function<bool(const std::string& account)>;

    // Every member ready and no multiplied quantity above the maximum: the quantity of each member,
    // master first; otherwise the first refusal, and nothing is sent.
    static FanOutPlan PlanPlace(const CopyGroup& group, std::int32_t quantity, std::int32_t maxQuantity,
                                const IsReady& isReady);

    // The slave's first own order with the master order's side, kind and exact price (the quantity
    // is not compared).
    static std::optional<brokers::Order> FindTwin(const brokers::Order& masterOrder,
                                                  const std::vector<brokers::Order>& slaveOrders);

    static FanOutPlan Refuse(std::string reason) { return {{}, std::move(reason)}; }
};

}  // namespace vc::core::copy
