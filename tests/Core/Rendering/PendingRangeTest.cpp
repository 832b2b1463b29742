/*
 * Checks when two PendingRange values count as equal.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Rendering/PendingRange.h"

using vc::core::rendering::PendingRange;

TEST(PendingRange, EqualityTreatsNaNTimesAsEqual) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A plain == on NaN is false even against itself, so equality has to treat two NaN times as a
    // match.
    EXPECT_EQ((PendingRange{nan, std::nullopt}), (PendingRange{nan, std::nullopt}));
    EXPECT_EQ((PendingRange{100, 5.0}), (PendingRange{100, 5.0}));
    EXPECT_NE((PendingRange{100, 5.0}), (PendingRange{100, std::nullopt}));
    EXPECT_NE((PendingRange{100, 5.0}), (PendingRange{100, 6.0}));
    EXPECT_NE((PendingRange{nan, 5.0}), (PendingRange{100, 5.0}));
}
