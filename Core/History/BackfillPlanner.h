#pragma once
// The time windows whose trade ticks a footprint chart still misses: the recent gap up to the
// live cutoff, and whole days before the oldest recorded tick.

#include <optional>
#include <vector>

#include "Core/History/BackfillWindow.h"

namespace vc::core::history {

class BackfillPlanner {
public:
    static constexpr int SecondsPerDay = 86400;
    static constexpr int RecentWindowSeconds = 86400;
    static constexpr int EarlierDaysToFill = 7;
    // The smallest hole between two recorded ticks that is filled as a window of its own.
    static constexpr int MinimumInternalGapSeconds = 4200;

    // From the later of the first candle's open and a day ago, and after the newest recorded tick,
    // up to the live cutoff; none when that leaves nothing.
    static std::optional<BackfillWindow> GapWindow(double firstCandleOpen, double now,
                                                   std::optional<double> newestRecorded, double liveCutoff);

    // One-day windows walking back from the oldest recorded tick (or now), newest first, at most
    // EarlierDaysToFill of them, never before the history horizon.
    static std::vector<BackfillWindow> EarlierDayWindows(std::optional<double> oldestRecorded, double now,
                                                         int historyDays);
};

}  // namespace vc::core::history
