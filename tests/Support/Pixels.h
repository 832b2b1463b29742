#pragma once
// Pixel probes for the painters' tests.

#include <QImage>
#include <QRect>

#include "Support/RenderFixture.h"

namespace vc::test {

// Pixels near a colour in the rectangle [left, right) × [top, bottom).
inline int CountNear(const QImage& image, QRgb colour, int left, int top, int right, int bottom, int tolerance = 2) {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x)
            if (Near(image.pixel(x, y), colour, tolerance)) ++n;
    return n;
}

// The bounding box of the pixels in which two pictures of the same size differ; empty when none.
inline QRect ChangedArea(const QImage& a, const QImage& b) {
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) area |= QRect(x, y, 1, 1);
    return area;
}

// The length of the run of pixels near a colour that starts at (x, y) and goes right.
inline int RunRight(const QImage& image, QRgb colour, int x, int y, int tolerance = 2) {
    int n = 0;
    while (x + n < image.width() && Near(image.pixel(x + n, y), colour, tolerance)) ++n;
    return n;
}

}  // namespace vc::test
