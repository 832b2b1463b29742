#pragma once
// Turns the engine-driven repaint requests of every chart into at most one repaint per chart
// every 250 ms, and holds them back while the user has panned within the last 300 ms. UI thread
// only.

#include <chrono>

namespace vc::app::chart {

class FootprintChartControl;

class RepaintBatcher {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds Interval{250};
    static constexpr std::chrono::milliseconds PanWindow{300};
    static constexpr int Reason = 599;

    // Adds the chart to the pending set (once) and starts the timer when it is not running.
    static void Request(FootprintChartControl* control);
    // Written by the pan handler on every pan move.
    static void NotePan(Clock::time_point when = Clock::now());
    static bool UserPannedRecently(Clock::time_point now = Clock::now());

    // One tick of the timer at `now`; returns how many charts were repainted.
    static int Tick(Clock::time_point now = Clock::now());
    static bool Pending(const FootprintChartControl* control);
    static bool TimerRunning();
    // Forgets a chart that is going away.
    static void Forget(const FootprintChartControl* control);
};

}  // namespace vc::app::chart
