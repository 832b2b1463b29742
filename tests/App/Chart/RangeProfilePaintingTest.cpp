#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "App/Chart/ChartPalette.h"
#include "Core/Rendering/FrameLabels.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/RangeProfileGeometry.h"
#include "Support/Pixels.h"

namespace range_profile_painting_test {

using namespace vc::app::chart;
using vc::core::market::CandleList;
using vc::core::chart::ChartSnapshot;
using vc::core::market::FrozenCandle;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::indicators::MarkedSinglePrint;
using vc::core::indicators::RangeProfileResult;
using vc::core::indicators::RangeProfileView;
using vc::core::indicators::TickMap;
using vc::core::rendering::FootprintLayout;
using vc::core::rendering::OverlayProjection;
using vc::core::rendering::PendingRange;
using vc::core::rendering::RangeProfileGeometry;
using vc::core::rendering::RangeRect;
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

constexpr double T0 = 1741962900;

// Ten M5 candles in columns 60 px apart from x = 0 (bodies 10 wide); rows 4 px from 6810.00 down.
FootprintLayout Layout() { return ColumnsLayout(10, 700, 320, 240); }

CandleList Candles() {
    std::vector<FrozenCandle> list;
    for (int i = 0; i < 10; ++i) list.push_back(MakeCandle(T0 + 300 * i, 6802, 6802.25, 6801.75, 6802, {}));
    return ListOf(std::move(list), false);
}

// A range over candles `first` … `last`, traded from 6800.00 to 6808.00 with its point of control
// at 6804.00, the value area 6802.00 … 6806.00, one single print at 6807.00 … 6808.00 (5 rows).
RangeProfileResult Range(int first, int last, bool withVolume = true) {
    RangeProfileResult r;
    r.FirstCandleTime = T0 + 300 * first;
    r.LastCandleTime = T0 + 300 * last;
    r.Profile.HighTicks = 27232;
    r.Profile.LowTicks = 27200;
    r.Profile.PocTicks = 27216;
    r.Profile.VahTicks = 27224;
    r.Profile.ValTicks = 27208;
    if (withVolume) r.Volume = TickMap<double>{{27200, 10}, {27216, 40}, {27230, 5}};
    r.SinglePrints.push_back(MarkedSinglePrint{{27228, 27232}, false});
    r.Vwap = {{r.FirstCandleTime, 6803}, {r.LastCandleTime, 6804.5}};
    return r;
}

ChartSnapshot WithRanges(std::vector<RangeProfileResult> results) {
    ChartSnapshot s = SnapshotOf(Instruments::Get("ES"), Timeframes::M5, Candles());
    auto views = std::make_shared<std::vector<RangeProfileView>>();
    for (auto& r : results) views->push_back(RangeProfileView{{}, std::move(r)});
    s.RangeProfiles = std::move(views);
    return s;
}

QImage Paint(const ChartSnapshot& snapshot, const FrameOverlays& overlays = {}) {
    FootprintRenderer renderer;
    renderer.SetFootprintMode(false);
    return RenderFrame(renderer, snapshot, Layout(), std::nullopt, overlays);
}

RangeRect BoxOf(const RangeProfileResult& result) {
    const CandleList candles = Candles();
    const FootprintLayout layout = Layout();
    return RangeProfileGeometry::RangeBox(result, OverlayProjection(candles, layout, 300), layout);
}

const QRgb Background = palette::Background;
const QRgb BoxFill = Blend(palette::RangeFill, 0x16, Background);

TEST(RangeProfilePainting, BoxBarsLevelsAndCloseButton) {
    const RangeProfileResult result = Range(1, 5);
    const RangeRect box = BoxOf(result);
    ASSERT_EQ(box.Left, 60);  // left edge of the body of candle 1
    ASSERT_EQ(box.Right, 310);  // right edge of the body of candle 5
    const QImage image = Paint(WithRanges({result}));
    const FootprintLayout layout = Layout();

    // Box fill away from bars, lines and labels.
    EXPECT_TRUE(Near(image.pixel(200, static_cast<int>(layout.TicksToTop(27204)) + 2), BoxFill))
        << std::hex << image.pixel(200, static_cast<int>(layout.TicksToTop(27204)) + 2);
    // The largest bar (the point of control, inside the value area) is 60 % of the 250 px box.
    const int pocRow = static_cast<int>(layout.TicksToTop(27216));
    const QRgb inside = Blend(palette::ValueAreaBar, 0x5F, BoxFill);
    EXPECT_EQ(RunRight(image, inside, 61, pocRow), 149);  // from the box's left edge, outline excluded
    // A bar outside the value area: 10 / 40 of 150, so up to x = 97.5.
    const QRgb outside = Blend(palette::OutsideValueBar, 0x3C, BoxFill);
    EXPECT_EQ(RunRight(image, outside, 61, static_cast<int>(layout.TicksToTop(27200)) + 1), 37);
    // The point-of-control line, 2 px in red, across the box.
    EXPECT_GT(CountNear(image, palette::RangePoc, 60, pocRow, 300, pocRow + 4, 2), 300);
    // The close button in the bottom-right corner.
    const RangeRect close = RangeProfileGeometry::RangeCloseBox(box, layout);
    const QRgb button = image.pixel(static_cast<int>(close.Left) + 2, static_cast<int>(close.Top) + 9);
    EXPECT_GT(qRed(button), 150) << std::hex << button;
    EXPECT_LT(qGreen(button), 90) << std::hex << button;
    EXPECT_GT(CountNear(image, palette::White, static_cast<int>(close.Left), static_cast<int>(close.Top),
                        static_cast<int>(close.Right), static_cast<int>(close.Bottom), 60),
              5);
}

TEST(RangeProfilePainting, LevelLabelsKeepOutOfTheCloseButton) {
    using vc::core::rendering::FrameLabels;
    // The value area reaches the range's low: its label's row lies where the close button sits.
    RangeProfileResult result = Range(1, 5);
    result.Profile.ValTicks = result.Profile.LowTicks;
    FootprintRenderer renderer;
    renderer.SetFootprintMode(false);
    RenderFrame(renderer, WithRanges({result}), Layout());
    const FrameLabels labels = renderer.LastLabels();
    const RangeRect close = RangeProfileGeometry::RangeCloseBox(BoxOf(result), Layout());
    const vc::core::rendering::ScreenRect button{close.Left, close.Top, close.Width(), close.Height()};
    bool vah = false;
    for (const auto& label : labels.All()) {
        if (label.What != FrameLabels::Kind::Plot) continue;
        EXPECT_FALSE(FrameLabels::Intersect(label.Rect, button)) << label.Text;
        vah = vah || label.Text.starts_with("VAH");
    }
    EXPECT_TRUE(vah);  // the other levels keep their labels
}

TEST(RangeProfilePainting, BarsAreAtMost220Pixels) {
    const RangeProfileResult result = Range(0, 9);  // a box of 550 px from x = 0
    const QImage image = Paint(WithRanges({result}));
    const int pocRow = static_cast<int>(Layout().TicksToTop(27216));
    EXPECT_EQ(RunRight(image, Blend(palette::ValueAreaBar, 0x5F, BoxFill), 1, pocRow), 219);
}

TEST(RangeProfilePainting, EmptyVolumeMapPaintsNoBars) {
    const QImage image = Paint(WithRanges({Range(1, 5, false)}));
    const QRgb inside = Blend(palette::ValueAreaBar, 0x5F, BoxFill);
    EXPECT_EQ(CountNear(image, inside, 61, 0, 310, 240, 3), 0);
    EXPECT_GT(CountNear(image, palette::RangePoc, 60, 0, 300, 240, 2), 400);  // the levels are still there
}

TEST(RangeProfilePainting, RangeOutsideThePlotPaintsNothing) {
    const QImage none = Paint(WithRanges({}));
    RangeProfileResult left = Range(1, 5);
    left.FirstCandleTime = T0 - 3000;
    left.LastCandleTime = T0 - 1800;  // ends left of x = 0
    EXPECT_TRUE(ChangedArea(none, Paint(WithRanges({left}))).isEmpty());
    RangeProfileResult right = Range(1, 5);
    right.FirstCandleTime = T0 + 300 * 11;  // starts right of the price axis
    right.LastCandleTime = T0 + 300 * 12;
    EXPECT_TRUE(ChangedArea(none, Paint(WithRanges({right}))).isEmpty());
}

TEST(RangeProfilePainting, SinglePrintLabelFromTwelvePixels) {
    const FootprintLayout layout = Layout();
    const auto interiorText = [&](int topTicks, int bottomTicks) {
        RangeProfileResult r = Range(1, 5, false);
        r.SinglePrints = {MarkedSinglePrint{{bottomTicks, topTicks}, false}};
        const QImage with = Paint(WithRanges({r}));
        r.SinglePrints.clear();
        const QImage without = Paint(WithRanges({r}));
        // Pixels that change inside the zone besides its fill: the label's.
        const int top = static_cast<int>(layout.TicksToTop(topTicks)) + 1;
        const int bottom = static_cast<int>(layout.TicksToTop(bottomTicks) + layout.RowHeight) - 1;
        const QRgb fill = Blend(palette::SinglePrintFill, 0x28, BoxFill);
        int text = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 62; x < 160; ++x)
                if (with.pixel(x, y) != without.pixel(x, y) && !Near(with.pixel(x, y), fill, 3)) ++text;
        return text;
    };
    EXPECT_GT(interiorText(27232, 27230), 0);  // 3 rows: 12 px
    EXPECT_EQ(interiorText(27232, 27231), 0);  // 2 rows: 8 px
}

