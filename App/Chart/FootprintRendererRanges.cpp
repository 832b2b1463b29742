// The user's range profiles on the chart and the range being marked.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Market/PriceMath.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/RangeProfileGeometry.h"

namespace vc::app::chart {

using core::market::PriceMath;
using core::indicators::MarkedSinglePrint;
using core::indicators::RangeProfileResult;
using core::rendering::FootprintLayout;
using core::rendering::OverlayProjection;
using core::rendering::RangeProfileGeometry;
using core::rendering::RangeRect;
using strokes::Edges;

namespace {

// The same words as the two pieces below together: a change here has to be made there too.
constexpr std::string_view PendingHint = "Perfil de volumen: marca el final  ·  Esc cancela";
// The hint on two lines where one does not fit: the step, then how to cancel it.
constexpr std::string_view PendingStep = "Perfil de volumen: marca el final";
constexpr std::string_view PendingCancel = "Esc cancela";
// Its box: padding left and right, line pitch, padding above the first baseline and below the last line.
constexpr double HintPadding = 6;
// PlacePendingHint sizes the box with these values and DrawPendingHint places the baselines with
// them, so the text stays inside its box as long as both use the same ones.
constexpr double HintPitch = 15;
constexpr double HintAscent = 13;
constexpr double HintDescent = 6;

}  // namespace

// Draws the finished ranges one after another, so a later one covers an earlier one where they
// overlap. Within a range the profile comes first, then the VWAP, and the close button last, on
// top of both.
void FootprintRenderer::DrawRangeProfiles(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                          const FootprintLayout& layout) {
    const auto& ranges = snapshot.Ranges();
    if (ranges.empty() || snapshot.Candles.Count() == 0) return;
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    const int decimals = PriceMath::DecimalsOf(snapshot.Instrument.TickSize);
    for (const auto& view : ranges) {
        const RangeRect box = RangeProfileGeometry::RangeBox(view.Result, projection, layout);
        // A range wholly left of the chart or right of the price axis is skipped before it records
        // a label.
        if (box.Right < 0 || box.Left > layout.AxisLeft) continue;
        // The close button takes clicks: the range's labels keep out of it.
        const RangeRect close = RangeProfileGeometry::RangeCloseBox(box, layout);
        // Has to be recorded before the two calls below, as they are the ones that look for places
        // for the range's texts.
        labels_.Add(core::rendering::FrameLabels::Kind::Trading, {close.Left, close.Top, close.Width(), close.Height()}, "×");
        DrawRangeProfile(canvas, view.Result, decimals, box, layout);
        DrawRangeVwap(canvas, view.Result, decimals, projection);
        DrawRangeCloseButton(canvas, close);
    }
}

// Paints from the back to the front: background and dashed frame, volume bars, single prints, then
// the three levels, so that the level lines stay visible over the bars.
void FootprintRenderer::DrawRangeProfile(QPainter& canvas, const RangeProfileResult& result, int decimals,
                                         const RangeRect& box, const FootprintLayout& layout) {
    const QRectF rect = Edges(box.Left, box.Top, box.Right, box.Bottom);
    canvas.fillRect(rect, QColor::fromRgba(palette::RangeFill));
    canvas.setPen(strokes::Dashed(QColor::fromRgba(palette::RangeOutline)));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect);

    const double peak = result.PeakVolume();
    // Without volume the bars are left out, which also avoids dividing by zero; the frame and the
    // levels are still drawn.
    if (peak > 0) {
        // The longest bar takes 60 percent of the box but no more than 220 pixels: a box 200 wide
        // gives 120, one 500 wide gives 220.
        const double longest = std::min(220.0, 0.6 * box.Width());
        // One pixel less than the row leaves a gap between bars, while very low rows still get a
        // pixel.
        const double height = std::max(1.0, layout.RowHeight - 1);
        const QColor inside = QColor::fromRgba(palette::ValueAreaBar);
        const QColor outside = QColor::fromRgba(palette::OutsideValueBar);
        const auto& profile = result.Profile;
        for (const auto& [ticks, volume] : result.Volume) {
            const double y = layout.TicksToTop(ticks);
            // Both ends belong to the value area.
            const bool inValueArea = profile.ValTicks <= ticks && ticks <= profile.VahTicks;
            // Length is relative to the peak: a volume of 30 against a peak of 60 fills half of
            // longest.
            canvas.fillRect(QRectF(box.Left, y, longest * volume / peak, height), inValueArea ? inside : outside);
        }
    }

