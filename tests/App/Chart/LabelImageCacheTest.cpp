/*
 * Compares labels drawn through the image cache with the same labels drawn straight from the font,
 * and checks what the cache keeps between frames. A frame is a run of Draw calls closed by
 * EndFrame. A label first seen is painted directly, gets an image when it returns at the same
 * place in the next frame, and is dropped after a frame without it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <QImage>
#include <QPainter>

#include "App/Chart/FootprintRenderer.h"
#include "App/Chart/LabelImageCache.h"

namespace label_image_cache_test {

using vc::app::chart::ChartFont;
using vc::app::chart::FootprintRenderer;
using vc::app::chart::LabelImageCache;

struct LabelCase {
    const char* Text;
    double X;
    double Y;
    ChartFont::Align Align;
    QRgb Color;
};

// Texts of the drawings at fractional places, in opaque and translucent colours, some overlapping.
const LabelCase LabelCases[] = {
    {"Stop 6950.25  -48 ticks  -$600", 12.37, 20.61, ChartFont::Align::Left, 0xFFC9D1D9u},
    {"Objetivo 7012.00  +115 ticks  +$1437.5  R:R 2,4", 40.5, 38.25, ChartFont::Align::Left, 0xFFC9D1D9u},
    {"0,61  (6921.25)", 231.9, 52.03, ChartFont::Align::Left, 0x964C9AFFu},
    {"nivel", 298.77, 60.5, ChartFont::Align::Right, 0xFFFFFFFFu},
    {"Stop 6950.25  -48 ticks  ••••", 33.125, 66.875, ChartFont::Align::Left, 0xFFE3B341u},
    {"Zona ñ É", 150.3, 70.2, ChartFont::Align::Center, 0xFF2EA67Au},
};

// A frame of the chart's background with a translucent box under part of the labels.
QImage LabelCanvas() {
    // The labels cross both the plain background and the translucent box, so blending is compared
    // over more than one backdrop.
    QImage image(320, 84, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x14, 0x17, 0x1c));
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 30, 180, 40), QColor(0xD6, 0x58, 0x4F, 60));
    return image;
}

// Draws the labels through the cache, or directly from the font when cache is null. The pen is set
// before each call because the colour reaches Draw through the painter.
void PaintLabels(QImage& image, const ChartFont& font, LabelImageCache* cache) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const LabelCase& c : LabelCases) {
        painter.setPen(QColor::fromRgba(c.Color));
        if (cache) cache->Draw(painter, c.Text, c.X, c.Y, c.Align);
        else font.Draw(painter, c.Text, c.X, c.Y, c.Align);
    }
}

// Largest difference in red, green or blue over all pixels; alpha is not compared. The loop
// follows the size of a, so b must be at least as large.
int MaxChannelDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

TEST(LabelImageCache, ImagesGiveThePixelsOfTheGlyphs) {
    FootprintRenderer renderer;
    LabelImageCache cache(renderer.Font11());
    QImage direct = LabelCanvas();
    PaintLabels(direct, renderer.Font11(), nullptr);

    // First sight paints directly; the second frame makes the images and the third draws them.
    for (int frame = 0; frame < 3; ++frame) {
        QImage cached = LabelCanvas();
        PaintLabels(cached, renderer.Font11(), &cache);
        cache.EndFrame();
        // EndFrame comes first, so the counts are those after the frame: 0 images after the first
        // and 6, one for each label, after the second and third.
        EXPECT_EQ(cache.ImageCount(), frame == 0 ? 0 : static_cast<int>(std::size(LabelCases))) << frame;
        // Where two glyphs of a label overlap, the image's own blend may round one step apart.
        EXPECT_LE(MaxChannelDifference(direct, cached), 1) << frame;
    }
}

TEST(LabelImageCache, LabelsMovedOrGoneAreDroppedWithTheFrame) {
    FootprintRenderer renderer;
    LabelImageCache cache(renderer.Font11());
    QImage image = LabelCanvas();
    // The second frame repeats the place and earns an image. The third moves the label by half a
    // pixel, which counts as a new label without an image, and the old one goes.
    for (double x : {10.0, 10.0, 10.5}) {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        cache.Draw(painter, "nivel", x, 20);
        painter.end();
        cache.EndFrame();
    }
    EXPECT_EQ(cache.Count(), 1);  // only the label at its new place
    EXPECT_EQ(cache.ImageCount(), 0);
    // A frame with no Draw call at all, so the last label goes too.
    cache.EndFrame();
    EXPECT_EQ(cache.Count(), 0);
}

TEST(LabelImageCache, ScaledCanvasIsPaintedDirectly) {
    FootprintRenderer renderer;
    LabelImageCache cache(renderer.Font11());
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    // The 200 by 60 pixels now stand for 100 by 30 units, and the label at (10, 20) starts at
    // pixel (20, 40).
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    // Two frames, because on an unscaled canvas the second one would make an image.
    for (int frame = 0; frame < 2; ++frame) {
        QPainter painter(&image);
        painter.setPen(Qt::white);
        cache.Draw(painter, "nivel", 10, 20);
        painter.end();
        cache.EndFrame();
    }
    EXPECT_EQ(cache.Count(), 0);
    // Counts bright pixels to make sure the text was painted although nothing was cached.
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) lit += qRed(image.pixel(x, y)) > 128;
    EXPECT_GT(lit, 20);
}

}  // namespace label_image_cache_test
