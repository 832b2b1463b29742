/*
 * Paints one instrument's day as a line over a price and time grid, with the previous close as a
 * dashed reference and a crosshair at the pointer. Show replaces the data and the mouse handlers
 * record the pointer; they just store state and call update(), and paintEvent works everything
 * else out on a repaint. DayLineGeometry maps times and prices to pixels, so the drawing steps
 * share one scale. The order of the steps is the stacking order, from the grid up to the crosshair
 * and its read-out.
 */
#include "App/Panel/DayLineChart.h"

#include <algorithm>
#include <string>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/TimeZones.h"
#include "Core/Quotes/DayLineGeometry.h"

namespace vc::app::panel {

namespace {

using core::quotes::DayLineGeometry;

QColor ColourOf(const char* text, double opacity = 1) {
    QColor c(QString::fromLatin1(text));
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

QPen DashedPen(const char* colour, double opacity) {
    QPen pen(ColourOf(colour, opacity), 1);
    pen.setStyle(Qt::DashLine);
    return pen;
}

QString TimeText(std::int64_t seconds) {
    return QString::fromStdString(
        core::common::FormatLocalTime(static_cast<double>(seconds), core::common::LocalTimeFormat::HourMinute));
}

// Text with its top-left corner at (x, y).
void TextAt(QPainter& p, double x, double y, const QString& text, const QColor& colour) {
    p.setPen(colour);
    // The 10000-pixel rectangle only anchors the top-left corner; it is large enough not to clip a
    // label.
    p.drawText(QRectF(x, y, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

// The clamp bounds the "N<decimals>" format that PriceText builds: a request for 8 decimals gives
// "N6" and -1 gives "N0".
DayLineChart::DayLineChart(int decimals, QWidget* parent) : QWidget(parent), decimals_(std::clamp(decimals, 0, 6)) {
    setCursor(Qt::CrossCursor);
    // Without tracking, Qt sends move events only while a button is held, and the crosshair would
    // not follow a plain hover.
    setMouseTracking(true);
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    f.setStyle(QFont::StyleNormal);
    f.setStretch(QFont::Unstretched);
    setFont(f);
}

void DayLineChart::Show(std::vector<Point> points, bool hasPreviousClose, bool up, double previousClose) {
    points_ = std::move(points);
    up_ = up;
    // Dropping a close of 0 or less also keeps the percentage in paintEvent from dividing by zero.
    previousClose_ = hasPreviousClose && previousClose > 0 ? std::optional<double>(previousClose) : std::nullopt;
    update();
}

QString DayLineChart::PriceText(double price) const {
    return QString::fromStdString(
        core::common::FormatNumber(price, "N" + std::to_string(decimals_), core::common::NumberCulture::Spanish));
}

void DayLineChart::mouseMoveEvent(QMouseEvent* event) {
    hover_ = true;
    hoverX_ = event->position().x();
    update();
}

void DayLineChart::leaveEvent(QEvent*) {
    hover_ = false;
    hoverX_ = 0;
    update();
}

void DayLineChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    const QColor text = ColourOf(TextColor);
    const QFontMetricsF metrics(font());
    const auto geometry = DayLineGeometry::Of(points_, previousClose_, width(), height());
    // With no geometry just the message is drawn, so points_.front() and back() further down are
    // reached only when Of has found something to plot.
    if (!geometry) {
        const double pw = width() - DayLineGeometry::LabelsWidth;
        const double ph = height() - DayLineGeometry::Top - DayLineGeometry::HoursHeight;
        TextAt(p, pw * 0.5 - 70, ph * 0.5, QStringLiteral("Sin datos del día todavía"), text);
        return;
    }
    const DayLineGeometry& g = *geometry;
    const double pw = g.PlotWidth(), ph = g.PlotHeight(), top = DayLineGeometry::Top;

    // Price grid and time axis.
    const QPen grid(ColourOf(GridColor), 1);
    for (const double v : g.GridPrices()) {
        p.setPen(grid);
        p.drawLine(QPointF(0, g.Y(v)), QPointF(pw, g.Y(v)));
        TextAt(p, pw + 8, g.Y(v) - 8, PriceText(v), text);
    }
    for (const std::int64_t t : g.HourTicks(core::common::TimeZone::Local())) {
        p.setPen(grid);
        p.drawLine(QPointF(g.X(t), top), QPointF(g.X(t), top + ph));
        TextAt(p, g.X(t) - 16, top + ph + 6, TimeText(t), text);
    }

    const QColor colour = ColourOf(up_ ? UpColor : DownColor);
    const Point& first = points_.front();
    const Point& last = points_.back();

    // Area under the line.
    QPainterPath area;
    // The path starts on the plot's floor under the first point and returns to the floor under the
    // last one, so the fill ends at the bottom edge and not along a chord between the two ends.
    area.moveTo(g.X(first.first), top + ph);
    for (const auto& [t, price] : points_) area.lineTo(g.X(t), g.Y(price));
    area.lineTo(g.X(last.first), top + ph);
    area.closeSubpath();
    // The gradient spans the plot, not the line's own range, so a given height has the same tint
    // whatever the shape of the day.
    QLinearGradient fill(0, top, 0, top + ph);
    QColor high = colour, low = colour;
    high.setAlpha(70);
    low.setAlpha(0);
    fill.setColorAt(0, high);
    fill.setColorAt(1, low);
    p.fillPath(area, fill);

    if (previousClose_) {
        const double y = g.Y(*previousClose_);
        p.setPen(DashedPen(TextColor, 0.6));
        p.drawLine(QPointF(0, y), QPointF(pw, y));
        TextAt(p, 6, y - 16, QStringLiteral("Cierre anterior ") + PriceText(*previousClose_), text);
    }

    QPainterPath line;
    line.moveTo(g.X(first.first), g.Y(first.second));
    // moveTo has already placed point 0. With a single point the path has no segment, and the
    // white dot below is what marks it.
    for (std::size_t i = 1; i < points_.size(); ++i) line.lineTo(g.X(points_[i].first), g.Y(points_[i].second));
    QPen linePen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    p.strokePath(line, linePen);

    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(g.X(last.first), g.Y(last.second)), 4.5, 4.5);

    // `y` is the middle of the tag. With text 16 high and y = 200 the box starts at 200 - 8 - 3 =
    // 189 and is 22 high, ending at 211. The text starts at pw + 8, in line with the grid prices.
    const auto tag = [&](const QColor& background, const QColor& foreground, double y, double price) {
        const QString label = PriceText(price);
        const QSizeF size = metrics.size(Qt::TextSingleLine, label);
        const double tagTop = y - size.height() * 0.5 - 3;
        QPainterPath box;
        box.addRoundedRect(QRectF(pw + 2, tagTop, size.width() + 12, size.height() + 6), 3, 3);
        p.fillPath(box, background);
        TextAt(p, pw + 8, tagTop + 3, label, foreground);
    };
    tag(colour, Qt::black, g.Y(last.second), last.second);

    if (!hover_) return;
    // The pointer snaps to a stored point, so the crosshair reads out a real price and not an
    // interpolated one. Doing this on the repaint also picks up new points under a pointer that is
    // not moving.
    const auto nearest = DayLineGeometry::Nearest(points_, g, hoverX_);
    if (!nearest) return;
    const Point& at = points_[*nearest];
    const double x = g.X(at.first), y = g.Y(at.second);
    p.setPen(DashedPen(CrosshairColor, 0.55));
    p.drawLine(QPointF(x, top), QPointF(x, top + ph));
    p.drawLine(QPointF(0, y), QPointF(pw, y));
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(colour);
    p.drawEllipse(QPointF(x, y), 5, 5);
    tag(ColourOf(TagBackground), Qt::white, y, at.second);

    const QString time = TimeText(at.first);
    const QSizeF timeSize = metrics.size(Qt::TextSingleLine, time);
    // Keeps the time box inside the plot. With pw = 1000, text 30 wide and x = 995, the wish is
    // 995 - 15 - 6 = 974, held to 958 so that the 42-wide box ends at 1000. The inner max keeps
    // the upper bound from falling below 0 in a narrow window, which std::clamp does not allow.
    const double left = std::clamp(x - timeSize.width() * 0.5 - 6, 0.0, std::max(0.0, pw - timeSize.width() - 12));
    QPainterPath timeBox;
    timeBox.addRoundedRect(QRectF(left, top + ph + 2, timeSize.width() + 12, timeSize.height() + 6), 3, 3);
    p.fillPath(timeBox, ColourOf(TagBackground));
    TextAt(p, left + 6, top + ph + 5, time, Qt::white);

    QString readOut = time + QStringLiteral("   ") + PriceText(at.second);
    // The change is relative to the previous close: 205 against 200 gives (1.025 - 1) * 100 = 2.5,
    // shown as +2,50. Without a close the read-out ends after the price.
    if (previousClose_)
        readOut += QStringLiteral("   ") +
                   QString::fromStdString(core::common::FormatNumber((at.second / *previousClose_ - 1) * 100,
                                                                     "+0.00;-0.00;0.00",
                                                                     core::common::NumberCulture::Spanish)) +
                   QStringLiteral(" % sobre el cierre anterior");
    TextAt(p, 6, top, readOut, Qt::white);
}

}  // namespace vc::app::panel
