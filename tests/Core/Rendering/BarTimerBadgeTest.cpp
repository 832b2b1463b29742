/*
 * Checks where the bar timer badge lands and how large its text is, using a hand-filled layout
 * instead of a computed one. Placement follows the volume panel, falls back to the plot when that
 * panel is too low, and gives way to a large bottom inset.
 */
#include <gtest/gtest.h>

#include "Core/Rendering/BarTimerBadge.h"

using vc::core::rendering::BarTimerBadge;
using vc::core::rendering::FootprintLayout;

namespace {

// The volume panel starts at 200 + 30 = 230, so a height of 40 puts its centre at 250.
FootprintLayout Layout(double volumeHeight) {
    FootprintLayout l;
    l.AxisLeft = 300;
    l.PlotHeight = 200;
    l.OscillatorHeight = 30;
    l.VolumeHeight = volumeHeight;
    return l;
}

TEST(BarTimerBadgeTest, Placement) {
    // Text 40 px wide, ascent 10, descent 3: 25 px high with the progress bar, 21 without.
    struct Case {
        const char* what;
        double volumeHeight;
        bool progress;
        float bottomInset;
        double top, bottom, baseline;
    };
    const Case cases[] = {
        {"centred in the volume panel", 40, true, 0, 237.5, 262.5, 251},
        {"without progress bar", 40, false, 0, 239.5, 260.5, 253.5},
        {"no higher than the panel less 6 px", 26, true, 0, 233, 253, 244},
        {"panel lower than 20 px: 6 px above the plot's bottom", 10, true, 0, 169, 194, 182.5},
        {"bottom inset: that far above the control's bottom", 40, true, 152, 223, 248, 236.5},
    };
    for (const Case& c : cases) {
        // The control is 400 px high, so an inset of 152 puts the bottom at 248.
        const BarTimerBadge b = BarTimerBadge::Place(40, 10, 3, c.progress, c.bottomInset, 400, Layout(c.volumeHeight));
        EXPECT_EQ(b.Left, 224) << c.what;  // ends 10 px left of the axis, text width + 26 wide
        EXPECT_EQ(b.Right, 290) << c.what;
        EXPECT_EQ(b.TextX, 257) << c.what;
        EXPECT_DOUBLE_EQ(b.Top, c.top) << c.what;
        EXPECT_DOUBLE_EQ(b.Bottom, c.bottom) << c.what;
        EXPECT_DOUBLE_EQ(b.Baseline, c.baseline) << c.what;
    }
}

TEST(BarTimerBadgeTest, FontSize) {
    // 13.6 is 0.34 of the panel's 40 px. The same share of 10 and 100 would be 3.4 and 34, which
    // are held to 11 and 18.
    EXPECT_DOUBLE_EQ(BarTimerBadge::FontSize(Layout(40)), 13.6);
    EXPECT_DOUBLE_EQ(BarTimerBadge::FontSize(Layout(10)), 11);
    EXPECT_DOUBLE_EQ(BarTimerBadge::FontSize(Layout(100)), 18);
}

}  // namespace
