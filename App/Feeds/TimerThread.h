#pragma once
// A periodic timer on a thread of its own: the callback runs first one period after Start and
// then every period, never two at once.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vc::app::feeds {

class TimerThread {
public:
    TimerThread() = default;
    ~TimerThread() { Stop(); }
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Starts a new run (stopping the previous one). The callback must not throw; one that does is
    // logged and the timer goes on.
    void Start(std::chrono::milliseconds period, std::function<void()> callback, std::string threadName);

    // Ends the run. With `waitForCallback` it blocks until a callback that is running has
    // returned (not when called from the callback itself); without, a running callback finishes
    // on its own afterwards: it must then keep alive whatever it uses.
    void Stop(bool waitForCallback = true);

    bool Running() const noexcept { return thread_.joinable(); }

private:
    struct State {
        std::mutex Mutex;
        std::condition_variable Wake;
        bool Stopping = false;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace vc::app::feeds
