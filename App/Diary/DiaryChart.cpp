/*
 * Holds the drawing helpers the diary charts share. A chart takes its axis from RangeOf, wraps YOf
 * in a function that turns values into pixels, and passes it to DrawGrid before painting its own
 * data, so the grid lies underneath. With nothing to show it calls DrawEmpty instead.
 */
#include "App/Diary/DiaryChart.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "App/Diary/DiaryPalette.h"
#include "Core/Brokers/Money.h"

namespace vc::app::diary {

using core::brokers::Money;

DiaryChart::DiaryChart(int height, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

DiaryChart::Label DiaryChart::MakeLabel(const QString& text, const QColor& colour, double size) {
    QFont font;
    font.setPixelSize(static_cast<int>(std::lround(size)));
    return {text, colour, font};
}

void DiaryChart::DrawText(QPainter& painter, const QString& text, const QColor& colour, bool centred,
                          bool rightAligned, double x, double y, double size) {
    const Label label = MakeLabel(text, colour, size);
    const QFontMetricsF metrics(label.Font);
    const double width = metrics.horizontalAdvance(text);
    double left = x;
    if (centred)
        left = x - width / 2;
    else if (rightAligned)
        left = x - width;
    painter.save();
    painter.setFont(label.Font);
    painter.setPen(label.Colour);
    painter.setLayoutDirection(Qt::LeftToRight);
    // drawText takes the baseline, not the centre. With height 14 and ascent 11, a text centred on
    // y = 100 has its baseline at 104.
    painter.drawText(QPointF(left, y - metrics.height() / 2 + metrics.ascent()), text);
    painter.restore();
}

std::pair<double, double> DiaryChart::RangeOf(const std::vector<double>& values) {
    double low = 0;
    double high = 0;
    for (const double v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // Only zeros, or no values, would give an empty range and make YOf divide by zero; the axis
    // becomes 0 to 1 before padding.
    if (low == high) high = low + 1;
    // For -50 and 100 the pad is 150 * 0.08 = 12, giving -62 to 112. A side without values stays
    // at exactly 0, which lets DrawGrid merge it with the zero line.
    const double pad = (high - low) * 0.08;
    return {low < 0 ? low - pad : 0, high > 0 ? high + pad : 0};
}

void DiaryChart::DrawEmpty(QPainter& painter) const {
    DrawText(painter, QStringLiteral("Sin trades en este periodo"), DiaryPalette::Neutral, true, false, width() / 2.0,
             height() / 2.0, 13);
}

void DiaryChart::DrawGrid(QPainter& painter, const std::function<double(double)>& yOf, double low, double high) const {
    std::vector<double> levels;
    for (const double v : {low, 0.0, high})
        if (std::find(levels.begin(), levels.end(), v) == levels.end()) levels.push_back(v);
    for (const double v : levels) {
        const double y = yOf(v);
        QPen pen(v == 0 ? DiaryPalette::Neutral : DiaryPalette::Border, 1);
        if (v == 0) pen.setDashPattern({3, 3});
        painter.save();
        painter.setPen(pen);
        painter.drawLine(QPointF(LeftInset, y), QPointF(width() - RightInset, y));
        painter.restore();
        // "-" for a negative value, then the dollars without decimals; the mask while hidden.
        const QString text = QString::fromStdString(Money::Plain(v, "USD", 0));
        // Amounts end at x = 56, leaving 8 pixels before the plot begins at LeftInset.
        DrawText(painter, text, DiaryPalette::Neutral, false, true, 56, y, 11);
    }
}

}  // namespace vc::app::diary
