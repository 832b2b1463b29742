/*
 * Checks cancellation passed from sources through tokens to registered callbacks. A source hands
 * out tokens, a token takes callbacks, and the registration it returns decides how long a callback
 * stays attached. Sources can also be linked to a token of another source or cancelled by a timer
 * on an io_context. The last test uses promises to stop a callback halfway, so that a release can
 * meet it while it runs on another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "Core/Common/CancellationSource.h"
#include "Core/Common/Errors.h"

using vc::core::common::CancellationRegistration;
using vc::core::common::CancellationSource;
using vc::core::common::CancellationToken;
using vc::core::common::OperationCanceledError;

TEST(CancellationSourceTest, CallbacksRunOnceInOrderAndReleasedOnesNever) {
    CancellationSource source;
    const CancellationToken token = source.Token();
    std::vector<std::string> ran;
    CancellationRegistration a = token.Register([&] { ran.push_back("a"); });
    CancellationRegistration b = token.Register([&] { ran.push_back("b"); });
    CancellationRegistration c = token.Register([&] { ran.push_back("c"); });
    // Released before the cancellation, so "b" must be missing below while the other two keep the
    // order they were registered in.
    b.Dispose();
    EXPECT_FALSE(token.IsCancellationRequested());
    EXPECT_NO_THROW(token.ThrowIfCancellationRequested());
    source.Cancel();
    // A second cancellation must run nothing again, or "a" and "c" would appear twice.
    source.Cancel();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_THROW(token.ThrowIfCancellationRequested(), OperationCanceledError);

    CancellationRegistration late = token.Register([&] { ran.push_back("late"); });  // at once
    EXPECT_EQ(ran.back(), "late");

    // A token made without a source can never be cancelled. It still accepts a callback, which is
    // simply not run.
    const CancellationToken none;
    EXPECT_FALSE(none.CanBeCanceled());
    CancellationRegistration nothing = none.Register([&] { ran.push_back("never"); });
    EXPECT_EQ(ran.back(), "late");
}

TEST(CancellationSourceTest, ALinkedSourceFollowsItsParentOnly) {
    CancellationSource parent;
    std::optional<CancellationSource> child(std::in_place, parent.Token());
    const CancellationToken childToken = child->Token();
    CancellationSource sibling(parent.Token());
    // Cancellation goes from parent to child only: neither the parent nor the other child may
    // notice this.
    sibling.Cancel();
    EXPECT_FALSE(parent.IsCancellationRequested());
    EXPECT_FALSE(childToken.IsCancellationRequested());

    parent.Cancel();
    EXPECT_TRUE(childToken.IsCancellationRequested());

    // The parent here is a temporary that is gone at the end of this statement, so the linked
    // source outlives it and must still be destroyed without trouble.
    CancellationSource released(CancellationSource().Token());
    CancellationSource second;
    std::optional<CancellationSource> gone(std::in_place, second.Token());
    const CancellationToken goneToken = gone->Token();
    gone.reset();  // its link to `second` is released with it
    second.Cancel();
    EXPECT_FALSE(goneToken.IsCancellationRequested());

    CancellationSource born(parent.Token());  // linked to a cancelled token
    EXPECT_TRUE(born.IsCancellationRequested());
}

TEST(CancellationSourceTest, CancelAfterFiresOnTheTimerUnlessTheSourceIsGone) {
    boost::asio::io_context io;
    CancellationSource timed;
    timed.CancelAfter(io.get_executor(), std::chrono::milliseconds(20));
    std::optional<CancellationSource> dropped(std::in_place);
    // Due long before the 20 ms of the other timer, so if it could still act after its source is
    // gone, it would do so during the run below.
    dropped->CancelAfter(io.get_executor(), std::chrono::milliseconds(1));
    const CancellationToken droppedToken = dropped->Token();
    dropped.reset();
    EXPECT_FALSE(timed.IsCancellationRequested());
    const auto start = std::chrono::steady_clock::now();
    // Timers fire only inside run, which returns once no work is left.
    io.run();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_TRUE(timed.IsCancellationRequested());
    EXPECT_FALSE(droppedToken.IsCancellationRequested());
}

TEST(CancellationSourceTest, ReleasingARegistrationWaitsForItsCallbackRunningElsewhere) {
    CancellationSource source;
    std::promise<void> started, release;
    std::atomic<bool> finished{false};
    CancellationRegistration registration = source.Token().Register([&] {
        started.set_value();
        release.get_future().wait();
        finished = true;
    });
    std::thread canceller([&] { source.Cancel(); });
    started.get_future().wait();
    std::atomic<bool> finishedWhenReleased{false};
    std::thread releaser([&] {
        registration.Dispose();
        finishedWhenReleased = finished.load();
    });
    // Has to come before the joins: the releaser may be waiting in Dispose for the callback, and
    // the callback waits for this promise.
    release.set_value();
    releaser.join();
    canceller.join();
    EXPECT_TRUE(finishedWhenReleased);

    // From inside its own callback a registration is released without waiting.
    CancellationSource self;
    // Declared before it is assigned so that the callback can refer to it. Waiting for the
    // callback from inside itself would never end.
    CancellationRegistration own;
    own = self.Token().Register([&] { own.Dispose(); });
    self.Cancel();
}
