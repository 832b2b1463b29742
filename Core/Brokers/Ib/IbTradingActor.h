#pragma once
// Runs one order router on a thread of its own: the session's commands, the link's callbacks and a
// poll tick every 2 s (the first at once) are queued in one unbounded mailbox and run one at a
// time, in the order they were queued. A posted item that throws is reported through Faulted and
// the loop goes on; an asked item completes its operation with the result or the exception, never
// inline on the actor's thread. Events are raised on the actor's thread with no lock held; a
// subscriber's exception goes to Faulted.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Brokers/TradingSnapshot.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FirstErrorCombiner.h"
#include "Core/Common/MonotonicClock.h"
#include "Core/Common/OneShotCompletion.h"

namespace vc::core::brokers {

class IbTradingActor {
public:
    using Work = std::function<void(IbOrderRouter&)>;
    using RouterFactory = std::function<std::unique_ptr<IbOrderRouter>(IbOrderRouter::Publish)>;

    static constexpr std::chrono::seconds ExternalOrdersPollInterval{2};

    // Creates the router, starts the loop and, with polling, the poll timer (its ticks measured on
    // `clock`).
    explicit IbTradingActor(RouterFactory createRouter, bool pollOpenOrders = true,
                            std::shared_ptr<common::MonotonicClock> clock = common::MonotonicClock::Steady());
    // Disposes when that has not been done.
    ~IbTradingActor();
    IbTradingActor(const IbTradingActor&) = delete;
    IbTradingActor& operator=(const IbTradingActor&) = delete;

    // The router's last published snapshot; null before the first.
    TradingSnapshotPtr Latest() const;

    // Queues the work and returns at once; dropped after disposal.
    void Post(Work work);

    // Queues the function and completes with its result or its exception. Queued at the call, not
    // when awaited. After disposal: fails with ObjectDisposedError("IbTradingActor").
    template <class F>
    auto Ask(F work) -> boost::asio::awaitable<std::invoke_result_t<F&, IbOrderRouter&>> {
        using T = std::invoke_result_t<F&, IbOrderRouter&>;
        auto completion = std::make_shared<common::OneShotCompletion<T>>();
        const bool queued = Enqueue([completion, work = std::move(work)](IbOrderRouter& router) mutable {
            try {
                if constexpr (std::is_void_v<T>) {
                    work(router);
                    completion->TrySetResult();
                } else {
                    completion->TrySetResult(work(router));
                }
            } catch (...) {
                completion->TrySetException(std::current_exception());
            }
        });
        if (!queued) completion->TrySetException(std::make_exception_ptr(common::ObjectDisposedError("IbTradingActor")));
        return Await<T>(std::move(completion));
    }

    // Stops the timer (no tick afterwards), accepts no more work, and completes once the loop has run
    // every item queued before. Disposed inside one of its own items (the actor's last owner let go
    // on its thread), the loop ends after that item and the items behind it are dropped unrun.
    boost::asio::awaitable<void> DisposeAsync();
    // The same, waiting on the calling thread.
    void Dispose();

    boost::signals2::signal<void(const TradingSnapshotPtr&), common::FirstErrorCombiner> SnapshotPublished;
    boost::signals2::signal<void(const ExecutionReport&), common::FirstErrorCombiner> ExecutionReported;
    boost::signals2::signal<void(const std::exception_ptr&), common::CatchingCombiner> Faulted{
        common::CatchingCombiner("IbTradingActor.Faulted")};

private:
    template <class T>
    static boost::asio::awaitable<T> Await(std::shared_ptr<common::OneShotCompletion<T>> completion) {
        co_return co_await completion->WaitAsync();
    }

    bool Enqueue(Work work);
    void Loop();
    void PollLoop();
    // Runs a notification; what it throws goes to Faulted.
    void Guard(const std::function<void()>& notify);
    void StopTimer();
    void CompleteInbox();
    void JoinLoop();

    const std::shared_ptr<common::MonotonicClock> clock_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> inbox_;
    bool completed_ = false;
    TradingSnapshotPtr latest_;

    std::unique_ptr<IbOrderRouter> router_;
    // Shared with the loop, which outlives the actor when an item of its own ends it.
    const std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
    std::thread loop_;
    common::OneShotCompletion<void> loopEnded_;

    std::mutex timerMutex_;
    std::condition_variable timerWake_;
    bool timerStopped_ = false;
    std::thread timer_;
};

}  // namespace vc::core::brokers
