/*
 * Gates a strategy's entries through state that later calls read back. TryPlace tests first and
 * records last, so a refused entry uses up neither its zone nor a place on the candle. NoteCancel,
 * also reached through TryCancelAll, sets the pause that TryPlace tests. NewDay leaves that pause,
 * the in-flight mark and the candle count alone.
 */
#include "Core/AutoStrategies/OrderGuard.h"

#include <functional>

namespace vc::core::autostrategies {

std::size_t OrderGuard::KeyHash::operator()(double key) const noexcept {
    // KeyEqual treats all NaN keys as equal whatever their bits, so they must share one hash.
    return key != key ? 0x7ff8u : std::hash<double>{}(key);
}

OrderGuard::Placement OrderGuard::TryPlace(const AutoStrategySettings& settings, double zoneKey,
                                           std::int32_t candleIndex, std::int32_t liveOrders, Instant now) {
    // The null guard makes Finish do nothing, so dropping a refused placement cannot clear the
    // mark of one still in flight.
    auto refuse = [](GuardVerdict verdict) { return Placement(nullptr, verdict); };
    if (hardStopped_) return refuse(GuardVerdict::Stopped);
    if (usedZones_.count(zoneKey)) return refuse(GuardVerdict::ZoneAlreadyUsed);
    if (inFlight_) return refuse(GuardVerdict::Busy);
    if (now < blockedUntil_) return refuse(GuardVerdict::CancelBlock);
    if (liveOrders >= settings.MaxLiveOrders) return refuse(GuardVerdict::MaxLiveOrders);
    // Tests for a different index, not a higher one, so going back to an earlier candle restarts
    // the count too.
    if (candleIndex != candle_) {
        candle_ = candleIndex;
        placedThisCandle_ = 0;
    }
    if (placedThisCandle_ >= settings.MaxNewOrdersPerCandle) return refuse(GuardVerdict::MaxPerCandle);
    inFlight_ = true;
    usedZones_.insert(zoneKey);
    ++placedThisCandle_;
    return Placement(this, GuardVerdict::Allowed);
}

bool OrderGuard::TryCancelAll(const AutoStrategySettings& settings, std::int32_t candleIndex, Instant now) {
    if (candleIndex == cancelAllCandle_) return false;
    cancelAllCandle_ = candleIndex;
    NoteCancel(settings, now);
    return true;
}

void OrderGuard::NoteCancel(const AutoStrategySettings& settings, Instant now) {
    const auto pause = std::chrono::duration_cast<Instant::duration>(
        std::chrono::milliseconds(settings.CancelRearmBlockMs > 0 ? settings.CancelRearmBlockMs : 0));
    // Subtracting from the maximum avoids the overflow that now + pause could cause; a pause of 0
    // ends at once.
    blockedUntil_ = now > Instant::max() - pause ? Instant::max() : now + pause;
}

void OrderGuard::NewDay() {
    hardStopped_ = false;
    usedZones_.clear();
    cancelAllCandle_ = std::numeric_limits<std::int32_t>::min();
}

}  // namespace vc::core::autostrategies
