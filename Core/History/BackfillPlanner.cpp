/*
 * Works out, in epoch seconds, which spans of ticks to ask for. The recent gap and the earlier
 * days are planned independently, and each gives nothing when no span of positive length is left.
 * A NaN passes through the helpers and then fails the comparison that would yield a window.
 */
#include "Core/History/BackfillPlanner.h"

#include <cmath>

namespace vc::core::history {

namespace {

// The larger value; NaN when either is NaN.
double Larger(double a, double b) noexcept {
    if (std::isnan(a) || std::isnan(b)) return std::nan("");
    return a > b ? a : b;
}

double Smaller(double a, double b) noexcept {
    if (std::isnan(a) || std::isnan(b)) return std::nan("");
    return a < b ? a : b;
}

}  // namespace

std::optional<BackfillWindow> BackfillPlanner::GapWindow(double firstCandleOpen, double now,
                                                         std::optional<double> newestRecorded, double liveCutoff) {
    double start = Larger(firstCandleOpen, now - RecentWindowSeconds);
    // Starts one second past the newest tick: 1000 gives 1001.
    if (newestRecorded) start = Larger(start, *newestRecorded + 1);
    if (liveCutoff > start) return BackfillWindow{start, liveCutoff};
    return std::nullopt;
}

std::vector<BackfillWindow> BackfillPlanner::EarlierDayWindows(std::optional<double> oldestRecorded, double now,
                                                               int historyDays) {
    const double horizon = now - static_cast<double>(historyDays) * SecondsPerDay;
    const double anchor = oldestRecorded ? Smaller(*oldestRecorded, now) : now;
    std::vector<BackfillWindow> windows;
    for (int i = 0; i < EarlierDaysToFill; ++i) {
        const double end = anchor - static_cast<double>(i) * SecondsPerDay;
        // The horizon also cuts the last window short: with now at day 10, two history days and
        // the oldest tick at day 9.5, the windows are 8.5 to 9.5 and 8 to 8.5.
        if (!(end > horizon)) break;
        windows.push_back({Larger(end - SecondsPerDay, horizon), end});
    }
    return windows;
}

}  // namespace vc::core::history
