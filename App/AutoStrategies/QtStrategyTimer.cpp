/*
 * Calls the given function once a second from the Qt event loop after Start, unless another
 * interval is set; an empty function is skipped at each tick.
 */
#include "App/AutoStrategies/QtStrategyTimer.h"

namespace vc::app::autostrategies {

QtStrategyTimer::QtStrategyTimer(std::function<void()> onTick) {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, [onTick = std::move(onTick)] {
        if (onTick) onTick();
    });
}

core::strategies::StrategyTimerFactory QtStrategyTimer::Factory() {
    return [](std::function<void()> onTick) -> std::unique_ptr<core::strategies::IStrategyTimer> {
        return std::make_unique<QtStrategyTimer>(std::move(onTick));
    };
}

}  // namespace vc::app::autostrategies