TEST(RangeProfilePainting, PendingRangeBandFollowsThePointer) {
    const FootprintLayout layout = Layout();
    const QImage none = Paint(WithRanges({}));
    const double x0 = 3 * 60 + 5 - 5;  // left edge of the body of candle 3
    const QImage right = Paint(WithRanges({}), FrameOverlays{PendingRange{T0 + 900, 400.0}});
    EXPECT_TRUE(Near(right.pixel(300, 100), BoxFill));
    EXPECT_TRUE(Near(right.pixel(static_cast<int>(x0) - 3, 100), Background));
    const QImage left = Paint(WithRanges({}), FrameOverlays{PendingRange{T0 + 900, 100.0}});
    EXPECT_TRUE(Near(left.pixel(140, 100), BoxFill));
    EXPECT_TRUE(Near(left.pixel(300, 100), Background));
    // Before the pointer moves: a band of no width at x0, with the hint.
    const QRect area = ChangedArea(none, Paint(WithRanges({}), FrameOverlays{PendingRange{T0 + 900, std::nullopt}}));
    EXPECT_EQ(area.left(), static_cast<int>(x0));
    EXPECT_EQ(area.top(), 0);
    EXPECT_GE(area.bottom(), static_cast<int>(layout.PlotHeight) - 1);
}

