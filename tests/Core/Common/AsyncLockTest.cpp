/*
 * Tests a coroutine lock on an io_context run by a single thread, which makes the order of events
 * repeatable. Spawned coroutines do nothing until the context is run or polled, so a test can line
 * up its waiters first and then step through them. What happened is read from a shared log or flag
 * that outlives the coroutines.
 */
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "Core/Common/AsyncLock.h"
#include "Core/Common/Errors.h"

using vc::core::common::AsyncLock;
using vc::core::common::OperationCanceledError;
namespace asio = boost::asio;

namespace {

// Queues the rest of the coroutine behind the handlers already waiting, so the others get a turn
// while the caller still holds the lock.
asio::awaitable<void> Yield() { co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable); }

// Takes the lock, holds it across a few suspensions and notes its entry and exit.
void Holder(asio::io_context& io, AsyncLock& lock, std::string name, std::vector<std::string>& log,
            std::stop_token cancellation = {}) {
    asio::co_spawn(
        io,
        [&lock, &log, name, cancellation]() -> asio::awaitable<void> {
            try {
                // The guard lives to the end of the try block, so the exit is noted before the
                // lock is let go and the next holder's entry comes after it.
                AsyncLock::Guard guard = co_await lock.LockAsync(cancellation);
                log.push_back(name + "+");
                for (int i = 0; i < 3; ++i) co_await Yield();
                log.push_back(name + "-");
            } catch (const OperationCanceledError&) {
                log.push_back(name + " cancelado");
            }
        },
        asio::detached);
}

}  // namespace

TEST(AsyncLockTest, HoldersTakeTheSlotOneAtATimeInTheOrderTheyAsked) {
    asio::io_context io;
    AsyncLock lock;
    std::vector<std::string> log;
    for (const char* name : {"a", "b", "c"}) Holder(io, lock, name, log);
    io.run();
    EXPECT_EQ(log, (std::vector<std::string>{"a+", "a-", "b+", "b-", "c+", "c-"}));
}

TEST(AsyncLockTest, ACancelledWaiterLeavesTheQueueAndTheOthersGoOn) {
    asio::io_context io;
    AsyncLock lock;
    std::vector<std::string> log;
    std::stop_source cancelB;
    Holder(io, lock, "a", log);
    Holder(io, lock, "b", log, cancelB.get_token());
    Holder(io, lock, "c", log);
    // poll_one runs at most one ready handler: two calls let "a" take the lock and "b" ask for it,
    // with "a" still suspended inside.
    io.poll_one();
    io.poll_one();
    cancelB.request_stop();
    io.run();
    EXPECT_EQ(log, (std::vector<std::string>{"a+", "b cancelado", "a-", "c+", "c-"}));

    std::stop_source already;
    already.request_stop();
    log.clear();
    Holder(io, lock, "d", log, already.get_token());
    Holder(io, lock, "e", log);
    // The earlier run stopped the context when it ran out of work; without restart the next run
    // would return at once.
    io.restart();
    io.run();
    EXPECT_EQ(log, (std::vector<std::string>{"d cancelado", "e+", "e-"}));
}

TEST(AsyncLockTest, TheNextHolderResumesAfterTheReleasingCallReturns) {
    asio::io_context io;
    AsyncLock lock;
    // Kept outside the coroutine, so the lock stays held after that coroutine has finished.
    AsyncLock::Guard first;
    bool secondHasIt = false;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { first = co_await lock.LockAsync(); }, asio::detached);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            AsyncLock::Guard guard = co_await lock.LockAsync();
            secondHasIt = true;
        },
        asio::detached);
    io.poll();
    ASSERT_TRUE(first.OwnsLock());
    EXPECT_FALSE(secondHasIt);
    // Starts as true, so the check below passes only if the posted handler has run and seen the
    // flag still false.
    bool hadItInside = true;
    asio::post(io, [&] {
        first.Release();
        hadItInside = secondHasIt;
    });
    io.poll_one();
    EXPECT_FALSE(hadItInside);
    io.poll();
    EXPECT_TRUE(secondHasIt);
}
