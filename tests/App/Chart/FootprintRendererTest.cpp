#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <set>
#include <vector>

#include <QFontDatabase>
#include <QRawFont>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "Core/Brokers/TradingLine.h"
#include "Core/Analysis/HudSnapshot.h"
#include "Core/Rendering/ChartGeometry.h"
#include "Core/Rendering/Crosshair.h"
#include "Support/Pixels.h"
#include "Support/RenderFixture.h"
#include "Support/UtcTime.h"

namespace footprint_renderer_test {

using namespace vc::app::chart;
using namespace vc::core::rendering;
using vc::core::market::CandleList;
using vc::core::chart::ChartSnapshot;
using vc::core::market::FrozenCandle;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::test::Blend;
using vc::test::Level;
using vc::test::ListOf;
using vc::test::MakeCandle;
using vc::test::Near;
using vc::test::RenderFrame;
using vc::test::SnapshotOf;

namespace {

constexpr double T0 = 1741962900;  // 14/03/2025 14:35 UTC

const vc::core::market::Instrument& Es() {
    static const auto es = Instruments::Get("ES");
    return es;
}

// A hand-made layout: columns of the given pitch from x = 0, rows of the given height from 6802.00
// (27208 ticks) down.
FootprintLayout Layout(int start, int end, double pitch, double rowHeight, double width = 400, double height = 300) {
    FootprintLayout l;
    l.StartIndex = start;
    l.EndIndex = end;
    l.ColumnPitch = pitch;
    l.ColumnWidth = pitch - 2;
    l.BodyWidth = 8;
    l.RowHeight = rowHeight;
    l.Width = width;
    l.Height = height;
    l.AxisLeft = width - 78;
    l.VolumeHeight = 40;
    l.PlotHeight = height - 60 - 40;
    l.HighestTicks = 27208;
    l.LowestTicks = 27208 - static_cast<int>(l.PlotHeight / rowHeight) + 1;
    l.TickSize = 0.25;
    l.ShowNumbers = true;
    l.LeftInset = 0;
    return l;
}

ChartSnapshot View(const CandleList& candles) { return SnapshotOf(Es(), Timeframes::M5, candles); }

TEST(FootprintRendererHelpers, Tables) {
    EXPECT_DOUBLE_EQ(FootprintRenderer::FrameFontSize(5), 6);
    EXPECT_DOUBLE_EQ(FootprintRenderer::FrameFontSize(10), 6.8);
    EXPECT_DOUBLE_EQ(FootprintRenderer::FrameFontSize(30), 16);
    EXPECT_EQ(FootprintRenderer::PriceLabelStep(20), 1);
    EXPECT_EQ(FootprintRenderer::PriceLabelStep(3), 9);  // 9.33
    EXPECT_EQ(FootprintRenderer::PriceLabelStep(8), 4);  // 3.5: halves to even
    EXPECT_EQ(FootprintRenderer::PriceLabelStep(1e-12), std::numeric_limits<int>::max());
    EXPECT_EQ(FootprintRenderer::TimeLabelStep(20), 3);
    EXPECT_EQ(FootprintRenderer::TimeLabelStep(60), 1);
    EXPECT_EQ(FootprintRenderer::TimeLabelStep(56), 1);
    using Stats = FootprintRenderer::BarStatsText;
    EXPECT_EQ(FootprintRenderer::BarStats(-12, 904, 100), (Stats{"Δ -12  V 904", "", false}));
    EXPECT_EQ(FootprintRenderer::BarStats(-12, 904, 99.9), (Stats{"Δ -12", "V 904", false}));
    EXPECT_EQ(FootprintRenderer::BarStats(0, 904, 44), (Stats{"Δ +0", "V 904", false}));
    EXPECT_EQ(FootprintRenderer::BarStats(10000, 12.5, 43.9), (Stats{"+10000", "12.5", true}));
}

TEST(FootprintRenderer, NumbersOnlyWhereARowIsAsTallAsTheirText) {
    FootprintRenderer renderer;
    const struct {
        double RowHeight;
        bool Asked;
        bool Painted;
    } cases[] = {{2, true, false}, {6, true, false}, {14, true, true}, {30, true, true}, {30, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.RowHeight);
        FootprintLayout layout;
        layout.RowHeight = c.RowHeight;
        layout.ShowNumbers = c.Asked;
        EXPECT_EQ(renderer.NumbersFit(layout), c.Painted);
    }
}

TEST(FootprintRenderer, ColorOfTexts) {
    FootprintRenderer renderer;
    EXPECT_EQ(renderer.ColorOf("#2ea67a"), QColor(0x2E, 0xA6, 0x7A));
    EXPECT_EQ(renderer.ColorOf("80ff0000"), QColor(255, 0, 0, 0x80));
    EXPECT_EQ(renderer.ColorOf(""), QColor::fromRgba(0xFFFF00FF));
    EXPECT_EQ(renderer.ColorOf("#zz0000"), QColor::fromRgba(0xFFFF00FF));
    EXPECT_EQ(renderer.ColorOf("#zz0000"), QColor::fromRgba(0xFFFF00FF));  // from the cache
}

// Three candles: one with a three-level stacked buy imbalance and an empty level, one with a
// two-level run only, and a live one with a stacked sell imbalance.
CandleList Footprints() {
    return ListOf({
        MakeCandle(T0, 6800, 6801.75, 6800, 6801.5,
                   {{27200, 2, 4}, {27201, 15, 3}, {27202, 20, 2}, {27203, 12, 1}, {27204, 3, 6}, {27205, 0, 0},
                    {27206, 7, 9}, {27207, 4, 1}}),
        MakeCandle(T0 + 300, 6801.5, 6801.75, 6800.5, 6800.75,
                   {{27202, 1, 4}, {27203, 15, 9}, {27204, 30, 8}, {27205, 1, 9}, {27206, 2, 2}, {27207, 0, 5}}),
        MakeCandle(T0 + 600, 6800.75, 6801, 6799.5, 6799.75,
                   {{27198, 9, 20}, {27199, 2, 30}, {27200, 1, 25}, {27201, 3, 2}, {27202, 6, 1}}),
    });
}

TEST(FootprintRenderer, FootprintWithNumbersGolden) {
    const auto candles = Footprints();
    ChartView view;
    std::optional<double> followed;
    const auto layout = ChartGeometry::Compute(candles, 0.25, 500, 300, view, followed);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->VisibleCount(), 3);
    ASSERT_TRUE(layout->ShowNumbers);
    const auto crosshair = Crosshair::At(*layout, layout->ColumnLeft(1) + 30, layout->TicksToTop(27204) + 3);
    FootprintRenderer renderer;
    vc::test::ExpectMatchesGolden(RenderFrame(renderer, View(candles), *layout, crosshair), __FILE__, "footprint-numbers.png");
}

TEST(FootprintRenderer, CandlesWithPointOfControlGolden) {
    std::vector<FrozenCandle> list;
    for (int i = 0; i < 8; ++i) {
        const double base = 6800 + (i % 3) * 0.75 - (i / 3) * 0.5;
        list.push_back(MakeCandle(T0 + 300 * i, base, base + 1.5, base - 0.5, i % 2 ? base - 0.25 : base + 1,
                                     {{static_cast<int>(base * 4) + 1, 10.0 + i, 4}, {static_cast<int>(base * 4) + 3, 3, 2}}));
    }
    const CandleList candles = ListOf(std::move(list));
    ChartView view;
    view.Zoom = 0.6;
    std::optional<double> followed;
    const auto layout = ChartGeometry::Compute(candles, 0.25, 400, 220, view, followed);
    ASSERT_TRUE(layout);
    FootprintRenderer renderer;
    renderer.SetFootprintMode(false);
    renderer.SetShowCandlePointOfControl(true);
    vc::test::ExpectMatchesGolden(RenderFrame(renderer, View(candles), *layout), __FILE__, "candles-poc.png");
}

// Gold (tick 0.1, one decimal) at zoom 0.4: volume and delta bars in the cells, bar statistics as
// two bare numbers in the small font (pitch under 44 px), prices and the crosshair tag to one
// decimal.
TEST(FootprintRenderer, BarsModeOnOneDecimalGolden) {
    std::vector<FrozenCandle> list;
    for (int i = 0; i < 6; ++i) {
        const std::int32_t base = 41000 + (i % 3) * 2 - i;
        vc::core::market::FootprintCandle c(T0 + 300 * i, base * 0.1, (base + 5) * 0.1, (base - 1) * 0.1,
                                            (i % 2 ? base - 1 : base + 4) * 0.1, 0.1);
        for (int k = -1; k <= 5; ++k) {
            c.AddVolume(base + k, 3.0 + ((k + 7 * i) % 5) * 4, true);
            c.AddVolume(base + k, 2.0 + ((3 * k + i) % 4) * 5, false);
        }
        list.push_back(FrozenCandle(c));
    }
    const CandleList candles = ListOf(std::move(list));
    ChartView view;
    view.Zoom = 0.4;
    std::optional<double> followed;
    const auto layout = ChartGeometry::Compute(candles, 0.1, 320, 240, view, followed);
    ASSERT_TRUE(layout);
    ASSERT_FALSE(layout->ShowNumbers);
    ASSERT_LT(layout->ColumnPitch, 44);
    const auto crosshair = Crosshair::At(*layout, layout->ColumnLeft(layout->EndIndex - 2) + 3, layout->PlotHeight * 0.5);
    FootprintRenderer renderer;
    vc::test::ExpectMatchesGolden(
        RenderFrame(renderer, SnapshotOf(Instruments::Get("GC"), Timeframes::M5, candles), *layout, crosshair), __FILE__,
        "bars-one-decimal.png");
}

TEST(FootprintRenderer, StackedImbalancesAreColouredOnlyFromThreeLevels) {
    const auto candles = Footprints();
    const FootprintLayout layout = Layout(0, 3, 130, 16);
    FootprintRenderer renderer;
    const QImage image = RenderFrame(renderer, View(candles), layout);
    const double cells = layout.ColumnWidth - layout.BodyWidth - 4;
    const double half = (cells - 0.32 * cells) * 0.5;
    const auto buyZone = [&](int column, std::int32_t ticks) {
        const int left = static_cast<int>(layout.ColumnLeft(column) + layout.BodyWidth + 4 + half + 2);
        const int top = static_cast<int>(layout.TicksToTop(ticks));
        return vc::test::CountNear(image, vc::app::chart::palette::Up, left, top, left + 24, top + 15, 40);
    };
    const auto sellZone = [&](int column, std::int32_t ticks) {
        const int right = static_cast<int>(layout.ColumnLeft(column) + layout.BodyWidth + 4 + half - 2);
        const int top = static_cast<int>(layout.TicksToTop(ticks));
        return vc::test::CountNear(image, vc::app::chart::palette::StackedSell, right - 24, top, right, top + 15, 40);
    };
    for (std::int32_t t : {27201, 27202, 27203}) EXPECT_GT(buyZone(0, t), 5) << t;  // a run of three
    EXPECT_EQ(buyZone(0, 27206), 0);
    for (std::int32_t t : {27203, 27204}) EXPECT_EQ(buyZone(1, t), 0) << t;  // a run of two
    for (std::int32_t t : {27199, 27200}) EXPECT_GT(sellZone(2, t), 5) << t;
    EXPECT_EQ(sellZone(0, 27200), 0);
}

TEST(FootprintRenderer, LevelsWithoutVolumeShowAsEmptyCells) {
    // A candle whose levels hold no volume has no peak: cells keep the empty shade (alpha 25) and
    // bars keep their 1 px, instead of a division by zero.
    const CandleList candles = ListOf({MakeCandle(T0, 6800, 6800.5, 6800, 6800.5, {{27200, 0, 0}, {27201, 0, 0}, {27202, 0, 0}})});
    ASSERT_EQ(candles[0].PeakLevelVolume(), 0);
    FootprintLayout layout = Layout(0, 1, 130, 16);
    FootprintRenderer renderer;
    const int left = static_cast<int>(layout.ColumnLeft(0) + layout.BodyWidth + 4);
    const int y = static_cast<int>(layout.TicksToTop(27201)) + 2;
    const QImage numbers = RenderFrame(renderer, View(candles), layout);
    EXPECT_TRUE(Near(numbers.pixel(left + 1, y), Blend(vc::app::chart::palette::CellShade, 25, vc::app::chart::palette::Background)))
        << std::hex << numbers.pixel(left + 1, y);

    layout.ShowNumbers = false;
    const QImage bars = RenderFrame(renderer, View(candles), layout);
    const QRgb bar = Blend(vc::app::chart::palette::Up, 0xE6, Blend(vc::app::chart::palette::VolumeBar, 0x46,
                                                                   vc::app::chart::palette::Background));
    EXPECT_TRUE(Near(bars.pixel(left, y), bar)) << std::hex << bars.pixel(left, y);
    EXPECT_TRUE(Near(bars.pixel(left + 2, y), vc::app::chart::palette::Background)) << std::hex << bars.pixel(left + 2, y);
}

TEST(FootprintRenderer, ClosedColumnsAreCachedOldestFirst) {
    std::vector<FrozenCandle> list;
    for (int i = 0; i < 402; ++i) list.push_back(MakeCandle(T0 + 300 * i, 6800, 6800.25, 6800, 6800.25, {{27200, 1, 1}}));
    const CandleList candles = ListOf(std::move(list));
    FootprintRenderer renderer;
    const auto render = [&](int start, int end) { RenderFrame(renderer, View(candles), Layout(start, end, 1, 2, 500, 140)); };
    render(0, 200);
    EXPECT_EQ(renderer.CachedColumns(), 200);
    EXPECT_TRUE(renderer.HasCachedColumn(candles[0]));
    render(0, 1);    // a hit does not make the first column younger
    render(200, 402);  // 201 more closed columns; the live candle is painted directly
    EXPECT_EQ(renderer.CachedColumns(), 400);
    EXPECT_FALSE(renderer.HasCachedColumn(candles[0]));  // the 401st evicted the first one recorded
    EXPECT_TRUE(renderer.HasCachedColumn(candles[1]));
    EXPECT_TRUE(renderer.HasCachedColumn(candles[400]));
    EXPECT_FALSE(renderer.HasCachedColumn(candles[401]));
    renderer.ClearCache();
    EXPECT_EQ(renderer.CachedColumns(), 0);
    EXPECT_FALSE(renderer.HasCachedColumn(candles[1]));
}

TEST(FootprintRenderer, CacheHoldsOnlyColumnsOfTheShownState) {
    // A zoom that follows the price changes the row height from frame to frame: the columns of
    // the earlier heights are never painted again and must not pile up to the count bound.
    const auto listOf = [] {
        std::vector<FrozenCandle> list;
        for (int i = 0; i < 41; ++i) list.push_back(MakeCandle(T0 + 300 * i, 6800, 6800.25, 6800, 6800.25, {{27200, 1, 1}}));
        return ListOf(std::move(list));
    };
    const CandleList candles = listOf();
    struct Case {
        const char* Name;
        std::function<void(FootprintRenderer&, FootprintLayout&, CandleList&, int)> Change;
    };
    const std::vector<Case> cases = {
        {"row height", [](FootprintRenderer&, FootprintLayout& l, CandleList&, int f) { l.RowHeight = 2 + 0.25 * (f % 7); }},
        {"column width", [](FootprintRenderer&, FootprintLayout& l, CandleList&, int f) { l.ColumnWidth = 2 + (f % 5); }},
        {"footprint switch", [](FootprintRenderer& r, FootprintLayout&, CandleList&, int f) { r.SetFootprintMode(f % 2 == 0); }},
        {"candle array", [&](FootprintRenderer&, FootprintLayout&, CandleList& c, int) { c = listOf(); }},
    };
    for (const Case& c : cases) {
        FootprintRenderer renderer;
        CandleList shown = candles;
        for (int frame = 0; frame < 60; ++frame) {
            FootprintLayout layout = Layout(0, 41, 10, 2, 500, 140);
            c.Change(renderer, layout, shown, frame);
            RenderFrame(renderer, View(shown), layout);
            ASSERT_LE(renderer.CachedColumns(), 40) << c.Name << ", frame " << frame;  // the live candle is painted directly
        }
        EXPECT_EQ(renderer.CachedColumns(), 40) << c.Name;
        EXPECT_TRUE(renderer.HasCachedColumn(shown[39])) << c.Name;
    }
}

TEST(FootprintRenderer, CachedColumnsKeepNoLiveCandle) {
    // Every snapshot freezes the forming candle anew; a column cached from one frame must keep its
    // closed array, not that frame's forming candle.
    auto closed = std::make_shared<std::vector<FrozenCandle>>();
    for (int i = 0; i < 40; ++i) closed->push_back(MakeCandle(T0 + 300 * i, 6800, 6800.25, 6800, 6800.25, {{27200, 1, 1}}));
    FootprintRenderer renderer;
    std::vector<std::weak_ptr<const FrozenCandle>> lives;
    for (int frame = 0; frame < 30; ++frame) {
        auto live = std::make_shared<const FrozenCandle>(MakeCandle(T0 + 300 * 40, 6800, 6800.25, 6800, 6800.25, {{27200, frame + 1, 1}}));
        lives.push_back(live);
        // A new closed candle every tenth frame, in the same array, as the engine publishes them.
        RenderFrame(renderer, View(CandleList(closed, 37 + frame / 10, std::move(live))), Layout(0, 41, 10, 2, 500, 140));
    }
    EXPECT_EQ(renderer.CachedColumns(), 39);
    for (std::size_t i = 0; i < lives.size(); ++i) EXPECT_TRUE(lives[i].expired()) << "frame " << i;
}

TEST(FootprintRenderer, TallColumnsArePaintedDirectly) {
    // 500 ticks at 10 px rows: 5010 px.
    const CandleList candles = ListOf({MakeCandle(T0, 6800, 6850, 6725.25, 6801, {{27200, 5, 5}}),
                                       MakeCandle(T0 + 300, 6800, 6800, 6800, 6800, {{27200, 1, 1}})});
    FootprintRenderer renderer;
    const QImage image = RenderFrame(renderer, View(candles), Layout(0, 2, 130, 10));
    EXPECT_EQ(renderer.CachedColumns(), 0);
    EXPECT_TRUE(Near(image.pixel(4, 50), vc::app::chart::palette::Up, 1));  // the body still shows
}

TEST(FootprintRenderer, VolumeBars) {
    // Bars stand 2 px above the panel's bottom, coloured by delta; no traded volume: grey bar of
    // the bar volume; nothing at all: no bar.
    const CandleList candles = ListOf({MakeCandle(T0, 6800, 6800, 6800, 6800, {{27200, 10, 30}}),
                                       MakeCandle(T0 + 300, 6800, 6800, 6800, 6800, {}, 20),
                                       MakeCandle(T0 + 600, 6800, 6800, 6800, 6800, {}),
                                       MakeCandle(T0 + 900, 6800, 6800, 6800, 6800, {{27200, 1, 0}})});
    const FootprintLayout layout = Layout(0, 4, 60, 16);
    FootprintRenderer renderer;
    const QImage image = RenderFrame(renderer, View(candles), layout);
    const int bottom = static_cast<int>(layout.PlotHeight + layout.VolumeHeight) - 3;
    const auto centre = [&](int i) { return static_cast<int>(layout.ColumnLeft(i) + layout.ColumnWidth * 0.5); };
    using namespace vc::app::chart::palette;
    EXPECT_TRUE(Near(image.pixel(centre(0), bottom), Blend(Down, 190, Background)));
    EXPECT_TRUE(Near(image.pixel(centre(0), bottom - 33), Blend(Down, 190, Background)));  // the tallest: 40 - 6
    EXPECT_TRUE(Near(image.pixel(centre(0), bottom - 35), Background));
    EXPECT_TRUE(Near(image.pixel(centre(1), bottom), Blend(VolumePanel, 190, Background)));
    EXPECT_TRUE(Near(image.pixel(centre(1), bottom - 20), Background));  // half of the tallest
    EXPECT_TRUE(Near(image.pixel(centre(2), bottom), Background));
    EXPECT_TRUE(Near(image.pixel(centre(3), bottom), Blend(Up, 190, Background)));
    EXPECT_TRUE(Near(image.pixel(centre(0), bottom + 2), Background));
}

// The columns of time-tag colour in the row of the time tag.
std::pair<int, int> TagExtent(const QImage& image, const FootprintLayout& layout) {
    const int y = static_cast<int>(layout.PlotHeight + layout.VolumeHeight + 36 + 2);
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
        if (Near(image.pixel(x, y), vc::app::chart::palette::CrosshairTag, 1)) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

TEST(FootprintRenderer, CrosshairTimeTagStaysOverThePlot) {
    const auto candles = Footprints();
    const FootprintLayout layout = Layout(0, 3, 100, 16, 400);
    FootprintRenderer renderer;
    const auto at = [&](double x) {
        return TagExtent(RenderFrame(renderer, View(candles), layout, Crosshair::At(layout, x, 20)), layout);
    };
    const double w = renderer.Font11().Width("14:35") + 14;
    EXPECT_EQ(at(3).first, 0);
    EXPECT_NEAR(at(150).first, 150 - w / 2, 1);
    EXPECT_NEAR(at(layout.AxisLeft - 2).second, layout.AxisLeft - 1, 1);
    // A tag wider than the plot starts at 0.
    const FootprintLayout narrow = Layout(0, 1, 20, 16, 78 + 30);
    EXPECT_EQ(TagExtent(RenderFrame(renderer, View(candles), narrow, Crosshair::At(narrow, 25, 20)), narrow).first, 0);
}

TEST(FootprintRenderer, CrosshairTimeTagShowsTheDateFromOneDayCandles) {
    const auto candles = Footprints();
    const FootprintLayout layout = Layout(0, 3, 100, 16, 400);
    FootprintRenderer renderer;
    const auto width = [&](const vc::core::market::Timeframe& timeframe) {
        const ChartSnapshot view = SnapshotOf(Es(), timeframe, candles);
        const auto [first, last] = TagExtent(RenderFrame(renderer, view, layout, Crosshair::At(layout, 150, 20)), layout);
        return last - first + 1;
    };
    EXPECT_NEAR(width(Timeframes::H4), renderer.Font11().Width("14:35") + 14, 1.5);
    EXPECT_NEAR(width(Timeframes::D1), renderer.Font11().Width("14/03/2025") + 14, 1.5);
}

TEST(FootprintRenderer, OrderModeHintBesideTheCrosshair) {
    const auto candles = Footprints();
    FootprintRenderer renderer;
    const auto hintLeft = [&](double axisLeft, double x) {
        const FootprintLayout layout = Layout(0, 3, 100, 16, axisLeft + 78, 300);
        auto crosshair = Crosshair::At(layout, x, 150);
        crosshair->OrderMode = true;
        const QImage image = RenderFrame(renderer, View(candles), layout, crosshair);
        for (int px = 0; px < static_cast<int>(axisLeft); ++px)
            for (int y = 20; y < 33; ++y)
                if (px != static_cast<int>(x) && Near(image.pixel(px, y), vc::app::chart::palette::OrderMode, 60)) return px;
        return -1;
    };
    EXPECT_NEAR(hintLeft(800, 700), 540, 2);
    EXPECT_NEAR(hintLeft(200, 100), 0, 2);
}

TEST(FootprintRenderer, HeadsUpLineFollowsTheCandleUnderTheCrosshair) {
    const auto candles = Footprints();
    const FootprintLayout layout = Layout(0, 3, 100, 16, 700, 260);
    FootprintRenderer renderer;
    // The line's pixels, without the crosshair's vertical line.
    const auto hudLine = [&](const std::optional<CrosshairInfo>& crosshair) {
        QImage line = RenderFrame(renderer, View(candles), layout, crosshair).copy(0, 0, 500, 18);
        if (crosshair)
            for (int y = 0; y < line.height(); ++y) line.setPixel(static_cast<int>(crosshair->X), y, 0);
        return line;
    };
    QImage plain = hudLine(std::nullopt);
    for (int y = 0; y < plain.height(); ++y) plain.setPixel(99, y, 0);
    const auto inGap = Crosshair::At(layout, 99, 120);
    ASSERT_TRUE(inGap && !inGap->CandleIndex);
    EXPECT_EQ(hudLine(inGap), plain);  // describes the last candle
    EXPECT_NE(hudLine(Crosshair::At(layout, 50, 120)), plain);
}

// Daily and weekly candles open the evening before their trading date (TZ=UTC: at 22:00 the day
// before, in March): the axis, the crosshair's time tag and the header line all read that date.
TEST(FootprintRenderer, DailyAndWeeklyChartsReadTheCandlesTradingDateOnTheAxisTheCrosshairAndTheHeader) {
    using vc::core::market::Timeframe;
    struct Case {
        const Timeframe& Frame;
        double First;      // a time in the first candle
        const char* Axis;  // under the second candle
        const char* Date;  // of the second candle, in the tag and the header
    };
    for (const Case& c : {Case{Timeframes::D1, vc::test::Utc(2025, 3, 11, 23), "13/03", "13/03/2025"},
                          Case{Timeframes::W1, vc::test::Utc(2025, 3, 10, 12), "17/03/25", "17/03/2025"}}) {
        SCOPED_TRACE(c.Frame.Code);
        std::vector<FrozenCandle> candles;
        for (double open = c.Frame.OpenTime(c.First); candles.size() < 3; open = c.Frame.NextOpenTime(open))
            candles.push_back(MakeCandle(open, 6800, 6800.5, 6800, 6800.25, {{27200, 1, 1}, {27201, 2, 0}}));
        const ChartSnapshot chart = SnapshotOf(Es(), c.Frame, ListOf(std::move(candles)));
        FootprintLayout layout = Layout(0, 3, 100, 16, 700, 260);
        layout.ShowHud = true;
        const auto crosshair = Crosshair::At(layout, 150, 120);
        ASSERT_TRUE(crosshair && crosshair->CandleIndex == 1);
        FootprintRenderer renderer;
        RenderFrame(renderer, chart, layout, crosshair);
        const FrameLabels labels = renderer.LastLabels();
        std::vector<std::string> axis, tags;
        std::string header;
        for (const auto& label : labels.All()) {
            if (label.What == FrameLabels::Kind::CandleLabel && label.Text.find('/') != std::string::npos)
                axis.push_back(label.Text);  // the times, not the bar statistics
            if (label.What == FrameLabels::Kind::Crosshair) tags.push_back(label.Text);
            if (label.What == FrameLabels::Kind::Header) header = label.Text;
        }
        ASSERT_EQ(axis.size(), 3u);
        EXPECT_EQ(axis[1], c.Axis);
        EXPECT_EQ(tags, (std::vector<std::string>{"6800.25", c.Date}));
        EXPECT_TRUE(header.starts_with("ES " + std::string(c.Frame.Label) + "   " + c.Date + "  O 6800.00")) << header;
    }
}

TEST(FootprintRenderer, HeadsUpRowsBoxIsClippedToThePlot) {
    const auto candles = Footprints();
    vc::core::analysis::HudSnapshot hud;
    hud.Labels = {"M5", "M15", "H1"};
    hud.Directions = {vc::core::analysis::TrendDirection::Bullish, vc::core::analysis::TrendDirection::Bearish,
                      vc::core::analysis::TrendDirection::None};
    hud.VolatilityTicks = 12;
    hud.VolatilityDollars = 150;
    const ChartSnapshot view = SnapshotOf(Es(), Timeframes::M5, candles, hud);
    FootprintRenderer renderer;
    // right = AxisLeft - 8 = 150: the trend row is wider, so the box starts at 8 and ends at 150 (the
    // rows whose first value has no room there are left out).
    FootprintLayout layout = Layout(0, 3, 50, 16, 78 + 158, 260);
    layout.HighestTicks = 27240;  // the candles lie below the plot
    const QImage image = RenderFrame(renderer, view, layout);
    const int y = 32 - 4;
    EXPECT_FALSE(Near(image.pixel(9, y), vc::app::chart::palette::Background, 1));
    EXPECT_TRUE(Near(image.pixel(6, y), vc::app::chart::palette::Background, 1));
    EXPECT_FALSE(Near(image.pixel(148, y), vc::app::chart::palette::Background, 1));
    EXPECT_TRUE(Near(image.pixel(152, y), vc::app::chart::palette::Background, 1));
}

// The texts of a frame with the kinds and rectangles the renderer placed them at.
std::vector<FrameLabels::Label> LabelsOf(const FrameLabels& labels, FrameLabels::Kind kind) {
    std::vector<FrameLabels::Label> found;
    for (const auto& label : labels.All())
        if (label.What == kind) found.push_back(label);
    return found;
}

TEST(FootprintRenderer, TheHeaderAndTheHeadsUpDisplayGiveWayAndNoTextsMeet) {
    vc::core::analysis::HudSnapshot hud;
    hud.Labels = {"M5", "M15", "H1"};
    hud.Directions = {vc::core::analysis::TrendDirection::Bullish, vc::core::analysis::TrendDirection::Bearish,
                      vc::core::analysis::TrendDirection::None};
    hud.VolatilityTicks = 12;
    hud.VolatilityDollars = 150;
    const ChartSnapshot view = SnapshotOf(Es(), Timeframes::M5, Footprints(), hud);
    using Kind = FrameLabels::Kind;
    vc::core::brokers::TradingLine target;
    target.Price = 6803.25;  // the top row of the plot: its label lies in the header's band
    target.Label = "TP  Objetivo +$13 (+10 ticks)";
    target.Color = "#3fb950";
    target.Closable = true;
    struct LayoutCase {
        const char* Name;
        double Width, Height;
        std::optional<ScreenRect> Legend;
        bool Trading;
        // What the frame must show.
        bool FullHeader, Hud;
        double HudBelow;  // the heads-up box's top is at least this
    };
    const std::vector<LayoutCase> cases = {
        {"wide", 900, 400, std::nullopt, false, true, true, 0},
        {"a side pane's width: parts of the header left out", 360, 400, std::nullopt, false, false, true, 0},
        {"a plot too narrow for any value beside the labels: no heads-up display", 78 + 110, 400, std::nullopt, false,
         false, false, 0},
        {"under the legend", 700, 400, ScreenRect{8, 24, 640, 60}, false, true, true, 84},
        {"a legend over the whole plot: no heads-up display", 700, 400, ScreenRect{8, 24, 640, 230}, false, true, false, 0},
        {"a trading label in the header's band", 700, 400, std::nullopt, true, false, true, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FootprintLayout layout = Layout(0, 3, 100, 16, c.Width, c.Height);
        // The plot's top at 6803.50: the candles lie under the heads-up display's rows.
        layout.HighestTicks += 6;
        layout.LowestTicks += 6;
        layout.ShowHud = true;
        FrameOverlays overlays;
        overlays.Legend = c.Legend;
        if (c.Trading)
            overlays.Trading = TradingOverlay{std::make_shared<const std::vector<vc::core::brokers::TradingLine>>(
                std::vector<vc::core::brokers::TradingLine>{target})};
        FootprintRenderer renderer;
        RenderFrame(renderer, view, layout, std::nullopt, overlays);
        const FrameLabels labels = renderer.LastLabels();
        for (const auto& overlap : labels.Overlaps()) ADD_FAILURE() << labels.Describe(overlap);
        const auto header = LabelsOf(labels, Kind::Header);
        ASSERT_EQ(header.size(), 1u);
        EXPECT_EQ(header[0].Text.find("  V ") != std::string::npos, c.FullHeader) << header[0].Text;
        EXPECT_LE(header[0].Rect.Right(), layout.AxisLeft);
        const auto box = LabelsOf(labels, Kind::Hud);
        ASSERT_EQ(box.size(), c.Hud ? 1u : 0u);
        if (c.Hud) EXPECT_GE(box[0].Rect.Y, c.HudBelow);
    }
}

// The frame records the newest candle's column and the last price's line from it to the price
// axis where they are painted (the parts inside the plot), and nothing of them while the newest
// candle is out of view.
TEST(FootprintRenderer, TheNewestCandleAndTheLastPriceAreAmongTheFramesLabelsWhereTheyArePainted) {
    using Kind = FrameLabels::Kind;
    ChartSnapshot view = View(Footprints());
    view.LastPrice = 6799.75;
    struct Case {
        const char* Name;
        int Start, End;
        std::int32_t Highest;  // ticks of the plot's top row
        bool Shown;
    };
    for (const Case& c : {Case{"whole", 0, 3, 27208, true}, Case{"its top above the plot", 0, 3, 27202, true},
                          Case{"scrolled out of view", 0, 2, 27208, false}}) {
        SCOPED_TRACE(c.Name);
        FootprintLayout layout = Layout(c.Start, c.End, 100, 16, 700, 400);
        layout.HighestTicks = c.Highest;
        FootprintRenderer renderer;
        const QImage image = RenderFrame(renderer, view, layout);
        const FrameLabels labels = renderer.LastLabels();
        const auto candle = LabelsOf(labels, Kind::NewestCandle);
        const auto price = LabelsOf(labels, Kind::LastPrice);
        ASSERT_EQ(candle.size(), c.Shown ? 1u : 0u);
        ASSERT_EQ(price.size(), c.Shown ? 1u : 0u);
        if (!c.Shown) continue;
        // The column from x 200, the rows of 6801.00 … 6799.50 within the plot.
        const double top = std::max(0.0, (c.Highest - 27204) * 16.0);
        EXPECT_EQ(candle[0].Rect, (ScreenRect{200, top, 98, (c.Highest - 27198 + 1) * 16.0 - top}));
        // Every candle pixel of the column lies inside it.
        const int inside = vc::test::CountNear(image, palette::Down, 200, static_cast<int>(top), 298,
                                               static_cast<int>(candle[0].Rect.Bottom()), 0);
        EXPECT_GT(inside, 100);
        EXPECT_EQ(vc::test::CountNear(image, palette::Down, 200, 0, 300, static_cast<int>(layout.PlotHeight), 0), inside);
        // The line (the middle of the 6799.75 row) from the column to the price axis.
        const double line = (c.Highest - 27199) * 16.0 + 8;
        EXPECT_EQ(price[0].Rect, (ScreenRect{200, line - 8, layout.AxisLeft - 200, 16}));
        EXPECT_FALSE(Near(image.pixel(static_cast<int>(layout.AxisLeft) - 3, static_cast<int>(line)),
                          palette::Background, 8));
    }
}

// The heads-up display gives way to the newest candle: its box at the top right while the candle
// lies lower, else at the top left, else nowhere; its header line shorter.
TEST(FootprintRenderer, TheHeadsUpDisplayGivesWayToTheNewestCandle) {
    vc::core::analysis::HudSnapshot hud;
    hud.Labels = {"M5", "M15", "H1"};
    hud.Directions = {vc::core::analysis::TrendDirection::Bullish, vc::core::analysis::TrendDirection::Bearish,
                      vc::core::analysis::TrendDirection::None};
    hud.VolatilityTicks = 12;
    hud.VolatilityDollars = 150;
    ChartSnapshot view = SnapshotOf(Es(), Timeframes::M5, Footprints(), hud);
    view.LastPrice = 6799.75;
    enum class Corner { Right, Left, None };
    struct Case {
        const char* Name;
        int Start;
        double Pitch;
        std::int32_t Highest;
        Corner Expected;
    };
    // With 200-px columns the newest one lies at x 400 … 598, under the top-right corner; from
    // candle 2 with 600-px columns it spans the plot. Its top lies at y 224 from 27218 down, 16
    // from 27205, 0 from 27204 (in the header line's band).
    for (const Case& c : {Case{"the newest candle low in the plot", 0, 200, 27218, Corner::Right},
                          Case{"the newest candle under the top-right corner", 0, 200, 27205, Corner::Left},
                          Case{"the newest candle up to the plot's top", 0, 200, 27204, Corner::Left},
                          Case{"the newest candle across the plot's top", 2, 600, 27205, Corner::None}}) {
        SCOPED_TRACE(c.Name);
        FootprintLayout layout = Layout(c.Start, 3, c.Pitch, 16, 700, 400);
        layout.HighestTicks = c.Highest;
        layout.ShowHud = true;
        FootprintRenderer renderer;
        RenderFrame(renderer, view, layout);
        const FrameLabels labels = renderer.LastLabels();
        for (const auto& overlap : labels.Overlaps()) ADD_FAILURE() << labels.Describe(overlap);
        // The header line gives way too: shorter where the candle reaches its band, left out where
        // not even the symbol clears it.
        const auto header = LabelsOf(labels, FrameLabels::Kind::Header);
        ASSERT_EQ(header.size(), c.Expected == Corner::None ? 0u : 1u);
        if (!header.empty()) EXPECT_TRUE(header[0].Text.starts_with("ES M5   ")) << header[0].Text;
        const auto box = LabelsOf(labels, FrameLabels::Kind::Hud);
        ASSERT_EQ(box.size(), c.Expected == Corner::None ? 0u : 1u);
        if (c.Expected == Corner::None) continue;
        EXPECT_EQ(box[0].Rect.Y, 18);
        if (c.Expected == Corner::Right) {
            EXPECT_EQ(box[0].Rect.Right(), layout.AxisLeft - 8);
        } else {
            EXPECT_EQ(box[0].Rect.X, 8);
        }
        // Its values painted there.
        ASSERT_FALSE(renderer.LastHudTexts().empty());
        for (const auto& text : renderer.LastHudTexts())
            EXPECT_TRUE(FrameLabels::Intersect(text.Rect, box[0].Rect)) << text.Text;
    }
}

// In a narrowing plot the heads-up box narrows too: each value in it is shown whole or left out, never
// cut by the box's edge (a cut "$1075" would read "$10").
TEST(FootprintRenderer, TheHeadsUpDisplayShowsEachValueWholeOrNotAtAll) {
    vc::core::analysis::HudSnapshot hud;
    hud.Labels = {"M5", "M15", "H1"};
    hud.Directions = {vc::core::analysis::TrendDirection::Bullish, vc::core::analysis::TrendDirection::Bearish,
                      vc::core::analysis::TrendDirection::None};
    hud.VolatilityTicks = 87;
    hud.VolatilityDollars = 1075;
    const ChartSnapshot view = SnapshotOf(Es(), Timeframes::M5, Footprints(), hud);
    const auto render = [&](double width) {
        FootprintLayout layout = Layout(0, 3, 100, 16, width, 400);
        layout.ShowHud = true;
        FootprintRenderer renderer;
        RenderFrame(renderer, view, layout, std::nullopt, FrameOverlays{});
        return std::pair(renderer.LastHudTexts(), LabelsOf(renderer.LastLabels(), FrameLabels::Kind::Hud));
    };
    std::vector<std::string> whole;
    for (const auto& text : render(900).first) whole.push_back(text.Text);
    ASSERT_GE(whole.size(), 3u);
    int narrowed = 0;
    for (double width = 180; width <= 420; width += 4) {
        SCOPED_TRACE(width);
        const auto [texts, box] = render(width);
        if (box.empty()) continue;
        std::set<double> rows;
        for (const auto& text : texts) {
            EXPECT_LE(text.Rect.Right(), box[0].Rect.Right()) << text.Text;
            EXPECT_NE(std::find(whole.begin(), whole.end(), text.Text), whole.end()) << text.Text;
            rows.insert(text.Rect.Y);
        }
        // No row of a label alone: the box holds the rows that show a value.
        EXPECT_EQ(static_cast<double>(rows.size()), std::round((box[0].Rect.Height - 6) / 17));
        if (texts.size() < whole.size()) ++narrowed;
    }
    EXPECT_GT(narrowed, 0) << "some of these plots are too narrow for every value";
}

TEST(FootprintRenderer, BarStatisticsWiderThanTheirColumnsGoOnEveryFewCandlesCountedFromTheNewest) {
    EXPECT_EQ(FootprintRenderer::StatsStep(40, 100), 1);
    EXPECT_EQ(FootprintRenderer::StatsStep(40, 46), 1);
    EXPECT_EQ(FootprintRenderer::StatsStep(40, 45.9), 2);
    EXPECT_EQ(FootprintRenderer::StatsStep(40, 11.5), 4);
    std::vector<FrozenCandle> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(MakeCandle(T0 + 300.0 * i, 6800, 6801, 6799.75, 6800.5, {{27200, 12345 + i, 54321}}));
    const ChartSnapshot view = View(ListOf(std::move(many)));
    FootprintLayout layout = Layout(0, 12, 20, 16, 400, 300);  // 20 px columns: "-41976" is wider
    layout.ShowBarStats = true;
    FootprintRenderer renderer;
    RenderFrame(renderer, view, layout);
    const FrameLabels labels = renderer.LastLabels();
    EXPECT_TRUE(labels.Overlaps().empty());
    const auto stats = LabelsOf(labels, FrameLabels::Kind::CandleLabel);
    int deltas = 0;
    for (const auto& label : stats) deltas += label.Text.starts_with("-4197") ? 1 : 0;
    EXPECT_GT(deltas, 1);
    EXPECT_LT(deltas, 12);
    EXPECT_TRUE(std::any_of(stats.begin(), stats.end(), [](const auto& l) { return l.Text == "-41965"; }));  // the newest
}

TEST(FootprintRenderer, FallbackFontHasTheMissingCharacter) {
    FootprintRenderer renderer;
    const QRawFont& regular = renderer.RegularTypeface();
    // A character the regular typeface lacks and another installed one has.
    for (char32_t cp : {U'\U0001D49C', U'\u2A0C', U'\u27C0', U'\u0F00', U'\u0E01', U'\u0627'}) {
        if (regular.supportsCharacter(static_cast<uint>(cp))) continue;
        bool available = false;
        for (const QString& family : QFontDatabase::families())
            available = available || QRawFont::fromFont(QFont(family)).supportsCharacter(static_cast<uint>(cp));
        if (!available) continue;
        std::string text = "x";
        const QString s = QString::fromUcs4(&cp, 1);
        text += s.toStdString();
        const ChartFont& font = renderer.FallbackFont(text, 11);
        EXPECT_TRUE(font.Covers(s.toStdString()));
        EXPECT_DOUBLE_EQ(font.Size(), 11);
        EXPECT_EQ(&renderer.FallbackFont(text, 11), &font);  // cached
        return;
    }
    GTEST_SKIP() << "no installed typeface covers a character the regular one lacks";
}

}  // namespace

}  // namespace footprint_renderer_test