    for (const MarkedSinglePrint& marked : result.SinglePrints) DrawRangeSinglePrint(canvas, marked, box.Left, box.Right, layout);

    const QColor edge = QColor::fromRgba(palette::RangeValueEdge);
    // The POC goes first, so its text asks for a place before those of VAH and VAL, and its line
    // is twice as wide.
    DrawRangeLevel(canvas, result.Profile.PocTicks, QColor::fromRgba(palette::RangePoc), "POC", decimals, 2, box, layout);
    DrawRangeLevel(canvas, result.Profile.VahTicks, edge, "VAH", decimals, 1, box, layout);
    DrawRangeLevel(canvas, result.Profile.ValTicks, edge, "VAL", decimals, 1, box, layout);
}

// Draws one level across the box with its name and price at the right end. The line is drawn in
// either case; just the text is dropped when it finds no place.
void FootprintRenderer::DrawRangeLevel(QPainter& canvas, std::int32_t ticks, const QColor& color, std::string_view label,
                                       int decimals, double width, const RangeRect& box, const FootprintLayout& layout) {
    // TicksToTop gives the upper edge of the price's row, so half a row more puts the line through
    // its middle.
    const double y = layout.TicksToTop(ticks) + layout.RowHeight * 0.5;
    canvas.setPen(strokes::Solid(color, width));
    canvas.drawLine(QPointF(box.Left, y), QPointF(box.Right, y));
    const std::string text = RangeProfileGeometry::LabelledPrice(label, PriceMath::TicksToPrice(ticks, layout.TickSize), decimals);
    // Right-aligned 4 pixels inside the box, with the baseline 3 above the line. The box tested
    // here and the text drawn below must use the same position.
    if (!PlacePlotText(font11_.Box(text, box.Right - 4, y - 3, ChartFont::Align::Right), text)) return;
    canvas.setPen(strokes::Solid(color));
    font11_.Draw(canvas, text, box.Right - 4, y - 3, ChartFont::Align::Right);
}

// Marks a single print zone across the full width of the range, in other colours and with another
// text when it lies on a low volume node.
void FootprintRenderer::DrawRangeSinglePrint(QPainter& canvas, const MarkedSinglePrint& marked, double boxLeft,
                                             double boxRight, const FootprintLayout& layout) {
    const double top = layout.TicksToTop(marked.Zone.TopTicks);
    // The lowest row belongs to the zone, so its height is added. A zone whose top and bottom are
    // the same row is thus one row high rather than empty.
    const double bottom = layout.TicksToTop(marked.Zone.BottomTicks) + layout.RowHeight;
    const QColor fill = QColor::fromRgba(marked.OnLowVolumeNode ? palette::LowVolumePrintFill : palette::SinglePrintFill);
    const QColor outline =
        QColor::fromRgba(marked.OnLowVolumeNode ? palette::LowVolumePrintOutline : palette::SinglePrintOutline);
    const QRectF rect = Edges(boxLeft, top, boxRight, bottom);
    canvas.fillRect(rect, fill);
    canvas.setPen(strokes::Solid(outline));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(rect);
    const std::string_view text = marked.OnLowVolumeNode ? "Single print LVN" : "Single print";
    // Under 12 pixels the text would not fit in the zone. That test comes first, so no place is
    // asked for a text that is not going to be drawn. The text uses the outline's pen set above.
    if (bottom - top >= 12 && PlacePlotText(font11_.Box(text, boxLeft + 4, (top + bottom) * 0.5 + 4), text))
        font11_.Draw(canvas, text, boxLeft + 4, (top + bottom) * 0.5 + 4);
}

