// The bands under the price plot: the volume panel with indicator bars, the oscillator panels, the
// bar statistics and the time labels.

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <fmt/format.h>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/Rendering/NewestCandleView.h"
#include "Core/Rendering/NumberText.h"
#include "Core/Rendering/TimeAxisLabel.h"

namespace vc::app::chart {

using core::indicators::OscillatorPanel;
using core::indicators::PanelBar;
using core::rendering::FootprintLayout;
using core::rendering::FrameLabels;
using core::rendering::NewestCandleView;
using core::rendering::NumberText;
using core::rendering::OverlayProjection;
using strokes::Edges;

namespace {

// The candle index of a time, rounded (halves to even).
std::int32_t RoundedIndex(const OverlayProjection& projection, double time) {
    // Saturating keeps a time far off the chart from overflowing the integer; the huge index it
    // yields then fails the callers' range checks.
    return core::common::SaturateToInt32(core::common::RoundHalfEven(projection.IndexOfTime(time)));
}

}  // namespace

// Lays the bars of the indicator overlays over the volume panel. Bars of the closed candles go
// first and the live ones after them, so a live bar covers a closed one at the same index. Without
// candles there is nothing to project times onto, hence the early return.
void FootprintRenderer::DrawIndicatorPanelBars(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                               const FootprintLayout& layout) {
    if (layout.VolumeHeight <= 0 || !snapshot.Overlays || snapshot.Overlays->empty() || snapshot.Candles.Count() == 0)
        return;
    // The volume panel lies below the plot and the oscillators: with heights 400, 100 and 60 the
    // middle is at 400 + 100 + 30 = 530.
    const double middleY = layout.PlotHeight + layout.OscillatorHeight + layout.VolumeHeight * 0.5;
    // Shared by the calls below, so that the translucent line is drawn once however many overlays
    // have bars, and not at all when none has.
    bool middleLineDrawn = false;
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    for (const core::indicators::IndicatorOverlay& overlay : *snapshot.Overlays) {
        DrawPanelBars(canvas, overlay.Closed.PanelBars(), middleLineDrawn, middleY, projection);
        DrawPanelBars(canvas, overlay.Live.PanelBars(), middleLineDrawn, middleY, projection);
    }
}

// Draws one list of bars out from the middle line, positive values upwards and negative ones
// downwards. The first call with a non-empty list also draws the line itself and sets the caller's
// flag.
void FootprintRenderer::DrawPanelBars(QPainter& canvas, const std::vector<PanelBar>& bars, bool& middleLineDrawn,
                                      double middleY, const OverlayProjection& projection) {
    if (bars.empty()) return;
    const FootprintLayout& layout = projection.Layout();
    if (!middleLineDrawn) {
        canvas.setPen(palette::WithAlpha(palette::Muted, 90));
        canvas.drawLine(QPointF(0, middleY), QPointF(layout.AxisLeft, middleY));
        middleLineDrawn = true;
    }
    // A value of 1 or -1 ends 3 pixels short of the panel's edge: a panel 60 high gives 27, so 0.5
    // becomes a bar of 13.5. Values are not clamped here.
    const double halfHeight = layout.VolumeHeight * 0.5 - 3;
    const double barWidth = std::max(2.0, layout.ColumnWidth * 0.3);
    const QPen outline(QColor::fromRgba(palette::PanelBarOutline));
    const QPen emphasized(QColor::fromRgba(palette::PanelBarEmphasized));
    // The bars are filled by fillRect; with a brush left set, drawRect would paint over that fill
    // along with the outline.
    canvas.setBrush(Qt::NoBrush);
    for (const PanelBar& bar : bars) {
        const std::int32_t index = RoundedIndex(projection, bar.Time);
        // EndIndex is exclusive: the candle at that index is already out of view.
        if (index < layout.StartIndex || index >= layout.EndIndex) continue;
        const double h = std::fabs(bar.Value) * halfHeight;
        const double x = layout.ColumnLeft(index) + layout.ColumnWidth * 0.5 - barWidth * 0.5;
        // A negative bar starts at the middle line and hangs down by h. Zero counts as positive
        // and leaves a bar without height.
        const double top = bar.Value >= 0 ? middleY - h : middleY;
        const QRectF rect = Edges(x, top, x + barWidth, top + h);
        canvas.fillRect(rect, ColorOf(bar.Color));
        canvas.setPen(bar.Emphasized ? emphasized : outline);
        canvas.drawRect(rect);
    }
}

// Stacks the oscillator panels under the plot. For each one it first finds the value scale from
// the points in view, then draws guides and series inside a clip, and last the title and the
// newest values outside that clip.
void FootprintRenderer::DrawOscillatorPanels(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                             const std::vector<OscillatorPanel>& panels, const FootprintLayout& layout) {
    if (layout.OscillatorPanels < 1 || snapshot.Candles.Count() == 0 || panels.empty()) return;
    const double panelHeight = layout.OscillatorPanelHeight();
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    const auto visible = [&](std::int32_t index) { return index >= layout.StartIndex && index < layout.EndIndex; };
    // The layout may have room for fewer panels than there are, or there may be fewer than it has
    // room for; the smaller count keeps the index valid and the drawing inside the band.
    const std::size_t shown = std::min(panels.size(), static_cast<std::size_t>(layout.OscillatorPanels));
    for (std::size_t n = 0; n < shown; ++n) {
        const OscillatorPanel& panel = panels[n];
        const double top = layout.PlotHeight + static_cast<double>(n) * panelHeight;
        // The 14 pixels above the scale hold the title, whose baseline is at top + 11.
        const double scaleTop = top + 14;
        const double scaleBottom = top + panelHeight - 4;
        // With 18 pixels taken by the margins, a panel under 28 high is skipped whole, separator
        // and title included.
        if (scaleBottom - scaleTop < 10) continue;

        canvas.setPen(palette::WithAlpha(palette::Muted, 110));
        canvas.drawLine(QPointF(0, top), QPointF(layout.Width, top));

        // Takes the place of a null Series, so that the loops below run zero times while the
        // guides and the title are still drawn. It has to live as long as the reference to it.
        const std::vector<core::indicators::PanelSeries> noSeries;
        const auto& series = panel.Series ? *panel.Series : noSeries;
        double low = 0, high = 0;
        // Until a visible point has been met, low and high hold no real value; the flag makes the
        // first one replace them, so the initial 0 does not stretch the scale.
        bool any = false, histogram = false;
        for (const auto& s : series) {
            histogram = histogram || s.IsHistogram;
            if (!s.Points) continue;
            for (const auto& p : *s.Points) {
                if (!visible(RoundedIndex(projection, p.Time))) continue;
                low = any ? std::min(low, p.Value) : p.Value;
                high = any ? std::max(high, p.Value) : p.Value;
                any = true;
            }
        }
        // A bound set by the panel wins over the values in view; with neither, the scale is -1 to
        // 1.
        double min = panel.Minimum ? *panel.Minimum : (any ? low : -1);
        double max = panel.Maximum ? *panel.Maximum : (any ? high : 1);
        // Histogram bars grow from zero, so zero has to be on the scale: values from 3 to 8 get a
        // scale from 0 to 8.
        if (!panel.Minimum && histogram) {
            min = std::min(min, 0.0);
            max = std::max(max, 0.0);
        }
        // Equal values would divide by zero in y below. A series that stays at 5 is shown on a
        // scale from 5 to 6, along its bottom.
        if (max - min < 1e-9) max = min + 1;
        // Screen y grows downwards, so min lands on scaleBottom and max on scaleTop. On a scale
        // from 0 to 100 between 96 and 14, the value 50 lands at 96 - 0.5 * 82 = 55.
        const auto y = [&](double v) { return scaleBottom - (v - min) / (max - min) * (scaleBottom - scaleTop); };

        canvas.save();
        // Keeps values beyond fixed bounds, and line ends beyond the edges, out of the
        // neighbouring panels and the price axis. The separator's row stays outside, and
        // intersecting respects a clip the caller has set.
        canvas.setClipRect(Edges(0, top + 1, layout.AxisLeft, top + panelHeight), Qt::IntersectClip);
        if (panel.Guides) {
            for (double g : *panel.Guides) {
                // A guide off the scale is left out; it does not widen the scale.
                if (g < min || g > max) continue;
                // The guide at 50 is fainter than the others.
                canvas.setPen(palette::WithAlpha(palette::Muted, g == 50 ? 50 : 90));
                canvas.drawLine(QPointF(0, y(g)), QPointF(layout.AxisLeft, y(g)));
            }
        }
        const double barWidth = std::max(1.0, layout.ColumnWidth * 0.6);
        for (const auto& s : series) {
            if (!s.Points || s.Points->empty()) continue;
            if (s.IsHistogram) {
                // Where fixed bounds leave zero off the scale, this lies outside the panel and the
                // clip cuts the bars.
                const double zeroY = y(0);
                for (const auto& p : *s.Points) {
                    const std::int32_t index = RoundedIndex(projection, p.Time);
                    if (!visible(index)) continue;
                    const double x = layout.ColumnLeft(index) + layout.ColumnWidth * 0.5;
                    const double py = y(p.Value);
                    // Without a colour of their own, negative bars use that of the series.
                    const std::string& colour = p.Value < 0 && !s.NegativeColor.empty() ? s.NegativeColor : s.Color;
                    const double barTop = std::min(py, zeroY);
                    // The bar spans from the value to the zero line on either side of it, at least
                    // one pixel high so that a value of zero still shows.
                    canvas.fillRect(Edges(x - barWidth * 0.5, barTop, x + barWidth * 0.5,
                                          barTop + std::max(1.0, std::fabs(zeroY - py))),
                                    ColorOf(colour));
                }
            } else {
                QPainterPath path;
                bool started = false;
                for (const auto& p : *s.Points) {
                    const std::int32_t index = RoundedIndex(projection, p.Time);
                    // One candle beyond each edge is kept, unlike in the scale and the histogram,
                    // so that the line runs on to the edge instead of stopping at the last visible
                    // candle. The clip trims the rest.
                    if (index < layout.StartIndex - 1 || index > layout.EndIndex) continue;
                    const QPointF at(layout.ColumnLeft(index) + layout.ColumnWidth * 0.5, y(p.Value));
                    if (started) path.lineTo(at);
                    else path.moveTo(at);
                    started = true;
                }
                if (started) {
                    QPen pen(ColorOf(s.Color));
                    pen.setWidthF(s.Width);
                    pen.setJoinStyle(Qt::RoundJoin);
                    // The inner save confines antialiasing to the line; histogram bars of a later
                    // series keep the hint that was set before.
                    canvas.save();
                    canvas.setRenderHint(QPainter::Antialiasing, true);
                    canvas.strokePath(path, pen);
                    canvas.restore();
                }
            }
        }
        // The clip has to end here: it stops at AxisLeft, and the values below are written to the
        // right of it.
        canvas.restore();

        // The title ends before the price axis; the last values stack in the axis column while they
        // fit in the panel.
        const std::string title = FitWidth(font11_, panel.Title, layout.AxisLeft - 12);
        // FitWidth returns an empty text when not even one character and the ellipsis fit; then
        // neither a label nor a text is made.
        if (!title.empty()) {
            labels_.Add(FrameLabels::Kind::AxisCaption, font11_.Box(title, 6, top + 11), title);
            canvas.setPen(pens_.Muted);
            font11_.Draw(canvas, title, 6, top + 11);
        }
        int k = 0;
        for (const auto& s : series) {
            // Skipped series do not advance k, so the values that are written stack without gaps,
            // at top + 11, + 23, + 35.
            if (s.IsHistogram || !s.Points || s.Points->empty()) continue;
            const double baseline = top + 11 + 12.0 * k;
            if (baseline + font11_.Descent() > top + panelHeight) break;
            // This is the last point of the series, even when it is scrolled out of view. A panel
            // with a fixed maximum shows one decimal, the others two.
            const std::string value = core::common::FormatNumber(s.Points->back().Value, panel.Maximum ? "0.0" : "0.00");
            labels_.Add(FrameLabels::Kind::AxisCaption, font11_.Box(value, layout.AxisLeft + 6, baseline), value);
            canvas.setPen(ColorOf(s.Color));
            font11_.Draw(canvas, value, layout.AxisLeft + 6, baseline);
            ++k;
        }
    }
}

// Draws a volume bar for the candles in view, its height relative to one common peak and its
// colour from the delta.
void FootprintRenderer::DrawVolumePanel(QPainter& canvas, const Frame& frame) {
    const FootprintLayout& layout = frame.Layout;
    if (layout.VolumeHeight <= 0) return;
    const double top = layout.PlotHeight + layout.OscillatorHeight;
    canvas.setPen(pens_.Grid);
    canvas.drawLine(QPointF(0, top), QPointF(layout.Width, top));

    const auto& candles = frame.Snapshot.Candles;
    // The layout's range may reach past the candles on either side; both ends are clamped before
    // they are used as indices.
    const int end = std::min(layout.EndIndex, static_cast<int>(candles.size()));
    const int start = std::max(0, layout.StartIndex);
    const double maxVolume = NewestCandleView::VolumePeak(candles, layout);
    // Written as a negation so that NaN is caught too. The separator line above stays even without
    // volume.
    if (!(maxVolume > 0)) return;

    const QColor up = palette::WithAlpha(palette::Up, 190);
    const QColor down = palette::WithAlpha(palette::Down, 190);
    const QColor none = palette::WithAlpha(palette::VolumePanel, 190);
    for (int i = start; i < end; ++i) {
        const auto* c = &candles[i];
        // A delta of zero counts as up here, whereas the statistics below show it muted. The
        // colour depends on TotalVolume but the height on ShownVolume, so a candle with just the
        // latter gets a neutral bar.
        const QColor& colour = c->TotalVolume() > 0 ? (c->Delta() >= 0 ? up : down) : none;
        const core::rendering::ScreenRect bar = NewestCandleView::VolumeBarOf(c->ShownVolume(), maxVolume, i, layout);
        canvas.fillRect(Edges(bar.X, bar.Y, bar.Right(), bar.Bottom()), colour);
    }
}

// Writes the delta and volume of the candles and, further down, their times. Both are thinned out
// to avoid overlaps, but counted differently: statistics back from the newest candle, times from
// index 0.
void FootprintRenderer::DrawSummaries(QPainter& canvas, const Frame& frame) {
    const FootprintLayout& layout = frame.Layout;
    const double top = layout.PlotHeight + layout.OscillatorHeight + layout.VolumeHeight;
    const int step = TimeLabelStep(layout.ColumnPitch);
    const bool stats = layout.ShowFootprint && layout.ShowBarStats;
    const double timeY = layout.TimeAxisTop() + 17;

    const auto& candles = frame.Snapshot.Candles;
    const int start = std::max(0, layout.StartIndex);
    const int end = std::min(layout.EndIndex, static_cast<int>(candles.size()));
    // Statistics wider than a column go on every few candles only, never into each other: counted
    // from the newest candle of the list, so that they stay on the same candles while it scrolls.
    int statsStep = 1;
    // Measures the texts in view first, since the widest one decides the step for the whole row.
    if (stats && end > start) {
        double widest = 0;
        for (int i = start; i < end; ++i) {
            const BarStatsText text = BarStats(candles[i].Delta(), candles[i].TotalVolume(), layout.ColumnPitch);
            // The same choice of font as in DrawBarStats, so that the measured width is the drawn
            // one.
            const ChartFont& font = text.Small ? font9_ : font11_;
            widest = std::max({widest, font.Width(text.First), font.Width(text.Second)});
        }
        statsStep = StatsStep(widest, layout.ColumnPitch);
    }
    const int newest = static_cast<int>(candles.size()) - 1;
    for (int i = start; i < end; ++i) {
        const auto* c = &candles[i];
        const double x = layout.ColumnLeft(i) + layout.ColumnWidth * 0.5;
        // With ten candles and a step of 3, the statistics go on 9, 6, 3 and 0. The difference is
        // not negative, as end is at most the size of the list.
        if (stats && (newest - i) % statsStep == 0) {
            // DrawBarStats sets no pen itself and writes in this one.
            canvas.setPen(c->Delta() > 0 ? pens_.Up : (c->Delta() < 0 ? pens_.Down : pens_.Muted));
            DrawBarStats(canvas, c->Delta(), c->TotalVolume(), layout.ColumnPitch, x, top + 14);
        }
        if (i % step == 0) {
            const std::string time = core::rendering::TimeAxisLabel::Text(frame.Snapshot.Timeframe, candles, i, step);
            const auto box = font11_.Box(time, x, timeY, ChartFont::Align::Center);
            // A time the chart's edges would cut is left out.
            if (box.X < 0 || box.Right() > layout.Width) continue;
            labels_.Add(FrameLabels::Kind::CandleLabel, box, time);
            canvas.setPen(pens_.Muted);
            font11_.Draw(canvas, time, x, timeY, ChartFont::Align::Center);
        }
    }
}

// Gives how many candles apart the statistics must be for the widest text and its gap to fit. If
// the two take 130 pixels and the pitch is 50, 2.6 rounds up to 3.
int FootprintRenderer::StatsStep(double widestText, double columnPitch) noexcept {
    // Also true for NaN; it keeps the division below away from zero.
    if (!(columnPitch > 0)) return 1;
    return std::max(1, core::common::SaturateToInt32(std::ceil((widestText + MinLabelGap) / columnPitch)));
}

// Shortens a text to a width, the ellipsis counted in. The result is empty when even the first
// code point with its ellipsis is too wide.
std::string FootprintRenderer::FitWidth(const ChartFont& font, std::string_view text, double width) {
    if (font.Width(text) <= width) return std::string(text);
    // Whole code points from the start, then "…".
    std::string fitted;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        // Moves next past a whole code point, so a multi-byte character is not cut. The loop ends
        // because next advances.
        NextCodePoint(text, next);
        std::string longer = std::string(text.substr(0, next)) + "…";
        // fitted still holds the longest version that fit.
        if (font.Width(longer) > width) break;
        fitted = std::move(longer);
        at = next;
    }
    return fitted;
}

