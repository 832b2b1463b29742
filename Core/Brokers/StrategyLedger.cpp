/*
 * Sums the points one strategy realises per local day: a fill first rolls the day, then goes to
 * the book, and the points the book returns are added to the day's sum.
 */
#include "Core/Brokers/StrategyLedger.h"

#include <algorithm>
#include <cmath>

#include "Core/Common/Calendar.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

void StrategyLedger::RollDayIfNeeded(double now) {
    // Kept within the calendar, so that a wild time cannot overflow the conversion.
    const double seconds = std::isnan(now) ? 0 : std::clamp(now, common::MinCalendarSeconds, common::MaxCalendarSeconds - 1);
    const std::chrono::sys_seconds instant{std::chrono::seconds{common::SaturateToInt64(std::floor(seconds))}};
    const auto local = zone_ ? zone_->ToLocal(instant)
                             : std::chrono::time_point_cast<std::chrono::seconds>(common::LocalTimeOf(instant));
    const auto day = std::chrono::floor<std::chrono::days>(local);
    // An unset day differs from any real one, so the first call sets it. An earlier day also
    // counts as new and clears the sum.
    if (day_ == day) return;
    day_ = day;
    realizedToday_ = 0;
}

void StrategyLedger::RecordFill(Side side, std::int32_t quantity, double price, double now) {
    RollDayIfNeeded(now);
    realizedToday_ += book_.Apply(side, quantity, price);
}

}  // namespace vc::core::brokers
