#pragma once
// The UI thread for widget-free services: posted work and timer ticks run in the event loop of
// the thread that made the dispatcher. Post is safe from any thread; work posted after the
// dispatcher is gone is dropped. Destroying it from another thread leaves its timer to the event
// loop (deleteLater).

#include <chrono>
#include <functional>

#include <QPointer>

#include "Core/Common/IUiDispatcher.h"

class QObject;
class QTimer;

namespace vc::app::panel {

class QtUiDispatcher final : public core::common::IUiDispatcher {
public:
    QtUiDispatcher();
    ~QtUiDispatcher() override;
    QtUiDispatcher(const QtUiDispatcher&) = delete;
    QtUiDispatcher& operator=(const QtUiDispatcher&) = delete;

    void Post(std::function<void()> work) override;
    void StartTimer(std::chrono::milliseconds interval, std::function<void()> tick) override;
    void StopTimer() override;
    bool TimerRunning() const override;

private:
    QPointer<QObject> context_;
    QTimer* timer_ = nullptr;
    std::function<void()> tick_;
};

}  // namespace vc::app::panel
