#pragma once
// Names the trading sound that a change of one trading session's state deserves, from successive
// observations of its working orders (with their exit roles) and its signed position: an order
// placed or cancelled, a position opened, or closed by hand, by its stop or by its target.
// One per chart window, fed on the UI thread; no locks.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Core/Brokers/ExitRole.h"

namespace vc::core::sounds {

class TradingSoundMonitor {
public:
    // A working order: its id and its exit role against the position, none for other orders.
    using OrderRole = std::pair<std::int32_t, std::optional<brokers::ExitRole>>;

    // The event key of SoundEvents for the change since the previous observation of the same
    // session, or none. The first observation of a session (by its serial) only records it.
    // Order ids are unique within one observation.
    std::optional<std::string_view> Observe(std::uint64_t sessionSerial, std::span<const OrderRole> orders,
                                            std::int32_t position);

private:
    std::optional<std::uint64_t> sessionId_;
    std::unordered_map<std::int32_t, std::optional<brokers::ExitRole>> orderRoles_;
    std::int32_t position_ = 0;
    std::set<brokers::ExitRole> pendingExitRoles_;
};

}  // namespace vc::core::sounds
