#pragma once
// The Madrid clock of the automatic strategies: the wall-clock time and calendar day of an instant
// in "Europe/Madrid" (the machine's zone, logged once, when the zone database lacks it), and
// whether a strategy's trading windows are open then. Pure functions; safe on any thread.

#include <chrono>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/Common/LocalTime.h"
#include "Core/RangeStrategy/StrategyTimeZone.h"

namespace vc::core::autostrategies {

class MadridSession {
public:
    using Instant = std::chrono::system_clock::time_point;

    static const rangestrategy::StrategyTimeZone& Madrid() { return rangestrategy::StrategyTimeZone::Madrid(); }

    // The Madrid date and time at the instant, daylight saving included.
    static common::LocalDateTime MadridTime(Instant instant);

    // Whether the strategy's Sessions (the default windows when that text is not a schedule) hold
    // the Madrid hour and minute of the instant; seconds are ignored.
    static bool IsOpen(const AutoStrategySettings& settings, Instant instant);

    // The Madrid calendar date at the instant.
    static std::chrono::year_month_day Day(Instant instant);
};

}  // namespace vc::core::autostrategies
