/*
 * Covers the conversion between prices and whole tick counts, snapping to the tick grid, and the
 * decimal count that keeps results exact. Converting to ticks divides, removes floating-point
 * noise, rounds half up and saturates at the int limits. Converting back multiplies and rounds to
 * the decimals of the tick size, so that results equal the literal a person would write. The last
 * test calls the decimal count from several threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/PriceMath.h"

using vc::core::market::PriceMath;

namespace {

TEST(PriceMathTest, PriceToTicks) {
    struct Case {
        double price, tickSize;
        int expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {6800.25, 0.25, 27201},
        {0.15, 0.1, 2},          // 1.4999999999999998 cleaned to 1.5, then half up
        {6800.125, 0.25, 27201},  // exactly half a tick above a level rounds up
        {6800.124, 0.25, 27200},
        {-0.25, 0.1, -2},         // ratio -2.5 goes up to -2
        {-0.26, 0.1, -3},
        {60.12, 0.01, 6012},
        {100000, 5, 20000},
        {0, 0.25, 0},
        {1e12, 0.01, std::numeric_limits<int>::max()},   // saturates
        {-1e12, 0.01, std::numeric_limits<int>::min()},
        {1, 0, std::numeric_limits<int>::max()},          // +infinity
        {-1, 0, std::numeric_limits<int>::min()},
        {0, 0, 0},                                        // NaN ratio
        {nan, 0.25, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PriceMath::PriceToTicks(c.price, c.tickSize), c.expected) << c.price << " @ " << c.tickSize;
}

TEST(PriceMathTest, TicksToPriceIsExactOnTheGrid) {
    struct Case {
        long long ticks;
        double tickSize, expected;
    };
    // Exact equality is intended, as plain multiplication misses some literals: -3 * 0.1 yields
    // -0.30000000000000004, which rounding to one decimal turns into -0.3.
    const Case cases[] = {
        {27201, 0.25, 6800.25},
        {6012, 0.01, 60.12},  // not 60.120000000000005
        {41001, 0.1, 4100.1},
        {20000, 5, 100000},
        {-3, 0.1, -0.3},
        {123457, 0.005, 617.285},
    };
    for (const auto& c : cases) EXPECT_EQ(PriceMath::TicksToPrice(c.ticks, c.tickSize), c.expected) << c.ticks;
}

TEST(PriceMathTest, TicksToPriceRejectsTickSizesBeyondFifteenDecimals) {
    // 1e-16 needs 16 decimals, one more than the conversion accepts, and snapping has the same
    // limit because it also returns a price on the grid. 1e-15 is the smallest power of ten still
    // accepted.
    EXPECT_THROW(PriceMath::TicksToPrice(1, 1e-16), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_THROW(PriceMath::SnapToTick(1, 1e-16), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_EQ(PriceMath::TicksToPrice(1, 1e-15), 1e-15);
}

TEST(PriceMathTest, SnapToTick) {
    // 6800.37 / 0.25 = 27201.48 rounds to 27201 ticks, or 6800.25; one cent more gives 27201.52,
    // which rounds to 27202 ticks, or 6800.5.
    EXPECT_EQ(PriceMath::SnapToTick(6800.37, 0.25), 6800.25);
    EXPECT_EQ(PriceMath::SnapToTick(6800.38, 0.25), 6800.5);
    EXPECT_EQ(PriceMath::SnapToTick(60.123, 0.01), 60.12);
}

TEST(PriceMathTest, DecimalsOf) {
    struct Case {
        double tickSize;
        int expected;
    };
    // Zero and NaN have no meaningful decimal count and give 0 instead of an error.
    const Case cases[] = {{0.25, 2}, {0.01, 2}, {0.1, 1}, {5, 0}, {0.005, 3}, {0, 0},
                          {std::numeric_limits<double>::quiet_NaN(), 0}, {1e-16, 16}, {0.03125, 5}};
    for (const auto& c : cases) EXPECT_EQ(PriceMath::DecimalsOf(c.tickSize), c.expected) << c.tickSize;
}

TEST(PriceMathTest, DecimalsCacheIsSafeAcrossThreads) {
    std::vector<std::thread> threads;
    // One slot per thread, so counting mistakes needs no lock; the slots are read only after all
    // threads are joined.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                const double sizes[] = {0.25, 0.1, 5, 0.01, 0.005};
                const int expected[] = {2, 1, 0, 2, 3};
                // Adding the thread number staggers the sizes, so threads ask for different ones
                // at the same step.
                const int k = (i + t) % 5;
                if (PriceMath::DecimalsOf(sizes[k]) != expected[k]) ++wrong[static_cast<size_t>(t)];
            }
        });
    for (auto& th : threads) th.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace
