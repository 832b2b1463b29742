#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Chart/ChartPalette.h"
#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/TradingLines.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Rendering/TradingLineGeometry.h"
#include "Support/Pixels.h"

namespace trading_lines_painting_test {

using namespace vc::app::chart;
using vc::core::brokers::TradingChip;
using vc::core::brokers::TradingLine;
using vc::core::chart::ChartSnapshot;
using vc::core::market::FrozenCandle;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::indicators::BarTimerSettings;
using vc::core::rendering::FootprintLayout;
using vc::core::rendering::TradingLineGeometry;
using vc::core::rendering::TradingOverlay;
using vc::test::Blend;
using vc::test::ChangedArea;
using vc::test::ColumnsLayout;
using vc::test::CountNear;
using vc::test::ListOf;
using vc::test::MakeCandle;
using vc::test::Near;
using vc::test::RenderFrame;
using vc::test::RunRight;
using vc::test::SnapshotOf;

namespace {

constexpr double T0 = 1741962900;  // 2025-03-14 14:35 UTC, a Friday

// One M5 candle; rows of 4 px from 6810.00 down; a volume panel of 40 px under the plot.
FootprintLayout Layout() {
    FootprintLayout l = ColumnsLayout(1, 600, 340, 240);
    l.ShowBarStats = false;
    return l;
}

ChartSnapshot Snapshot() {
    return SnapshotOf(Instruments::Get("ES"), Timeframes::M5,
                      ListOf({MakeCandle(T0, 6800, 6800.25, 6799.75, 6800, {})}));
}

TradingLine Line(double price, std::string label, std::string colour, bool dashed, bool closable) {
    TradingLine line;
    line.Price = price;
    line.Label = std::move(label);
    line.Color = std::move(colour);
    line.Dashed = dashed;
    line.Closable = closable;
    return line;
}

FrameOverlays WithLines(std::vector<TradingLine> lines) {
    FrameOverlays overlays;
    overlays.Trading = TradingOverlay{std::make_shared<const std::vector<TradingLine>>(std::move(lines))};
    return overlays;
}

TEST(TradingLinesPainting, FirmAndDashedLinesWithLabels) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    const ChartSnapshot snapshot = Snapshot();
    const QRgb green = 0xFF3DDC6Fu;
    const QImage image = RenderFrame(renderer, snapshot, layout, std::nullopt,
                                     WithLines({Line(6806, "LONG 2", "#3ddc6f", false, false),
                                                Line(6802, "TP", "#3ddc6f", true, false)}));
    const int firm = static_cast<int>(layout.PriceToTop(6806) + 2);
    const int dashed = static_cast<int>(layout.PriceToTop(6802) + 2);
    // Firm: 2 px wide, solid from the left edge; dashed: 1.5 px, 4 on 3 off.
    EXPECT_GE(RunRight(image, green, 100, firm), 200);
    const int firmRows = CountNear(image, green, 100, firm - 3, 101, firm + 4);
    EXPECT_EQ(firmRows, 2);
    const int dashedOn = std::max(CountNear(image, green, 100, dashed, 170, dashed + 1),
                                  CountNear(image, green, 100, dashed - 1, 170, dashed));
    EXPECT_NEAR(dashedOn, 70 * 4 / 7, 5);
    EXPECT_LE(CountNear(image, green, 100, dashed - 3, 101, dashed + 4), 2);
    // The label box ends 6 px left of the price axis in the line's colour at alpha 235.
    const QRgb label = Blend(green, 235, palette::Background);
    EXPECT_TRUE(Near(image.pixel(522 - 8, firm - 8), label, 3));
    EXPECT_FALSE(Near(image.pixel(522 - 4, firm - 8), label, 3));
}

TEST(TradingLinesPainting, CloseButtonAndChips) {
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    const ChartSnapshot snapshot = Snapshot();
    TradingLine line = Line(6806, "BUY LMT 1", "#2ea67a", false, true);
    line.CancelOrderId = 101;
    line.Chips = std::make_shared<const std::vector<TradingChip>>(
        std::vector<TradingChip>{{"SL", -1, "#ff3b3b"}, {"TP", -2, "#3ddc6f"}});
    const QImage image = RenderFrame(renderer, snapshot, layout, std::nullopt, WithLines({line}));
    const double y = layout.PriceToTop(6806) + 2;
    const auto label = TradingLineGeometry::LabelBox(line, y, layout.AxisLeft);
    const auto close = TradingLineGeometry::CloseBox(label);
    // The close button: an 18 px dark square centred in the close box, a white cross on it.
    const QRgb shade = Blend(0xFF000000u, 110, Blend(0xFF2EA67Au, 235, palette::Background));
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(close.X + 5), static_cast<int>(y - 7)), shade, 4));
    EXPECT_GT(CountNear(image, palette::White, static_cast<int>(close.X), static_cast<int>(close.Y),
                        static_cast<int>(close.Right()), static_cast<int>(close.Bottom()), 60),
              6);
    // Chips: tinted boxes with a dashed outline in the chip's colour, left of the label.
    const auto chips = TradingLineGeometry::ChipBoxes(line, y, layout.AxisLeft);
    for (const auto& [chip, box] : chips) {
        const QRgb colour = chip.Leg == "SL" ? 0xFFFF3B3Bu : 0xFF3DDC6Fu;
        EXPECT_GT(CountNear(image, colour, static_cast<int>(box.X), static_cast<int>(box.Y) - 1,
                            static_cast<int>(box.Right()) + 1, static_cast<int>(box.Bottom()) + 1, 30),
                  20)
            << chip.Leg;
    }
}

