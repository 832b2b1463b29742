/*
 * Checks the splash card by its pixels and the splash window by its behaviour. The card is painted
 * into an image at a chosen second, so the loading bar, texts and corners can be examined without
 * showing a window or waiting for the animation. The window test then shows and hides a real
 * window and reads the log once the window is gone.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include "App/Splash/SplashWindow.h"
#include "Core/Common/AppLog.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/TempFolder.h"

using vc::app::splash::SplashWindow;
using Card = vc::app::splash::SplashWindow::SplashCard;

namespace splash_window_test {

const QColor Accent(0x3d, 0x8b, 0xfd);
const QColor Track(0x21, 0x26, 0x2d);

QColor AccentAlpha(int alpha) {
    QColor c = Accent;
    c.setAlpha(alpha);
    return c;
}

// The card painted at `seconds` on a transparent picture.
QImage Picture(double seconds, const QString& version) {
    QImage image(SplashWindow::Width, SplashWindow::Height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content, so without this fill the transparent corners could not
    // be told from leftovers.
    image.fill(Qt::transparent);
    // The moment to draw is passed to Render, so the card's own clock can stand still at zero.
    Card card([] { return 0.0; });
    QPainter painter(&image);
    card.Render(painter, seconds, version);
    // Converted so that the colours read back are not multiplied by their alpha.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The leftmost and rightmost columns with light text pixels in the rows [top, bottom).
std::pair<int, int> TextColumns(const QImage& image, int left, int top, int bottom) {
    // Both stay at -1 when no text is found, which fails the lower bounds the tests set. The grey
    // limit of 45 leaves out the bar's track, whose colour comes to a grey of 37.
    int first = -1, last = -1;
    for (int x = left; x < image.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(image.pixel(x, y)) > 45 && qAlpha(image.pixel(x, y)) == 255) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST(SplashCardTest, TheLoadingBarSweepsRightAndBackWithAFadingTrail) {
    // A full cycle lasts 2.6 s: the head goes from square 0 to 15 in 1.3 s and back in the same
    // time. At 1.95 s half the way back is done, which gives 15 × 0.5 = 7.5. At 3.9 s the picture
    // is that of 1.3 s again. At 0 and 2.6 s the trail would lie left of square 0, so the head is
    // lit alone.
    const struct {
        double Seconds;
        std::map<int, int> Lit;  // square → alpha; every other square is the track
    } cases[] = {
        {0, {{0, 255}}},
        {1.3, {{15, 255}, {14, 207}, {13, 159}, {12, 112}}},
        {1.95, {{8, 255}, {9, 207}, {10, 159}, {11, 112}}},  // 7.5 rounds to even: square 8, trail to its right
        {2.6, {{0, 255}}},
        {3.9, {{15, 255}, {14, 207}, {13, 159}, {12, 112}}},
    };
    for (const auto& k : cases) {
        const auto squares = Card::LoadingBar(k.Seconds);
        for (int i = 0; i < Card::Squares; ++i) {
            const auto lit = k.Lit.find(i);
            EXPECT_EQ(squares[static_cast<std::size_t>(i)], lit == k.Lit.end() ? Track : AccentAlpha(lit->second))
                << k.Seconds << " s, square " << i;
        }
    }
}

TEST(SplashCardTest, TheVersionEndsAt528WhateverItsLength) {
    for (const char* version : {"1.0", "12.345.6789-beta.20261217+build"}) {
        const QImage image = Picture(0, QString::fromLatin1(version));
        // The search starts at column 420, past the last square of the bar, which begins at 228 +
        // 12 × 15 = 408 on the same rows.
        const auto [first, last] = TextColumns(image, 420, 238, 256);
        // A few columns of slack, because the last glyph need not fill its full width and fonts
        // differ.
        EXPECT_GE(last, 522) << version;
        EXPECT_LE(last, 528) << version;
        EXPECT_GT(first, 228) << version;
    }
    const int shortStart = TextColumns(Picture(0, "1.0"), 420, 238, 256).first;
    const int longStart = TextColumns(Picture(0, "12.345.6789"), 420, 238, 256).first;
    EXPECT_LT(longStart, shortStart);  // a longer version grows to the left
}

TEST(SplashCardTest, RoundedTransparentCornersLogoNameAndBar) {
    const QImage image = Picture(1.3, "0.1.0");
    vc::test::KeepPicture(image, "splash-card.png");
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(4, 4)), 0);
    // The last pixel of the 560 × 300 card, so the opposite corner is rounded too.
    EXPECT_EQ(qAlpha(image.pixel(559, 299)), 0);
    EXPECT_EQ(qAlpha(image.pixel(280, 20)), 255);
    EXPECT_EQ(image.pixelColor(118, 150), Accent);  // the bullseye
    // Squares are 12 pixels apart from column 228, so this reads column 412, 4 pixels into square
    // 15. Square 0, read next, is plain track because the trail reaches back only to square 12.
    EXPECT_EQ(image.pixelColor(228 + 12 * 15 + 4, 248), Accent);  // the head at 1.3 s
    EXPECT_EQ(image.pixelColor(228 + 4, 248), Track);
    // "Charts" in the accent colour to the right of "Veltrano", on the name's line.
    int accentInName = 0;
    for (int y = 105; y < 140; ++y)
        for (int x = 330; x < 540; ++x) accentInName += image.pixelColor(x, y) == Accent;
    // Only exact matches count, and smoothed glyph edges blend into the background, so the check
    // asks for a minimum and not for a fixed number.
    EXPECT_GT(accentInName, 40);
    // Texts in the desktop's font where "Segoe UI" is missing, at the same places.
    EXPECT_GT(TextColumns(image, 228, 154, 170).first, 226);
    EXPECT_LT(TextColumns(image, 228, 154, 170).first, 234);
}

TEST(SplashWindowTest, ABorderlessTransparentCardThatAnimatesWhileShownAndLogsWhenVisible) {
    vc::test::TempFolder folder;
    const auto log = vc::core::common::AppLog::Configure(folder.Path() / "logs");
    {
        // The inner scope destroys the window before the log is shut down and read.
        SplashWindow splash;
        EXPECT_EQ(splash.size(), QSize(560, 300));
        EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(splash.testAttribute(Qt::WA_TranslucentBackground));
        EXPECT_FALSE(splash.Card()->Animating());
        splash.show();
        EXPECT_TRUE(splash.Card()->Animating());
        bool ran = false;
        // A zero timer fires only when events are processed, so seeing it run straight after Tick
        // shows that Tick handles pending events itself, without a running event loop.
        QTimer::singleShot(0, [&] { ran = true; });
        splash.Tick();
        EXPECT_TRUE(ran);
        vc::test::KeepPicture(splash.grab().toImage(), "splash-window.png");
        splash.hide();
        EXPECT_FALSE(splash.Card()->Animating());
        splash.show();  // logged once
    }
    vc::core::common::AppLog::Shutdown();
    const std::string text = vc::test::ReadAll(log);
    const auto at = text.find("Splash visible a los ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(" ms de lanzar el proceso", at), std::string::npos);
    // The window was shown twice, so a second match here would mean that the line is written at
    // each show.
    EXPECT_EQ(text.find("Splash visible a los ", at + 1), std::string::npos);
}

}  // namespace splash_window_test
