// The crosshair and the heads-up display of the footprint renderer.

#include <algorithm>
#include <array>
#include <cmath>

#include <QPainter>

#include <fmt/format.h>
#include <QPainterPath>
#include <QPen>

#include "App/Chart/ChartPalette.h"
#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/Strokes.h"
#include "Core/Analysis/HudTracker.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Rendering/ChartHud.h"
#include "Core/Rendering/Crosshair.h"
#include "Core/Rendering/TimeAxisLabel.h"
#include "Core/Rendering/TradingLineGeometry.h"

namespace vc::app::chart {

using core::rendering::CrosshairInfo;
using core::rendering::FootprintLayout;
using core::rendering::FrameLabels;
using core::rendering::ScreenRect;
using core::rendering::TradingLineGeometry;
using strokes::Edges;

namespace {

// The heads-up display's label column and the least of its value column worth showing (px).
constexpr double HudLabelWidth = 84;
constexpr double HudLeastValueWidth = 20;

constexpr const char* OrderModeHint = "Espacio: clic = orden limitada · clic derecho = orden stop";

}  // namespace

void FootprintRenderer::DrawCrosshairLines(QPainter& canvas, const Frame& frame, const CrosshairInfo& crosshair) {
    const FootprintLayout& layout = frame.Layout;
    QPen pen(crosshair.OrderMode ? QColor::fromRgba(palette::OrderMode) : palette::WithAlpha(palette::Muted, 150));
    pen.setWidthF(1);
    pen.setCapStyle(Qt::FlatCap);
    pen.setDashPattern({4, 3});
    canvas.setPen(pen);
    const double y = layout.TicksToTop(crosshair.PriceTicks);
    canvas.drawLine(QPointF(0, y), QPointF(layout.AxisLeft, y));
    canvas.drawLine(QPointF(0, y + layout.RowHeight), QPointF(layout.AxisLeft, y + layout.RowHeight));
    canvas.drawLine(QPointF(crosshair.X, 0), QPointF(crosshair.X, layout.PlotHeight));
    if (crosshair.OrderMode) {
        canvas.setPen(pens_.OrderMode);
        font11_.Draw(canvas, OrderModeHint, std::min(crosshair.X + 8, std::max(0.0, layout.AxisLeft - 260)), 30);
    }
}

void FootprintRenderer::DrawCrosshairLabel(QPainter& canvas, const Frame& frame, const CrosshairInfo& crosshair) {
    const FootprintLayout& layout = frame.Layout;
    const double c = layout.TicksToTop(crosshair.PriceTicks) + layout.RowHeight * 0.5;
    canvas.fillRect(Edges(layout.AxisLeft, c - 9, layout.Width, c + 9), QColor::fromRgba(palette::CrosshairTag));
    canvas.setPen(pens_.TagText);
    std::string price = core::common::FormatNumber(crosshair.Price, fmt::format("F{}", frame.PriceDecimals));
    font11_.Draw(canvas, price, layout.AxisLeft + 6, c + 4);
    labels_.Add(FrameLabels::Kind::Crosshair, {layout.AxisLeft, c - 9, layout.Width - layout.AxisLeft, 18}, std::move(price));

    const core::market::Timeframe& timeframe = frame.Snapshot.Timeframe;
    const auto time = core::rendering::Crosshair::TimeAt(frame.Snapshot.Candles, timeframe.Seconds, layout, crosshair.X);
    if (!time) return;
    std::string text = core::rendering::TimeAxisLabel::PointText(timeframe, *time, core::common::LocalTimeFormat::HourMinute);
    const double w = font11_.Width(text) + 14;
    const double left = layout.AxisLeft - w < 0 ? 0 : std::clamp(crosshair.X - w / 2, 0.0, layout.AxisLeft - w);
    const double top = layout.TimeAxisTop() + 2;
    canvas.fillRect(Edges(left, top, left + w, top + 18), QColor::fromRgba(palette::CrosshairTag));
    font11_.Draw(canvas, text, left + w / 2, top + 13, ChartFont::Align::Center);
    labels_.Add(FrameLabels::Kind::Crosshair, {left, top, w, 18}, std::move(text));
}

void FootprintRenderer::PlaceFixedTexts(const Frame& frame, const std::optional<CrosshairInfo>& crosshair,
                                        const FrameOverlays& overlays) {
    using Kind = FrameLabels::Kind;
    const FootprintLayout& layout = frame.Layout;
    const core::chart::ChartSnapshot& snapshot = frame.Snapshot;
    if (overlays.Legend) labels_.Add(Kind::Legend, *overlays.Legend, "Indicadores");
    labels_.Add(Kind::AxisCaption, font11_.Box(snapshot.Instrument.Currency, layout.AxisLeft + 6, 13),
                snapshot.Instrument.Currency);

    // What the trading labels and the boxes below give way to.
    PlaceNewestCandle(frame);
    // Trading labels, their close boxes and chips: where the chart takes clicks, so the texts below
    // give way to them (they stack apart where prices lie close, and move left of the newest candle
    // and of the inset on the plot's right side they would cover); each line's parts are one group.
    // A line off the plot has its marker.
    if (overlays.Trading && overlays.Trading->Lines) {
        using Shows = TradingLineGeometry::Placed::Shows;
        const auto& lines = *overlays.Trading->Lines;
        const std::vector<ScreenRect> giveWayTo = TradingLineGeometry::GiveWayTo(newest_.InPlot(), overlays.LabelsGiveWayTo, layout.AxisLeft);
        for (const TradingLineGeometry::Placed& placed : TradingLineGeometry::Place(lines, layout, giveWayTo, core::rendering::OptionalSpan(overlays.Legend))) {
            const core::brokers::TradingLine& line = lines[placed.Index];
            const int group = static_cast<int>(placed.Index);
            if (placed.What == Shows::MarkerAbove || placed.What == Shows::MarkerBelow) {
                labels_.Add(Kind::Trading, TradingLineGeometry::MarkerBox(placed),
                            (placed.What == Shows::MarkerAbove ? "↑ " : "↓ ") + line.Label, group);
            }
            if (placed.What != Shows::Label) continue;
            const ScreenRect label = TradingLineGeometry::LabelBox(line, placed);
            labels_.Add(Kind::Trading, label, TradingLineGeometry::Text(line, placed), group);
            if (line.Closable) labels_.Add(Kind::Trading, TradingLineGeometry::CloseBox(label), "×", group);
            for (const auto& [chip, box] : TradingLineGeometry::ChipBoxes(line, placed))
                labels_.Add(Kind::Trading, box, chip.Leg, group);
        }
    }
    // The gamma information box at the bottom left; the candle-range statistics there too, moved up
    // past the fixed texts they would cover (that box, the legend's foot), else beside the legend;
    // left out where they would cover the newest candle or the last price, or find no room.
    PlaceGamma(snapshot, overlays.Gamma, layout);
    if (overlays.CrtStatistics && !overlays.CrtStatistics->Lines.empty()) {
        const auto& lines = overlays.CrtStatistics->Lines;
        double widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, font11_.Width(line));
        const double width = widest + 16, height = static_cast<double>(lines.size()) * 16 + 12;
        std::vector<double> lefts{8};
        if (overlays.Legend) lefts.push_back(overlays.Legend->Right() + 8);
        for (std::size_t i = 0; i < lefts.size() && !plan_.CrtStatistics; ++i) {
            for (double top = layout.PlotHeight - 8 - height; top >= 0;) {
                const ScreenRect box{lefts[i], top, width, height};
                if (box.Right() > layout.AxisLeft) break;
                double above = top;
                bool inSight = false, free = true;
                for (const FrameLabels::Label& placed : labels_.All())
                    if (FrameLabels::Intersect(placed.Rect, box)) {
                        free = false;
                        inSight = inSight || FrameLabels::InSight(placed.What);
                        above = std::min(above, placed.Rect.Y - 4 - height);
                    }
                if (inSight) break;
                if (free) {
                    labels_.Add(Kind::Hud, box, lines.front());
                    plan_.CrtStatistics = box;
                    break;
                }
                top = above;
            }
        }
    }

