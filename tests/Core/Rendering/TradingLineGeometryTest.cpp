#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Rendering/FrameLabels.h"
#include "Core/Rendering/TradingLineGeometry.h"
#include "Core/Rendering/TradingLineHits.h"

using vc::core::brokers::TradingChip;
using vc::core::brokers::TradingLine;
using vc::core::rendering::ScreenRect;
using vc::core::rendering::TradingLineGeometry;
using vc::core::rendering::TradingLineHits;

namespace {

constexpr double Right = 800;

TradingLine Line(double price, std::string label, bool closable, std::optional<int> orderId = std::nullopt) {
    TradingLine line;
    line.Price = price;
    line.Label = std::move(label);
    line.Color = "#2ea67a";
    line.Closable = closable;
    line.CancelOrderId = orderId;
    return line;
}

// y = price: the tests place lines directly at their y.
double YOf(double price) { return price; }

TEST(TradingLineGeometryTest, LabelAndCloseBoxes) {
    TradingLine line = Line(100, "BUY LMT 1", true);
    line.Badge = "-$300";  // "BUY LMT 1  -$300": 16 characters
    EXPECT_EQ(TradingLineGeometry::Text(line), "BUY LMT 1  -$300");
    const ScreenRect label = TradingLineGeometry::LabelBox(line, 100, Right);
    EXPECT_DOUBLE_EQ(label.Width, 16 * 7.6 + 18 + 24);
    EXPECT_DOUBLE_EQ(label.Right(), Right - 6);
    EXPECT_EQ(label.Y, 89);
    EXPECT_EQ(label.Height, 22);
    EXPECT_EQ(TradingLineGeometry::CloseBox(label), (ScreenRect{label.Right() - 24, 89, 24, 22}));

    const TradingLine eighteen = Line(100, "123456789012345678", true);
    EXPECT_NEAR(TradingLineGeometry::LabelBox(eighteen, 0, Right).Width, 178.8, 1e-9);
    EXPECT_NEAR(TradingLineGeometry::LabelBox(Line(100, "123456789012345678", false), 0, Right).Width, 154.8, 1e-9);
    // Characters, not bytes.
    EXPECT_NEAR(TradingLineGeometry::LabelBox(Line(100, "€·", false), 0, Right).Width, 2 * 7.6 + 18, 1e-9);
}

TEST(TradingLineGeometryTest, ChipsStandLeftOfTheLabelLastChipNearest) {
    TradingLine line = Line(50, "LONG 2", false);
    EXPECT_TRUE(TradingLineGeometry::ChipBoxes(line, 50, Right).empty());
    line.Chips = std::make_shared<const std::vector<TradingChip>>(
        std::vector<TradingChip>{{"SL", -1, "#ff3b3b"}, {"TP", -2, "#3ddc6f"}});
    const ScreenRect label = TradingLineGeometry::LabelBox(line, 50, Right);
    const auto chips = TradingLineGeometry::ChipBoxes(line, 50, Right);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0].first.Leg, "TP");
    EXPECT_NEAR(chips[0].second.Width, 31.2, 1e-9);
    EXPECT_NEAR(chips[0].second.Right(), label.X - 6, 1e-9);
    EXPECT_EQ(chips[1].first.Leg, "SL");
    EXPECT_NEAR(chips[1].second.Right(), chips[0].second.X - 6, 1e-9);
    EXPECT_EQ(chips[1].second.Y, 39);
}

