/*
 * Checks the vertical lines that mark calendar events on a chart, and the label and tooltip that
 * go with them. Layout turns event times into x positions through the projection, keeping those
 * inside both the visible time span and the plot width. EventAt goes the other way, from a pointer
 * position to the event whose label is there. The fixture builds a small chart with known
 * geometry, so that positions can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroEventLines.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Support/TestBars.h"
#include "Support/ZoneTime.h"

namespace vc::test::macro_event_lines {
namespace {

using core::common::TimeZone;
using core::macro::MacroEvent;
using core::macro::MacroEventLines;
using core::macro::MacroLine;
using core::rendering::FootprintLayout;
using core::rendering::OverlayProjection;

const TimeZone MadridZone = TimeZone::Find("Europe/Madrid").value();

// Twenty five-minute candles from 10:00 UTC on 7 June 2024, candles 10 to 19 in view after three
// empty columns: x of candle k is (k − 7) × 20 + 11. The visible span runs from candle 8 (x 31)
// to 20 candles past candle 19 (x 631).
class MacroEventLinesTest : public ::testing::Test {
protected:
    static constexpr double Start = 1717754400;  // 2024-06-07T10:00:00Z

    MacroEventLinesTest() : bars_(FlatBars(20, 100, Start)), projection_(bars_, Layout(), 300) {}

    // Three padding columns before candle 10 put candle 7 in the first column. The inset of 4 plus
    // half the body of 14 gives the 11 added to each x.
    static FootprintLayout Layout() {
        FootprintLayout layout;
        layout.StartIndex = 10;
        layout.EndIndex = 20;
        layout.LeftPadColumns = 3;
        layout.ColumnPitch = 20;
        layout.LeftInset = 4;
        layout.BodyWidth = 14;
        layout.HighestTicks = 400;
        layout.RowHeight = 4;
        layout.TickSize = 0.25;
        layout.Width = 300;
        layout.AxisLeft = 222;
        return layout;
    }

    static MacroEvent At(double time, const char* title = "CPI m/m") { return {title, "USD", time, "High", "", "2.9%"}; }

    // Declared before projection_, which is built from these bars: members are initialised in the
    // order of declaration.
    std::vector<TestBar> bars_;
    OverlayProjection projection_;
};

TEST_F(MacroEventLinesTest, LayoutTakesTheVisibleSpanWithBothEndsAndThePlotWidth) {
    const auto [from, to] = projection_.VisibleTime();
    ASSERT_EQ(from, Start + 8 * 300);
    ASSERT_EQ(to, Start + 39 * 300);
    // Events one second outside either end are dropped, while those exactly on an end stay.
    const std::vector<MacroEvent> events = {At(from - 1, "before"), At(from, "first"), At(Start + 15 * 300, "middle"),
                                            At(to, "last"), At(to + 1, "after")};
    const std::vector<MacroLine> wide = MacroEventLines::Layout(events, MadridZone, projection_, 1000);
    ASSERT_EQ(wide.size(), 3u);
    // Candle 8 opens 40 minutes after 10:00 UTC, so its label reads 12:40 in Madrid's summer time,
    // and x is (8 − 7) × 20 + 11 = 31.
    EXPECT_EQ(wide[0], (MacroLine{31, events[1], "USD 12:40"}));
    EXPECT_EQ(wide[1], (MacroLine{171, events[2], "USD 13:15"}));
    // Position 39 gives (39 − 7) × 20 + 11 = 651, beyond the 222 of the narrow plot tried next.
    EXPECT_EQ(wide[2], (MacroLine{651, events[3], "USD 15:15"}));
    // Inside the span but right of the plot (the empty space past the last candle): no line.
    const std::vector<MacroLine> narrow = MacroEventLines::Layout(events, MadridZone, projection_, 222);
    ASSERT_EQ(narrow.size(), 2u);
    EXPECT_EQ(narrow[1].Event.Title, "middle");
    EXPECT_TRUE(MacroEventLines::Layout({}, MadridZone, projection_, 1000).empty());
}

TEST(MacroEventLines, EventAtLooksInTheLabelBandWithinFourUnits) {
    const std::vector<MacroLine> lines = {{100, {"first", "USD", 1, "High"}, "USD 14:30"},
                                          {103, {"second", "EUR", 2, "Medium"}, "EUR 14:30"},
                                          {200, {"third", "USD", 3, "Low"}, "USD 16:00"}};
    // The limits are inclusive: x may be 4 away, as 96 is from 100, and y may reach 18. Half a
    // unit more misses.
    const struct {
        double X, Y;
        const char* Title;  // "": none
    } cases[] = {
        {100, 18, "first"}, {100, 18.5, ""}, {96, 0, "first"},  {95.5, 5, ""},
        {101.5, 10, "first"},  // 1.5 from the first, 1.5 from the second: the earlier wins
        {106.5, 10, "second"}, {107.5, 10, ""}, {204, 18, "third"}, {204.5, 18, ""},
    };
    for (const auto& c : cases) {
        const auto event = MacroEventLines::EventAt(lines, c.X, c.Y);
        EXPECT_EQ(event ? event->Title : "", c.Title) << c.X << "," << c.Y;
    }
    EXPECT_FALSE(MacroEventLines::EventAt(std::vector<MacroLine>{}, 100, 0));

    // A label drawn in the second row answers in that row's band; one left out, nowhere.
    std::vector<MacroLine> rows = lines;
    rows[0].Row = 1;
    rows[2].Row = -1;
    // 97 is 3 from the first line but 6 from the second, so the row of the first alone decides the
    // answer.
    EXPECT_FALSE(MacroEventLines::EventAt(rows, 97, 10));
    EXPECT_EQ(MacroEventLines::EventAt(rows, 97, 30)->Title, "first");
    EXPECT_FALSE(MacroEventLines::EventAt(rows, 97, 36.5));
    EXPECT_FALSE(MacroEventLines::EventAt(rows, 200, 10));
}

TEST(MacroEventLines, LabelAndTooltipReadTheTimeInTheZone) {
    const MacroEvent nfp{"Non-Farm Employment Change", "USD", 1717770600, "High", "", "175K"};  // 14:30 UTC
    EXPECT_EQ(MacroEventLines::LabelOf(nfp, MadridZone), "USD 16:30");  // summer time
    EXPECT_EQ(MacroEventLines::LabelOf(nfp, TimeZone::Utc()), "USD 14:30");
    // In January Madrid is one hour ahead of UTC instead of two, so a fixed offset would fail one
    // of these checks.
    EXPECT_EQ(MacroEventLines::LabelOf({"PMI", "EUR", Madrid(2024, 1, 15, 9, 5), "Medium"}, MadridZone), "EUR 09:05");
    // The tooltip writes the day before the month, and a dash for the missing forecast.
    EXPECT_EQ(MacroEventLines::TooltipOf(nfp, MadridZone),
              "USD · High\nNon-Farm Employment Change\nvie 07/06 16:30\nPrevisión: — · Anterior: 175K");
    EXPECT_EQ(MacroEventLines::TooltipOf({"x", "EUR", Madrid(2024, 12, 1, 23, 59), "Holiday", "1%", ""}, MadridZone),
              "EUR · Holiday\nx\ndom 01/12 23:59\nPrevisión: 1% · Anterior: —");
}

}  // namespace
}  // namespace vc::test::macro_event_lines