    const int count = static_cast<int>(snapshot.Candles.size());
    if (count == 0 || !layout.ShowHud) return;
    PlaceHeader(frame, crosshair);
    if (!snapshot.Hud) return;

    plan_.HudRows = core::analysis::HudTracker::BuildRows(*snapshot.Hud, std::nullopt);
    if (plan_.HudRows.empty()) return;
    const double right = layout.AxisLeft - 8;
    // A plot too narrow to show any of the values beside the labels: no box of labels alone.
    if (right < 14 + HudLabelWidth + HudLeastValueWidth) return;
    // Nor a row whose first value would not fit whole in the box.
    {
        const HudBox measured = MeasureHud(plan_.HudRows, 32, right);
        const double room = measured.Box.Right() - 3 - (measured.Left + HudLabelWidth);
        std::erase_if(plan_.HudRows, [&](const core::analysis::HudRow& row) {
            return !row.Segments.empty() && HudSegmentWidth(row.Segments.front()) > room;
        });
        if (plan_.HudRows.empty()) return;
    }
    // The top-right corner, else the top-left one (the box as wide, from the plot's left edge). In a
    // corner the box moves down past the texts it would cover; a corner where it would cover the
    // newest candle or the last price is given up.
    std::array<double, 2> rights{right, 0};
    if (const ScreenRect atRight = MeasureHud(plan_.HudRows, 32, right).Box; atRight.X > 8) rights[1] = 8 + atRight.Width;
    for (const double cornerRight : rights) {
        if (cornerRight <= 0) continue;
        double top = 32;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const ScreenRect box = MeasureHud(plan_.HudRows, top, cornerRight).Box;
            if (box.Bottom() > layout.PlotHeight - 4) break;
            double below = -1;
            bool coversNewest = false;
            for (const FrameLabels::Label& placed : labels_.All())
                if (FrameLabels::Intersect(placed.Rect, box)) {
                    below = std::max(below, placed.Rect.Bottom());
                    coversNewest = coversNewest || FrameLabels::InSight(placed.What);
                }
            if (coversNewest) break;
            if (below < 0) {
                labels_.Add(Kind::Hud, box, plan_.HudRows.front().Label);
                plan_.HudTop = top;
                plan_.HudRight = cornerRight;
                return;
            }
            top = below + 14 + 4;
        }
    }
}

