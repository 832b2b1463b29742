/*
 * Draws a series as a line over a tinted area that reaches to the zero line, with the first and
 * last dates below. Points are spaced evenly by index, whatever the time between them, and the
 * last value sets the colour of the whole series. The zone affects only the date texts.
 */
#include "App/Diary/DiaryLineChart.h"

#include <QPainter>
#include <QPainterPath>

#include "App/Diary/DiaryPalette.h"
#include "App/Diary/DiaryTexts.h"
#include "Core/Journal/ZoneDays.h"

namespace vc::app::diary {

using core::journal::ZoneDays;

DiaryLineChart::DiaryLineChart(QWidget* parent)
    : DiaryChart(DefaultHeight, parent), zone_(core::common::TimeZone::Local()) {}

void DiaryLineChart::SetPoints(std::vector<core::journal::EquityPoint> points, core::common::TimeZone zone) {
    points_ = std::move(points);
    zone_ = std::move(zone);
    update();
}

double DiaryLineChart::XOf(std::size_t i, std::size_t n, double width) {
    const double plot = width - LeftInset - RightInset;
    // A single point goes in the middle, since n - 1 would be a zero divisor. Otherwise the ends
    // touch both insets: at width 676 the plot is 600, so point 1 of 4 lies at 600 / 3 + 64 = 264.
    if (n == 1) return LeftInset + plot / 2;
    return static_cast<double>(i) * plot / static_cast<double>(n - 1) + LeftInset;
}

QString DiaryLineChart::DateText(double epochSeconds, const core::common::TimeZone& zone) {
    // A time outside the calendar gives an empty text, so no date is drawn.
    if (!ZoneDays::WithinCalendar(epochSeconds)) return {};
    ZoneDays days(zone);
    return DiaryTexts::DayMonth(ZoneDays::DateOf(days.Day(epochSeconds)));
}

void DiaryLineChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (points_.empty()) {
        DrawEmpty(painter);
        return;
    }
    std::vector<double> values{0};
    for (const auto& p : points_) values.push_back(p.Value);
    const auto [low, high] = RangeOf(values);
    const auto yOf = [this, low = low, high = high](double v) { return YOf(v, low, high); };
    DrawGrid(painter, yOf, low, high);

    const std::size_t n = points_.size();
    const double last = points_.back().Value;
    // A series that ends at exactly 0 takes the colour of a positive one.
    QColor colour = DiaryPalette::For(last == 0 ? 1 : last);
    QPainterPath line;
    QPainterPath area;
    // The area starts and ends on the zero line, so stretches below zero are filled up to it as
    // well.
    area.moveTo(XOf(0, n, width()), yOf(0));
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF p(XOf(i, n, width()), yOf(points_[i].Value));
        area.lineTo(p);
        if (i == 0)
            line.moveTo(p);
        else
            line.lineTo(p);
    }
    area.lineTo(XOf(n - 1, n, width()), yOf(0));
    area.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor tint = colour;
    tint.setAlphaF(0.14);
    painter.fillPath(area, tint);
    painter.strokePath(line, QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (n == 1) {
        // A lone point makes no line and only a sliver of area: mark it.
        painter.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap));
        // The path holds just its moveTo here, so its current position is the point itself.
        painter.drawPoint(line.currentPosition());
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    DrawText(painter, DateText(points_.front().Time, zone_), DiaryPalette::Neutral, false, false, LeftInset,
             height() - 12, 11);
    DrawText(painter, DateText(points_.back().Time, zone_), DiaryPalette::Neutral, false, true, width() - RightInset,
             height() - 12, 11);
}

}  // namespace vc::app::diary
