/*
 * Compares each observation with the stored one and names at most one event, testing position
 * changes before order changes. An exit order that disappears while the position stays put is
 * ambiguous, since the fill may show in the position later. Its role therefore waits in
 * pendingExitRoles_ for one more observation, which settles it as a close or a cancellation.
 */
#include "Core/Sounds/TradingSoundMonitor.h"

#include "Core/Sounds/SoundEvents.h"

namespace vc::core::sounds {

using brokers::ExitRole;

std::optional<std::string_view> TradingSoundMonitor::Observe(std::uint64_t sessionSerial,
                                                             std::span<const OrderRole> orders,
                                                             std::int32_t position) {
    std::unordered_map<std::int32_t, std::optional<ExitRole>> current(orders.begin(), orders.end());

    // Another serial replaces the whole baseline; comparing across sessions would report orders as
    // placed or cancelled.
    if (sessionId_ != sessionSerial) {
        sessionId_ = sessionSerial;
        orderRoles_ = std::move(current);
        position_ = position;
        pendingExitRoles_.clear();
        return std::nullopt;
    }

    bool added = false;
    for (const auto& [id, role] : current)
        if (!orderRoles_.contains(id)) added = true;
    bool removed = false;
    bool removedOther = false;
    std::set<ExitRole> removedExitRoles;
    for (const auto& [id, role] : orderRoles_) {
        if (current.contains(id)) continue;
        removed = true;
        if (role) removedExitRoles.insert(*role);
        else removedOther = true;
    }

    const std::int32_t previous = position_;
    orderRoles_ = std::move(current);
    position_ = position;

    if (previous == 0 && position != 0) {
        pendingExitRoles_.clear();
        return SoundEvents::PositionOpened;
    }
    if (previous != 0 && position == 0) {
        // With position 2, a vanished stop gives no sound and leaves {Stop} pending; if the next
        // observation has position 0, that role makes it a close by stop.
        const std::set<ExitRole> roles = pendingExitRoles_.empty() ? removedExitRoles : pendingExitRoles_;
        pendingExitRoles_.clear();
        if (roles.contains(ExitRole::Stop)) return SoundEvents::PositionClosedByStop;
        if (roles.contains(ExitRole::Target)) return SoundEvents::PositionClosedByTarget;
        return SoundEvents::PositionClosed;
    }
    if (!pendingExitRoles_.empty()) {
        // The exit orders that vanished last time were cancelled: the position did not close.
        pendingExitRoles_.clear();
        return SoundEvents::OrderCancelled;
    }
    // A removal that comes with a changed position, such as 2 to 1, is not taken for a
    // cancellation.
    if (removed && position == previous) {
        if (removedExitRoles.empty() || removedOther) return SoundEvents::OrderCancelled;
        pendingExitRoles_ = std::move(removedExitRoles);
        return std::nullopt;
    }
    if (added) return SoundEvents::OrderPlaced;
    return std::nullopt;
}

}  // namespace vc::core::sounds