// Rows of 2 px: a long 1 at 6790.00 with its stop 9 ticks (18 px) under it and its target, and a
// buy limit at 6782.00 whose planned stop lies 4 ticks under it, built as the chart builds them.
TEST(TradingLinesPainting, LabelsOfNearbyPricesStackClearOfEachOtherTiedToTheirLines) {
    using namespace vc::core::brokers;
    FootprintLayout layout = ColumnsLayout(1, 700, 340, 240);
    layout.RowHeight = 2;
    layout.LowestTicks = layout.HighestTicks - 119;
    const std::vector<Order> orders{Order(1, Side::Sell, OrderKind::Stop, 6787.75, 1),
                                    Order(2, Side::Sell, OrderKind::Limit, 6800, 1),
                                    Order(3, Side::Buy, OrderKind::Limit, 6782, 1)};
    const BracketPlans::PlanMap plans{{3, BracketHelpers::DefaultBracket(orders[2], 0.25, 4, 60, 0)}};
    const std::vector<TradingLine> lines =
        TradingLines::Build(1, 6790, orders, 5, 6790.75, 6791, nullptr, &plans, std::nullopt, 0.25);
    FootprintRenderer renderer;
    const QImage image = RenderFrame(renderer, Snapshot(), layout, std::nullopt, WithLines(lines));
    const vc::core::rendering::FrameLabels labels = renderer.LastLabels();
    for (const auto& overlap : labels.Overlaps()) ADD_FAILURE() << labels.Describe(overlap);
    // Each line's label as painted; no two meet.
    std::vector<std::pair<std::string, vc::core::rendering::ScreenRect>> painted;
    for (const TradingLine& line : lines)
        for (const auto& label : labels.All())
            if (label.What == vc::core::rendering::FrameLabels::Kind::Trading && label.Text == TradingLineGeometry::Text(line))
                painted.emplace_back(label.Text, label.Rect);
    ASSERT_EQ(painted.size(), lines.size());
    for (std::size_t i = 0; i < painted.size(); ++i)
        for (std::size_t j = i + 1; j < painted.size(); ++j)
            EXPECT_FALSE(vc::core::rendering::FrameLabels::Intersect(painted[i].second, painted[j].second))
                << painted[i].first << " / " << painted[j].first;
    // The label moved furthest off its line is tied to it by a stroke in the line's colour before
    // the axis.
    std::size_t moved = 0;
    const auto lineYOf = [&](std::size_t i) { return layout.PriceToTop(lines[i].Price) + layout.RowHeight / 2; };
    const auto shift = [&](std::size_t i) {
        const auto& box = painted[i].second;
        return std::abs(box.Y + box.Height / 2 - lineYOf(i));
    };
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (shift(i) > shift(moved)) moved = i;
    const double lineY = lineYOf(moved);
    const auto& box = painted[moved].second;
    const double labelY = box.Y + box.Height / 2;
    ASSERT_GE(std::abs(labelY - lineY), 6);
    const int x = static_cast<int>((box.Right() + layout.AxisLeft) / 2);
    const QRgb colour = QColor(QString::fromStdString(lines[moved].Color)).rgba();
    EXPECT_GT(CountNear(image, colour, x - 1, static_cast<int>(std::min(labelY, lineY)), x + 2,
                        static_cast<int>(std::max(labelY, lineY)), 40),
              static_cast<int>(std::abs(labelY - lineY)) - 3);
}

