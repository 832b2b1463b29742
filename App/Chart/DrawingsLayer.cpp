/*
 * Keeps painted drawings in an off-screen image so they can be blended again without repainting.
 * The caller fills next_, calls Begin, paints into the returned image and calls Finish, which
 * notes the rectangles that hold paint; Blend then copies just those. valid_ is true only between
 * Finish and the next Begin or Clear.
 */
#include "App/Chart/DrawingsLayer.h"

#include <algorithm>
#include <cstddef>

#include <QPainter>

namespace vc::app::chart {

QImage& DrawingsLayer::Begin() {
    valid_ = false;
    // At least 1 × 1, because a QImage of zero size is null and cannot be painted on.
    const QSize size = next_.PixelSize.expandedTo(QSize(1, 1));
    if (image_.size() != size || image_.devicePixelRatio() != next_.PixelRatio) {
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(next_.PixelRatio);
        image_.fill(Qt::transparent);
    } else {
        // Only the marked parts hold anything.
        for (const QRect& part : parts_)
            for (int y = part.top(); y <= part.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(image_.scanLine(y)) + part.left(), part.width(), QRgb{0});
    }
    parts_.clear();
    return image_;
}

void DrawingsLayer::Finish() {
    // What can hold paint: the clip on the canvas' pixels, a pixel of antialiasing around it.
    QRect area = image_.rect();
    if (!next_.Clip.isEmpty()) {
        // Transform applies first, then the pixel ratio: at ratio 2 without a transform, a clip
        // from x = 10, 50 wide, covers 100 pixels from x = 20.
        const QTransform toPixels = next_.Transform * QTransform::fromScale(next_.PixelRatio, next_.PixelRatio);
        area &= toPixels.mapRect(next_.Clip).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    const int columns = area.isEmpty() ? 0 : (area.width() + TileWidth - 1) / TileWidth;
    marked_.resize(static_cast<std::size_t>(columns));
    for (int top = area.top(); columns > 0 && top <= area.bottom(); top += TileHeight) {
        const int bottom = std::min(top + TileHeight - 1, area.bottom());
        // Per column of the band: whether any pixel of it is not transparent.
        std::fill(marked_.begin(), marked_.end(), false);
        for (int y = top; y <= bottom; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
            for (int c = 0; c < columns; ++c) {
                if (marked_[c]) continue;
                const int from = area.left() + c * TileWidth;
                const int to = std::min(from + TileWidth, area.right() + 1);
                QRgb any = 0;
                for (int x = from; x < to; ++x) any |= row[x];
                marked_[c] = any != 0;
            }
        }
        // Joins neighbouring marked columns: flags 1, 1, 0, 1 give two parts. Parts never overlap,
        // so Blend does not draw translucent paint twice.
        for (int c = 0; c < columns;) {
            if (!marked_[c]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && marked_[c]) ++c;
            const int left = area.left() + first * TileWidth;
            const int right = std::min(area.left() + c * TileWidth, area.right() + 1);
            parts_.emplace_back(left, top, right - left, bottom - top + 1);
        }
    }
    // held_ now describes the image, while next_ keeps older values apart from the two cleared
    // lists, so the caller must set them anew.
    std::swap(held_, next_);
    next_.PointX.clear();
    next_.Progress.clear();
    valid_ = true;
}

void DrawingsLayer::Blend(QPainter& canvas) const {
    if (!valid_) return;
    const QTransform transform = canvas.transform();
    canvas.resetTransform();
    const double ratio = image_.devicePixelRatio();
    // Targets are in logical units, sources in pixels: at ratio 2 a part at (128, 64) lands at
    // (64, 32).
    for (const QRect& part : parts_)
        canvas.drawImage(QRectF(part.x() / ratio, part.y() / ratio, part.width() / ratio, part.height() / ratio), image_,
                         QRectF(part));
    canvas.setTransform(transform);
}

// The null image differs from any requested size, so the next Begin allocates afresh.
void DrawingsLayer::Clear() {
    valid_ = false;
    image_ = QImage();
    parts_.clear();
    held_ = Inputs{};
}

}  // namespace vc::app::chart