// Draws the range's VWAP as one connected line and writes the last value beside its end. A single
// point makes no line, but its label can still appear.
void FootprintRenderer::DrawRangeVwap(QPainter& canvas, const RangeProfileResult& result, int decimals,
                                      const OverlayProjection& projection) {
    if (result.Vwap.empty()) return;
    const FootprintLayout& layout = projection.Layout();
    QPainterPath path;
    for (std::size_t i = 0; i < result.Vwap.size(); ++i) {
        const auto& point = result.Vwap[i];
        // The price is turned into ticks and placed in the middle of its row, the way
        // DrawRangeLevel places its lines, so the two agree on height.
        const QPointF at(projection.XOfTime(point.Time),
                         layout.TicksToTop(PriceMath::PriceToTicks(point.Value, layout.TickSize)) + layout.RowHeight * 0.5);
        if (i == 0) path.moveTo(at);
        else path.lineTo(at);
    }
    const QColor color = QColor::fromRgba(palette::RangeVwap);
    // Antialiasing, the wide pen and the brush apply to this line alone; the restore below brings
    // back the caller's settings.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setPen(strokes::Solid(color, 3));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(path);
    canvas.restore();

    const auto& last = result.Vwap.back();
    const std::string text = RangeProfileGeometry::LabelledPrice("VWAP", last.Value, decimals);
    // The label starts 6 pixels right of the last point. Its height comes from the price itself,
    // not from the row as the line's does.
    const double x = projection.XOfTime(last.Time) + 6, y = projection.YOfPrice(last.Value) + 4;
    if (!PlacePlotText(font11_.Box(text, x, y), text)) return;
    canvas.setPen(strokes::Solid(color));
    font11_.Draw(canvas, text, x, y);
}

// Paints the button as a rounded square with a cross. The caller passes the same rectangle that it
// recorded as a label.
void FootprintRenderer::DrawRangeCloseButton(QPainter& canvas, const RangeRect& rect) {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    // The background gets no outline; the pen for the cross is set afterwards.
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(palette::RangeCloseButton));
    canvas.drawRoundedRect(Edges(rect.Left, rect.Top, rect.Right, rect.Bottom), 3, 3);
    // The cross keeps 30 percent of the width free on all four sides: a button 10 wide has its
    // strokes run from 3 to 7.
    const double d = 0.3 * rect.Width();
    canvas.setPen(strokes::Solid(QColor::fromRgba(palette::White), 1.6));
    canvas.drawLine(QPointF(rect.Left + d, rect.Top + d), QPointF(rect.Right - d, rect.Bottom - d));
    canvas.drawLine(QPointF(rect.Right - d, rect.Top + d), QPointF(rect.Left + d, rect.Bottom - d));
    canvas.restore();
}

// Shows the range while its end is still being chosen, as a band over the full height of the plot
// from the start to the pointer. The hint that goes with it is handled by PlacePendingHint and
// DrawPendingHint.
void FootprintRenderer::DrawPendingRange(QPainter& canvas, const core::chart::ChartSnapshot& snapshot,
                                         const std::optional<core::rendering::PendingRange>& pending,
                                         const FootprintLayout& layout) {
    if (!pending || snapshot.Candles.Count() == 0) return;
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    // Half a candle body to the left of the start time, so that the band takes in the body of the
    // first candle.
    const double x0 = projection.XOfTime(pending->StartTime) - layout.BodyWidth * 0.5;
    // Without a pointer position both edges coincide and the band marks just the start.
    const double x1 = pending->PointerX.value_or(x0);
    // The pointer may be to the left of the start; ordering the edges keeps the width from being
    // negative.
    const QRectF band = Edges(std::min(x0, x1), 0, std::max(x0, x1), layout.PlotHeight);
    canvas.fillRect(band, QColor::fromRgba(palette::RangeFill));
    canvas.setPen(strokes::Dashed(QColor::fromRgba(palette::RangeOutline)));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(band);
    canvas.setPen(pens_.Text);
}

