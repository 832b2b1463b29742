/*
 * Draws the same lines on two equal canvases, one with QPainter::drawLine and one with
 * HorizontalHairline, and requires identical images. Solid pens are tried with and without a clip,
 * and a dashed, antialiased pen once.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "App/Chart/Strokes.h"

namespace strokes_test {

using namespace vc::app::chart;

struct HairlineCase {
    double X1;
    double X2;
    double Y;
};

// Ends on, just before and just after half pixels, reversed, beyond the canvas and on its edges.
const HairlineCase HairlineCases[] = {
    {2, 30, 5},          {2.3, 29.7, 5.49},  {2.49, 29.51, 5.5},   {2.5, 29.5, 5.99},  {2.51, 29.49, 6.01},
    {30.2, 2.7, 7.25},   {-5.3, 12.4, 9.75}, {40.6, 90, 11.015625}, {0.49, 0.52, 13.3}, {0.2, 0.4, 14.6},
    {5.515625, 6.484375, 15.5}, {1, 63.9, 0.2}, {3, 60, -0.01},   {3, 60, 19.999},    {0, 64, 18.5},
};

QImage HairlineCanvas() {
    QImage image(64, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x14, 0x17, 0x1c));
    return image;
}

TEST(Strokes, HorizontalHairlineFillsThePixelsOfDrawLine) {
    // The second colour has alpha 0x96, about 59 %, so a pixel painted twice or left out changes
    // the blend and shows up.
    for (const QRgb color : {0xFF4C9AFFu, 0x96E3B341u}) {
        for (const bool clipped : {false, true}) {
            QImage drawn = HairlineCanvas(), filled = HairlineCanvas();
            QPainter a(&drawn), b(&filled);
            for (QPainter* p : {&a, &b}) {
                p->setPen(strokes::Solid(QColor::fromRgba(color)));
                // The clip spans x from 4 to 54, so a line such as 0 to 64 is cut at both ends.
                if (clipped) p->setClipRect(QRectF(4, 0, 50, 20));
            }
            for (const HairlineCase& c : HairlineCases) {
                a.drawLine(QPointF(c.X1, c.Y), QPointF(c.X2, c.Y));
                strokes::HorizontalHairline(b, c.X1, c.X2, c.Y);
            }
            // Both painters must finish before their images are compared.
            a.end();
            b.end();
            EXPECT_EQ(drawn, filled) << std::hex << color << " clipped " << clipped;
        }
    }
}

// Dashes and soft edges cannot be made by filling whole pixels, so the result must still equal
// drawLine.
TEST(Strokes, HorizontalHairlineLeavesOtherPensToDrawLine) {
    QImage drawn = HairlineCanvas(), filled = HairlineCanvas();
    QPainter a(&drawn), b(&filled);
    for (QPainter* p : {&a, &b}) {
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(strokes::Dashed(Qt::white, 1.5));
    }
    a.drawLine(QPointF(2.3, 6.4), QPointF(50.2, 6.4));
    strokes::HorizontalHairline(b, 2.3, 50.2, 6.4);
    a.end();
    b.end();
    EXPECT_EQ(drawn, filled);
}

}  // namespace strokes_test
