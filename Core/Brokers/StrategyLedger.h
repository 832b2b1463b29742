#pragma once
// One automatic strategy's own position, average entry and the points it realised on the current
// local calendar day, from the executions that carry its key. Not stored; not synchronised (its
// strategy manager calls it one call at a time).

#include <chrono>
#include <cstdint>
#include <optional>

#include "Core/Brokers/PositionBook.h"
#include "Core/Brokers/Side.h"
#include "Core/Common/TimeZones.h"

namespace vc::core::brokers {

class StrategyLedger {
public:
    // Days are those of the given zone; without one, of the computer's local clock.
    explicit StrategyLedger(std::optional<common::TimeZone> zone = std::nullopt) : zone_(std::move(zone)) {}

    std::int32_t PositionQuantity() const noexcept { return book_.Quantity(); }
    double AveragePrice() const noexcept { return book_.AveragePrice(); }
    double RealizedPointsToday() const noexcept { return realizedToday_; }

    // A new local day (of `now`, Unix seconds) starts the day's result at 0; the position stays.
    void RollDayIfNeeded(double now);
    // Applies one execution after rolling the day.
    void RecordFill(Side side, std::int32_t quantity, double price, double now);
    // Flat, average 0; the day's result stays.
    void ResetPosition() noexcept { book_.Align(0, 0); }
    double RealizedDollarsToday(double pointValue) const noexcept { return realizedToday_ * pointValue; }
    // The day's loss has reached a positive limit. Does not roll the day.
    bool DailyLimitBreached(double dailyLossLimit, double pointValue) const noexcept {
        return dailyLossLimit > 0 && realizedToday_ * pointValue <= -dailyLossLimit;
    }

private:
    std::optional<common::TimeZone> zone_;
    PositionBook book_;
    double realizedToday_ = 0;
    std::optional<std::chrono::local_days> day_;
};

}  // namespace vc::core::brokers