// Labels in plots narrower than they are: the badge gives up its parts from the end, then the
// chips go from the farthest, then the label's own end; what is shown lies inside the plot, and a
// chip left out takes no click.
TEST(TradingLineGeometryTest, ALabelLongerThanThePlotLeavesOutItsLastPartsAndStaysInside) {
    TradingLine position = Line(100, "Posición", true);
    position.Badge = "+1  PnL -$1,250 (-50 ticks)";
    position.Chips = std::make_shared<const std::vector<TradingChip>>(
        std::vector<TradingChip>{{"SL", -1, "#ff3b3b"}, {"TP", -2, "#3ddc6f"}, {"BE", -3, "#e3b341"}});
    TradingLine stop = Line(100, "Sell stop 1 @ 6885.75", true, 7);
    stop.Badge = "Riesgo -$10 (-8 ticks)";
    TradingLine breakEven = Line(100, "BE", true);
    breakEven.Badge = "Stop a BE +2 ticks · PnL +$10 (+2 ticks)";
    struct Case {
        const TradingLine& Of;
        double Right;
        const char* Text;
        std::size_t Chips;
    };
    for (const Case& c : {
             Case{position, 441, "Posición  +1  PnL -$1,250 (-50 ticks)", 3},
             Case{position, 400, "Posición  +1  PnL -$1,250", 3},
             Case{position, 340, "Posición  +1", 3},
             Case{position, 240, "Posición", 3},
             Case{position, 180, "Posición", 1},
             Case{position, 100, "Posic…", 0},
             Case{stop, 391, "Sell stop 1 @ 6885.75  Riesgo -$10 (-8 ticks)", 0},
             Case{stop, 380, "Sell stop 1 @ 6885.75  Riesgo -$10", 0},
             Case{breakEven, 382.5, "BE  Stop a BE +2 ticks · PnL +$10 (+2 ticks)", 0},
             Case{breakEven, 299, "BE  Stop a BE +2 ticks · PnL +$10", 0},
             Case{breakEven, 290, "BE  Stop a BE +2 ticks", 0},
         }) {
        SCOPED_TRACE(std::to_string(c.Right) + " " + c.Of.Label);
        EXPECT_EQ(TradingLineGeometry::Text(c.Of, c.Right), c.Text);
        const ScreenRect label = TradingLineGeometry::LabelBox(c.Of, 100, c.Right);
        EXPECT_GE(label.X, 0);
        EXPECT_NEAR(label.Right(), c.Right - 6, 1e-9);
        const auto chips = TradingLineGeometry::ChipBoxes(c.Of, 100, c.Right);
        ASSERT_EQ(chips.size(), c.Chips);
        if (!chips.empty()) {
            EXPECT_EQ(chips.front().first.Leg, "BE");  // the nearest the label stays
            EXPECT_GE(chips.back().second.X, -1e-9);
        }
    }
    // At 180 px only "BE" is shown: where "TP" would stand, nothing is clicked.
    const std::vector<TradingLine> lines{position};
    const double tpRight = TradingLineGeometry::LabelBox(position, 100, 180).X - 6 - 31.2 - 6;
    EXPECT_FALSE(TradingLineHits::ChipAt(lines, YOf, 180, 1000, tpRight - 2, 100));
    EXPECT_FALSE(TradingLineHits::At(lines, YOf, 180, 1000, tpRight - 2, 100));
}

