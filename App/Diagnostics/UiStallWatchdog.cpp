/*
 * Two threads share one StallDetector under a mutex: Beat feeds it from the timer and Watch
 * questions it from its own thread. A separate mutex, flag and condition variable serve only to
 * end the watcher.
 */
#include "App/Diagnostics/UiStallWatchdog.h"

#include <chrono>
#include <optional>
#include <string>

#include <QTimer>

#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/ThreadName.h"

namespace vc::app::diagnostics {

using core::common::AppLog;
using core::common::FormatNumber;
using core::diagnostics::StallDetector;

UiStallWatchdog::UiStallWatchdog()
    : detector_(StallSeconds), timer_(std::make_unique<QTimer>()), createdAt_(StallDetector::MonotonicSeconds()) {
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->setInterval(BeatMs);
}

UiStallWatchdog::~UiStallWatchdog() { Dispose(); }

void UiStallWatchdog::Start() {
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { Beat(); });
    timer_->start();
    // Start is for one call: assigning over a running thread would terminate the process.
    watcher_ = std::thread([this] { Watch(); });
}

void UiStallWatchdog::Beat() {
    std::optional<double> blocked;
    {
        std::lock_guard lock(mutex_);
        blocked = detector_.Heartbeat();
    }
    // Logging happens after the lock is released, so it does not hold up the watcher.
    if (!blocked) return;
    AppLog::Warning("La interfaz se recuperó tras " + FormatNumber(*blocked, "0.0") + " s bloqueada (" +
                    FormatNumber(StallDetector::MonotonicSeconds() - createdAt_, "0") + " s desde el arranque)");
}

void UiStallWatchdog::Watch() {
    core::common::SetCurrentThreadName("ui-stall-watch");
    std::unique_lock stopLock(stopMutex_);
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(WatchMs);
    for (;;) {
        if (stopWake_.wait_until(stopLock, due, [this] { return stopping_; })) return;
        // Stepping from the last due time, not from now, keeps the period from drifting.
        due += std::chrono::milliseconds(WatchMs);
        bool report = false;
        {
            std::lock_guard lock(mutex_);
            report = detector_.ShouldReport();
        }
        if (report) AppLog::Warning("Interfaz bloqueada más de " + FormatNumber(StallSeconds, "0.0") + " s");
    }
}

void UiStallWatchdog::Dispose() {
    {
        // Set under the lock, so the watcher cannot miss it between testing the flag and falling
        // asleep.
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopWake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    if (timer_) timer_->stop();
}

}  // namespace vc::app::diagnostics
