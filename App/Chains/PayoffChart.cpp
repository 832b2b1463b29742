/*
 * Paints an option position's profit against the underlying price, with break-even marks, the
 * current price and a readout under the mouse. The setters and mouse handlers only store state and
 * request a repaint; paintEvent recomputes both scales from the curve each time, so no geometry
 * can go stale. Curve points must be in ascending price order, because the first and last points
 * give the horizontal range and ProfitAtPrice searches forward.
 */
#include "App/Chains/PayoffChart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "App/Utf8.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"

namespace vc::app::chains {

namespace {

using core::common::FormatNumber;
using core::common::NumberCulture;

const QColor Background("#0f1318");
const QColor ProfitColor("#26a69a");
const QColor LossColor("#ef5350");
const QColor TextColor("#8b95a5");
const QColor GridColor("#1c222b");
const QColor ZeroColor("#c9d1d9");
const QColor HoverFill("#222a36");

QFont ChartFont(int pixelSize) {
    QFont font = QApplication::font();  // the application's typeface stands for the chart's own
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

// The size must match the one passed to DrawText, or centred and right-aligned labels shift.
double Measure(const QString& text, int size) { return QFontMetricsF(ChartFont(size)).horizontalAdvance(text); }

// top is the upper edge of the text; QPainter expects a baseline, so the font's ascent is added.
void DrawText(QPainter& p, const QString& text, const QColor& colour, int size, double left, double top) {
    p.setFont(ChartFont(size));
    p.setPen(colour);
    p.drawText(QPointF(left, top + QFontMetricsF(p.font()).ascent()), text);
}

QString Money(double value, const char* pattern) {
    return core::common::AmountPrivacy::Hidden() ? Q(std::string(core::common::AmountPrivacy::Mask)) : Q(FormatNumber(value, pattern));
}

}  // namespace

PayoffChart::PayoffChart(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt reports moves only while a button is held and the hover readout would
    // not follow the mouse.
    setMouseTracking(true);
    // Qt no longer clears the widget first, so paintEvent must fill its whole area before any
    // early return.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PayoffChart::SetCurve(std::vector<core::options::PayoffPoint> curve) {
    curve_ = std::move(curve);
    update();
}

void PayoffChart::SetBreakEvens(std::vector<double> breakEvens) {
    breakEvens_ = std::move(breakEvens);
    update();
}

void PayoffChart::SetUnderlyingPrice(double price) {
    underlyingPrice_ = price;
    update();
}

// Interpolates linearly: between (100, -200) and (110, 300), price 104 gives -200 + 0.4 * 500 = 0.
// Beyond the last point the last profit is returned, and an empty curve gives 0.
double PayoffChart::ProfitAtPrice(double price) const {
    if (curve_.empty()) return 0;
    for (std::size_t i = 1; i < curve_.size(); ++i) {
        if (curve_[i].Price < price) continue;
        const auto& a = curve_[i - 1];
        const auto& b = curve_[i];
        // Avoids dividing by zero when the first two points share a price.
        if (b.Price == a.Price) return b.Profit;
        return a.Profit + (price - a.Price) / (b.Price - a.Price) * (b.Profit - a.Profit);
    }
    return curve_.back().Profit;
}

// Rounds the raw spacing to 1, 2, 5 or 10 times a power of ten, so count is a target, not a
// promise. For 7 ticks over 80 to 120 the raw step 5.71 becomes 5, giving nine values. An invalid
// range gives none.
std::vector<double> PayoffChart::Ticks(int count, double low, double high) {
    std::vector<double> values;
    if (count <= 0 || !std::isfinite(low) || !std::isfinite(high) || !(high > low)) return values;
    const double raw = (high - low) / count;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / p;
    const double step = r < 1.5 ? p : r < 3.5 ? 2 * p : r < 7.5 ? 5 * p : 10 * p;
    if (!(step > 0) || !std::isfinite(step)) return values;
    for (double t = std::ceil(low / step) * step; t <= high; t += step) {
        // Repeated addition can leave a tiny remainder where zero belongs; this makes it exactly 0
        // for the label.
        values.push_back(std::fabs(t) < step / 1e6 ? 0.0 : t);
        // If adding step no longer changes t, the loop would not end without this cap.
        if (values.size() > 1000) break;  // a range too wide for its step in doubles
    }
    return values;
}

void PayoffChart::mouseMoveEvent(QMouseEvent* event) {
    hovering_ = true;
    hoverX_ = event->position().x();
    update();
}

void PayoffChart::leaveEvent(QEvent*) {
    hovering_ = false;
    hoverX_ = 0;
    update();
}

void PayoffChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    p.fillRect(rect(), Background);
    if (curve_.size() < 2) {
        DrawText(p, QStringLiteral("Añade patas para ver el beneficio y la pérdida al vencimiento"), TextColor, 13, 16,
                 h * 0.5 - 8);
        return;
    }
    // The minimum of 10 keeps the scales positive when the widget is smaller than its margins.
    const double plotW = std::max(10.0, w - LeftMargin - RightMargin);
    const double plotH = std::max(10.0, h - TopMargin - BottomMargin);
    const double xMin = curve_.front().Price, xMax = curve_.back().Price;
    // Starting both limits at 0 keeps the zero line inside the plot even if the whole curve is
    // profit or loss.
    double yMin = 0, yMax = 0;
    for (const auto& pt : curve_) {
        yMin = std::min(yMin, pt.Profit);
        yMax = std::max(yMax, pt.Profit);
    }
    // Profits from -200 to 300 get 50 on each side. The minimum of 1 keeps a flat curve at zero
    // from producing an empty range and a division by zero in Y.
    const double pad = std::max(1.0, (yMax - yMin) * 0.1);
    yMin -= pad;
    yMax += pad;
    const double xSpan = xMax - xMin;
    const auto X = [&](double price) { return LeftMargin + (xSpan > 0 ? (price - xMin) / xSpan : 0.5) * plotW; };
    // Screen y grows downwards, so the profit is measured up from the bottom edge.
    const auto Y = [&](double profit) { return TopMargin + plotH - (profit - yMin) / (yMax - yMin) * plotH; };

