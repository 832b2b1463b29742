/*
 * Checks the rolling average of tick latencies, the level derived from it and the alert that
 * compares it with a threshold. A latency is now minus stamp minus half the stamp's resolution,
 * since a coarse stamp may lie anywhere within its step. Implausible samples are discarded on
 * entry, and without samples there is no average.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "Core/History/LatencyAlert.h"
#include "Core/History/TickLatency.h"

using namespace vc::core::history;

namespace {

TEST(TickLatencyTest, RecordsOnlyPlausibleLatencies) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double now, stamp, resolution;
        std::optional<int> average;  // after this one sample
    };
    // The first row gives 100.4 - 100 - 0.5 = -0.1 s, which is kept but shown as 0. The upper
    // limit of 60 s is exclusive, and a NaN in either time discards the sample.
    const Case cases[] = {
        {100.4, 100, 1, 0},            // -0.1 s is within the stamp's resolution; reported as 0
        {98.9, 100, 1, std::nullopt},  // -1.6 s: before the stamp by more than its resolution
        {160.5, 100, 1, std::nullopt}, // exactly 60 s
        {160.4, 100, 1, 59900},        // just below 60 s
        {100.03, 100, 0, 30},
        {99.999, 100, 0, std::nullopt},  // exact stamps: any negative latency is discarded
        {nan, 100, 0, std::nullopt},
        {100, nan, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        TickLatency latency;
        latency.Record(c.now, c.stamp, c.resolution);
        EXPECT_EQ(latency.AverageMilliseconds(), c.average) << c.now << " " << c.stamp << " " << c.resolution;
    }
}

TEST(TickLatencyTest, KeepsTheLastFiftySamples) {
    TickLatency latency;
    latency.Record(101, 100);  // 1000 ms, pushed out by the next fifty
    // Had the 1000 ms sample stayed among these, the average would be well above 20.
    for (int i = 0; i < 50; ++i) latency.Record(100.02, 100);
    EXPECT_EQ(latency.AverageMilliseconds(), 20);
    for (int i = 0; i < 25; ++i) latency.Record(100.04, 100);  // wraps the ring halfway
    // Half the samples are now 20 ms and half 40 ms, so the average is 30.
    EXPECT_EQ(latency.AverageMilliseconds(), 30);
    latency.Clear();
    EXPECT_EQ(latency.AverageMilliseconds(), std::nullopt);
    latency.Record(100.01, 100);
    EXPECT_EQ(latency.AverageMilliseconds(), 10);
}

TEST(TickLatencyTest, AverageRoundsHalvesToEvenAndGradesTheLevel) {
    struct Case {
        std::vector<double> latenciesMs;
        std::optional<int> average;
        LatencyLevel level;
        double resolution = 0;
    };
    // The level follows the rounded average, with Warning from 50 and Danger from 150: 49.6 ms
    // rounds to 50 and is already a Warning, while 149.4 ms rounds to 149 and is not yet Danger.
    const Case cases[] = {
        {{49.4}, 49, LatencyLevel::Good},
        {{49.6}, 50, LatencyLevel::Warning},
        {{49, 50}, 50, LatencyLevel::Warning},   // 49.5 -> 50 (even)
        {{50, 51}, 50, LatencyLevel::Warning},   // 50.5 -> 50 (even)
        {{149.4}, 149, LatencyLevel::Warning},
        {{149, 150}, 150, LatencyLevel::Danger}, // 149.5 -> 150 (even)
        {{150}, 150, LatencyLevel::Danger},
        {{-3}, 0, LatencyLevel::Good, 1},
        {{}, std::nullopt, LatencyLevel::Good},
    };
    for (const auto& c : cases) {
        TickLatency latency;
        // Adding half the resolution cancels the half that Record subtracts, so ms is the latency
        // actually stored.
        for (double ms : c.latenciesMs) latency.Record(ms / 1000.0 + c.resolution * 0.5, 0, c.resolution);
        EXPECT_EQ(latency.AverageMilliseconds(), c.average) << ::testing::PrintToString(c.latenciesMs);
        EXPECT_EQ(latency.Level(), c.level) << ::testing::PrintToString(c.latenciesMs);
    }
}

TEST(LatencyAlertTest, IsHighAndShowsOnChart) {
    struct Case {
        std::optional<std::int32_t> average;
        std::int32_t threshold;
        bool inPosition, isHigh, shows;
    };
    // A missing average is not high even against a threshold of 0, and an open position hides the
    // alert without changing IsHigh.
    const Case cases[] = {
        {200, 200, false, false, false},  // strictly greater
        {201, 200, false, true, true},
        {500, 200, true, true, false},    // never shown while in position
        {std::nullopt, 0, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LatencyAlert::IsHigh(c.average, c.threshold), c.isHigh);
        EXPECT_EQ(LatencyAlert::ShowsOnChart(c.average, c.threshold, c.inPosition), c.shows);
    }
}

}  // namespace