TEST(TradingLineGeometryTest, LabelsOfNearbyPricesStackApartAroundTheirLines) {
    constexpr double P = TradingLineGeometry::StackPitch;
    struct Case {
        const char* Name;
        std::vector<double> Lines;
        std::vector<double> Labels;
    };
    const std::vector<Case> cases = {
        {"one line: on it", {100}, {100}},
        {"a pitch apart: each on its line", {100, 100 + P}, {100, 100 + P}},
        {"9 px apart: a pair centred on the two lines", {100, 109}, {104.5 - P / 2, 104.5 + P / 2}},
        {"listed out of order: stacked by their lines", {109, 100}, {104.5 + P / 2, 104.5 - P / 2}},
        {"the same price: in list order", {50, 50}, {50 - P / 2, 50 + P / 2}},
        {"a pair that then reaches a third: one run of three", {100, 110, 129}, {89, 89 + P, 89 + 2 * P}},
        {"two groups that stay apart", {0, 10, 200, 205}, {5 - P / 2, 5 + P / 2, 202.5 - P / 2, 202.5 + P / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<double> labels = TradingLineGeometry::StackLabels(c.Lines);
        ASSERT_EQ(labels.size(), c.Labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) EXPECT_NEAR(labels[i], c.Labels[i], 1e-9) << i;
    }
}

// A plot 300 px high: every line off it, however far, shows a marker at that edge (side by side
// from the right, in list order) instead of a label cut by the edge; the labels of lines inside lie
// whole inside, clear of the markers.
TEST(TradingLineGeometryTest, LinesOffThePlotShowMarkersAndLabelsStayWholeInside) {
    using Shows = TradingLineGeometry::Placed::Shows;
    const std::vector<TradingLine> lines{Line(-400, "A", false), Line(-10, "B", false), Line(300, "C", false),
                                         Line(322, "D", false), Line(3000, "E", false), Line(5, "F", false),
                                         Line(-5, "G", false)};
    const auto placed = TradingLineGeometry::Place(lines, YOf, 300, Right);
    const std::vector<TradingLineGeometry::Placed> expected{
        {0, -400, 4.5, Right - 6, Shows::MarkerAbove},
        {1, -10, 4.5, Right - 6 - 14 - 6, Shows::MarkerAbove},
        {2, 300, 300 - 11 - 11, Right, Shows::Label},   // over the bottom edge's marker
        {3, 322, 295.5, Right - 6, Shows::MarkerBelow},
        {4, 3000, 295.5, Right - 6 - 14 - 6, Shows::MarkerBelow},
        {5, 5, 11 + 11, Right, Shows::Label},           // under the top edge's marker
        {6, -5, 4.5, Right - 2 * (6 + 14) - 6, Shows::MarkerAbove},
    };
    EXPECT_EQ(placed, expected);
    EXPECT_EQ(TradingLineGeometry::MarkerBox(placed[0]), (ScreenRect{Right - 20, 0, 14, 9}));
    EXPECT_EQ(TradingLineGeometry::MarkerBox(placed[3]), (ScreenRect{Right - 20, 291, 14, 9}));
    // Without markers the labels reach the edges.
    const auto alone = TradingLineGeometry::Place({Line(2, "X", false), Line(299, "Y", false)}, YOf, 300, Right);
    ASSERT_EQ(alone.size(), 2u);
    EXPECT_EQ(alone[0].LabelY, 11);
    EXPECT_EQ(alone[1].LabelY, 289);
}

// A legend over the plot's top (x 0 … 650 or 720, y 0 … 30) on the row of the position's line: its
// label stays on its line right of the legend, its badge shortened, while its own text is whole
// there, and takes its clicks there; with less room it goes below the legend. A line under the
// legend keeps its whole label.
TEST(TradingLineGeometryTest, ALabelOnTheLegendsRowStaysOnItsLineBesideItWhileItsOwnTextIsWhole) {
    using Shows = TradingLineGeometry::Placed::Shows;
    TradingLine position = Line(15, "Posición", true);
    position.Badge = "+1  PnL -$5";
    TradingLine lower = position;
    lower.Price = 100;
    struct Case {
        double LegendRight;
        double LabelY;
        double Left;
        std::string Text;
    };
    for (const Case& c : {Case{650, 15, 656, "Posición  +1"}, Case{720, 30 + 6 + 11, 0, "Posición  +1  PnL -$5"}}) {
        SCOPED_TRACE(c.LegendRight);
        const std::vector<ScreenRect> legend{{0, 0, c.LegendRight, 30}};
        const auto placed = TradingLineGeometry::Place({position, lower}, YOf, 300, Right, {}, legend);
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_EQ(placed[0].What, Shows::Label);
        EXPECT_EQ(placed[0].LabelY, c.LabelY);
        EXPECT_EQ(placed[0].Left, c.Left);
        EXPECT_EQ(TradingLineGeometry::Text(position, placed[0]), c.Text);
        const ScreenRect box = TradingLineGeometry::LabelBox(position, placed[0]);
        EXPECT_FALSE(vc::core::rendering::FrameLabels::Intersect(box, legend[0]));
        const auto hit = TradingLineHits::At({position, lower}, YOf, Right, 300, box.X + 2, c.LabelY, {}, legend);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Line.Price, 15);
        EXPECT_EQ(placed[1].LabelY, 100);
        EXPECT_EQ(placed[1].Left, 0);
        EXPECT_EQ(TradingLineGeometry::Text(lower, placed[1]), "Posición  +1  PnL -$5");
    }
}

// Labels stacked near an edge are pushed inside a pitch apart; where the plot is too low for all
// of them, the top ones find no room.
TEST(TradingLineGeometryTest, StackedLabelsArePushedInsideThePlotAndLeftOutWhereItIsTooLow) {
    using Shows = TradingLineGeometry::Placed::Shows;
    constexpr double P = TradingLineGeometry::StackPitch;
    const auto top = TradingLineGeometry::Place({Line(2, "X", false), Line(10, "Y", false)}, YOf, 300, Right);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].LabelY, 11);
    EXPECT_EQ(top[1].LabelY, 11 + P);
    const auto low =
        TradingLineGeometry::Place({Line(10, "X", false), Line(20, "Y", false), Line(30, "Z", false)}, YOf, 50, Right);
    ASSERT_EQ(low.size(), 3u);
    EXPECT_EQ(low[0].What, Shows::Nothing);
    EXPECT_EQ(low[1].What, Shows::Label);
    EXPECT_EQ(low[2].What, Shows::Label);
    EXPECT_EQ(low[2].LabelY, 39);
    EXPECT_EQ(low[1].LabelY, 39 - P);
    // Nothing fits a plot lower than a label.
    const auto flat = TradingLineGeometry::Place({Line(10, "X", false)}, YOf, 20, Right);
    ASSERT_EQ(flat.size(), 1u);
    EXPECT_EQ(flat[0].What, Shows::Nothing);
}

