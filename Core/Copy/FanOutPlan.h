#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vc::core::copy {

// What a copy group sends for one order: a quantity per member, master first, or why nothing.
struct FanOutPlan {
    std::vector<std::pair<std::string, std::int32_t>> Orders;  // (account, quantity); empty when refused
    std::optional<std::string> Refusal;

    bool IsAllowed() const noexcept { return !Refusal; }

    bool operator==(const FanOutPlan&) const = default;
};

}  // namespace vc::core::copy