// The hint of a range marked from the newest candle, by the price axis, with the header line at the
// top: on a box of its own, whole before the axis and clear of the header line; where the plot is
// too narrow for one line, the step and how to cancel it on lines of their own, wrapped further
// in a side pane's narrow plot, never a word cut.
TEST(RangeProfilePainting, TheHintOfTheRangeBeingMarkedIsWholeClearOfTheHeaderAndTheAxis) {
    using vc::core::rendering::FrameLabels;
    struct Case {
        double Width;
        const char* Text;  // its lines
        int Lines;
    };
    for (const Case& c : {Case{700, "Perfil de volumen: marca el final  ·  Esc cancela", 1},
                          Case{300, "Perfil de volumen: marca el final\nEsc cancela", 2},
                          Case{240, "Perfil de volumen: marca\nel final\nEsc cancela", 3}}) {
        SCOPED_TRACE(c.Width);
        FootprintLayout layout = ColumnsLayout(10, c.Width, 320, 240);
        layout.ShowHud = true;
        layout.LeftInset = layout.AxisLeft - 10 * 60;  // the newest candle by the axis
        FootprintRenderer renderer;
        renderer.SetFootprintMode(false);
        const QImage image = RenderFrame(renderer, WithRanges({}), layout, std::nullopt,
                                         FrameOverlays{PendingRange{T0 + 2700, std::nullopt}});
        const FrameLabels labels = renderer.LastLabels();
        for (const std::string& fault : labels.Faults()) ADD_FAILURE() << fault;
        std::optional<vc::core::rendering::ScreenRect> hint, header;
        for (const auto& label : labels.All()) {
            if (label.What == FrameLabels::Kind::Hint) hint = label.Rect;
            if (label.What == FrameLabels::Kind::Header) header = label.Rect;
            if (label.What == FrameLabels::Kind::Hint) EXPECT_EQ(label.Text, c.Text);
        }
        ASSERT_TRUE(hint);
        ASSERT_TRUE(header);
        EXPECT_GE(hint->X, 0);
        EXPECT_LE(hint->Right(), layout.AxisLeft);
        EXPECT_GE(hint->Y, header->Bottom()) << "under the header line, which reaches over the band";
        EXPECT_NEAR(hint->Height, 19 + 15 * (c.Lines - 1), 0.01);
        // Its box and text painted there, the text inside the box.
        const QRect box(static_cast<int>(hint->X), static_cast<int>(hint->Y), static_cast<int>(hint->Width),
                        static_cast<int>(hint->Height));
        EXPECT_GT(CountNear(image, palette::Text, box.left(), box.top(), box.right(), box.bottom(), 40), 60 * c.Lines);
        EXPECT_EQ(CountNear(image, palette::Text, box.right() + 2, box.top(), static_cast<int>(layout.AxisLeft), box.bottom(), 40),
                  0);
    }
}

}  // namespace

}  // namespace range_profile_painting_test
