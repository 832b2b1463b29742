/*
 * Checks the texts of a measurement between two points and how hiding amounts changes them. The
 * hidden state is shared by the whole process, so the privacy test has to put it back before it
 * ends.
 */
#include <gtest/gtest.h>

#include "Core/Common/AmountPrivacy.h"
#include "Core/Drawings/Measurement.h"

namespace measurement_test {

using namespace vc::core::drawings;
using vc::core::common::AmountPrivacy;

TEST(Measurement, Texts) {
    struct Case {
        DrawingPoint origin, current;
        const char *ticks, *dollars, *percent, *detail;
    };
    // Tick 0.25 worth $1.25; five-minute candles.
    const Case cases[] = {
        {{0, 100}, {0, 100}, "0 ticks", "+$0.00", "0.00%", "0s · 0 velas"},
        {{0, 100}, {3900, 103}, "+12 ticks", "+$15.00", "+3.00%", "1h 05m · 13 velas"},
        {{600, 100}, {0, 99.25}, "-3 ticks", "-$3.75", "-0.75%", "10m 00s · 2 velas"},
        {{0, 100}, {0, 100.375}, "+2 ticks", "+$2.50", "+0.38%", "0s · 0 velas"},   // 1.5 ticks: to even
        {{0, 100}, {0, 100.625}, "+2 ticks", "+$2.50", "+0.63%", "0s · 0 velas"},   // 2.5 ticks: to even
        {{0, 0}, {3600, 250}, "+1000 ticks", "+$1,250.00", "", "1h 00m · 12 velas"},
        {{0, 100}, {59.5, 100}, "0 ticks", "+$0.00", "0.00%", "1m 00s · 0 velas"},
        {{0, 100}, {0.4, 100}, "0 ticks", "+$0.00", "0.00%", "0s · 0 velas"},
    };
    for (const Case& c : cases) {
        // For the second case, 3 points / 0.25 = 12 ticks, 12 * 1.25 = $15.00, and 3900 s / 300 =
        // 13 candles. Going back in time keeps the sign of the price move but gives a positive
        // duration, and an origin price of 0 leaves the percentage empty.
        const Measurement m = Measurement::Between(c.origin, c.current, 0.25, 1.25, 300);
        EXPECT_EQ(m.TicksText(), c.ticks);
        EXPECT_EQ(m.DollarsText(), c.dollars);
        EXPECT_EQ(m.PercentText(), c.percent);
        EXPECT_EQ(m.DetailText(), c.detail);
    }
    // The sign is dropped: 7620 s are 2 hours and 420 s, or 7 minutes.
    EXPECT_EQ(Measurement::FormatDuration(-7620), "2h 07m");
    EXPECT_EQ(Measurement::FormatDuration(249), "4m 09s");
}

TEST(Measurement, HiddenAmountsMaskOnlyTheMoney) {
    int changes = 0;
    const auto connection = AmountPrivacy::Changed().connect([&] { ++changes; });
    AmountPrivacy::Set(false);
    EXPECT_EQ(changes, 0);  // unchanged: no event
    AmountPrivacy::Set(true);
    // The same object is read again after the switch below and then shows the dollars, so the mask
    // is applied when the text is asked for.
    const Measurement m = Measurement::Between({0, 100}, {300, 101}, 0.25, 1.25, 300);
    EXPECT_EQ(m.DollarsText(), "••••");
    EXPECT_EQ(m.TicksText(), "+4 ticks");
    EXPECT_EQ(m.DetailText(), "5m 00s · 1 velas");
    AmountPrivacy::Set(false);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(m.DollarsText(), "+$5.00");
    // The handler refers to the local counter and must not outlive it.
    connection.disconnect();
}

}  // namespace measurement_test
