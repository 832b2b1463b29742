#include "App/Replay/EquityCurve.h"

#include <algorithm>

#include <QFont>
#include <QPainter>
#include <QPen>

#include "App/DialogKit.h"
#include "Core/Common/NumberFormat.h"

namespace vc::app::replay {

namespace {

constexpr std::string_view Background = "#1c2331";
constexpr std::string_view ZeroLine = "#30363d";
constexpr std::string_view Gain = "#3fb950";
constexpr std::string_view Loss = "#f85149";
constexpr std::string_view Label = "#808080";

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
    if (n < 2) return;

    double low = 0, high = 0;
    for (const auto& p : points_) {
        low = std::min(low, p.NetDollars);
        high = std::max(high, p.NetDollars);
    }
    if (high - low < 1) high = low + 1;
    const double w = width, h = height;
    const auto y = [&](double v) { return Margin + (h - 2 * Margin) * (high - v) / (high - low); };

    if (pathWidth_ != width || pathHeight_ != height) {
        path_ = QPainterPath();
        path_.reserve(static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF point(Margin + (w - 2 * Margin) * static_cast<double>(i) / static_cast<double>(n - 1),
                                y(points_[i].NetDollars));
            if (i == 0) path_.moveTo(point);
            else path_.lineTo(point);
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
    painter.drawPath(path_);

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(DialogKit::ColorOf(Label));
    const QFontMetricsF metrics(font);
    // The texts' top-left corners at (12, 2) and (12, H − 14).
    painter.drawText(QPointF(12, 2 + metrics.ascent()), ScaleText(high));
    painter.drawText(QPointF(12, h - 14 + metrics.ascent()), ScaleText(low));
}

}  // namespace vc::app::replay
