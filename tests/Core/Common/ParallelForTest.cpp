/*
 * Checks that ParallelFor runs each index once on a limited number of workers, and how it ends
 * early. An exception from the body or a stop request keeps further indexes from starting, and the
 * call then throws to its caller. Atomic counters shared by the bodies record what ran and are
 * read after the call returns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Common/ParallelFor.h"

using vc::core::common::DefaultParallelWorkers;
using vc::core::common::OperationCanceledError;
using vc::core::common::ParallelFor;

namespace parallel_for_test {

TEST(ParallelForTest, RunsEveryIndexOnceWithinTheWorkerCap) {
    for (const int workers : {1, 3}) {
        std::vector<std::atomic<int>> runs(200);
        std::atomic<int> busy{0}, most{0};
        ParallelFor(200, workers, {}, [&](std::int32_t i) {
            const int now = ++busy;
            int seen = most.load();
            // Raises most to now unless another worker has already stored a higher figure. A
            // failed exchange reloads seen, so the comparison is repeated with the current value.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            ++runs[static_cast<std::size_t>(i)];
            --busy;
        });
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto& r) { return r.load() == 1; })) << workers;
        EXPECT_LE(most.load(), workers);
    }
    ParallelFor(0, 4, {}, [](std::int32_t) { FAIL() << "no index to run"; });
    EXPECT_GE(DefaultParallelWorkers(), 1);
}

TEST(ParallelForTest, StopsStartingIndexesAndRethrowsTheFirstErrorAfterTheJoin) {
    std::atomic<int> ran{0};
    // A single worker takes the indexes in order, which makes the count exact.
    EXPECT_THROW(ParallelFor(10'000, 1, {},
                             [&](std::int32_t i) {
                                 ++ran;
                                 if (i == 3) throw std::runtime_error("falla");
                             }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 4);  // one worker: indexes 0 to 3, none after the error

    std::stop_source stop;
    ran = 0;
    EXPECT_THROW(ParallelFor(10'000, 2, stop.get_token(),
                             [&](std::int32_t) {
                                 // The pre-increment gives each body its own number, so just one
                                 // of them makes the request, on the fifth run.
                                 if (++ran == 5) stop.request_stop();
                             }),
                 OperationCanceledError);
    EXPECT_LT(ran.load(), 10);  // at most the indexes already started by the two workers

    // A token signalled before the loop: nothing runs, the call is cancelled.
    ran = 0;
    EXPECT_THROW(ParallelFor(5, 2, stop.get_token(), [&](std::int32_t) { ++ran; }), OperationCanceledError);
    EXPECT_EQ(ran.load(), 0);
}

}  // namespace parallel_for_test
