/*
 * Checks the values an indicator hands over for display: the Overlay with its separate lists, the
 * records in those lists, and the scale of an oscillator panel. OverlayBuilder gathers records
 * through Add, and Build turns them into an Overlay. Overlays compare by the identity of their
 * lists, while a single Segment or Zone compares by its values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"

using namespace vc::core::indicators;

namespace {

TEST(OverlayTest, TheSharedEmptyOverlayIsEmptyAndASinglePanelElementIsNot) {
    EXPECT_TRUE(Overlay::Empty().IsEmpty());
    // Empty returns a reference to one shared object, so asking twice gives the same address.
    EXPECT_EQ(&Overlay::Empty(), &Overlay::Empty());

    const Overlay bar = OverlayBuilder().Add(PanelBar{.Time = 1, .Value = 0.5, .Color = "#ff000000"}).Build();
    EXPECT_FALSE(bar.IsEmpty());
    EXPECT_EQ(bar.PanelBars().size(), 1u);

    // A panel with a title and no series already counts as content.
    const Overlay panel = OverlayBuilder().Add(OscillatorPanel{.Title = "RSI 14"}).Build();
    EXPECT_FALSE(panel.IsEmpty());

    // An overlay made from its first four lists has neither panel bars nor panels.
    const Overlay four(std::make_shared<const std::vector<Segment>>(), nullptr, nullptr, nullptr);
    // Null lists are accepted by the constructor and count as empty, and PanelBars can be read
    // though no such list was given.
    EXPECT_TRUE(four.IsEmpty());
    EXPECT_TRUE(four.PanelBars().empty());
}

TEST(OverlayTest, ListsCompareByIdentitySoOnlyCopiesAreEqual) {
    const Segment segment{1, 10, 2, 11, "#ff2f81f7"};
    const Overlay a = OverlayBuilder().Add(segment).Build();
    const Overlay b = OverlayBuilder().Add(segment).Build();
    // The lists hold equal segments, so comparing them by content succeeds; the overlays differ
    // because each Build made its own list.
    EXPECT_EQ(a.Segments(), b.Segments());
    EXPECT_FALSE(a == b);
    const Overlay copy = a;
    EXPECT_TRUE(copy == a);
    // Neither overlay has panel bars, but the new empty list is a different object, which is
    // enough to make them unequal.
    EXPECT_FALSE(a.WithPanelBars(std::make_shared<const std::vector<PanelBar>>()) == a);
}

TEST(OverlayTest, RecordsTakeTheirDefaultsAndCompareNanAsEqual) {
    const Segment segment{1, 10, 2, 11, "#ff2f81f7"};
    EXPECT_EQ(segment.Width, 1.0);
    EXPECT_FALSE(segment.Dashed);
    EXPECT_EQ(segment.Label, "");

    const Marker marker{.Time = 1, .Price = 2, .Kind = "dot", .Color = "#ffffffff"};
    EXPECT_EQ(marker.Text, "");
    EXPECT_EQ(marker.Direction, 1);
    EXPECT_EQ(marker.Size, 5.0);
    EXPECT_EQ(marker.OffsetY, 0.0);
    EXPECT_EQ(marker.MinColumnPitch, 0.0);

    const Zone open{.StartTime = 1, .Bottom = 1, .Top = 2, .FillColor = "#10ffffff", .BorderColor = "#ffffffff"};
    EXPECT_FALSE(open.EndTime.has_value());
    Zone closed = open;
    closed.EndTime = 5;
    EXPECT_FALSE(open == closed);

    Segment nan = segment;
    nan.EndPrice = std::nan("");
    // The built-in == is false for NaN, so a plain member comparison would make this record
    // unequal to itself.
    EXPECT_TRUE(nan == nan);
    EXPECT_FALSE(nan == segment);

    const PanelSeries series{.Name = "RSI", .Color = "#ffb084f5"};
    EXPECT_EQ(series.Width, 1.5);
    EXPECT_FALSE(series.IsHistogram);
    EXPECT_EQ(series.NegativeColor, "");
}

TEST(OverlayTest, TheBuilderKeepsEachKindInItsOwnListInInsertionOrder) {
    OverlayBuilder builder;
    // Add returns the builder, which lets kinds be mixed in one chain; order is kept within a
    // kind, not between kinds.
    builder.Add(Segment{1, 1, 2, 2, "a"})
        .Add(Marker{.Time = 1, .Price = 1, .Kind = "tag", .Color = "m1"})
        .Add(Segment{2, 2, 3, 3, "b"})
        .Add(Zone{.StartTime = 1, .Bottom = 0, .Top = 1, .FillColor = "z", .BorderColor = "z"})
        .Add(Histogram{.StartTime = 1, .EndTime = 2})
        .Add(Marker{.Time = 2, .Price = 2, .Kind = "dot", .Color = "m2"})
        .Add(PanelBar{.Time = 1, .Value = -0.5, .Color = "p"});
    const Overlay overlay = builder.Build();
    ASSERT_EQ(overlay.Segments().size(), 2u);
    EXPECT_EQ(overlay.Segments()[0].Color, "a");
    EXPECT_EQ(overlay.Segments()[1].Color, "b");
    ASSERT_EQ(overlay.Markers().size(), 2u);
    EXPECT_EQ(overlay.Markers()[1].Color, "m2");
    EXPECT_EQ(overlay.Zones().size(), 1u);
    EXPECT_EQ(overlay.Histograms().size(), 1u);
    EXPECT_EQ(overlay.PanelBars().size(), 1u);
    EXPECT_TRUE(overlay.Panels().empty());
}

TEST(OverlayTest, OnlyTheTenMarkerKindsAreKnown) {
    for (std::string_view kind : MarkerKinds::All) EXPECT_TRUE(MarkerKinds::IsKnown(kind)) << kind;
    EXPECT_FALSE(MarkerKinds::IsKnown("Dot"));
    EXPECT_FALSE(MarkerKinds::IsKnown("square"));
    EXPECT_FALSE(MarkerKinds::IsKnown(""));
}

TEST(OverlayTest, TheOscillatorScaleComesFromFixedBoundsOrTheVisiblePoints) {
    auto points = [](std::vector<PanelPoint> p) {
        return std::make_shared<const std::vector<PanelPoint>>(std::move(p));
    };
    auto series = [](std::vector<PanelSeries> s) {
        return std::make_shared<const std::vector<PanelSeries>>(std::move(s));
    };
    const auto line = points({{1, 20}, {2, 60}, {3, 95}});

    OscillatorPanel fixed{.Title = "RSI 14",
                          .Minimum = 0,
                          .Maximum = 100,
                          .Series = series({{.Name = "RSI", .Color = "c", .Points = line}})};
    // The fixed bounds win over the data, which runs only from 20 to 95.
    EXPECT_EQ(fixed.ScaleFor(0, 10), std::make_pair(0.0, 100.0));

    OscillatorPanel free{.Title = "x", .Series = series({{.Name = "a", .Color = "c", .Points = line}})};
    EXPECT_EQ(free.ScaleFor(0, 10), std::make_pair(20.0, 95.0));
    // Only the point at time 2 lies between 1.5 and 2.5, so lowest and highest are both 60 and the
    // top is raised by 1 to 61.
    EXPECT_EQ(free.ScaleFor(1.5, 2.5), std::make_pair(60.0, 61.0));  // one point: narrower than 1e-9
    EXPECT_EQ(free.ScaleFor(5, 9), std::make_pair(-1.0, 1.0));       // no visible point

    OscillatorPanel histogram{
        .Title = "MACD",
        .Series = series({{.Name = "h", .Color = "c", .Points = points({{1, 2}, {2, 5}}), .IsHistogram = true}})};
    // A histogram's scale takes in zero: values 2 and 5 give 0 to 5, while a line with the same
    // points would give 2 to 5.
    EXPECT_EQ(histogram.ScaleFor(0, 10), std::make_pair(0.0, 5.0));
}

}  // namespace
