/*
 * Checks what the renderer paints under the price plot: indicator bars around the middle of the
 * volume panel, oscillator panels stacked between plot and volume, and the texts of the time axis.
 * Fixed candles and a hand-made layout give pixel positions that plain arithmetic can predict. A
 * test either calls one drawing method on a blank image or renders a whole frame, then compares
 * single pixels with a colour blended over the background, or whole images where nothing may
 * appear. The axis test reads the renderer's label list instead, which belongs to the last frame,
 * so rendering has to come first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "Core/Rendering/FrameLabels.h"
#include "Support/RenderFixture.h"
#include "Support/UtcTime.h"

namespace lower_panels_test {

using namespace vc::app::chart;
using vc::core::chart::ChartSnapshot;
using vc::core::market::FrozenCandle;
using vc::core::indicators::OscillatorPanel;
using vc::core::indicators::PanelBar;
using vc::core::indicators::PanelPoint;
using vc::core::indicators::PanelSeries;
using vc::core::rendering::FootprintLayout;
using vc::test::Blend;
using vc::test::Near;

namespace {

// A multiple of 300 seconds, so it lies on a five-minute boundary and can be the open time of an
// M5 candle.
constexpr double T0 = 1741962900;
constexpr QRgb Background = palette::Background;

// Candle i opens at T0 + 300 * i and falls in column i, so the last one opens at T0 + 1500. The
// candles are flat, with a single price level: 27200 ticks of 0.25 are 6800.
ChartSnapshot Chart() {
    std::vector<FrozenCandle> candles;
    for (int i = 0; i < 6; ++i) candles.push_back(vc::test::MakeCandle(T0 + 300 * i, 6800, 6800, 6800, 6800, {{27200, 1, 1}}));
    return vc::test::SnapshotOf(vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5,
                                vc::test::ListOf(std::move(candles)));
}

// Six 40 px columns from x = 0; the plot is 200 px high, then oscillator panels, then a 40 px
// volume panel.
FootprintLayout Layout(int panels = 0, double panelHeight = 100) {
    // Positions in the tests follow from these numbers. Height adds 100 px below the oscillators,
    // 40 for the volume panel and 60 spare: Layout(2, 100) is 200 + 200 + 100 = 500 px high, with
    // slots at 200 … 300 and 300 … 400 and the volume panel from 400.
    FootprintLayout l;
    l.StartIndex = 0;
    l.EndIndex = 6;
    l.ColumnPitch = 40;
    l.ColumnWidth = 38;
    l.BodyWidth = 8;
    l.RowHeight = 10;
    l.Width = 400;
    l.AxisLeft = 322;
    l.PlotHeight = 200;
    l.OscillatorPanels = panels;
    l.OscillatorHeight = panels * panelHeight;
    l.VolumeHeight = 40;
    l.Height = l.PlotHeight + l.OscillatorHeight + 100;
    l.TickSize = 0.25;
    l.LeftInset = 0;
    return l;
}

// Filled with the same background that the expected blends start from, so a drawing method called
// on it leaves nothing but its own paint to be found.
QImage Blank(const FootprintLayout& layout) {
    QImage image(static_cast<int>(layout.Width), static_cast<int>(layout.Height), QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(Background));
    return image;
}

// The x of the middle of column i, cut to a whole pixel: column 1 starts at 40 and is 38 wide,
// which gives 59.
int Centre(const FootprintLayout& layout, int i) { return static_cast<int>(layout.ColumnLeft(i) + layout.ColumnWidth * 0.5); }

// Callers name T themselves, because it can't be deduced from the nested braces they pass. The
// vector is moved into a shared, read-only one, the form in which overlays and panels take their
// lists.
template <class T>
std::shared_ptr<const std::vector<T>> Shared(std::vector<T> items) {
    return std::make_shared<const std::vector<T>>(std::move(items));
}

TEST(LowerPanels, PanelBarsAroundTheVolumeMiddleLine) {
    // One indicator with closed bars, another with live ones.
    ChartSnapshot chart = Chart();
    using vc::core::indicators::Overlay;
    // A value of 1 is expected to fill the upper half of the panel and -1 the lower half, in the
    // bar's own colour.
    const Overlay up = Overlay::Empty().WithPanelBars(Shared<PanelBar>({{T0 + 300, 1, "#ff0000", false}}));
    const Overlay down = Overlay::Empty().WithPanelBars(
        Shared<PanelBar>({{T0 + 600, -1, "#0000ff", true}, {T0 + 9000, 1, "#ff0000", false}}));
    chart.Overlays = Shared<vc::core::indicators::IndicatorOverlay>(
        {{"absorption", up, Overlay::Empty()}, {"trapped_traders", Overlay::Empty(), down}});
    const FootprintLayout layout = Layout();
    FootprintRenderer renderer;
    QImage image = Blank(layout);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read.
        QPainter painter(&image);
        // Both indicators are painted in one call. The middle line is translucent, so drawing it
        // once per indicator would give a stronger colour than the single blend expected at x = 5,
        // where no bar covers it.
        renderer.DrawIndicatorPanelBars(painter, chart, layout);
    }
    const int middle = 220;  // 200 + 40 / 2; bars reach 40 / 2 - 3 = 17 px
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 1), middle - 10), 0xFFFF0000));
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 1), middle - 16), 0xFFFF0000));
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 1), middle - 19), Background));
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 2), middle + 10), 0xFF0000FF));
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 2), middle + 19), Background));
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 5), middle - 10), Background));  // beyond the last candle
    // The middle line, once.
    EXPECT_TRUE(Near(image.pixel(5, middle), Blend(palette::Muted, 90, Background))) << std::hex << image.pixel(5, middle);

    // The same layout without a volume panel. Height stays as it was, so bars or a middle line
    // painted by mistake would still land inside the image and break the comparison with a blank
    // one.
    const FootprintLayout noVolume = [&] {
        FootprintLayout l = layout;
        l.VolumeHeight = 0;
        return l;
    }();
    QImage untouched = Blank(noVolume);
    {
        QPainter painter(&untouched);
        renderer.DrawIndicatorPanelBars(painter, chart, noVolume);
    }
    EXPECT_EQ(untouched, Blank(noVolume));

    // A frame paints them over the volume bars.
    const QImage frame = vc::test::RenderFrame(renderer, chart, layout);
    EXPECT_TRUE(Near(frame.pixel(Centre(layout, 1), middle - 10), 0xFFFF0000));
    EXPECT_TRUE(Near(frame.pixel(Centre(layout, 2), middle + 10), 0xFF0000FF));
}

// A panel with a fixed 0 … 100 scale. Its points begin at candle 2, which leaves the left edge
// free of the series line, so the tests can read the guides at x = 5. The last point, 54.3, is the
// value shown at the axis.
OscillatorPanel Rsi() {
    OscillatorPanel panel;
    panel.Title = "RSI";
    panel.Minimum = 0;
    panel.Maximum = 100;
    panel.Guides = Shared<double>({30, 50, 70});
    panel.Series = Shared<PanelSeries>({PanelSeries{"RSI", "#a371f7",
                                                    Shared<PanelPoint>({{T0 + 600, 40}, {T0 + 900, 61.2}, {T0 + 1200, 54.3}}),
                                                    1.5, false, ""}});
    return panel;
}

// Minimum and Maximum are left at their defaults, so the scale has to come from the values 2, 4
// and 6. The second colour must not show up, as no value is negative.
OscillatorPanel PositiveHistogram() {
    OscillatorPanel panel;
    panel.Title = "Hist";
    panel.Series = Shared<PanelSeries>(
        {PanelSeries{"h", "#2ea67a", Shared<PanelPoint>({{T0, 2}, {T0 + 300, 4}, {T0 + 600, 6}}), 1, true, "#d6584f"}});
    return panel;
}

TEST(LowerPanels, OscillatorPanelsInTheirSlots) {
    const ChartSnapshot chart = Chart();
    // Two slots for the three panels passed below, so the last one has nowhere to go.
    const FootprintLayout layout = Layout(2, 100);
    OscillatorPanel third = Rsi();
    third.Title = "Tercero";
    FootprintRenderer renderer;
    QImage image = Blank(layout);
    {
        QPainter painter(&image);
        renderer.DrawOscillatorPanels(painter, chart, {Rsi(), PositiveHistogram(), third}, layout);
    }
    // Slot 0 (200 … 300): border, guides on the 0 … 100 scale from y 214 to 296, the 50 guide fainter.
    EXPECT_TRUE(Near(image.pixel(5, 200), Blend(palette::Muted, 110, Background)));
    // Maps a value to its pixel row in slot 0, where the scale is 82 px high: 30 gives 296 - 24.6,
    // cut to 271, and 50 gives 255.
    const auto guideY = [](double v) { return static_cast<int>(296 - v / 100 * 82); };
    EXPECT_TRUE(Near(image.pixel(5, guideY(30)), Blend(palette::Muted, 90, Background))) << std::hex << image.pixel(5, guideY(30));
    EXPECT_TRUE(Near(image.pixel(5, guideY(50)), Blend(palette::Muted, 50, Background))) << std::hex << image.pixel(5, guideY(50));

    // The last value with one decimal (the scale has a fixed maximum), in the series colour.
    QImage expected = Blank(layout);
    {
        QPainter painter(&expected);
        painter.setPen(QColor(0xA3, 0x71, 0xF7));
        renderer.Font11().Draw(painter, "54.3", layout.AxisLeft + 6, 211);
    }
    // An exact comparison from just right of the axis line to the image's edge, so a different
    // font, colour, position or number of decimals fails it.
    EXPECT_EQ(image.copy(323, 201, 77, 13), expected.copy(323, 201, 77, 13));  // below the border

    // Slot 1 (300 … 400): a histogram of positive values stands on zero at the scale's bottom.
    const int bottom = 396;
    // The smallest bar, 2 of 6, is about 27 px high: it covers the row just above the bottom but
    // not y 316, which the full bar of column 2 does reach.
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 0), bottom - 2), 0xFF2EA67A));
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 2), 300 + 16), 0xFF2EA67A));
    EXPECT_TRUE(Near(image.pixel(Centre(layout, 0), 300 + 16), Background));

    // Only two slots: the third panel is not painted.
    for (int y = 400; y < 420; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_TRUE(Near(image.pixel(x, y), Background)) << x << "," << y;
}

TEST(LowerPanels, FramesPaintTheOscillatorPanelsOfTheSnapshotsIndicators) {
    ChartSnapshot chart = Chart();
    using vc::core::indicators::Overlay;
    // Here the panel travels inside an indicator's overlay and the frame has to find it there,
    // whereas the test above hands the panels straight to the drawing method.
    chart.Overlays = Shared<vc::core::indicators::IndicatorOverlay>(
        {{"rsi", Overlay::Empty().WithPanels(Shared<OscillatorPanel>({Rsi()})), Overlay::Empty()}});
    FootprintRenderer renderer;
    const QImage withSlot = vc::test::RenderFrame(renderer, chart, Layout(1, 100));
    // The panel's top border and its 30 guide (scale 214 … 296).
    EXPECT_TRUE(Near(withSlot.pixel(5, 200), Blend(palette::Muted, 110, Background))) << std::hex << withSlot.pixel(5, 200);
    EXPECT_TRUE(Near(withSlot.pixel(5, 271), Blend(palette::Muted, 90, Background))) << std::hex << withSlot.pixel(5, 271);
    // Without a slot in the layout nothing is painted there.
    const QImage noSlot = vc::test::RenderFrame(renderer, chart, Layout(0));
    // Without a slot the volume panel ends at 240 and the image at 300, so row 271 still exists
    // and can be read.
    EXPECT_FALSE(Near(noSlot.pixel(5, 271), Blend(palette::Muted, 90, Background)));
}

TEST(LowerPanels, SlotTooLowShowsNothing) {
    const ChartSnapshot chart = Chart();
    // With the margins seen in the 100 px slots, 14 px above the scale and 4 below, a 27 px slot
    // would leave 9 px for the scale. The whole image must stay blank, border included.
    const FootprintLayout layout = Layout(1, 27);
    FootprintRenderer renderer;
    QImage image = Blank(layout);
    {
        QPainter painter(&image);
        renderer.DrawOscillatorPanels(painter, chart, {Rsi()}, layout);
    }
    EXPECT_EQ(image, Blank(layout));
}

// The time axis of a frame (TZ=UTC): dates under daily and weekly candles, the date where the
// day changes on H4, times on M5 across midnight.
TEST(LowerPanels, TheTimeAxisShowsDatesFromOneDayCandlesAndWhereTheDayChangesOnLongIntradayOnes) {
    using vc::core::market::Timeframe;
    using vc::core::market::Timeframes;
    using vc::test::Utc;
    struct Case {
        const char* Name;
        // Held by reference, so the timeframe has to outlive the table.
        const Timeframe& Frame;
        double First;  // a time in the first candle
        double Pitch;  // px between columns
        std::vector<std::string> Texts;
    };
    // In the case with a 20 px pitch the candles open at 20:00, 22:00, 00:00, 04:00, 08:00 and
    // 12:00. Labels fall on the first and the fourth. The fourth shows 14/03 rather than 04:00,
    // because the day changed at a candle that got no label.
    const std::vector<Case> cases = {
        // Sessions open at 22:00 UTC in March: each daily candle carries its trading date.
        {"D1", Timeframes::D1, Utc(2025, 3, 11, 23), 60, {"12/03", "13/03", "14/03", "15/03", "16/03", "17/03"}},
        {"W1", Timeframes::W1, Utc(2025, 3, 10, 12), 60,
         {"10/03/25", "17/03/25", "24/03/25", "31/03/25", "07/04/25", "14/04/25"}},
        // The session's first H4 candle opens at 22:00, the next day's first at 00:00.
        {"H4", Timeframes::H4, Utc(2025, 3, 13, 12), 60, {"13/03", "16:00", "20:00", "22:00", "14/03", "04:00"}},
        // (The first label, cut by the chart's left edge, is left out.)
        {"H4, every third candle: the day changed since the last label", Timeframes::H4, Utc(2025, 3, 13, 20), 20,
         {"14/03"}},
        {"M5 across midnight", Timeframes::M5, Utc(2025, 3, 13, 23, 50), 60, {"23:50", "23:55", "00:00", "00:05", "00:10", "00:15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<FrozenCandle> candles;
        // Starts at the open of the candle that contains First and asks the timeframe for each
        // following open. Adding a fixed number of seconds would be wrong: the H4 candle of 20:00
        // is followed by one at 22:00.
        for (double open = c.Frame.OpenTime(c.First); candles.size() < 6; open = c.Frame.NextOpenTime(open))
            candles.push_back(vc::test::MakeCandle(open, 6800, 6800, 6800, 6800, {{27200, 1, 1}}));
        const ChartSnapshot chart =
            vc::test::SnapshotOf(vc::core::market::Instruments::Get("ES"), c.Frame, vc::test::ListOf(std::move(candles)));
        FootprintLayout layout = Layout();
        layout.ColumnPitch = c.Pitch;
        layout.ColumnWidth = c.Pitch - 2;
        layout.ShowBarStats = false;
        FootprintRenderer renderer;
        // The image is dropped; the call is needed because LastLabels() reports on the frame
        // rendered last.
        vc::test::RenderFrame(renderer, chart, layout);
        const vc::core::rendering::FrameLabels labels = renderer.LastLabels();
        std::vector<std::string> texts;
        for (const auto& label : labels.All())
            if (label.What == vc::core::rendering::FrameLabels::Kind::CandleLabel) texts.push_back(label.Text);
        // Compares the whole list, so a missing, extra or misplaced label fails as well as a wrong
        // text.
        EXPECT_EQ(texts, c.Texts);
    }
}

}  // namespace

}  // namespace lower_panels_test
