#pragma once
// The UI thread's delay for RenderLoad: every 50 ms a background-priority UI timer posts a call at
// input priority and notes how long it waited. Once per process; started when the desktop
// application has initialised (normal runs and the measurement mode).

namespace vc::app::diagnostics {

struct UiDelayProbe {
    static constexpr int IntervalMs = 50;

    // UI thread; later calls do nothing.
    static void Start();
};

}  // namespace vc::app::diagnostics