// Three M5 candles in columns from x 320, the newest (live, 6800.00 … 6806.00) at x 440 … 498, the
// last price 6803.00 on it; rows of 4 px from 6810.00 down, the price axis at 522.
FootprintLayout NewestAtTheRight() {
    FootprintLayout l = ColumnsLayout(3, 600, 340, 240);
    l.ShowBarStats = false;
    l.LeftInset = 320;
    return l;
}

ChartSnapshot NewestAtTheRightSnapshot() {
    ChartSnapshot s = SnapshotOf(Instruments::Get("ES"), Timeframes::M5,
                                 ListOf({MakeCandle(T0 - 600, 6790, 6791, 6789, 6790.5, {}),
                                         MakeCandle(T0 - 300, 6790.5, 6792, 6790, 6791, {}),
                                         MakeCandle(T0, 6800, 6806, 6800, 6806, {})}));
    s.LastPrice = 6803;
    return s;
}

// The position at the last price and a stop crossing the newest candle: their labels (chips and
// close boxes with them) end left of its column, whole, and every pixel of the candle but those
// of the lines' strokes shows; a target above the candle keeps its place by the price axis.
TEST(TradingLinesPainting, LabelsGiveWayToTheNewestCandleAndTheLastPrice) {
    using vc::core::rendering::FrameLabels;
    const FootprintLayout layout = NewestAtTheRight();
    const ChartSnapshot snapshot = NewestAtTheRightSnapshot();
    TradingLine position = Line(6803, "Posición", "#ff3b3b", false, true);
    position.Badge = "+1  PnL -$5 (-4 ticks)";
    position.Chips = std::make_shared<const std::vector<TradingChip>>(std::vector<TradingChip>{{"BE", -3, "#e3b341"}});
    TradingLine stop = Line(6801, "Sell stop 1 @ 6801", "#ff3b3b", true, true);
    stop.CancelOrderId = 7;
    TradingLine target = Line(6808, "Sell limit 1 @ 6808", "#3ddc6f", true, true);
    target.CancelOrderId = 8;
    FootprintRenderer renderer;
    const QImage bare = RenderFrame(renderer, snapshot, layout);
    const QImage with = RenderFrame(renderer, snapshot, layout, std::nullopt, WithLines({position, stop, target}));
    const FrameLabels labels = renderer.LastLabels();
    for (const std::string& fault : labels.Faults()) ADD_FAILURE() << fault;
    const auto labelOf = [&](const TradingLine& line) -> std::optional<vc::core::rendering::ScreenRect> {
        for (const auto& label : labels.All())
            if (label.What == FrameLabels::Kind::Trading && label.Text == TradingLineGeometry::Text(line)) return label.Rect;
        return std::nullopt;
    };
    for (const TradingLine* line : {&position, &stop}) {
        const auto rect = labelOf(*line);
        ASSERT_TRUE(rect) << line->Label << ": not whole";
        EXPECT_LE(rect->Right(), 440 - 6) << line->Label;
    }
    const auto above = labelOf(target);
    ASSERT_TRUE(above);
    EXPECT_EQ(above->Right(), layout.AxisLeft - 6);
    // The candle's column (rows of 6806.00 … 6800.00, y 64 … 164): only the strokes of the three
    // lines (2 px each, 1.5 px dashed) change it.
    int changed = 0;
    for (int y = 64; y < 164; ++y)
        for (int x = 440; x < 498; ++x) changed += bare.pixel(x, y) != with.pixel(x, y);
    EXPECT_LE(changed, 3 * 3 * 58);
}

