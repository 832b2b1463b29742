// The line and Heikin-Ashi chart styles, painted instead of the candle columns; macro-event lines
// and the user's executed trades.

#include <algorithm>
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Macro/MacroEventLines.h"
#include "Core/Macro/MacroImpact.h"
#include "Core/Market/HeikinAshi.h"
#include "Core/Market/PriceMath.h"

namespace vc::app::chart {

using core::market::HeikinAshi;
using core::market::HeikinAshiBar;
using core::market::PriceMath;
using core::rendering::FootprintLayout;

namespace {

// Candles before the first visible one that the Heikin-Ashi smoothing starts from.
constexpr int HeikinAshiWarmUp = 100;
// Rows at the top of the plot a macro event's label may take.
constexpr int MacroLabelRows = 2;

}  // namespace

// Style 1 draws a line through the closes; any other value falls through to Heikin-Ashi bars. The
// visible range is half-open and clamped to the candle list, so a layout reaching past either end
// reads no missing candle.
void FootprintRenderer::DrawStyledCandles(QPainter& canvas, int style, const core::market::CandleList& candles,
                                          const FootprintLayout& layout) {
    const int start = std::max(0, layout.StartIndex);
    const int end = std::min(layout.EndIndex, candles.Count());
    if (end <= start) return;
    const double half = layout.ColumnWidth * 0.5;
    // Gives the top edge of a price's row: adding half of RowHeight lands on the row's middle, a
    // whole RowHeight on its bottom edge.
    const auto topOf = [&](double price) { return layout.TicksToTop(PriceMath::PriceToTicks(price, layout.TickSize)); };

    if (style == 1) {
        QPainterPath path;
        for (int i = start; i < end; ++i) {
            const QPointF at(layout.ColumnLeft(i) + half, topOf(candles[i].Close()) + layout.RowHeight * 0.5);
            if (i == start) path.moveTo(at);
            else path.lineTo(at);
        }
        QPen pen = strokes::Solid(QColor::fromRgba(palette::StyleLine), 1.8);
        pen.setJoinStyle(Qt::RoundJoin);
        // The state is saved so that antialiasing, the thick pen and the empty brush do not carry
        // over to what is painted next.
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing, true);
        canvas.setPen(pen);
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPath(path);
        canvas.restore();
        return;
    }

    // A Heikin-Ashi open is built from the bar before it, so a bar depends on where the series
    // starts. Starting earlier lets the seed's influence fade and keeps bars steady while
    // scrolling. With start 250, from is 150 and candle 250 is bars[100]; with start 40, from is
    // 0.
    const int from = std::max(0, start - HeikinAshiWarmUp);
    std::vector<HeikinAshi::Candle> input;
    input.reserve(static_cast<std::size_t>(end - from));
    for (int i = from; i < end; ++i) {
        const auto& c = candles[i];
        input.push_back({c.Open(), c.High(), c.Low(), c.Close()});
    }
    const std::vector<HeikinAshiBar> bars = HeikinAshi::Compute(input);
    // Bodies take 60% of the column within 2 to 24 px: a 10 px column gives 6, a 60 px one gives
    // 24 instead of 36.
    const double w = std::clamp(layout.ColumnWidth * 0.6, 2.0, 24.0);
    for (int i = start; i < end; ++i) {
        const HeikinAshiBar& bar = bars[static_cast<std::size_t>(i - from)];
        const bool up = bar.Open <= bar.Close;
        const double cx = layout.ColumnLeft(i) + half;
        canvas.setPen(up ? pens_.Up : pens_.Down);
        canvas.drawLine(QPointF(cx, topOf(bar.High)), QPointF(cx, topOf(bar.Low) + layout.RowHeight));
        const double top = topOf(std::max(bar.Open, bar.Close));
        // The body covers whole rows, so equal open and close still fill one row; the 1 px minimum
        // below keeps it visible when rows are thinner than that.
        const double bottom = topOf(std::min(bar.Open, bar.Close)) + layout.RowHeight;
        canvas.fillRect(QRectF(cx - w / 2, top, w, std::max(1.0, bottom - top)),
                        QColor::fromRgba(up ? palette::Up : palette::Down));
    }
}

