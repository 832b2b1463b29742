#pragma once
// How long the UI thread keeps a posted call waiting: a background thread posts a probe every
// 10 ms and each probe, when it runs, records its wait in milliseconds. Used by the measurement
// mode. Start and Stop on the UI thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace vc::app::diagnostics {

class UiLatencyProbe {
public:
    UiLatencyProbe();
    ~UiLatencyProbe();
    UiLatencyProbe(const UiLatencyProbe&) = delete;
    UiLatencyProbe& operator=(const UiLatencyProbe&) = delete;

    void Start();
    // Ends the thread and returns the waits recorded so far, in order; probes still queued are
    // not among them.
    std::vector<double> Stop();

private:
    void Run();

    std::unique_ptr<QObject> receiver_;  // lives on the UI thread
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<double>> samples_ = std::make_shared<std::vector<double>>();
};

}  // namespace vc::app::diagnostics
