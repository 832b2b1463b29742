#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vc::core::panel {

// The order id of a strategy's entry, or why it was not placed. Both when the entry works but the
// placement was refused in part (a copy group whose slave failed).
struct StrategyEntryResult {
    std::optional<std::int32_t> OrderId;
    std::optional<std::string> Error;

    bool operator==(const StrategyEntryResult&) const = default;
};

}  // namespace vc::core::panel
