/*
 * Renders drawings over a small candle chart and checks single pixels where handles, a padlock, a
 * measure label and a preview line should or should not appear. The probe positions are not fixed
 * numbers: each test projects the drawing's own points through the snapshot and layout it gave the
 * renderer, then steps a few pixels aside. Expected colours are either opaque or blended over a
 * background pixel read from the same picture. Layout, candles and drawing prices therefore have
 * to be kept in step with each other.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "App/Chart/ChartPalette.h"
#include "Core/Drawings/DrawingGeometry.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Core/Drawings/Measurement.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Support/Pictures.h"
#include "Support/RenderFixture.h"

namespace drawings_painting_test {

using namespace vc::app::chart;
using namespace vc::core::drawings;
using vc::core::chart::ChartSnapshot;
using vc::core::market::FrozenCandle;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::rendering::FootprintLayout;
using vc::core::rendering::OverlayProjection;
using vc::test::ColumnsLayout;
using vc::test::ListOf;
using vc::test::MakeCandle;
using vc::test::Near;
using vc::test::RenderFrame;
using vc::test::SnapshotOf;

constexpr double DrawT0 = 1741962900;  // 2025-03-14 14:35 UTC
constexpr int DrawColumns = 14;

// Fourteen M5 candles stepping up from 6775 to about 6800, then back; columns 60 px apart.
FootprintLayout DrawLayout() {
    FootprintLayout l = ColumnsLayout(DrawColumns, DrawColumns * 60 + 78, 520, 480);
    l.ShowBarStats = false;
    l.RowHeight = 3;  // 6810.00 down to 6770.25
    // The range is set from the top, so 160 rows remain counting both ends. At 3 px each they take
    // 480 px, the same figure passed to ColumnsLayout above.
    l.LowestTicks = l.HighestTicks - 159;
    return l;
}

ChartSnapshot DrawSnapshot() {
    std::vector<FrozenCandle> candles;
    const double closes[DrawColumns] = {6776, 6778, 6781, 6780, 6784, 6787, 6790, 6793, 6797, 6799, 6796, 6792, 6789, 6791};
    double open = 6775;
    for (int i = 0; i < DrawColumns; ++i) {
        const double close = closes[i];
        // Wicks reach 1 point past the body. Candle 3 opens at 6781 and closes at 6780, giving a
        // high of 6782 and a low of 6779. Over the whole series the lows stop at 6774 and the
        // highs at 6800, inside the layout's range.
        candles.push_back(MakeCandle(DrawT0 + i * 300, open, std::max(open, close) + 1, std::min(open, close) - 1, close, {}));
        open = close;
    }
    return SnapshotOf(Instruments::Get("ES"), Timeframes::M5, ListOf(std::move(candles)));
}

double At(int column) { return DrawT0 + column * 300; }

DrawingRef Make(DrawingKind kind, std::vector<DrawingPoint> points, const char* color, std::string text = {},
                DrawingLineStyle style = DrawingLineStyle::Solid, bool locked = false) {
    Drawing d;
    d.Kind = kind;
    // Points are normalised for their kind before being stored, so they need not match the
    // literals passed in. Tests read them back through PointList for that reason.
    d.Points = MakePoints(DrawingKinds::Normalize(kind, std::move(points)));
    d.Style = {color, 1.5, style, "#ffffff"};
    d.Text = std::move(text);
    d.Locked = locked;
    // The drawing itself decides, once its other fields are filled in, so kinds without alarm
    // support are not given one.
    d.Alarm = d.SupportsAlarm();
    return MakeDrawing(std::move(d));
}

// The list is kept next to the overlay so that a test can pick a drawing by index; the overlay
// holds its own copy of the list.
struct EveryKindFrame {
    DrawingList list;
    DrawingsOverlay overlay;
};

EveryKindFrame EveryKindOverlay() {
    EveryKindFrame f;
    // Positions matter here: entry 2 is the selected trend line and entry 3 the locked rectangle,
    // and the test looks both up by index. Add new drawings at the end.
    f.list = {
        Make(DrawingKind::HorizontalLine, {{At(0), 6805}}, "#1f6feb", "Resistencia"),
        Make(DrawingKind::HorizontalRay, {{At(4), 6772}}, "#ff7b72", "Soporte", DrawingLineStyle::Dashed),
        Make(DrawingKind::TrendLine, {{At(0), 6774}, {At(9), 6797}}, "#1f6feb", "Tendencia"),
        Make(DrawingKind::Rectangle, {{At(1), 6786}, {At(3), 6782}}, "#a371f7", "Zona", DrawingLineStyle::Dotted, true),
        Make(DrawingKind::FibRetracement, {{At(5), 6786}, {At(9), 6800}}, "#f2cc60"),
        Make(DrawingKind::FibExtension, {{At(0), 6775}, {At(4), 6785}, {At(6), 6788}}, "#f2cc60"),
        Make(DrawingKind::Long, {{At(2), 6780}, {At(4), 6777}, {At(4), 6788}}, "#c9d1d9"),
        Make(DrawingKind::Short, {{At(10), 6797}, {At(12), 6800}, {At(12), 6788}}, "#c9d1d9"),
    };
    f.overlay.Drawings = std::make_shared<const DrawingList>(f.list);
    f.overlay.Selected = f.list[2];
    const DrawingPoint origin{At(6), 6790}, current{At(8), 6779};
    // The measurement is computed from the same two points the view carries, so label and ends
    // agree. Here that is a fall of 11 points over 600 seconds, or two candles.
    f.overlay.Measure = MeasureView{origin, current, Measurement::Between(origin, current, 0.25, 1.25, 300)};
    return f;
}

TEST(DrawingsPainting, EveryKindWithHandlesPadlockPlannersAndMeasure) {
    FootprintRenderer renderer;
    const FootprintLayout layout = DrawLayout();
    const ChartSnapshot snapshot = DrawSnapshot();
    const EveryKindFrame f = EveryKindOverlay();
    FrameOverlays overlays;
    overlays.Drawings = f.overlay;
    const QImage image = RenderFrame(renderer, snapshot, layout, std::nullopt, overlays);
    vc::test::KeepPicture(image, "drawings-every-kind.png");

    // Built from the same candles and layout as the rendered frame, with 300 seconds per M5
    // candle. A different layout here would move every probe away from what was painted.
    const OverlayProjection projection(snapshot.Candles, layout, 300);
    // Handles of the selected trend line: gold squares at both points.
    for (const DrawingPoint& p : f.list[2]->PointList()) {
        const auto s = DrawingGeometry::ToScreen(p, projection);
        // Two pixels right of and below the point still falls inside the handle, away from its
        // exact centre.
        EXPECT_TRUE(Near(image.pixel(static_cast<int>(s.X) + 2, static_cast<int>(s.Y) + 2), 0xFFF2CC60u)) << p.Time;
    }
    // The locked rectangle: the padlock's body above and right of its first point.
    const auto r = DrawingGeometry::ToScreen(f.list[3]->PointList()[0], projection);
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(r.X) + 11, static_cast<int>(r.Y) - 8), 0xFFF2CC60u));
    // The measure's label box follows its moving end.
    const auto m = DrawingGeometry::ToScreen(f.overlay.Measure->Current, projection);
    // The box is translucent: alpha 0xEB is 235 of 255, so about 8 percent of what lies behind
    // shows through. The corner pixel stands for that background, and the tolerance of 12 absorbs
    // small differences.
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(m.X) + 16, static_cast<int>(m.Y) - 16),
                     vc::test::Blend(0xFF1E222Du, 0xEB, image.pixel(0, 0)), 12));
}

TEST(DrawingsPainting, LockedSelectedShowsNoHandlesAndPreviewIsFaint) {
    FootprintRenderer renderer;
    const FootprintLayout layout = DrawLayout();
    const ChartSnapshot snapshot = DrawSnapshot();
    const DrawingRef locked = Make(DrawingKind::TrendLine, {{At(2), 6780}, {At(8), 6796}}, "#1f6feb", {},
                                   DrawingLineStyle::Solid, true);
    DrawingsOverlay overlay;
    overlay.Drawings = std::make_shared<const DrawingList>(DrawingList{locked});
    overlay.Selected = locked;
    // The preview is not part of the list, so it reaches the picture through this field alone. Its
    // price of 6773 lies below the lowest candle low of 6774, which keeps candles off the probed
    // line.
    overlay.Preview = *Make(DrawingKind::HorizontalLine, {{At(0), 6773}}, "#ff0000");
    FrameOverlays overlays;
    overlays.Drawings = overlay;
    const QImage image = RenderFrame(renderer, snapshot, layout, std::nullopt, overlays);
    const OverlayProjection projection(snapshot.Candles, layout, 300);
    const auto end = DrawingGeometry::ToScreen(locked->PointList()[1], projection);
    // The wide tolerance of 30 makes this negative check stricter, since even a colour merely
    // close to the handle's gold fails it.
    EXPECT_FALSE(Near(image.pixel(static_cast<int>(end.X) + 3, static_cast<int>(end.Y) + 3), 0xFFF2CC60u, 30));
    // The preview line: red at alpha 150 over the background.
    const int y = static_cast<int>(projection.YOfPrice(6773));
    // Ten pixels is a little over three rows of 3 px, far enough above the line to read plain
    // background.
    const QRgb bg = image.pixel(5, y - 10);
    bool faint = false;
    // Truncating the projected y can miss the painted row by one, so a match on any of three
    // neighbouring rows is enough. With a background red of 20, the blend expects about 150 + 20 *
    // 105 / 255, or 158.
    for (int dy = -1; dy <= 1; ++dy) faint |= Near(image.pixel(300, y + dy), vc::test::Blend(0xFFFF0000u, 150, bg), 12);
    EXPECT_TRUE(faint);
}

}  // namespace drawings_painting_test
