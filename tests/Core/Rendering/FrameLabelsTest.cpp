#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Rendering/FrameLabels.h"

namespace frame_labels_test {

using vc::core::rendering::FrameLabels;
using vc::core::rendering::ScreenRect;
using Kind = FrameLabels::Kind;

TEST(FrameLabels, RectanglesThatOnlyTouchOrAreEmptyDoNotMeet) {
    const ScreenRect a{10, 10, 20, 10};
    struct Case {
        ScreenRect Other;
        bool Meets;
    };
    for (const Case& c : {Case{{29, 19, 5, 5}, true}, Case{{30, 10, 5, 10}, false}, Case{{10, 20, 20, 5}, false},
                          Case{{0, 0, 100, 100}, true}, Case{{15, 15, 0, 5}, false}}) {
        EXPECT_EQ(FrameLabels::Intersect(a, c.Other), c.Meets) << c.Other.X << "," << c.Other.Y;
        EXPECT_EQ(FrameLabels::Intersect(c.Other, a), c.Meets);
    }
}

TEST(FrameLabels, PlotLabelsGiveWayAndOnlyTheExclusiveKindsCountAsOverlaps) {
    FrameLabels labels;
    labels.Add(Kind::Header, {4, 2, 200, 14}, "ES M5");
    labels.Add(Kind::Trading, {300, 2, 120, 18}, "TP");
    EXPECT_FALSE(labels.Place(Kind::Plot, {150, 5, 40, 10}, "LH"));  // under the header: left out
    EXPECT_TRUE(labels.Place(Kind::Plot, {210, 5, 40, 10}, "BOS"));
    // Another plot label may share a plot label's place, not the fixed texts'.
    EXPECT_TRUE(labels.Place(Kind::Plot, {220, 5, 40, 10}, "CHoCH", false));
    EXPECT_FALSE(labels.Place(Kind::Plot, {220, 5, 40, 10}, "EQH"));
    EXPECT_FALSE(labels.IsFree({310, 5, 5, 5}, false));
    // Trading and plot labels over each other are not this check's business; the header is.
    labels.Add(Kind::Plot, {310, 5, 30, 10}, "POC");
    EXPECT_TRUE(labels.Overlaps().empty());
    labels.Add(Kind::CandleLabel, {100, 10, 30, 10}, "V 120");
    ASSERT_EQ(labels.Overlaps().size(), 1u);
    EXPECT_EQ(labels.Describe(labels.Overlaps()[0]), "cabecera «ES M5» / rótulo de vela «V 120»");
}

}  // namespace frame_labels_test