    for (const double t : Ticks(6, yMin, yMax)) {
        p.setPen(QPen(GridColor, 1));
        p.drawLine(QPointF(LeftMargin, Y(t)), QPointF(LeftMargin + plotW, Y(t)));
        const QString label = Money(t, "#,##0");
        DrawText(p, label, TextColor, 11, LeftMargin - 8 - Measure(label, 11), Y(t) - 7);
    }
    for (const double t : Ticks(7, xMin, xMax)) {
        const QString label = Q(FormatNumber(t, "0.##"));
        DrawText(p, label, TextColor, 11, X(t) - Measure(label, 11) / 2, TopMargin + plotH + 6);
    }
    p.setPen(QPen(ZeroColor, 1));
    p.drawLine(QPointF(LeftMargin, Y(0)), QPointF(LeftMargin + plotW, Y(0)));

    for (std::size_t i = 1; i < curve_.size(); ++i) {
        const auto& a = curve_[i - 1];
        const auto& b = curve_[i];
        // Each segment gets one colour from its average profit: -200 to 300 averages 50 and is all
        // profit colour. The colour changes exactly at zero only if the curve has a point there.
        const QColor colour = (a.Profit + b.Profit) / 2 >= 0 ? ProfitColor : LossColor;
        QPainterPath area;
        area.moveTo(X(a.Price), Y(0));
        area.lineTo(X(a.Price), Y(a.Profit));
        area.lineTo(X(b.Price), Y(b.Profit));
        area.lineTo(X(b.Price), Y(0));
        area.closeSubpath();
        QColor fill = colour;
        fill.setAlphaF(0.16);
        p.fillPath(area, fill);
        p.setPen(QPen(colour, 2.2));
        p.drawLine(QPointF(X(a.Price), Y(a.Profit)), QPointF(X(b.Price), Y(b.Profit)));
    }

    if (underlyingPrice_ > xMin && underlyingPrice_ < xMax) {
        QPen dashed(TextColor, 1);
        dashed.setDashPattern({4, 4});
        p.setPen(dashed);
        p.drawLine(QPointF(X(underlyingPrice_), TopMargin), QPointF(X(underlyingPrice_), TopMargin + plotH));
        DrawText(p, Q(FormatNumber(underlyingPrice_, "0.##")), TextColor, 11, X(underlyingPrice_) + 4, TopMargin);
    }

    for (const double be : breakEvens_) {
        // Written as a negated range test so that NaN is skipped too.
        if (!(be > xMin && be < xMax)) continue;
        p.setPen(QPen(Background, 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(X(be), Y(0)), 4.5, 4.5);
        p.setBrush(Qt::NoBrush);
        const QString label = Q(FormatNumber(be, "0.##"));
        DrawText(p, label, Qt::white, 11, X(be) - Measure(label, 11) / 2, Y(0) - 20);
    }

    if (hovering_ && hoverX_ >= LeftMargin && hoverX_ <= LeftMargin + plotW) {
        // Inverse of X: halfway across a range of 80 to 120 gives 100.
        const double price = xMin + (hoverX_ - LeftMargin) / plotW * xSpan;
        const double profit = ProfitAtPrice(price);
        p.setPen(QPen(TextColor, 1));
        p.drawLine(QPointF(hoverX_, TopMargin), QPointF(hoverX_, TopMargin + plotH));
        const QString text = Q("Precio " + FormatNumber(price, "0.##", NumberCulture::Spanish) + "  ·  ") +
                             Money(profit, "+#,##0;-#,##0;0");
        const double boxW = Measure(text, 12) + 16;
        // The box sits 10 pixels right of the mouse and slides left at the plot's edge. Applying
        // max last lets the left margin win when the box is wider than the plot.
        const double left = std::max<double>(LeftMargin, std::min(hoverX_ + 10, LeftMargin + plotW - boxW));
        p.setPen(Qt::NoPen);
        p.setBrush(HoverFill);
        p.drawRoundedRect(QRectF(left, TopMargin + 2, boxW, 22), 4, 4);
        p.setBrush(Qt::NoBrush);
        DrawText(p, text, profit >= 0 ? ProfitColor : LossColor, 12, left + 8, TopMargin + 5);
    }
}

}  // namespace vc::app::chains
