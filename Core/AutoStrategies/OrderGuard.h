#pragma once
// The admission state of one running strategy: refuses a new entry after the daily hard stop, for
// a zone already traded today, while an admitted placement is still being sent, during the pause
// after a cancellation, at the live-order limit and beyond the per-candle limit; allows one
// cancel-all per candle. Callers pass counts, candle indexes and instants; nothing here knows
// orders or brokers. Not thread-safe: one logical flow at a time (the strategy manager on the UI
// thread, or a backtest on its worker).
//
// Calling protocol: for every entry ask OrderCapacity::Additional first (make room or stop at 0),
// then TryPlace; an allowed placement is sent and its Placement finished (or destroyed) when the
// send has completed or failed; every cancellation of one of the strategy's orders is followed by
// NoteCancel; each Madrid trading day starts with NewDay; a day's loss reaching DailyLossLimit
// calls EngageHardStop and cancels the pending orders.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/AutoStrategies/GuardVerdict.h"

namespace vc::core::autostrategies {

class OrderGuard {
public:
    using Instant = std::chrono::system_clock::time_point;

    // The verdict of one TryPlace. An allowed placement keeps the guard busy until it is finished:
    // by Finish, or at the latest when the Placement is destroyed (an exception or a cancelled
    // send included), so that no path leaves the strategy Busy for good. Move-only; must not
    // outlive its guard.
    class [[nodiscard]] Placement {
    public:
        Placement(Placement&& other) noexcept : guard_(other.guard_), verdict_(other.verdict_) {
            other.guard_ = nullptr;
        }
        Placement& operator=(Placement&& other) noexcept {
            if (this != &other) {
                Finish();
                guard_ = other.guard_;
                verdict_ = other.verdict_;
                other.guard_ = nullptr;
            }
            return *this;
        }
        Placement(const Placement&) = delete;
        Placement& operator=(const Placement&) = delete;
        ~Placement() { Finish(); }

        GuardVerdict Verdict() const noexcept { return verdict_; }
        bool Allowed() const noexcept { return verdict_ == GuardVerdict::Allowed; }

        // The send has completed or failed: PlaceFinished, once.
        void Finish() noexcept {
            if (guard_) guard_->PlaceFinished();
            guard_ = nullptr;
        }

    private:
        friend class OrderGuard;
        Placement(OrderGuard* guard, GuardVerdict verdict) noexcept : guard_(guard), verdict_(verdict) {}

        OrderGuard* guard_;  // set while an allowed placement is unfinished
        GuardVerdict verdict_;
    };

    OrderGuard() = default;
    OrderGuard(const OrderGuard&) = delete;
    OrderGuard& operator=(const OrderGuard&) = delete;

    bool HardStopped() const noexcept { return hardStopped_; }

    // Checks, in order: hard stop, zone used today, a placement in flight, the cancel pause (over
    // at exactly its end), live orders at MaxLiveOrders, then (after restarting the count on a new
    // candle index) MaxNewOrdersPerCandle. Admitting records the zone, counts the order on the
    // candle and marks the placement in flight. A refusal changes nothing but that count restart.
    Placement TryPlace(const AutoStrategySettings& settings, double zoneKey, std::int32_t candleIndex,
                       std::int32_t liveOrders, Instant now);

    // The admitted placement has completed, whatever its outcome.
    void PlaceFinished() noexcept { inFlight_ = false; }

    // Whether the caller should cancel all pending orders now: once per candle index (noting the
    // cancellation).
    bool TryCancelAll(const AutoStrategySettings& settings, std::int32_t candleIndex, Instant now);

    // An order of the strategy was cancelled: new orders wait CancelRearmBlockMs from now (a later
    // cancellation always moves the pause to its own end).
    void NoteCancel(const AutoStrategySettings& settings, Instant now);

    void EngageHardStop() noexcept { hardStopped_ = true; }

    // A new trading day: hard stop off, zones forgotten, cancel-all mark cleared.
    void NewDay();

private:
    // Zone keys by exact value; NaN equals NaN, 0 equals -0.
    struct KeyHash {
        std::size_t operator()(double key) const noexcept;
    };
    struct KeyEqual {
        bool operator()(double a, double b) const noexcept { return a == b || (a != a && b != b); }
    };

    std::unordered_set<double, KeyHash, KeyEqual> usedZones_;
    std::int32_t candle_ = -1;
    std::int32_t placedThisCandle_ = 0;
    bool inFlight_ = false;
    Instant blockedUntil_ = Instant::min();
    std::int32_t cancelAllCandle_ = std::numeric_limits<std::int32_t>::min();
    bool hardStopped_ = false;
};

}  // namespace vc::core::autostrategies