// The newest candle's column at x 600 … 660 (y 80 … 180) and the last price's line from it to the
// axis (y 118 … 122): a label that would cover either ends left of the column, its chips before it,
// and takes its clicks there; one that would not keeps its place; one with no room left of the
// column is left out.
TEST(TradingLineGeometryTest, LabelsMoveLeftOfTheNewestCandleAndTheLastPriceTheyWouldCover) {
    using Shows = TradingLineGeometry::Placed::Shows;
    const std::vector<ScreenRect> newest{{600, 80, 60, 100}, {600, 118, 200, 4}};
    TradingLine position = Line(120, "Posición", true);
    position.Badge = "+1  PnL -$5";
    TradingLine stop = Line(170, "Sell stop 1 @ 6843", true, 7);
    stop.Chips = std::make_shared<const std::vector<TradingChip>>(std::vector<TradingChip>{{"BE", -3, "#e3b341"}});
    const std::vector<TradingLine> lines{Line(40, "Sell limit 1 @ 6943", true, 8), position, stop};
    const auto placed = TradingLineGeometry::Place(lines, YOf, 300, Right, newest);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].Right, Right);
    EXPECT_EQ(placed[1].Right, 600);
    EXPECT_EQ(placed[2].Right, 600);
    for (const auto& at : placed) {
        const TradingLine& line = lines[at.Index];
        SCOPED_TRACE(line.Label);
        EXPECT_EQ(at.What, Shows::Label);
        EXPECT_EQ(TradingLineGeometry::Text(line, at.Right), TradingLineGeometry::Text(line));  // whole
        const ScreenRect label = TradingLineGeometry::LabelBox(line, at.LabelY, at.Right);
        for (const ScreenRect& keep : newest) EXPECT_FALSE(vc::core::rendering::FrameLabels::Intersect(label, keep));
        auto hit = TradingLineHits::At(lines, YOf, Right, 300, label.X + 2, at.LabelY, newest);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Line.Label, line.Label);
        hit = TradingLineHits::At(lines, YOf, Right, 300, TradingLineGeometry::CloseBox(label).X + 12, at.LabelY, newest);
        ASSERT_TRUE(hit);
        EXPECT_FALSE(hit->OnLine);
    }
    const auto chips = TradingLineGeometry::ChipBoxes(stop, 170, 600);
    ASSERT_EQ(chips.size(), 1u);
    const auto chip = TradingLineHits::ChipAt(lines, YOf, Right, 300, chips[0].second.X + 2, 170, newest);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->Leg, "BE");
    // Where the position's label would stand unmoved, the pointer is over the candle: no label there.
    const ScreenRect home = TradingLineGeometry::LabelBox(position, 120, Right);
    EXPECT_FALSE(TradingLineHits::At(lines, YOf, Right, 300, home.Right() - 3, 130, newest));
    // A newest candle near the plot's left edge leaves no room: the label is left out.
    const std::vector<ScreenRect> left{{30, 80, 60, 100}};
    const auto none = TradingLineGeometry::Place({position}, YOf, 300, 100, left);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].What, Shows::Nothing);
    EXPECT_FALSE(TradingLineHits::At({position}, YOf, 100, 300, 60, 110, left));
}

