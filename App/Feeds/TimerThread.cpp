#include "App/Feeds/TimerThread.h"

#include <exception>

#include "Core/Common/AppLog.h"
#include "Core/Common/ThreadName.h"

namespace vc::app::feeds {

void TimerThread::Start(std::chrono::milliseconds period, std::function<void()> callback, std::string threadName) {
    Stop();
    auto state = std::make_shared<State>();
    state_ = state;
    thread_ = std::thread([state, period, callback = std::move(callback), name = std::move(threadName)] {
        core::common::SetCurrentThreadName(name);
        auto due = std::chrono::steady_clock::now() + period;
        std::unique_lock lock(state->Mutex);
        for (;;) {
            if (state->Wake.wait_until(lock, due, [&] { return state->Stopping; })) return;
            lock.unlock();
            try {
                callback();
            } catch (...) {
                core::common::AppLog::Uncaught("temporizador " + name, std::current_exception());
            }
            lock.lock();
            // A late callback does not make up the missed periods: when the next one is already
            // due, it comes a whole period after this one, not straight after it.
            due += period;
            if (const auto now = std::chrono::steady_clock::now(); due <= now) due = now + period;
        }
    });
}

void TimerThread::Stop(bool waitForCallback) {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(state_->Mutex);
        state_->Stopping = true;
    }
    state_->Wake.notify_all();
    if (waitForCallback && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    else thread_.detach();
    state_.reset();
}

}  // namespace vc::app::feeds
