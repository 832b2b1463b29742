/*
 * Checks whether a UTC timestamp falls inside a daily trading window given as New York wall-clock
 * times. The start is inclusive and the end exclusive; a start later than the end wraps past
 * midnight, and equal times give an empty window. Text that does not parse falls back to 09:30 or
 * 16:00.
 */
#include <gtest/gtest.h>

#include "Core/Common/Errors.h"
#include "Core/Market/RthWindow.h"
#include "Support/UtcTime.h"

using vc::core::market::RthWindow;
using vc::test::Utc;

namespace {

// July: New York is UTC-4.
double NewYorkJuly(int h, int mi, double s = 0) { return Utc(2024, 7, 16, h + 4, mi, s); }

TEST(RthWindowTest, Contains) {
    struct Case {
        const char* start;
        const char* end;
        double t;
        bool expected;
    };
    // The January pair catches a fixed UTC-4 offset, which would read 14:29 UTC as 10:29 and
    // wrongly accept it.
    const Case cases[] = {
        {"09:30", "16:00", NewYorkJuly(9, 29, 59.999), false},
        {"09:30", "16:00", NewYorkJuly(9, 30), true},
        {"09:30", "16:00", NewYorkJuly(15, 59, 59.999), true},
        {"09:30", "16:00", NewYorkJuly(16, 0), false},
        {"22:00", "02:00", NewYorkJuly(23, 0), true},  // spans midnight
        {"22:00", "02:00", NewYorkJuly(1, 0), true},
        {"22:00", "02:00", NewYorkJuly(12, 0), false},
        {"9:30", "16:00", NewYorkJuly(9, 15), false},  // one-digit hour: falls back to 09:30
        {"9:30", "16:00", NewYorkJuly(9, 45), true},
        {"", "", NewYorkJuly(10, 0), true},            // both fall back
        {"10:00", "10:00", NewYorkJuly(10, 0), false}, // empty window
        {"09:30", "16:00", Utc(2024, 1, 16, 14, 30), true},  // January: UTC-5, 09:30
        {"09:30", "16:00", Utc(2024, 1, 16, 14, 29), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RthWindow(c.start, c.end).Contains(c.t), c.expected) << c.start << "-" << c.end << " at " << c.t;
}

TEST(RthWindowTest, TimesOutsideTheCalendarAreRejected) {
    // 1e13 seconds lies some 317,000 years ahead, beyond the calendar's years, and must raise an
    // error instead of answering false.
    EXPECT_THROW(RthWindow("09:30", "16:00").Contains(1e13), vc::core::common::OutOfRangeError);
}

}  // namespace
