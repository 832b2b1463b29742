/*
 * Paints indicator shapes on in-memory images and measures the pixels they leave. The helpers fix
 * one geometry of ten columns and quarter-point rows, so the expected positions can be worked out
 * by hand. Most tests wrap one shape in an Overlay, paint it without the rest of the chart, and
 * then count coloured pixels or compare with a blank canvas. The last test sends a zone through
 * the whole frame instead, to check that the snapshot's overlays are painted and clipped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "App/Chart/ChartPalette.h"
#include "Support/Pixels.h"

namespace indicator_overlays_test {

using namespace vc::app::chart;
using vc::core::market::CandleList;
using vc::core::chart::ChartSnapshot;
using vc::core::market::FrozenCandle;
using vc::core::indicators::IndicatorOverlay;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::core::indicators::Histogram;
using vc::core::indicators::Marker;
using vc::core::indicators::Overlay;
using vc::core::indicators::Segment;
using vc::core::indicators::Zone;
using vc::core::rendering::FootprintLayout;
using vc::test::ChangedArea;
using vc::test::ColumnsLayout;
using vc::test::CountNear;
using vc::test::ListOf;
using vc::test::MakeCandle;
using vc::test::RunRight;
using vc::test::SnapshotOf;

namespace {

// Start of the first candle. Candles are 300 apart in time and 60 px apart on the canvas, so 5
// units of time make 1 px.
constexpr double T0 = 1741962900;

// Ten M5 candles in columns 60 px apart from x = 0, body centres at 5 + 60 i; rows of rowHeight px
// from 6810.00 down.
FootprintLayout Layout(double rowHeight = 4) {
    FootprintLayout l = ColumnsLayout(10, 700, 320, 240, 0);
    // A row is one tick of 0.25, so the top of a price lies (6810 - price) / 0.25 rows down. For
    // 6805 that is 20 rows, or 80 px at the default height.
    l.RowHeight = rowHeight;
    l.ShowHud = true;
    return l;
}

ChartSnapshot Snapshot() {
    std::vector<FrozenCandle> list;
    for (int i = 0; i < 10; ++i) list.push_back(MakeCandle(T0 + 300 * i, 6802, 6802.25, 6801.75, 6802, {}));
    return SnapshotOf(Instruments::Get("ES"), Timeframes::M5, ListOf(std::move(list), false));
}

// Puts one element in the shared constant vector that Overlay takes for each kind of shape. The
// order in Overlay is segments, markers, zones, histograms, and nullptr stands for a kind with
// nothing to paint.
template <class T>
std::shared_ptr<const std::vector<T>> ListOfOne(T element) {
    return std::make_shared<const std::vector<T>>(std::vector<T>{std::move(element)});
}

// The overlays painted alone on a transparent canvas.
QImage Paint(FootprintRenderer& renderer, const std::vector<IndicatorOverlay>& overlays,
             const FootprintLayout& layout = Layout()) {
    QImage image(static_cast<int>(layout.Width), static_cast<int>(layout.Height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    renderer.DrawIndicatorOverlays(painter, Snapshot(), overlays, layout);
    painter.end();
    // Blank uses this same format, so the two images can be compared pixel by pixel.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Puts the overlay in the closed part of a single indicator and leaves the live part empty.
std::vector<IndicatorOverlay> Closed(Overlay overlay) { return {{"test", std::move(overlay), Overlay::Empty()}}; }

QImage Blank(const FootprintLayout& layout = Layout()) {
    QImage image(static_cast<int>(layout.Width), static_cast<int>(layout.Height), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Bounding box of the pixels that differ from a blank canvas. It is empty when the marker painted
// nothing, which is how the tests detect a hidden marker.
QRect MarkerArea(FootprintRenderer& renderer, const Marker& marker, const FootprintLayout& layout = Layout()) {
    return ChangedArea(Blank(layout), Paint(renderer, Closed(Overlay(nullptr, ListOfOne(marker), nullptr, nullptr)), layout));
}

// A marker on candle 4, whose centre is 5 + 60 * 4 = 245. The price 6805 has its row top at 80,
// and half a row of 4 px more gives 82. Direction keeps its default, which the tests below rely on
// as the upward one.
Marker MarkerAt(std::string kind, double size = 5) {
    Marker m;
    m.Time = T0 + 300 * 4;  // x = 245
    m.Price = 6805;         // y = 82
    m.Kind = std::move(kind);
    m.Color = "#ff3fb950";
    m.Size = size;
    return m;
}

TEST(IndicatorOverlays, ZoneOpenToTheRightReachesTheAxisAndLabelsFromTenPixels) {
    FootprintRenderer renderer;
    Zone zone;
    // The centre of candle 2 is at 5 + 60 * 2 = 125, and the zone begins 5 px before it, at 120.
    zone.StartTime = T0 + 300 * 2;  // x1 = 125 - 5
    zone.Top = 6806;
    zone.Bottom = 6805.75;  // two rows
    zone.FillColor = "#ff204060";
    // The border is translucent, yet the label is looked for below in the same colour at full
    // alpha.
    zone.BorderColor = "#80e3b341";
    zone.Label = "Zona";
    const QRgb fill = 0xFF204060u;

    // Rows 5 px high: the zone is 10 px high and labelled; 4.5 px: 9 px, no label.
    for (const auto& [rowHeight, labelled] : std::map<double, bool>{{5.0, true}, {4.5, false}}) {
        const FootprintLayout layout = Layout(rowHeight);
        const QImage image = Paint(renderer, Closed(Overlay(nullptr, nullptr, ListOfOne(zone), nullptr)), layout);
        const int top = static_cast<int>(layout.PriceToTop(6806));
        // EndTime is not set, which leaves the zone open to the right. The run is counted from x =
        // 200 and has to stop at 622, so it is 422 px long.
        EXPECT_EQ(RunRight(image, fill, 200, top + 2), 622 - 200) << rowHeight;  // up to the price axis
        const int labelPixels = CountNear(image, 0xFFE3B341u, 120, top + 1, 170, top + static_cast<int>(2 * rowHeight) - 1, 60);
        EXPECT_EQ(labelPixels > 0, labelled) << rowHeight;
    }
    // A zone ending before the visible time is skipped.
    zone.StartTime = T0 - 3000;
    zone.EndTime = T0 - 2000;
    EXPECT_TRUE(ChangedArea(Blank(), Paint(renderer, Closed(Overlay(nullptr, nullptr, ListOfOne(zone), nullptr))))
                    .isEmpty());
}

TEST(IndicatorOverlays, HistogramBarsScaleToTheirRoom) {
    FootprintRenderer renderer;
    Histogram h;
    h.StartTime = T0;  // x1 = 0
    // Keys are prices in ticks of 0.25: 27220 is 6805 and 27224 is 6806. The 100 at 27224 is the
    // peak that the other bars are measured against.
    h.Bars = std::make_shared<const Histogram::BarMap>(Histogram::BarMap{{27220, 50}, {27224, 100}, {27230, 25}});
    // The value area runs from 27222 to 27226. It holds the peak at 27224 but not the bar at
    // 27220, so the two bars must differ in colour.
    h.ValTicks = 27222;
    h.VahTicks = 27226;
    const FootprintLayout layout = Layout();
    // One pixel below the top of the row, to read inside the bar: 27224 is 16 rows under 27240, so
    // its top is 64 and the row read is 65.
    const int peakRow = static_cast<int>(layout.TicksToTop(27224)) + 1;
    const int outsideRow = static_cast<int>(layout.TicksToTop(27220)) + 1;
    const struct {
        double end;  // x2 = 100 or 1000
        // End times turn into x as 5 + 475 / 5 = 100 and 5 + 4975 / 5 = 1000. A room of 100 px
        // gives a peak bar of 60 px, while ten times the room gives 220 and not 600.
        int peak;
    } cases[] = {{T0 + 475, 60}, {T0 + 4975, 220}};
    for (const auto& c : cases) {
        h.EndTime = c.end;
        const QImage image = Paint(renderer, Closed(Overlay(nullptr, nullptr, nullptr, ListOfOne(h))));
        EXPECT_EQ(RunRight(image, palette::ValueAreaBar, 0, peakRow), c.peak);
        // The bar holds 50 against the peak of 100, so it is half as long: 30 px in the first case
        // and 110 in the second.
        EXPECT_EQ(RunRight(image, palette::OutsideValueBar, 0, outsideRow), c.peak / 2);
    }
    // With zero in each bar there is no peak to scale by, and nothing may be painted.
    h.Bars = std::make_shared<const Histogram::BarMap>(Histogram::BarMap{{27220, 0}, {27224, 0}});
    EXPECT_TRUE(ChangedArea(Blank(), Paint(renderer, Closed(Overlay(nullptr, nullptr, nullptr, ListOfOne(h))))).isEmpty());
}

TEST(IndicatorOverlays, SegmentsSolidOrDashedWithLabelAtTheirEnd) {
    FootprintRenderer renderer;
    Segment s;
    s.StartTime = T0 + 300;      // x = 65
    s.EndTime = T0 + 300 * 6;    // x = 365
    s.StartPrice = s.EndPrice = 6805;
    s.Color = "#ff58a6ff";
    s.Width = 1;
    const FootprintLayout layout = Layout();
    // The line runs through the middle of the row: its top at 80 plus half of 4 px gives 82.
    const int y = static_cast<int>((layout.PriceToTop(6805) + 2));
    const QImage solid = Paint(renderer, Closed(Overlay(ListOfOne(s), nullptr, nullptr, nullptr)));
    // From x = 65 to x = 365 in a single pixel row makes 300 pixels.
    EXPECT_EQ(CountNear(solid, 0xFF58A6FFu, 0, y, 700, y + 1), 300);
    s.Dashed = true;
    const QImage dashed = Paint(renderer, Closed(Overlay(ListOfOne(s), nullptr, nullptr, nullptr)));
    const int on = CountNear(dashed, 0xFF58A6FFu, 0, y, 700, y + 1);
    // 300 px hold 42 whole periods of 7, which gives 168 painted pixels, and the 6 px left over
    // add up to 4 more. The tolerance covers where the pattern is cut.
    EXPECT_NEAR(on, 300 * 4 / 7, 4);  // 4 on, 3 off
    s.Dashed = false;
    s.Label = "SMA";
    const QImage labelled = Paint(renderer, Closed(Overlay(ListOfOne(s), nullptr, nullptr, nullptr)));
    // Both images hold the same solid line, so what differs is the label alone.
    const QRect label = ChangedArea(solid, labelled);
    EXPECT_LE(label.right(), 365 - 2);  // right-aligned 2 px left of the end
    EXPECT_GT(label.left(), 365 - 40);
    EXPECT_LE(label.bottom(), y - 4);   // baseline 4 px above the line
}

TEST(IndicatorOverlays, MarkerKinds) {
    FootprintRenderer renderer;
    const int x = 245, y = 82;
    struct Case {
        const char* what;
        Marker marker;
        QRect area;  // empty: nothing painted
    };
    Marker dot1 = MarkerAt("dot", 1);
    Marker down = MarkerAt("arrow", 5);
    down.Direction = -1;
    Marker up = MarkerAt("arrow", 5);
    Marker check = MarkerAt("check");
    Marker wide = MarkerAt("dot", 3);
    // The columns are 60 px apart, so a minimum of 60.5 hides the marker. The copy below asks for
    // exactly 60 and must still be painted, which makes the limit inclusive.
    wide.MinColumnPitch = 60.5;
    Marker fits = wide;
    fits.MinColumnPitch = 60;
    // A QRect made from two points includes both corners: x - 5 to x + 4 is 10 px wide.
    const Case cases[] = {
        {"dot of size 1 has radius 1.5", dot1, QRect(QPoint(x - 1, y - 1), QPoint(x + 1, y + 1))},
        {"circle of radius 9", MarkerAt("circle"), QRect(QPoint(x - 9, y - 9), QPoint(x + 9, y + 9))},
        {"arrow down: base 8 px above the tip", down, QRect(QPoint(x - 5, y - 8), QPoint(x + 4, y - 2))},
        {"arrow up: base 8 px below the tip", up, QRect(QPoint(x - 5, y + 1), QPoint(x + 4, y + 8))},
        {"check above the price", check, QRect(QPoint(x - 8, y - 17), QPoint(x + 7, y - 4))},
        {"too narrow columns hide it", wide, QRect()},
        {"kinds are case-sensitive", MarkerAt("Dot"), QRect()},
        {"unknown kind", MarkerAt("star"), QRect()},
    };
    for (const Case& c : cases) {
        const QRect area = MarkerArea(renderer, c.marker);
        if (c.area.isEmpty()) {
            EXPECT_TRUE(area.isEmpty()) << c.what;
            continue;
        }
        // Each side may be 1 px off, which leaves room for the rounding of curved and slanted
        // edges.
        EXPECT_LE(std::abs(area.left() - c.area.left()), 1) << c.what;
        EXPECT_LE(std::abs(area.right() - c.area.right()), 1) << c.what;
        EXPECT_LE(std::abs(area.top() - c.area.top()), 1) << c.what;
        EXPECT_LE(std::abs(area.bottom() - c.area.bottom()), 1) << c.what;
    }
    EXPECT_FALSE(MarkerArea(renderer, fits).isEmpty());
}

TEST(IndicatorOverlays, TextMarkersStandWhereTheirKindSays) {
    FootprintRenderer renderer;
    const int x = 245, y = 82;
    Marker badge = MarkerAt("badge");
    badge.Text = "BOS";
    badge.Direction = -1;
    badge.OffsetY = 6;
    QRect area = MarkerArea(renderer, badge);  // a 14 px box 6 px below the price
    // For a price at y = 82 the box spans 88 to 102 when it hangs below, and 62 to 76 when
    // Direction is 1.
    EXPECT_NEAR(area.top(), y + 6, 1);
    EXPECT_NEAR(area.bottom(), y + 20, 1);
    EXPECT_NEAR(area.center().x(), x, 1);
    badge.Direction = 1;
    area = MarkerArea(renderer, badge);  // the same box above the price
    EXPECT_NEAR(area.top(), y - 6 - 14, 1);
    EXPECT_NEAR(area.bottom(), y - 6, 1);

    Marker label = MarkerAt("label");
    label.Text = "VAH";
    area = MarkerArea(renderer, label);  // right-aligned 4 px left of the point, baseline 4 px below
    EXPECT_LE(area.right(), x - 4);
    // The lower bound allows for the small gap a glyph may leave at its right side, while still
    // tying the text to the point.
    EXPECT_GE(area.right(), x - 7);
    EXPECT_LE(area.bottom(), y + 4);

    Marker text = MarkerAt("text");
    text.Text = "A";
    area = MarkerArea(renderer, text);  // Direction 1: above the price
    EXPECT_LE(area.bottom(), y - 4);
    text.Direction = -1;  // else below, baseline 13 px down
    area = MarkerArea(renderer, text);
    EXPECT_GT(area.top(), y);
    EXPECT_LE(area.bottom(), y + 13);
    EXPECT_NEAR(area.center().x(), x, 1.5);
}

TEST(IndicatorOverlays, BubbleOutlineAlpha) {
    FootprintRenderer renderer;
    const int x = 245, y = 82;
    // The first two hex digits are the alpha. A fill of 0x64, which is 100, gets an outline of
    // 190, and one of 0xc8, which is 200, gets the full 255.
    for (const auto& [colour, outline] : std::map<std::string, int>{{"#c8ff0000", 255}, {"#64ff0000", 190}}) {
        Marker bubble = MarkerAt("bubble", 20);
        bubble.Color = colour;
        const QImage image = Paint(renderer, Closed(Overlay(nullptr, ListOfOne(bubble), nullptr, nullptr)));
        // The outline lies about 10 px from the centre, so the scan covers 8 to 11 and keeps the
        // strongest alpha, whichever column the edge falls in.
        int strongest = 0;
        for (int dx = 8; dx <= 11; ++dx) strongest = std::max(strongest, qAlpha(image.pixel(x + dx, y)));
        EXPECT_EQ(strongest, outline) << colour;
    }
}

TEST(IndicatorOverlays, LayersWithinAnIndicatorAndAcrossIndicators) {
    FootprintRenderer renderer;
    Zone zone;
    zone.StartTime = T0;
    zone.EndTime = T0 + 300 * 9;
    zone.Top = 6806;
    zone.Bottom = 6804;
    zone.FillColor = "#ff0000ff";
    zone.BorderColor = "#ff0000ff";
    Segment segment;
    segment.StartTime = T0;
    segment.EndTime = T0 + 300 * 9;
    segment.StartPrice = segment.EndPrice = 6805;
    segment.Color = "#ffff0000";
    const int y = static_cast<int>((Layout().PriceToTop(6805) + 2));
    // The segment lies over the zone even when listed first.
    const QImage one = Paint(renderer, Closed(Overlay(ListOfOne(segment), nullptr, ListOfOne(zone), nullptr)));
    EXPECT_EQ(one.pixel(200, y), 0xFFFF0000u);
    // A later indicator paints over an earlier one; the live part over the closed part.
    const std::vector<IndicatorOverlay> two{{"a", Overlay(ListOfOne(segment), nullptr, nullptr, nullptr), Overlay::Empty()},
                                            {"b", Overlay::Empty(), Overlay(nullptr, nullptr, ListOfOne(zone), nullptr)}};
    // Blue wins here although a segment lies over a zone within one indicator: the order of the
    // indicators comes before the order of the shapes.
    EXPECT_EQ(Paint(renderer, two).pixel(200, y), 0xFF0000FFu);
    // A bad colour text shows magenta.
    segment.Color = "nonsense";
    EXPECT_EQ(Paint(renderer, Closed(Overlay(ListOfOne(segment), nullptr, nullptr, nullptr))).pixel(200, y),
              palette::Magenta);
}

TEST(IndicatorOverlays, TheFramePaintsTheSnapshotsOverlaysInsideThePlot) {
    FootprintRenderer renderer;
    Zone zone;  // open to the right: cut at the price axis by the plot clip
    zone.StartTime = T0 + 300 * 2;
    zone.Top = 6809;
    zone.Bottom = 6808.75;
    zone.FillColor = "#ff204060";
    zone.BorderColor = "#ff204060";
    ChartSnapshot snapshot = Snapshot();
    FootprintLayout layout = Layout();
    layout.ShowHud = false;
    const int y = static_cast<int>(layout.PriceToTop(6809)) + 3;
    // Without overlays the zone's colour must not occur at this spot; otherwise the second check
    // could pass on something else in the frame.
    EXPECT_EQ(RunRight(vc::test::RenderFrame(renderer, snapshot, layout), 0xFF204060u, 200, y), 0);
    snapshot.Overlays = std::make_shared<const std::vector<IndicatorOverlay>>(
        Closed(Overlay(nullptr, nullptr, ListOfOne(zone), nullptr)));
    // Again 422 px from x = 200. The zone itself has no end, so the stop at 622 comes from the
    // clip.
    EXPECT_EQ(RunRight(vc::test::RenderFrame(renderer, snapshot, layout), 0xFF204060u, 200, y), 622 - 200);
}

}  // namespace

}  // namespace indicator_overlays_test