// Every event gets its vertical line, even when its label finds no room. One entry per line is
// appended to macroRows_, in the order of the lines: the label's row, or -1.
void FootprintRenderer::DrawMacroEvents(QPainter& canvas, const std::vector<core::macro::MacroLine>& lines,
                                        const FootprintLayout& layout) {
    using core::macro::MacroEventLines;
    for (const core::macro::MacroLine& line : lines) {
        const QColor colour = ColorOf(core::macro::MacroImpact::ColorOf(line.Event.Impact));
        canvas.setPen(strokes::Dashed(colour));
        canvas.drawLine(QPointF(line.X, 0), QPointF(line.X, layout.PlotHeight));
        // The top row when it is free, else the one under it (the header or another event's label
        // holds the first); left out when neither is.
        const ChartFont& font = font11_.Covers(line.Label) ? font11_ : FallbackFont(line.Label, 11);
        int row = -1;
        for (int r = 0; r < MacroLabelRows && row < 0; ++r) {
            const double baseline = 13 + r * MacroEventLines::LabelBandHeight;
            if (labels_.Place(core::rendering::FrameLabels::Kind::Plot, font.Box(line.Label, line.X + 2, baseline), line.Label))
                row = r;
        }
        // Recorded before the skip below, so that unlabelled events keep their entry too.
        macroRows_.push_back(row);
        if (row < 0) continue;
        canvas.setPen(strokes::Solid(colour));
        // Position and baseline must equal those of the box placed above, or the text would leave
        // the space it was given.
        font.Draw(canvas, line.Label, line.X + 2, 13 + row * MacroEventLines::LabelBandHeight);
    }
}

void FootprintRenderer::DrawTrades(QPainter& canvas, const core::rendering::TradesOverlay& trades) {
    if (!trades.Marks || trades.Marks->empty()) return;
    const core::indicators::TradesOnChartSettings settings = trades.Settings ? *trades.Settings
                                                                             : core::indicators::TradesOnChartSettings{};
    const double size = settings.ArrowSize;
    const QColor buy = ColorOf(settings.BuyColor.value_or(""));
    const QColor sell = ColorOf(settings.SellColor.value_or(""));
    // Percent becomes 0 to 255 alpha in integer arithmetic: 50 gives 127, and 150 is clamped to
    // 100 and gives 255.
    const QColor connector =
        strokes::WithAlpha(ColorOf(settings.LineColor.value_or("")), std::clamp(settings.LineOpacityPercent, 0, 100) * 255 / 100);
    for (const core::rendering::TradeMark& mark : *trades.Marks) {
        const double ex = mark.EntryX, ey = mark.EntryY;
        if (settings.ShowExit) {
            canvas.setPen(strokes::Dashed(connector));
            canvas.drawLine(QPointF(ex, ey), QPointF(mark.ExitX, mark.ExitY));
            canvas.setPen(Qt::NoPen);
            // The exit dot's colour tells the result, with zero points counted as a gain, while
            // the entry arrow's colour tells the side.
            canvas.setBrush(mark.Trade.Points() >= 0 ? buy : sell);
            canvas.drawEllipse(QPointF(mark.ExitX, mark.ExitY), 3.5, 3.5);
            canvas.setBrush(Qt::NoBrush);
        }
        // Screen y grows downwards, so a buy has its base below the entry and points up, a sell
        // the reverse. With size 10 and entry (100, 200), a buy's base runs from (95, 210) to
        // (105, 210); a sell's lies at y 190.
        const double d = mark.Trade.IsBuy ? 1 : -1;
        QPainterPath triangle;
        triangle.moveTo(ex, ey);
        triangle.lineTo(ex - size / 2, ey + size * d);
        triangle.lineTo(ex + size / 2, ey + size * d);
        triangle.closeSubpath();
        canvas.fillPath(triangle, mark.Trade.IsBuy ? buy : sell);
    }
}

}  // namespace vc::app::chart
