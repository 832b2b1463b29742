/*
 * Keeps a small price line as a cached image and paints it by copying that image. Set drops the
 * image only when the data really differ, and the next paint calls Draw to rebuild it. Draw scales
 * prices and previous close to one range, strokes the dashed close with QPainter, then blends the
 * line over it pixel by pixel.
 */
#include "App/Panel/Sparkline.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPolygonF>

namespace vc::app::panel {

Sparkline::Sparkline(std::vector<double> prices, QColor line, bool hasPreviousClose, double previousClose,
                     QWidget* parent)
    : QWidget(parent) {
    setFixedSize(Width, Height);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Set(std::move(prices), line, hasPreviousClose, previousClose);
}

void Sparkline::Set(std::vector<double> prices, QColor line, bool hasPreviousClose, double previousClose) {
    // An absent, zero or negative close is reduced to no value before comparing, so such inputs
    // count as equal and do not force a redraw.
    const std::optional<double> close =
        hasPreviousClose && previousClose > 0 ? std::optional<double>(previousClose) : std::nullopt;
    if (prices == prices_ && line == line_ && close == previousClose_) return;
    prices_ = std::move(prices);
    line_ = line;
    previousClose_ = close;
    picture_ = QImage();
    update();
}

void Sparkline::paintEvent(QPaintEvent*) {
    // Draw needs at least two prices: it divides by their number minus one and reads segments
    // between neighbours.
    if (prices_.size() < 2) return;
    if (picture_.isNull() || picture_.size() != size()) Draw();
    QPainter(this).drawImage(0, 0, picture_);
}

void Sparkline::Draw() {
    picture_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    picture_.fill(Qt::transparent);
    const auto [lowest, highest] = std::minmax_element(prices_.begin(), prices_.end());
    double min = *lowest, max = *highest;
    // The close widens the range so that its dashed line stays inside the picture.
    if (previousClose_) {
        min = std::min(min, *previousClose_);
        max = std::max(max, *previousClose_);
    }
    const double range = max - min;
    const double w = width() - 4.0, h = height() - 4.0;
    const double step = w / static_cast<double>(prices_.size() - 1);
    if (previousClose_ && range > 0) {
        QPainter p(&picture_);
        p.setRenderHint(QPainter::Antialiasing);
        QColor dash(0x8b, 0x94, 0x9e);
        dash.setAlphaF(0.55f);
        QPen pen(dash, 1);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        // Larger values lie higher, hence the distance from the maximum. With a range of 100 to
        // 110, a close of 105 and 18 usable pixels, y is 5 / 10 * 18 + 2 = 11.
        const double y = (max - *previousClose_) / range * h + 2;
        p.drawLine(QPointF(2, y), QPointF(width() - 2.0, y));
    }

    const std::size_t n = prices_.size();
    // Equal prices with no differing close give a zero range; they are drawn at half height
    // instead of dividing by it.
    std::vector<QPointF> points(n);
    for (std::size_t i = 0; i < n; ++i)
        points[i] = QPointF(static_cast<double>(i) * step + 2,
                            range > 0 ? (max - prices_[i]) / range * h + 2 : height() * 0.5);

    // Coverage of a pixel: the part of a 1-pixel box around its centre inside the stroke, taken
    // from the centre's distance to the nearest segment (capsules join round; the two ends are cut
    // flat).
    constexpr double HalfWidth = 0.7;
    // Farther than this from the line, a pixel has no coverage.
    constexpr double Reach = HalfWidth + 0.5;
    const QRgb colour = line_.rgba();
    // Points run left to right, so this index only moves forward and segments already passed are
    // not scanned again for later columns.
    std::size_t first = 0;  // the first segment that can reach the current column
    for (int column = 0; column < picture_.width(); ++column) {
        const double cx = column + 0.5;
        while (first + 1 < n - 1 && points[first + 1].x() < cx - Reach) ++first;
        double top = 1e9, bottom = -1e9;
        std::size_t last = first;
        for (std::size_t i = first; i + 1 < n && points[i].x() <= cx + Reach; ++i) {
            last = i;
            top = std::min({top, points[i].y(), points[i + 1].y()});
            bottom = std::max({bottom, points[i].y(), points[i + 1].y()});
        }
        // No segment reaches this column: column 0 has its centre at 0.5 and reaches 1.7, while
        // the line starts at 2.
        if (top > bottom) continue;
        const int fromRow = std::max(0, static_cast<int>(std::floor(top - Reach)));
        const int toRow = std::min(picture_.height() - 1, static_cast<int>(std::ceil(bottom + Reach)));
        auto* row0 = reinterpret_cast<QRgb*>(picture_.bits());
        const qsizetype stride = picture_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
        for (int r = fromRow; r <= toRow; ++r) {
            const double cy = r + 0.5;
            double nearest = 1e9;
            for (std::size_t i = first; i <= last; ++i) {
                const QPointF a = points[i], b = points[i + 1];
                if (cy < std::min(a.y(), b.y()) - Reach || cy > std::max(a.y(), b.y()) + Reach) continue;
                const double dx = b.x() - a.x(), dy = b.y() - a.y();
                const double length2 = dx * dx + dy * dy;
                double t = length2 > 0 ? ((cx - a.x()) * dx + (cy - a.y()) * dy) / length2 : 0;
                if ((i == 0 && t < 0) || (i + 2 == n && t > 1)) continue;  // beyond a flat end
                t = std::clamp(t, 0.0, 1.0);
                const double ex = cx - (a.x() + t * dx), ey = cy - (a.y() + t * dy);
                nearest = std::min(nearest, ex * ex + ey * ey);
            }
            if (nearest >= Reach * Reach) continue;
            // Coverage falls linearly with distance: full up to 0.2, half at 0.7, none at 1.2.
            const double coverage = std::min(1.0, Reach - std::sqrt(nearest));
            QRgb& pixel = row0[r * stride + column];
            // Combines coverage with the colour's own alpha, so the weighted channels below are
            // premultiplied, as the image format requires. Adding 127 before dividing by 255
            // rounds to nearest.
            const int a = static_cast<int>(coverage * qAlpha(colour) + 0.5);
            const auto blend = [&](int source, int destination) {
                return (source * a + destination * (255 - a) + 127) / 255;
            };
            pixel = qRgba(blend(qRed(colour), qRed(pixel)), blend(qGreen(colour), qGreen(pixel)),
                          blend(qBlue(colour), qBlue(pixel)), a + (qAlpha(pixel) * (255 - a) + 127) / 255);
        }
    }
}

}  // namespace vc::app::panel
