#include "Core/Brokers/Ib/IbTradingActor.h"

#include "Core/Common/ThreadName.h"

namespace vc::core::brokers {

IbTradingActor::IbTradingActor(RouterFactory createRouter, bool pollOpenOrders,
                               std::shared_ptr<common::MonotonicClock> clock)
    : clock_(clock ? std::move(clock) : common::MonotonicClock::Steady()) {
    router_ = createRouter([this](const TradingSnapshotPtr& snapshot) {
        {
            std::lock_guard lock(mutex_);
            latest_ = snapshot;
        }
        Guard([&] { SnapshotPublished(snapshot); });
    });
    router_->ExecutionListener = [this](const ExecutionReport& report) { Guard([&] { ExecutionReported(report); }); };
    loop_ = std::thread([this] { Loop(); });
    if (pollOpenOrders) timer_ = std::thread([this] { PollLoop(); });
}

IbTradingActor::~IbTradingActor() { Dispose(); }

TradingSnapshotPtr IbTradingActor::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

bool IbTradingActor::Enqueue(Work work) {
    {
        std::lock_guard lock(mutex_);
        if (completed_) return false;
        inbox_.push_back(std::move(work));
    }
    wake_.notify_one();
    return true;
}

void IbTradingActor::Post(Work work) { (void)Enqueue(std::move(work)); }

void IbTradingActor::Guard(const std::function<void()>& notify) {
    try {
        notify();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!Faulted.empty()) Faulted(error);
    }
}

void IbTradingActor::Loop() {
    common::SetCurrentThreadName("IB actor");
    // Set once the actor went inside an item (its last owner let go on this thread): the loop then
    // returns at once, touching nothing of it; what was queued behind is dropped unrun.
    const std::shared_ptr<const bool> gone = gone_;
    for (;;) {
        std::deque<Work> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return completed_ || !inbox_.empty(); });
            if (inbox_.empty()) break;
            batch.swap(inbox_);
        }
        while (!batch.empty()) {
            {
                const Work work = std::move(batch.front());
                batch.pop_front();
                std::exception_ptr error;
                try {
                    work(*router_);
                } catch (...) {
                    error = std::current_exception();
                }
                if (*gone) return;
                if (error) Guard([&] { Faulted(error); });
                if (*gone) return;
            }  // the item's captures go here, the last hold on the actor possibly among them
            if (*gone) return;
        }
    }
    loopEnded_.TrySetResult();
}

void IbTradingActor::PollLoop() {
    common::SetCurrentThreadName("IB poll");
    const auto interval = std::chrono::duration_cast<common::MonotonicClock::Duration>(ExternalOrdersPollInterval);
    std::unique_lock lock(timerMutex_);
    auto next = clock_->Now();
    while (!timerStopped_) {
        const auto now = clock_->Now();
        if (now >= next) {
            // The next tick is set from the time this one was taken at: a time that passes it
            // while this one is posted brings it at once.
            next += interval;
            if (next <= now) next = now + interval;
            lock.unlock();
            Post([](IbOrderRouter& router) { router.PollOpenOrders(); });
            lock.lock();
            continue;
        }
        clock_->WaitUntil(timerWake_, lock, next);
    }
}

void IbTradingActor::StopTimer() {
    {
        std::lock_guard lock(timerMutex_);
        timerStopped_ = true;
    }
    timerWake_.notify_all();
    if (timer_.joinable()) timer_.join();
}

void IbTradingActor::CompleteInbox() {
    {
        std::lock_guard lock(mutex_);
        completed_ = true;
    }
    wake_.notify_all();
}

void IbTradingActor::JoinLoop() {
    if (!loop_.joinable()) return;
    if (loop_.get_id() == std::this_thread::get_id()) {
        *gone_ = true;  // disposed by its own work: the loop ends after this item
        loop_.detach();
    } else {
        loop_.join();
    }
}

boost::asio::awaitable<void> IbTradingActor::DisposeAsync() {
    StopTimer();
    CompleteInbox();
    if (loop_.joinable() && loop_.get_id() != std::this_thread::get_id()) co_await loopEnded_.WaitAsync();
    JoinLoop();
}

void IbTradingActor::Dispose() {
    StopTimer();
    CompleteInbox();
    JoinLoop();
}

}  // namespace vc::core::brokers