// A position 4 px under the plot (whose label would show its top half over the panels' edge):
// no label, but a marker at the plot's bottom edge in its colour; nothing of it in the plot's
// bottom rows beside the marker.
TEST(TradingLinesPainting, ALineJustOffThePlotShowsAMarkerAtThatEdgeInsteadOfACutLabel) {
    using vc::core::rendering::FrameLabels;
    const FootprintLayout layout = Layout();
    const QRgb red = 0xFFFF3B3Bu;
    TradingLine position = Line(6794.75, "Posición", "#ff3b3b", false, true);  // y 246
    position.Badge = "+1  PnL -$5";
    FootprintRenderer renderer;
    const QImage image = RenderFrame(renderer, Snapshot(), layout, std::nullopt, WithLines({position}));
    const FrameLabels labels = renderer.LastLabels();
    for (const std::string& fault : labels.Faults()) ADD_FAILURE() << fault;
    std::optional<vc::core::rendering::ScreenRect> marker;
    for (const auto& label : labels.All()) {
        EXPECT_FALSE(label.What == FrameLabels::Kind::Trading && label.Text.starts_with("Posición")) << "a label cut by the edge";
        if (label.What == FrameLabels::Kind::Trading && label.Text == "↓ Posición") marker = label.Rect;
    }
    ASSERT_TRUE(marker);
    EXPECT_EQ(marker->Bottom(), layout.PlotHeight);
    EXPECT_LE(marker->Right(), layout.AxisLeft);
    EXPECT_GT(CountNear(image, red, static_cast<int>(marker->X), static_cast<int>(marker->Y), static_cast<int>(marker->Right()),
                        static_cast<int>(marker->Bottom()), 40),
              15);
    const QRgb label = Blend(red, 235, palette::Background);
    EXPECT_EQ(CountNear(image, label, 0, 230, static_cast<int>(marker->X) - 1, 240, 6), 0);
}

// The bar timer of a chart whose newest candle opened at T0, painted at T0 + elapsed.
QImage Timer(const BarTimerSettings& settings, double elapsed, bool clockStopped = false,
             FootprintLayout layout = Layout()) {
    FootprintRenderer renderer;
    renderer.SetClock([elapsed] { return T0 + elapsed; });
    FrameOverlays overlays;
    overlays.BarTimer = settings;
    overlays.ClockStopped = clockStopped;
    return RenderFrame(renderer, Snapshot(), layout, std::nullopt, overlays);
}

TEST(BarTimerPainting, WarningColourInTheLastSeconds) {
    BarTimerSettings settings;
    settings.WarningSeconds = 10;
    settings.WarningColor = "#ffff0000";
    settings.ProgressColor = "#ff0000ff";
    settings.TextColor = "#ff00ff00";
    const auto count = [](const QImage& image, QRgb colour) { return CountNear(image, colour, 300, 240, 522, 280, 40); };
    const QImage eleven = Timer(settings, 300 - 11);
    EXPECT_EQ(count(eleven, 0xFFFF0000u), 0);
    EXPECT_GT(count(eleven, 0xFF0000FFu), 10);  // progress, nearly full
    EXPECT_GT(count(eleven, 0xFF00FF00u), 5);   // text
    const QImage ten = Timer(settings, 300 - 10);
    EXPECT_GT(count(ten, 0xFFFF0000u), 30);  // text, outline and progress
    EXPECT_EQ(count(ten, 0xFF0000FFu), 0);
}

TEST(BarTimerPainting, StoppedClockShowsDashesWithAnEmptyProgressBar) {
    BarTimerSettings settings;
    settings.ProgressColor = "#ff0000ff";
    settings.WarningColor = "#ffff0000";
    const QImage stopped = Timer(settings, 299, true);
    EXPECT_EQ(CountNear(stopped, 0xFF0000FFu, 300, 240, 522, 280, 40), 0);
    EXPECT_EQ(CountNear(stopped, 0xFFFF0000u, 300, 240, 522, 280, 40), 0);
    EXPECT_GT(CountNear(stopped, palette::Grid, 300, 240, 522, 280, 2), 20);  // the track
}

TEST(BarTimerPainting, Placement) {
    const BarTimerSettings defaults;
    FootprintRenderer renderer;
    const FootprintLayout layout = Layout();
    const auto area = [&](const BarTimerSettings& s, const FootprintLayout& l) {
        return ChangedArea(RenderFrame(renderer, Snapshot(), l), Timer(s, 100, false, l));
    };
    // Centred in the volume panel, ending 10 px left of the price axis.
    QRect badge = area(defaults, layout);
    EXPECT_NEAR(badge.right(), 522 - 10, 1);
    EXPECT_NEAR((badge.top() + badge.bottom()) / 2.0, 240 + 20, 1.5);
    // Without a volume panel of 20 px it sits 6 px above the plot's bottom.
    FootprintLayout low = layout;
    low.VolumeHeight = 19;
    badge = area(defaults, low);
    EXPECT_NEAR(badge.bottom(), 240 - 6, 1);
    // A bottom inset places it that far above the control's bottom.
    BarTimerSettings inset;
    inset.BottomInset = 52;
    badge = area(inset, layout);
    EXPECT_NEAR(badge.bottom(), 340 - 52, 1);
}

