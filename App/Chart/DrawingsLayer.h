#pragma once
// The saved drawings of a frame, with their handles and padlocks, painted once into a transparent
// image and blended onto the following frames while nothing they depend on changes. The inputs
// are the values the painting reads: the drawings list (by identity), the selection, the layout,
// every drawing point's x (the projection of its time over the candles), every planner's progress,
// the instrument's tick size and point value, the amount-privacy switch and the canvas (transform,
// clip, size in pixels and pixel ratio). Blending a premultiplied image rounds translucent overlaps
// a step or two apart from painting them directly; nothing else differs. Only the parts of the
// image that hold something are blended. Used by one thread at a time.

#include <memory>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include "Core/Drawings/Drawing.h"
#include "Core/Drawings/PositionProgress.h"
#include "Core/Rendering/FootprintLayout.h"

class QPainter;

namespace vc::app::chart {

class DrawingsLayer {
public:
    // Blended parts are bands of this many pixel rows, cut into columns of this many pixels.
    static constexpr int TileWidth = 64;
    static constexpr int TileHeight = 32;

    struct Inputs {
        std::shared_ptr<const core::drawings::DrawingList> Drawings;  // by identity
        core::drawings::DrawingRef Selected;
        core::rendering::FootprintLayout Layout;
        double TickSize = 0;
        double PointValue = 0;
        bool AmountsHidden = false;
        QTransform Transform;
        QRectF Clip;  // empty without clipping
        QSize PixelSize;
        double PixelRatio = 1;
        std::vector<double> PointX;  // every point of every drawing, in list order
        std::vector<core::drawings::PositionProgress> Progress;  // every planner, in list order

        bool operator==(const Inputs&) const = default;
    };

    // The inputs of the coming frame, for the caller to fill; their lists keep their capacity.
    Inputs& Next() noexcept { return next_; }
    // Whether the image holds the painting of the Next inputs.
    bool Holds() const { return valid_ && next_ == held_; }

    // Makes the image transparent and of the Next inputs' size, for painting them; Finish ends it.
    QImage& Begin();
    // Marks the parts of the image that hold something and keeps the Next inputs as the image's.
    void Finish();
    // Blends the image onto the canvas, pixel for pixel whatever the canvas' transform.
    void Blend(QPainter& canvas) const;
    // Frees the image.
    void Clear();

private:
    Inputs next_;
    Inputs held_;
    bool valid_ = false;
    QImage image_;
    std::vector<QRect> parts_;  // in image pixels, each within one band
    std::vector<bool> marked_;  // per column of tiles of the band being scanned
};

}  // namespace vc::app::chart
