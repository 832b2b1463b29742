// A result awaited by a coroutine: set before or after the wait, from another thread, failed,
// timed out and stopped; and the timed wait built on it.

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "Core/Common/AsyncDelay.h"
#include "Core/Common/AsyncResult.h"
#include "Core/Common/Errors.h"
#include "Support/RunAwaitable.h"

using vc::core::common::AsyncResult;
using vc::core::common::OperationCanceledError;
using vc::test::RunAwaitable;
using namespace std::chrono_literals;

namespace {

// SetValue tells whether its value was the one taken, and a value set early is kept until someone
// waits for it.
TEST(AsyncResultTest, AValueSetBeforeOrDuringTheWaitArrives) {
    const AsyncResult<std::string> early;
    EXPECT_TRUE(early.SetValue("antes"));
    EXPECT_FALSE(early.SetValue("otra"));  // the first counts
    EXPECT_EQ(RunAwaitable(early.WaitFor(10s)), "antes");

    const AsyncResult<std::string> late;
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        late.SetValue("después");
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(RunAwaitable(late.Wait()), "después");
    setter.join();
    // The value comes after about 20 ms; the wide limit catches a slow wake-up without failing on
    // a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
}

TEST(AsyncResultTest, AnErrorIsRaisedATimeOutGivesNothingAStopCancels) {
    const AsyncResult<int> failed;
    // This error is the producer's own. A wait that runs out gives nullopt instead, as the next
    // case shows, so the two outcomes stay distinct even when the error is a TimeoutError.
    failed.SetError(std::make_exception_ptr(vc::core::common::TimeoutError("sin respuesta")));
    EXPECT_THROW(RunAwaitable(failed.WaitFor(10s)), vc::core::common::TimeoutError);

    const AsyncResult<int> silent;
    EXPECT_EQ(RunAwaitable(silent.WaitFor(15ms)), std::nullopt);
    EXPECT_TRUE(silent.SetValue(3));  // a late answer is still taken, and heard by the next wait
    EXPECT_EQ(RunAwaitable(silent.WaitFor(10s)), 3);

    std::stop_source stop;
    const AsyncResult<int> stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_THROW(RunAwaitable(stopped.WaitFor(10s, stop.get_token())), OperationCanceledError);
    stopper.join();
    // Well under the 10 s of the wait, which shows that the stop ended it and not the time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_THROW(RunAwaitable(stopped.WaitFor(10s, stop.get_token())), OperationCanceledError);  // already stopped
}

TEST(AsyncDelayTest, WaitsItsTimeUnlessStopped) {
    const auto began = std::chrono::steady_clock::now();
    RunAwaitable(vc::core::common::AsyncDelay(30ms));
    // steady_clock does not follow changes to the system time, so the lower bound is dependable.
    // No upper one is set, since a busy machine may wake the coroutine late.
    EXPECT_GE(std::chrono::steady_clock::now() - began, 30ms);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(RunAwaitable(vc::core::common::AsyncDelay(10s, stop.get_token())), OperationCanceledError);
}

}  // namespace