constexpr double PlotHeight = 1000;

TEST(TradingLineHitsTest, LabelsCloseBoxesAndLines) {
    const std::vector<TradingLine> lines{Line(100, "STOP 2", true, 7), Line(140, "BUY LMT 1", true, 8),
                                         Line(300, "POSITION", false), Line(200, "TP", true)};
    const ScreenRect label = TradingLineGeometry::LabelBox(lines[1], 140, Right);

    auto hit = TradingLineHits::At(lines, YOf, Right, PlotHeight, label.X + 2, 140);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Line.Label, "BUY LMT 1");
    EXPECT_TRUE(hit->OnLine);
    hit = TradingLineHits::At(lines, YOf, Right, PlotHeight, label.Right() - 3, 140);
    ASSERT_TRUE(hit);
    EXPECT_FALSE(hit->OnLine);

    // Near the line away from the label: only closable lines with a key.
    hit = TradingLineHits::At(lines, YOf, Right, PlotHeight, 100, 97);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Line.Label, "STOP 2");
    EXPECT_FALSE(TradingLineHits::At(lines, YOf, Right, PlotHeight, 100, 95));   // 5 px away
    EXPECT_FALSE(TradingLineHits::At(lines, YOf, Right, PlotHeight, 100, 297));  // not closable
    EXPECT_FALSE(TradingLineHits::At(lines, YOf, Right, PlotHeight, 100, 198));  // no key

    // The axis edge is tested, one pixel right of it is not.
    const std::vector<TradingLine> edge{Line(50, "X", true, 1)};
    EXPECT_FALSE(TradingLineHits::At(edge, YOf, Right, PlotHeight, Right + 1, 50));
    EXPECT_FALSE(TradingLineHits::At(edge, YOf, Right, PlotHeight, -1, 50));
    EXPECT_TRUE(TradingLineHits::At(edge, YOf, Right, PlotHeight, Right, 50));
}

