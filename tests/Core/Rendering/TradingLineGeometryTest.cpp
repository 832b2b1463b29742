#include <gtest/gtest.h>

#include <memory>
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

TEST(TradingLineHitsTest, LabelsCloseBoxesAndLines) {
    const std::vector<TradingLine> lines{Line(100, "STOP 2", true, 7), Line(104, "BUY LMT 1", true, 8),
                                         Line(300, "POSITION", false), Line(200, "TP", true)};
    const ScreenRect label = TradingLineGeometry::LabelBox(lines[1], 104, Right);

    // The later of two overlapping labels wins; its close box reports false.
    auto hit = TradingLineHits::At(lines, YOf, Right, label.X + 2, 104);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Line.Label, "BUY LMT 1");
    EXPECT_TRUE(hit->OnLine);
    hit = TradingLineHits::At(lines, YOf, Right, label.Right() - 3, 104);
    ASSERT_TRUE(hit);
    EXPECT_FALSE(hit->OnLine);

    // Near the line away from the label: only closable lines with a key.
    hit = TradingLineHits::At(lines, YOf, Right, 100, 97);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Line.Label, "STOP 2");
    EXPECT_FALSE(TradingLineHits::At(lines, YOf, Right, 100, 95));   // 5 px away
    EXPECT_FALSE(TradingLineHits::At(lines, YOf, Right, 100, 297));  // not closable
    EXPECT_FALSE(TradingLineHits::At(lines, YOf, Right, 100, 198));  // no key

    // The axis edge is tested, one pixel right of it is not.
    const std::vector<TradingLine> edge{Line(50, "X", true, 1)};
    EXPECT_FALSE(TradingLineHits::At(edge, YOf, Right, Right + 1, 50));
    EXPECT_FALSE(TradingLineHits::At(edge, YOf, Right, -1, 50));
    EXPECT_TRUE(TradingLineHits::At(edge, YOf, Right, Right, 50));
}

TEST(TradingLineHitsTest, ChipUnderThePointer) {
    TradingLine line = Line(50, "LONG 2", false);
    line.Chips = std::make_shared<const std::vector<TradingChip>>(
        std::vector<TradingChip>{{"SL", -1, "#ff3b3b"}, {"TP", -2, "#3ddc6f"}});
    const std::vector<TradingLine> lines{line};
    const auto boxes = TradingLineGeometry::ChipBoxes(line, 50, Right);
    const auto chip = TradingLineHits::ChipAt(lines, YOf, Right, boxes[1].second.X + 1, 40);
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->Leg, "SL");
    EXPECT_FALSE(TradingLineHits::ChipAt(lines, YOf, Right, boxes[1].second.X - 1, 40));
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
