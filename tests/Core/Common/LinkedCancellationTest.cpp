/*
 * Checks that LinkedCancellation passes a stop request from the caller's token down to its own,
 * but not back up or across to a sibling. The link lasts as long as the object, and so does the
 * timer armed by CancelAfter, which needs its io_context to run. Both tests keep a token after
 * destroying its owner to show that nothing fires it later.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>

#include <boost/asio/io_context.hpp>

#include "Core/Common/LinkedCancellation.h"

using vc::core::common::LinkedCancellation;

TEST(LinkedCancellationTest, FollowsTheTokenItIsLinkedToAndNothingElse) {
    std::stop_source caller;
    // Held in an optional, like the others below, because that allows destruction at a chosen
    // moment with reset.
    std::optional<LinkedCancellation> linked(std::in_place, caller.get_token());
    const std::stop_token token = linked->Token();
    LinkedCancellation sibling(caller.get_token());
    sibling.Cancel();
    EXPECT_FALSE(caller.stop_requested());
    EXPECT_FALSE(token.stop_requested());

    caller.request_stop();
    EXPECT_TRUE(token.stop_requested());
    EXPECT_TRUE(LinkedCancellation(caller.get_token()).IsCancellationRequested());  // linked to a fired token

    std::stop_source other;
    std::optional<LinkedCancellation> released(std::in_place, other.get_token());
    const std::stop_token releasedToken = released->Token();
    released.reset();  // the link goes with it
    other.request_stop();
    EXPECT_FALSE(releasedToken.stop_requested());
}

TEST(LinkedCancellationTest, CancelAfterFiresOnTheTimerUnlessReleasedFirst) {
    boost::asio::io_context io;
    LinkedCancellation timed;
    // Measured from before the timer is armed: a pause after arming must not shorten the wait seen.
    const auto start = std::chrono::steady_clock::now();
    timed.CancelAfter(io.get_executor(), std::chrono::milliseconds(20));
    std::optional<LinkedCancellation> released(std::in_place);
    released->CancelAfter(io.get_executor(), std::chrono::milliseconds(1));
    const std::stop_token releasedToken = released->Token();
    released.reset();
    // Returns once the context has no work left. Had the 1 ms timer outlived its owner, it would
    // have fired during this call and stopped releasedToken.
    io.run();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_TRUE(timed.IsCancellationRequested());
    EXPECT_FALSE(releasedToken.stop_requested());
}