// Keeps time labels at least 56 pixels apart: a pitch of 20 gives 2.8, rounded up to every third
// candle.
int FootprintRenderer::TimeLabelStep(double columnPitch) noexcept {
    return std::max(1, core::common::SaturateToInt32(std::ceil(56 / columnPitch)));
}

// Picks the wording by the room in a column: from 100 pixels one line, from 44 two lines, below
// that the bare numbers in the small font. An empty Second means a single line.
FootprintRenderer::BarStatsText FootprintRenderer::BarStats(double delta, double volume, double columnPitch) {
    const std::string d = NumberText::Signed(delta);
    const std::string v = NumberText::Plain(volume);
    const auto join = [](std::string_view a, std::string_view b, std::string_view c = {}, std::string_view e = {}) {
        std::string text;
        text.reserve(a.size() + b.size() + c.size() + e.size());
        text.append(a).append(b).append(c).append(e);
        return text;
    };
    if (columnPitch >= 100) return {join("Δ ", d, "  V ", v), {}, false};
    if (columnPitch >= 44) return {join("Δ ", d), join("V ", v), false};
    return {d, v, true};
}

// Writes the text centred on x and records the boxes it takes. The caller must have set the pen,
// and y is the baseline of the first line.
void FootprintRenderer::DrawBarStats(QPainter& canvas, double delta, double volume, double pitch, double x, double y) {
    const BarStatsText text = BarStats(delta, volume, pitch);
    const ChartFont& font = text.Small ? font9_ : font11_;
    labels_.Add(FrameLabels::Kind::CandleLabel, font.Box(text.First, x, y, ChartFont::Align::Center), text.First);
    font.Draw(canvas, text.First, x, y, ChartFont::Align::Center);
    if (text.Second.empty()) return;
    labels_.Add(FrameLabels::Kind::CandleLabel, font.Box(text.Second, x, y + 11, ChartFont::Align::Center), text.Second);
    font.Draw(canvas, text.Second, x, y + 11, ChartFont::Align::Center);
}

}  // namespace vc::app::chart
