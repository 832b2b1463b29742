#pragma once
// A strategy's UI timer on a toolkit timer of the UI thread.

#include <functional>
#include <memory>

#include <QTimer>

#include "Core/Strategies/IStrategyTimer.h"

namespace vc::app::autostrategies {

class QtStrategyTimer final : public core::strategies::IStrategyTimer {
public:
    explicit QtStrategyTimer(std::function<void()> onTick);

    void Start() override { timer_.start(); }
    void Stop() override { timer_.stop(); }
    void SetInterval(std::chrono::milliseconds interval) override {
        timer_.setInterval(static_cast<int>(interval.count()));
    }
    const QTimer& Timer() const noexcept { return timer_; }

    // Makes stopped timers of 1 s.
    static core::strategies::StrategyTimerFactory Factory();

private:
    QTimer timer_;
};

}  // namespace vc::app::autostrategies
