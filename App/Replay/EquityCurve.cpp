/*
 * Draws a backtest's running net dollars as a polyline scaled to the given size, with zero kept
 * inside the scale. SetPoints replaces the data and invalidates the stored line; paintEvent passes
 * the widget's size to Render, which rebuilds the line only after such a change or at a new size.
 * Long series are thinned per pixel column, so the number of vertices is bound by the width.
 */
#include "App/Replay/EquityCurve.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QPainter>
#include <QPen>

#include "App/Dialogs/DialogKit.h"
#include "Core/Common/NumberFormat.h"

namespace vc::app::replay {

namespace {

constexpr std::string_view Background = "#1c2331";
constexpr std::string_view ZeroLine = "#30363d";
constexpr std::string_view Gain = "#3fb950";
constexpr std::string_view Loss = "#f85149";
constexpr std::string_view LabelColour = "#808080";

QString ScaleText(double value) {
    return QString::fromStdString(core::common::FormatNumber(value, "N0", core::common::NumberCulture::Spanish) + " $");
}

}  // namespace

EquityCurve::EquityCurve(QWidget* parent) : QWidget(parent) {
    setFixedHeight(Height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EquityCurve::SetPoints(std::vector<core::replay::EquityPoint> points) {
    points_ = std::move(points);
    // No real width is −1, so the next Render rebuilds path_.
    pathWidth_ = -1;
    update();
}

void EquityCurve::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Render(painter, width(), height());
}

void EquityCurve::Render(QPainter& painter, int width, int height) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DialogKit::ColorOf(Background));
    painter.drawRoundedRect(QRectF(0, 0, width, height), 6, 6);
    const std::size_t n = points_.size();
    // One point makes no line, and the step below divides by n − 1.
    if (n < 2) return;

    // Starting from 0 keeps the zero line in view: results from 50 to 200 give a scale of 0 to
    // 200.
    double low = 0, high = 0;
    for (const auto& p : points_) {
        low = std::min(low, p.NetDollars);
        high = std::max(high, p.NetDollars);
    }
    // A flat zero result gets the scale 0 to 1, which avoids dividing by zero in `y`.
    if (high - low < 1) high = low + 1;
    const double w = width, h = height;
    // Screen y grows downwards, so `high` lands on the top margin. With h 190 and a scale of −50
    // to 150, 150 maps to 10, 0 to 137.5 and −50 to 180.
    const auto y = [&](double v) { return Margin + (h - 2 * Margin) * (high - v) / (high - low); };

    if (pathWidth_ != width || pathHeight_ != height) {
        path_.clear();
        const double step = (w - 2 * Margin) / static_cast<double>(n - 1);
        // At width 600, 1001 points are 0.58 px apart and all are kept; 2001 are 0.29 px apart and
        // are thinned.
        if (step >= 0.5) {
            path_.reserve(static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i)
                path_.append(QPointF(Margin + step * static_cast<double>(i), y(points_[i].NetDollars)));
        } else {
            // Several points per pixel column: the column's first, lowest, highest and last points,
            // in their order, draw the same line as all of them.
            std::size_t i = 0;
            while (i < n) {
                const auto column = static_cast<long>(std::floor(Margin + step * static_cast<double>(i)));
                // These are indices that hide the outer dollar limits; `y` captured the outer ones
                // and still uses them.
                std::size_t last = i, low = i, high = i;
                while (last + 1 < n && static_cast<long>(std::floor(Margin + step * static_cast<double>(last + 1))) == column) {
                    ++last;
                    if (points_[last].NetDollars < points_[low].NetDollars) low = last;
                    if (points_[last].NetDollars > points_[high].NetDollars) high = last;
                }
                // Sorted by index, so equal entries are neighbours and one comparison drops them:
                // first 0, low 2, high 0, last 3 gives 0, 0, 2, 3 and draws 0, 2, 3.
                std::size_t keep[4] = {i, std::min(low, high), std::max(low, high), last};
                for (int k = 0; k < 4; ++k) {
                    if (k > 0 && keep[k] == keep[k - 1]) continue;
                    path_.append(QPointF(Margin + step * static_cast<double>(keep[k]), y(points_[keep[k]].NetDollars)));
                }
                i = last + 1;
            }
        }
        pathWidth_ = width;
        pathHeight_ = height;
    }

    // The zero line crisp, one pixel high.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(DialogKit::ColorOf(ZeroLine), 1, Qt::DashLine));
    painter.drawLine(QPointF(Margin, y(0)), QPointF(w - Margin, y(0)));
    painter.setRenderHint(QPainter::Antialiasing, true);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(DialogKit::ColorOf(points_.back().NetDollars >= 0 ? Gain : Loss), 1.6));
    painter.drawPolyline(path_);

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(DialogKit::ColorOf(LabelColour));
    const QFontMetricsF metrics(font);
    // The texts' top-left corners at (12, 2) and (12, H − 14).
    painter.drawText(QPointF(12, 2 + metrics.ascent()), ScaleText(high));
    painter.drawText(QPointF(12, h - 14 + metrics.ascent()), ScaleText(low));
}

}  // namespace vc::app::replay
