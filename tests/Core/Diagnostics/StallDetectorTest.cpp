/*
 * Drives the detector with a hand-set clock, so no real time passes. A silence is reported once,
 * from exactly 0.7 s on, and the next heartbeat returns its length and arms the detector again.
 */
#include <gtest/gtest.h>

#include "Core/Diagnostics/StallDetector.h"

using vc::core::diagnostics::StallDetector;

namespace {

TEST(StallDetectorTest, ReportsOneStallOnceAndMeasuresItAtTheNextHeartbeat) {
    double now = 0.0;
    StallDetector detector(0.7, [&now] { return now; });

    EXPECT_EQ(detector.Heartbeat(), std::nullopt);  // no stall reported
    now = 0.69;
    EXPECT_FALSE(detector.ShouldReport());
    now = 0.7;
    EXPECT_TRUE(detector.ShouldReport());
    now = 1.5;
    EXPECT_FALSE(detector.ShouldReport());
    now = 2.4;
    EXPECT_FALSE(detector.ShouldReport());
    const auto silence = detector.Heartbeat();
    ASSERT_TRUE(silence.has_value());
    EXPECT_NEAR(*silence, 2.4, 1e-9);

    // Silence now counts from the heartbeat at 2.4, so 2.5 is only 0.1 s in and 3.25 is 0.85 s.
    now = 2.5;
    EXPECT_FALSE(detector.ShouldReport());
    now = 3.25;
    EXPECT_TRUE(detector.ShouldReport());  // a new stall after the heartbeat
}

}  // namespace
