/*
 * Paints a chart frame of drawings through a renderer that has already painted older inputs and
 * through a new one, and requires the two pictures to match. A frame description holds each input
 * as a plain field, a table of small edits changes one aspect at a time, and a pixel comparison
 * reduces two pictures to their largest channel difference. The order matters: the old renderer
 * must paint before the edit and again after it. The picture from before the edit serves as a
 * counter-check that the edit is visible at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include "App/Chart/FootprintRenderer.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Support/Pictures.h"
#include "Support/RenderFixture.h"

namespace drawings_layer_test {

using namespace vc::app::chart;
using namespace vc::core::drawings;
using vc::core::common::AmountPrivacy;
using vc::core::market::FrozenCandle;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;

constexpr double LayerT0 = 1741962900;
constexpr int LayerColumns = 12;

double LayerAt(int column) { return LayerT0 + column * 300; }

// Twelve M5 candles; the last one's high is given, the planner's progress follows it.
vc::core::market::CandleList LayerCandles(double lastHigh, double gapAfter = 0) {
    std::vector<FrozenCandle> candles;
    double open = 6780;
    for (int i = 0; i < LayerColumns; ++i) {
        // Two candles up by 1 and one down by 1.5 gain 0.5 per three, so twelve candles starting
        // at 6780 close at 6782. The last one opens at 6783.5, and a lastHigh below that would
        // make its high lower than its body.
        const double close = open + (i % 3 == 2 ? -1.5 : 1);
        const double high = i == LayerColumns - 1 ? lastHigh : std::max(open, close) + 0.5;
        // A gap shifts only the last four candles. With 600 seconds, candle 8 lands on the time of
        // LayerAt(10), and LayerAt(8) and LayerAt(9) no longer have a candle of their own, though
        // drawings are anchored there.
        const double time = LayerAt(i) + (i >= 8 ? gapAfter : 0);
        candles.push_back(vc::test::MakeCandle(time, open, high, std::min(open, close) - 0.5, close, {}));
        open = close;
    }
    return vc::test::ListOf(std::move(candles));
}

DrawingRef LayerDrawing(DrawingKind kind, std::vector<DrawingPoint> points, const char* color, std::string text = {},
                        bool locked = false) {
    Drawing d;
    d.Kind = kind;
    d.Points = MakePoints(DrawingKinds::Normalize(kind, std::move(points)));
    d.Style = {color, 1.5, DrawingLineStyle::Solid, "#ffffff"};
    d.Text = std::move(text);
    d.Locked = locked;
    return MakeDrawing(std::move(d));
}

// Everything a frame of drawings reads.
struct LayerFrame {
    // The fields initialise in declaration order, and later ones read earlier ones: Shared copies
    // List, and Size comes from Layout. Moving Shared above List or Size above Layout would read a
    // member before it exists.
    vc::core::chart::ChartSnapshot Snapshot =
        vc::test::SnapshotOf(Instruments::Get("ES"), Timeframes::M5, LayerCandles(6788.5));
    vc::core::rendering::FootprintLayout Layout = [] {
        auto l = vc::test::ColumnsLayout(LayerColumns, LayerColumns * 60 + 78, 420, 380);
        l.ShowBarStats = false;
        l.HighestTicks = 27168;  // 6792.00
        // Ninety-four ticks below the top is 6768.50, which keeps every anchor price, from 6780 to
        // 6791, inside the visible range.
        l.LowestTicks = l.HighestTicks - 94;
        return l;
    }();
    DrawingList List = {
        LayerDrawing(DrawingKind::HorizontalLine, {{LayerAt(0), 6790}}, "#1f6feb", "Resistencia"),
        LayerDrawing(DrawingKind::TrendLine, {{LayerAt(1), 6780}, {LayerAt(7), 6787}}, "#ff7b72"),
        LayerDrawing(DrawingKind::Rectangle, {{LayerAt(2), 6786}, {LayerAt(5), 6781}}, "#a371f7", "Zona", true),
        LayerDrawing(DrawingKind::Long, {{LayerAt(9), 6785}, {LayerAt(11), 6782}, {LayerAt(11), 6791}}, "#c9d1d9"),
        LayerDrawing(DrawingKind::FibRetracement, {{LayerAt(3), 6783}, {LayerAt(8), 6789}}, "#f2cc60"),
    };
    // The overlay is given this copy, not List, so an edit to List stays invisible until Shared is
    // built again.
    std::shared_ptr<const DrawingList> Shared = std::make_shared<const DrawingList>(List);
    DrawingRef Selected;
    QSize Size{static_cast<int>(Layout.Width), static_cast<int>(Layout.Height)};
    double Ratio = 1;
    QTransform Transform;
    bool AmountsHidden = false;
};

QImage PaintLayerFrame(FootprintRenderer& renderer, const LayerFrame& f) {
    // Size is in logical units. At a ratio of 2 the image has twice the pixels each way, while the
    // painter keeps the same coordinates because the image carries the ratio.
    QImage image(f.Size * f.Ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(f.Ratio);
    image.fill(Qt::black);  // a translated frame leaves a strip of the canvas unpainted
    FrameOverlays overlays;
    overlays.Drawings = DrawingsOverlay{f.Shared, f.Selected, std::nullopt, std::nullopt};
    // This setting lives outside the frame and the renderer, so it is set just before painting and
    // put back to false below. Otherwise a frame with hidden amounts would affect the ones painted
    // after it.
    AmountPrivacy::Set(f.AmountsHidden);
    {
        QPainter painter(&image);
        painter.setTransform(f.Transform);
        renderer.Render(painter, f.Snapshot, f.Layout, std::nullopt, overlays);
    }
    AmountPrivacy::Set(false);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Returns the largest red, green or blue difference at any one pixel, leaving alpha out. For
// example (10, 20, 30) against (10, 25, 28) gives 5. The loops run over the size of a, so b must
// be at least as large.
int LayerDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

struct LayerChange {
    const char* Name;
    std::function<void(LayerFrame&)> Apply;
};

// Each input the drawings are painted from, changed after warm frames: the frame shows the change
// as a renderer that never saw the old inputs paints it.
const LayerChange LayerChanges[] = {
    {"sin cambios", [](LayerFrame&) {}},
    {"lista",
     [](LayerFrame& f) {
         f.List[0] = LayerDrawing(DrawingKind::HorizontalLine, {{LayerAt(0), 6784}}, "#1f6feb", "Resistencia");
         // A new list is published instead of changing the old one, which is const and may still
         // be held from the earlier frames.
         f.Shared = std::make_shared<const DrawingList>(f.List);
     }},
    {"seleccion", [](LayerFrame& f) { f.Selected = f.List[1]; }},
    {"disposicion",
     [](LayerFrame& f) {
         // Both ends move by the same 3 ticks, so the range stays 94 ticks and the drawings shift
         // without being rescaled.
         f.Layout.HighestTicks += 3;
         f.Layout.LowestTicks += 3;
     }},
    {"velas", [](LayerFrame& f) { f.Snapshot.Candles = LayerCandles(6788.5, 600); }},
    {"progreso", [](LayerFrame& f) { f.Snapshot.Candles = LayerCandles(6790.25); }},
    {"instrumento", [](LayerFrame& f) { f.Snapshot.Instrument = Instruments::Get("MNQ"); }},
    {"privacidad", [](LayerFrame& f) { f.AmountsHidden = true; }},
    {"transformacion", [](LayerFrame& f) { f.Transform = QTransform::fromTranslate(7, 5); }},
    {"tamano", [](LayerFrame& f) { f.Size += QSize(40, 30); }},
    {"densidad", [](LayerFrame& f) { f.Ratio = 2; }},
};

TEST(DrawingsLayer, FollowsEveryInputAndWarmFramesEqualFreshOnes) {
    for (const LayerChange& change : LayerChanges) {
        SCOPED_TRACE(change.Name);
        // Each case starts from a new frame and a new renderer, so edits do not add up across the
        // table.
        LayerFrame frame;
        FootprintRenderer warm;
        PaintLayerFrame(warm, frame);
        // The second painting of an unchanged frame is the reference, taken once the renderer has
        // had a chance to keep something from the first.
        const QImage before = PaintLayerFrame(warm, frame);
        change.Apply(frame);
        const QImage after = PaintLayerFrame(warm, frame);
        FootprintRenderer fresh;
        const QImage expected = PaintLayerFrame(fresh, frame);
        // This has to be fatal, because the comparison below reads both images at the same
        // coordinates.
        ASSERT_EQ(after.size(), expected.size());
        // A label drawn from its image rounds a step apart from its glyphs painted directly.
        EXPECT_LE(LayerDifference(after, expected), 1);
        // The change shows: a layer kept from before would not give the expected picture.
        if (change.Name != std::string_view("sin cambios") && before.size() == expected.size())
            EXPECT_GT(LayerDifference(before, expected), 40);
        // Name is a const char*, so comparing it directly with a literal would compare addresses;
        // string_view compares the characters.
        if (change.Name == std::string_view("sin cambios")) vc::test::KeepPicture(after, "drawings-layer.png");
    }
}

}  // namespace drawings_layer_test
