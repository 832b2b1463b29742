#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

TEST(TradingLineGeometryTest, LinesOffThePlotAreLeftOutAndPushNoLabel) {
    const std::vector<TradingLine> lines{Line(-30, "A", false), Line(-10, "B", false), Line(300, "C", false),
                                         Line(322, "D", false), Line(323, "E", false)};
    const auto placed = TradingLineGeometry::Place(lines, YOf, 300);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0], (TradingLineGeometry::Placed{1, -10, -10}));
    EXPECT_EQ(placed[1].Index, 2u);
    EXPECT_EQ(placed[2].Index, 3u);
    EXPECT_NEAR(placed[1].LabelY, 311 - TradingLineGeometry::StackPitch / 2, 1e-9);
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
    const auto placed = TradingLineGeometry::Place(lines, YOf, PlotHeight);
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

}  // namespace