// The bar timer raised over the lower-timeframe inset is among the frame's texts: alone it sits
// 6 px above the inset; where a trading label or the newest candle lies just above the inset, it
// takes its own place in the volume panel instead of covering them.
TEST(BarTimerPainting, RaisedOverTheInsetItGivesWayToATradingLabel) {
    using vc::core::rendering::FrameLabels;
    const FootprintLayout layout = Layout();
    const vc::core::rendering::ScreenRect inset{316, 130, 200, 100};
    BarTimerSettings settings;
    settings.BottomInset = static_cast<float>(layout.Height - inset.Y + 6);
    const auto timerWith = [&](std::vector<TradingLine> lines, const FootprintLayout& frame = Layout()) {
        FootprintRenderer renderer;
        renderer.SetClock([] { return T0 + 100; });
        FrameOverlays overlays = WithLines(std::move(lines));
        overlays.BarTimer = settings;
        overlays.Inset = inset;
        RenderFrame(renderer, Snapshot(), frame, std::nullopt, overlays);
        const FrameLabels labels = renderer.LastLabels();
        for (const std::string& fault : labels.Faults()) ADD_FAILURE() << fault;
        std::optional<vc::core::rendering::ScreenRect> timer;
        for (const auto& label : labels.All())
            if (label.What == FrameLabels::Kind::BarTimer && label.Text == "03:20") timer = label.Rect;
        return timer;
    };
    const auto raised = timerWith({});
    ASSERT_TRUE(raised);
    EXPECT_NEAR(raised->Bottom(), inset.Y - 6, 1);
    // A stop whose label's middle is at y 110, under the raised timer's place.
    const auto own = timerWith({Line(6803.25, "Sell stop 1 @ 6803.25", "#ff3b3b", true, true)});
    ASSERT_TRUE(own);
    EXPECT_NEAR(own->Y + own->Height / 2, layout.PlotHeight + 20, 1.5);
    // The newest candle's column from x 450, its rows (6800.25 … 6799.75) at y 108 … 120, under the
    // raised timer's place.
    FootprintLayout candleThere = layout;
    candleThere.LeftInset = 450;
    candleThere.HighestTicks = 27228;
    candleThere.LowestTicks = candleThere.HighestTicks - 59;
    const auto belowTheCandle = timerWith({}, candleThere);
    ASSERT_TRUE(belowTheCandle);
    EXPECT_NEAR(belowTheCandle->Y + belowTheCandle->Height / 2, layout.PlotHeight + 20, 1.5);
}

// The countdown beside the price axis would cover the top of the newest candle's volume bar: it
// moves left of the bar, in the volume panel as before.
TEST(BarTimerPainting, ItGivesWayToTheNewestVolumeBar) {
    FootprintLayout layout = Layout();
    layout.LeftInset = 450;  // the newest column at x 450 … 508, its bar (the panel's peak) at 458.7 … 499.3
    const ChartSnapshot traded = SnapshotOf(Instruments::Get("ES"), Timeframes::M5,
                                            ListOf({MakeCandle(T0, 6800, 6800.25, 6799.75, 6800, {{27200, 50, 10}})}));
    FootprintRenderer renderer;
    renderer.SetClock([] { return T0 + 100; });
    const QImage bare = RenderFrame(renderer, traded, layout);
    FrameOverlays overlays;
    overlays.BarTimer = BarTimerSettings{};
    const QImage timed = RenderFrame(renderer, traded, layout, std::nullopt, overlays);
    for (const std::string& fault : renderer.LastLabels().Faults()) ADD_FAILURE() << fault;
    const QRect badge = ChangedArea(bare, timed);
    ASSERT_FALSE(badge.isEmpty());
    EXPECT_LT(badge.right(), 458);
    EXPECT_NEAR((badge.top() + badge.bottom()) / 2.0, layout.PlotHeight + 20, 1.5);
    // The bar shows whole.
    const QRgb bar = Blend(palette::Up, 190, palette::Background);
    EXPECT_EQ(CountNear(timed, bar, 459, 244, 499, 278, 3), CountNear(bare, bar, 459, 244, 499, 278, 3));
    EXPECT_GT(CountNear(bare, bar, 459, 244, 499, 278, 3), 30 * 40);
}

}  // namespace

}  // namespace trading_lines_painting_test
