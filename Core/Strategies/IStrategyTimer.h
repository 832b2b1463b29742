#pragma once
// The UI timer of an automatic strategy: ticks on the UI thread while started. The window gives a
// toolkit timer; tests fire it by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace vc::core::strategies {

class IStrategyTimer {
public:
    virtual ~IStrategyTimer() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetInterval(std::chrono::milliseconds interval) = 0;
};

// Makes a stopped timer whose ticks call the handler.
using StrategyTimerFactory = std::function<std::unique_ptr<IStrategyTimer>(std::function<void()> onTick)>;

}  // namespace vc::core::strategies
