#pragma once
// Notices when the UI thread stops answering for 0.7 s or more: a 100 ms UI timer beats, a
// watcher thread looks every 150 ms. One Warning line while the stall lasts, one when the UI
// thread is back with how long it was blocked; nothing else.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Core/Diagnostics/StallDetector.h"

class QTimer;

namespace vc::app::diagnostics {

class UiStallWatchdog {
public:
    static constexpr double StallSeconds = 0.7;
    static constexpr int BeatMs = 100;
    static constexpr int WatchMs = 150;

    UiStallWatchdog();
    ~UiStallWatchdog();
    UiStallWatchdog(const UiStallWatchdog&) = delete;
    UiStallWatchdog& operator=(const UiStallWatchdog&) = delete;

    // UI thread.
    void Start();
    void Beat();
    // Stops the watcher and the timer; also done by the destructor.
    void Dispose();

private:
    void Watch();

    core::diagnostics::StallDetector detector_;
    std::mutex mutex_;  // guards the detector
    std::unique_ptr<QTimer> timer_;
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stopping_ = false;
    std::thread watcher_;
    double createdAt_;
};

}  // namespace vc::app::diagnostics
