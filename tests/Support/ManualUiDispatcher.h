#pragma once
// The UI thread of a widget-free service, played by the test thread: posted work waits in a queue
// until the test runs it, and the timer ticks only when the test says so.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "Core/Common/IUiDispatcher.h"

namespace vc::test {

class ManualUiDispatcher final : public vc::core::common::IUiDispatcher {
public:
    // What the test reads and drives; it outlives the dispatcher the service owns.
    struct Loop {
        std::mutex Mutex;
        std::deque<std::function<void()>> Work;
        std::function<void()> Tick;
        std::chrono::milliseconds Interval{0};
        bool Running = false;

        // Runs what is queued now (and what that queues in turn); the number of items run.
        int RunPending() {
            int count = 0;
            for (;;) {
                std::function<void()> work;
                {
                    std::lock_guard lock(Mutex);
                    if (Work.empty()) return count;
                    work = std::move(Work.front());
                    Work.pop_front();
                }
                work();
                ++count;
            }
        }
        // One timer tick, when the timer runs.
        void TickTimer() {
            std::function<void()> tick;
            {
                std::lock_guard lock(Mutex);
                if (!Running) return;
                tick = Tick;
            }
            tick();
        }
        bool TimerRunning() {
            std::lock_guard lock(Mutex);
            return Running;
        }
    };

    explicit ManualUiDispatcher(std::shared_ptr<Loop> loop) : loop_(std::move(loop)) {}

    void Post(std::function<void()> work) override {
        std::lock_guard lock(loop_->Mutex);
        loop_->Work.push_back(std::move(work));
    }
    void StartTimer(std::chrono::milliseconds interval, std::function<void()> tick) override {
        std::lock_guard lock(loop_->Mutex);
        loop_->Interval = interval;
        loop_->Tick = std::move(tick);
        loop_->Running = true;
    }
    void StopTimer() override {
        std::lock_guard lock(loop_->Mutex);
        loop_->Running = false;
    }
    bool TimerRunning() const override {
        std::lock_guard lock(loop_->Mutex);
        return loop_->Running;
    }

private:
    std::shared_ptr<Loop> loop_;
};

}  // namespace vc::test