TEST(TradingLineHitsTest, StackedLabelsTakeTheirOwnClicksOverTheLinesTheyCross) {
    // A position 9 px over its stop, a limit order 4 px under the stop: three labels in one run.
    TradingLine position = Line(100, "Posición", true);
    position.Badge = "+1  PnL +$25 (+5)";
    position.Chips = std::make_shared<const std::vector<TradingChip>>(std::vector<TradingChip>{{"BE", -3, "#e3b341"}});
    const std::vector<TradingLine> lines{position, Line(109, "SELL STP 1", true, 7), Line(113, "BUY LMT 1", true, 8)};
    const auto placed = TradingLineGeometry::Place(lines, YOf, PlotHeight, Right);
    ASSERT_EQ(placed.size(), 3u);
    for (const auto& at : placed) {
        const TradingLine& line = lines[at.Index];
        SCOPED_TRACE(line.Label);
        const ScreenRect label = TradingLineGeometry::LabelBox(line, at.LabelY, Right);
        const ScreenRect close = TradingLineGeometry::CloseBox(label);
        auto hit = TradingLineHits::At(lines, YOf, Right, PlotHeight, close.X + 12, close.Y + 11);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Line.Label, line.Label);
        EXPECT_FALSE(hit->OnLine);
        hit = TradingLineHits::At(lines, YOf, Right, PlotHeight, label.X + 3, at.LabelY);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->Line.Label, line.Label);
        EXPECT_TRUE(hit->OnLine);
    }
    // The stacked position label lies over the stop's line; its chip moved up with it.
    const auto chips = TradingLineGeometry::ChipBoxes(position, placed[0].LabelY, Right);
    const auto chip = TradingLineHits::ChipAt(lines, YOf, Right, PlotHeight, chips[0].second.X + 2, placed[0].LabelY);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->Leg, "BE");
    EXPECT_FALSE(TradingLineHits::ChipAt(lines, YOf, Right, PlotHeight, chips[0].second.X + 2, 100));
    // Away from the labels the line itself is still grabbed.
    const auto line = TradingLineHits::At(lines, YOf, Right, PlotHeight, 50, 108);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Line.Label, "SELL STP 1");
}

TEST(TradingLineHitsTest, ChipUnderThePointer) {
    TradingLine line = Line(50, "LONG 2", false);
    line.Chips = std::make_shared<const std::vector<TradingChip>>(
        std::vector<TradingChip>{{"SL", -1, "#ff3b3b"}, {"TP", -2, "#3ddc6f"}});
    const std::vector<TradingLine> lines{line};
    const auto boxes = TradingLineGeometry::ChipBoxes(line, 50, Right);
    const auto chip = TradingLineHits::ChipAt(lines, YOf, Right, PlotHeight, boxes[1].second.X + 1, 40);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->Leg, "SL");
    EXPECT_FALSE(TradingLineHits::ChipAt(lines, YOf, Right, PlotHeight, boxes[1].second.X - 1, 40));
}

TEST(TradingLineTest, KeyIsTheOrderOrTheLegLineId) {
    TradingLine line;
    EXPECT_FALSE(line.Key());
    line.PlanOrderId = 7;
    line.PlanLeg = "TP";
    EXPECT_EQ(line.Key(), -72);
    line.PlanOrderId = 0;
    line.PlanLeg = "BE";
    EXPECT_EQ(line.Key(), -3);
    line.PlanLeg = "XX";
    EXPECT_FALSE(line.Key());
    line.CancelOrderId = 101;
    EXPECT_EQ(line.Key(), 101);
}

// An inset over the plot's right half is given way to, with the newest candle; one over its left
// half is not: a label there would have no room left of it.
TEST(TradingLineGeometryTest, LabelsGiveWayToTheInsetOverThePlotsRightHalf) {
    const std::vector<ScreenRect> newest{{700, 80, 60, 100}};
    const ScreenRect right{434, 100, 360, 220}, left{8, 100, 360, 220};
    EXPECT_EQ(TradingLineGeometry::GiveWayTo(newest, right, Right), (std::vector<ScreenRect>{newest[0], right}));
    EXPECT_EQ(TradingLineGeometry::GiveWayTo(newest, left, Right), newest);
    EXPECT_EQ(TradingLineGeometry::GiveWayTo(newest, std::nullopt, Right), newest);
    const std::vector<TradingLine> lines{Line(200, "Buy limit 1 @ 5000", true)};
    const auto placed = TradingLineGeometry::Place(lines, YOf, 400, Right, TradingLineGeometry::GiveWayTo({}, right, Right));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].What, TradingLineGeometry::Placed::Shows::Label);
    EXPECT_LE(TradingLineGeometry::LabelBox(lines[0], placed[0]).Right(), right.X);
    EXPECT_EQ(TradingLineGeometry::Text(lines[0], placed[0]), "Buy limit 1 @ 5000");
}

}  // namespace
