/*
 * Checks that a OneShotCompletion takes one outcome, be it a value, an exception or a
 * cancellation, and hands it to coroutines that wait before or after it is set. Waiters are
 * started on an io_context that the tests step by hand with poll and poll_one, which makes the
 * moment of resumption visible. A waiter must resume through its own context, never inside the
 * completing call or on the completing thread.
 */
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/OneShotCompletion.h"

using vc::core::common::OneShotCompletion;
using vc::core::common::OperationCanceledError;
namespace asio = boost::asio;

namespace {

// What one waiter saw: its value, or the text of the failure it caught.
struct Outcome {
    // Tells a waiter that is still suspended from one that ended with value 0 and no failure.
    bool Resumed = false;
    int Value = 0;
    std::string Failure;
};

// Only queues the coroutine: it starts when the context is next polled. It holds references, so
// the completion and the outcome must live until it ends.
void Wait(asio::io_context& io, OneShotCompletion<int>& completion, Outcome& outcome) {
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            try {
                outcome.Value = co_await completion.WaitAsync();
            } catch (const OperationCanceledError&) {
                outcome.Failure = "cancelada";
            } catch (const std::exception& e) {
                outcome.Failure = e.what();
            }
            outcome.Resumed = true;
        },
        asio::detached);
}

}  // namespace

TEST(OneShotCompletionTest, TheFirstOutcomeReachesEveryWaiterAfterTheCompletingCallReturns) {
    struct Case {
        const char* Name;
        std::function<bool(OneShotCompletion<int>&)> Complete;
        int Value;
        const char* Failure;
    };
    const Case cases[] = {
        {"a value", [](auto& c) { return c.TrySetResult(7); }, 7, ""},
        {"a failure", [](auto& c) { return c.TrySetException(std::make_exception_ptr(std::runtime_error("caida"))); },
         0, "caida"},
        {"a cancellation", [](auto& c) { return c.TrySetCanceled(); }, 0, "cancelada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        asio::io_context io;
        OneShotCompletion<int> completion;
        Outcome early, late;
        Wait(io, completion, early);
        // Runs the waiter up to its co_await, so it is truly suspended before the outcome arrives.
        io.poll();
        EXPECT_FALSE(early.Resumed);

        // Completed from a task of the same context: the waiter must not run inside that call.
        bool completed = false, resumedInside = true;
        asio::post(io, [&] {
            completed = c.Complete(completion);
            resumedInside = early.Resumed;
        });
        // Exactly one handler runs, the task posted above. The waiter's resumption is left in the
        // queue for the later poll.
        io.poll_one();
        EXPECT_TRUE(completed);
        EXPECT_FALSE(resumedInside);
        EXPECT_TRUE(completion.IsCompleted());
        // The first outcome stands: later attempts return false, and the loop below confirms that
        // 99 reached nobody.
        EXPECT_FALSE(completion.TrySetResult(99));
        EXPECT_FALSE(completion.TrySetCanceled());

        Wait(io, completion, late);  // waiting on a finished completion
        io.poll();
        for (const Outcome* o : {&early, &late}) {
            EXPECT_TRUE(o->Resumed);
            EXPECT_EQ(o->Value, c.Value);
            EXPECT_EQ(o->Failure, c.Failure);
        }
    }
}

TEST(OneShotCompletionTest, AWaiterResumesOnItsOwnContextWhenCompletedFromAnotherThread) {
    asio::io_context io;
    OneShotCompletion<> completion;
    std::thread::id resumedOn;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await completion.WaitAsync();
            resumedOn = std::this_thread::get_id();
        },
        asio::detached);
    io.poll();
    std::thread producer([&] { completion.TrySetResult(); });
    producer.join();
    // A default thread id stands for no thread. The producer has finished, but the context has not
    // run since, so the waiter cannot have resumed yet.
    EXPECT_EQ(resumedOn, std::thread::id());
    io.run();
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}