void FootprintRenderer::PlaceHeader(const Frame& frame, const std::optional<CrosshairInfo>& crosshair) {
    const FootprintLayout& layout = frame.Layout;
    const core::chart::ChartSnapshot& snapshot = frame.Snapshot;
    const int count = static_cast<int>(snapshot.Candles.size());
    // Parts of the candle left out, from its end, until the line fits before the price axis, clear
    // of the labels above and of the newest candle and the last price.
    int index = count - 1;
    if (crosshair && crosshair->CandleIndex && *crosshair->CandleIndex >= 0 && *crosshair->CandleIndex < count)
        index = *crosshair->CandleIndex;
    const std::vector<std::string> parts =
        core::rendering::ChartHud::Parts(snapshot.Candles[index], frame.PriceDecimals, snapshot.Timeframe);
    std::string prefix = snapshot.Instrument.Symbol;
    prefix += ' ';
    prefix += snapshot.Timeframe.Label;
    // Parts kept, longest line first: all; without volume; without delta; time and close; close.
    const std::vector<std::vector<std::size_t>> keep = {{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4},
                                                        {0, 4}, {4}, {}};
    for (const auto& kept : keep) {
        std::string text = prefix;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            if (kept[k] >= parts.size()) continue;
            text += k == 0 ? "   " : "  ";
            text += parts[kept[k]];
        }
        const ScreenRect line = font11_.Box(text, 8, 14);
        const ScreenRect box{line.X - 4, line.Y - 2, line.Width + 8, line.Height + 3};
        if (box.Right() > layout.AxisLeft - 2 || !labels_.IsFree(box)) continue;
        labels_.Add(FrameLabels::Kind::Header, box, text);
        plan_.Header = std::move(text);
        plan_.HeaderBox = box;
        break;
    }
}

void FootprintRenderer::PlaceNewestCandle(const Frame& frame) {
    newest_ = core::rendering::NewestCandleView::Of(frame.Snapshot.Candles, frame.Snapshot.LastPrice, frame.Layout);
    if (newest_.Column) labels_.Add(FrameLabels::Kind::NewestCandle, *newest_.Column);
    if (newest_.LastPrice) labels_.Add(FrameLabels::Kind::LastPrice, *newest_.LastPrice);
    if (newest_.VolumeBar) labels_.Add(FrameLabels::Kind::NewestVolume, *newest_.VolumeBar);
}

