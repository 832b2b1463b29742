/*
 * A worker thread stamps the time and queues a call to an object the probe owns; the call, run by
 * that object's thread, appends its wait to a shared list, which Stop copies out after joining the
 * worker.
 */
#include "App/Diagnostics/UiLatencyProbe.h"

#include <chrono>

#include <QMetaObject>
#include <QObject>

#include "Core/Common/ThreadName.h"

namespace vc::app::diagnostics {

UiLatencyProbe::UiLatencyProbe() : receiver_(std::make_unique<QObject>()) {}

UiLatencyProbe::~UiLatencyProbe() { Stop(); }

void UiLatencyProbe::Start() {
    // Assigning over a thread that is still joinable would terminate the process.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] { Run(); });
}

void UiLatencyProbe::Run() {
    core::common::SetCurrentThreadName("ui-latency-probe");
    while (running_.load()) {
        const auto posted = std::chrono::steady_clock::now();
        // The call holds its own shared pointers instead of `this`, so it does not depend on the
        // probe's members.
        QMetaObject::invokeMethod(
            receiver_.get(),
            [posted, mutex = mutex_, samples = samples_] {
                const double waited =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted).count();
                std::lock_guard lock(*mutex);
                samples->push_back(waited);
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<double> UiLatencyProbe::Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(*mutex_);
    return *samples_;
}

}  // namespace vc::app::diagnostics