// Works out the lines and the box of the hint and stores them in plan_, without drawing;
// DrawPendingHint paints them from there and must therefore run later. The box is also recorded as
// a label. An early return leaves plan_ as it was.
void FootprintRenderer::PlacePendingHint(const core::chart::ChartSnapshot& snapshot,
                                         const std::optional<core::rendering::PendingRange>& pending,
                                         const FootprintLayout& layout) {
    if (!pending || snapshot.Candles.Count() == 0) return;
    const OverlayProjection projection(snapshot.Candles, layout, snapshot.Timeframe.Seconds);
    const double x0 = projection.XOfTime(pending->StartTime) - layout.BodyWidth * 0.5;
    // Whole before the price axis: on one line, else the step and how to cancel it on lines of
    // their own, their words wrapped where a line is too narrow (a word wider than the plot, as
    // much of it as fits).
    const double room = layout.AxisLeft - 4 - 2 * HintPadding;
    // The room is what remains after the padding and 2 pixels of margin on each side: with the
    // axis at 600 it is 600 - 4 - 12 = 584.
    std::vector<std::string> lines;
    if (font11_.Width(PendingHint) <= room) {
        lines.emplace_back(PendingHint);
    } else {
        for (const std::string_view part : {PendingStep, PendingCancel}) {
            std::string line;
            for (std::size_t at = 0; at < part.size();) {
                // For the last word find returns npos, which the min turns into the end of the
                // text; at then moves past the end and the loop stops.
                const std::size_t end = std::min(part.find(' ', at), part.size());
                const std::string_view word = part.substr(at, end - at);
                at = end + 1;
                std::string longer = line.empty() ? std::string(word) : line + ' ' + std::string(word);
                // The first word of a line is accepted even when it is too wide, which avoids
                // pushing an empty line; FitWidth shortens it below.
                if (!line.empty() && font11_.Width(longer) > room) {
                    lines.push_back(std::move(line));
                    // line has just been moved from, so the next one starts with this word alone
                    // and is assigned anew below.
                    longer = std::string(word);
                }
                line = std::move(longer);
            }
            // The loop pushes a line when the next word overflows it, so the last one is still
            // pending here.
            lines.push_back(std::move(line));
        }
        for (std::string& line : lines) line = FitWidth(font11_, line, room);
        // FitWidth leaves nothing of a line when the plot is too narrow even for one character; if
        // that happens to every line, there is no hint.
        std::erase_if(lines, [](const std::string& line) { return line.empty(); });
        if (lines.empty()) return;
    }
    double widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, font11_.Width(line));
    const double width = widest + 2 * HintPadding;
    // One line gives 13 + 6 = 19, two give 13 + 15 + 6 = 34.
    const double height = HintAscent + HintPitch * static_cast<double>(lines.size() - 1) + HintDescent;
    // By the band, from the top down past the texts it would cover (the header line, the legend,
    // the heads-up display, trading labels); at the top where none leaves it room.
    const double left = std::clamp(std::max(x0, 0.0), 2.0, std::max(2.0, layout.AxisLeft - 2 - width));
    // The left edge follows the start of the band but stays within the plot. Its upper limit is
    // raised to at least 2 because std::clamp needs the limits in order.
    core::rendering::ScreenRect box{left, 2, width, height};
    const double firstTop = box.Y;
    // Moves the box down until it is free. The kinds of label skipped inside must match those
    // IsFree disregards: if a label blocked the box but was skipped here, box.Y would not change
    // and the loop would not end.
    while (!labels_.IsFree(box, false)) {
        // Collects the lowest edge among the labels in the way, so one pass clears them together:
        // with bottoms at 18 and 32 the box goes to 34.
        double below = box.Y;
        for (const core::rendering::FrameLabels::Label& label : labels_.All())
            if (label.What != core::rendering::FrameLabels::Kind::Plot &&
                label.What != core::rendering::FrameLabels::Kind::Drawing &&
                !core::rendering::FrameLabels::InSight(label.What) &&
                core::rendering::FrameLabels::Intersect(label.Rect, box))
                below = std::max(below, label.Rect.Bottom() + 2);
        box.Y = below;
        // Beyond the plot's lower edge the search is given up, and the hint covers whatever is at
        // the top.
        if (box.Bottom() > layout.PlotHeight) {
            box.Y = firstTop;
            break;
        }
    }
    // The label needs the lines as one text, built here before they are moved into plan_.
    std::string text = lines.front();
    for (std::size_t k = 1; k < lines.size(); ++k) text += "\n" + lines[k];
    labels_.Add(core::rendering::FrameLabels::Kind::Hint, box, std::move(text));
    plan_.HintLines = std::move(lines);
    plan_.HintBox = box;
}

// Paints what PlacePendingHint stored; no lines means there is nothing to show.
void FootprintRenderer::DrawPendingHint(QPainter& canvas) {
    if (plan_.HintLines.empty()) return;
    const core::rendering::ScreenRect& b = plan_.HintBox;
    // On a box of its own: the band, the candles and the lines under it do not show through the text.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(b.X, b.Y, b.Width, b.Height), 3, 3);
    canvas.fillPath(rounded, QColor::fromRgba(palette::HudBox));
    canvas.restore();
    // Set after the restore, which would otherwise bring back the caller's pen.
    canvas.setPen(pens_.Text);
    // The first baseline lies HintAscent below the top of the box, the others a line pitch apart,
    // matching the height computed for it.
    double baseline = b.Y + HintAscent;
    for (const std::string& line : plan_.HintLines) {
        font11_.Draw(canvas, line, b.X + HintPadding, baseline);
        baseline += HintPitch;
    }
}

}  // namespace vc::app::chart
