#pragma once
// The UI thread as a widget-free service sees it: work posted to run there later, and one
// repeating timer whose ticks arrive there. The GUI gives the Qt form; tests pump a queue. Post may be called, and the dispatcher destroyed, on any thread.

#include <chrono>
#include <functional>

namespace vc::core::common {

class IUiDispatcher {
public:
    virtual ~IUiDispatcher() = default;

    // Runs `work` on the UI thread after the current event, never inline; dropped once the
    // dispatcher is gone.
    virtual void Post(std::function<void()> work) = 0;
    // Starts (or restarts) the timer: `tick` on the UI thread every `interval` until StopTimer.
    virtual void StartTimer(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
    virtual void StopTimer() = 0;
    virtual bool TimerRunning() const = 0;
};

}  // namespace vc::core::common