bool FootprintRenderer::PlacePlotText(const ScreenRect& rect, std::string_view text) {
    // Only the part inside the plot shows: the plot's clip cuts the rest away.
    const double left = std::max(rect.X, 0.0), top = std::max(rect.Y, 0.0);
    const ScreenRect shown{left, top, std::min(rect.Right(), plotArea_.Right()) - left,
                           std::min(rect.Bottom(), plotArea_.Bottom()) - top};
    if (shown.Width <= 0 || shown.Height <= 0) return true;
    return labels_.Place(FrameLabels::Kind::Plot, shown, std::string(text), false);
}

void FootprintRenderer::DrawHud(QPainter& canvas) {
    if (!plan_.Header.empty()) {
        // On a box of its own: the cells and lines under it do not show through the text.
        canvas.save();
        canvas.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath rounded;
        const ScreenRect& b = plan_.HeaderBox;
        rounded.addRoundedRect(QRectF(b.X, b.Y, b.Width, b.Height), 3, 3);
        canvas.fillPath(rounded, QColor::fromRgba(palette::HudBox));
        canvas.restore();
        canvas.setPen(pens_.Muted);
        font11_.Draw(canvas, plan_.Header, 8, 14);
    }
    if (plan_.HudTop) DrawHudRows(canvas, plan_.HudRows, *plan_.HudTop, plan_.HudRight);
}

FootprintRenderer::HudBox FootprintRenderer::MeasureHud(const std::vector<core::analysis::HudRow>& rows, double top,
                                                        double right) const {
    constexpr double LabelWidth = HudLabelWidth;
    double w = LabelWidth;
    for (const auto& row : rows) {
        double rowWidth = LabelWidth;
        for (const auto& segment : row.Segments) {
            for (const auto& cell : segment) rowWidth += font11_.Width(cell.Text) * (cell.SizeFactor > 1 ? 1.3 : 1);
            rowWidth += 10;
        }
        w = std::max(w, rowWidth);
    }
    const double left = std::max(14.0, right - w - 6);
    const double boxRight = std::min(left + w + 6, right);
    return {left, {left - 6, top - 14, boxRight - (left - 6), 17.0 * static_cast<double>(rows.size()) + 6}};
}

const ChartFont& FootprintRenderer::HudCellFont(const core::analysis::HudCell& cell) {
    const ChartFont* font = cell.SizeFactor > 1 ? &font16_ : &font11_;
    return font->Covers(cell.Text) ? *font : FallbackFont(cell.Text, font->Size());
}

double FootprintRenderer::HudSegmentWidth(const std::vector<core::analysis::HudCell>& segment) {
    double width = 0;
    for (const auto& cell : segment) width += HudCellFont(cell).Width(cell.Text);
    return width;
}

void FootprintRenderer::DrawHudRows(QPainter& canvas, const std::vector<core::analysis::HudRow>& rows, double top,
                                    double right) {
    if (rows.empty()) return;
    constexpr double LabelWidth = HudLabelWidth;
    const HudBox measured = MeasureHud(rows, top, right);
    const double left = measured.Left;
    const QRectF box(measured.Box.X, measured.Box.Y, measured.Box.Width, measured.Box.Height);
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 4, 4);
    canvas.fillPath(rounded, QColor::fromRgba(palette::HudBox));
    QPen border(QColor::fromRgba(palette::HudBoxBorder));
    border.setWidthF(1);
    canvas.strokePath(rounded, border);
    canvas.restore();

    canvas.save();
    canvas.setClipRect(box, Qt::IntersectClip);
    // A value cut by the box would read as another (a "$10" of "$1075"): what does not fit whole
    // is left out, with the rest of its row.
    const double room = box.right() - 3;
    double y = top;
    for (const auto& row : rows) {
        canvas.setPen(pens_.Muted);
        font11_.Draw(canvas, row.Label, left, y);
        double x = left + LabelWidth;
        for (const auto& segment : row.Segments) {
            const double width = HudSegmentWidth(segment);
            if (x + width > room) break;
            std::string text;
            for (const auto& cell : segment) text += cell.Text;
            hudTexts_.push_back({std::move(text), {x, y - 12, width, 15}});
            for (const auto& cell : segment) {
                const ChartFont& font = HudCellFont(cell);
                canvas.setPen(ColorOf(cell.Color));
                font.Draw(canvas, cell.Text, x, y);
                x += font.Width(cell.Text);
            }
            x += 10;
        }
        y += 17;
    }
    canvas.restore();
}

}  // namespace vc::app::chart
