// The theme's standard controls on the dark background: check boxes that show their box, combo
// lists that open beside their box and inside the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <QWidget>

#include "Support/ThemedApplication.h"

namespace theme_test {

// The weights add up to 1000, so the result stays between 0 and 255: white gives 255, and pure
// green gives 587 * 255 / 1000 = 149.
int Luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

TEST(ThemeTest, CheckBoxesShowTheirBoxOnTheDarkBackground) {
    vc::test::ThemedApplication theme;
    struct Case {
        bool Checked;
        int MinimumContrast;  // brightest pixel of the box against the window's colour
    };
    for (const Case c : {Case{false, 70}, Case{true, 150}}) {
        QWidget host;
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        auto* box = new QCheckBox(QStringLiteral("Solo alto impacto"));
        box->setChecked(c.Checked);
        layout->addWidget(box);
        host.resize(240, 40);
        host.show();
        // The layout has to have placed the check box before the picture is taken and its position
        // is read.
        QCoreApplication::processEvents();
        const QImage image = host.grab().toImage();
        QStyleOptionButton option;
        option.initFrom(box);
        // The style answers in the check box's own coordinates. Adding the box's position in its
        // host turns them into the host's, which are those of the grabbed picture.
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
        // An empty rectangle would leave the loops below without a pixel and the contrast at 0,
        // which would look like a colour problem.
        ASSERT_FALSE(indicator.isEmpty());
        const int window = Luminance(QApplication::palette().color(QPalette::Window).rgb());
        // One pixel is enough, lighter or darker than the window: with the window at 30 and the
        // strongest pixel at 110 the contrast is 80, which passes for the unchecked box (70) but
        // not for the checked one (150).
        int contrast = 0;
        for (int y = indicator.top(); y <= indicator.bottom(); ++y)
            for (int x = indicator.left(); x <= indicator.right(); ++x)
                contrast = std::max(contrast, std::abs(Luminance(image.pixel(x, y)) - window));
        EXPECT_GE(contrast, c.MinimumContrast) << "checked " << c.Checked;
    }
}

TEST(ThemeTest, ComboListsOpenBesideTheirBoxInsideTheScreen) {
    vc::test::ThemedApplication theme;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* Where;
        int Y;
        int Current;
    };
    // The fourth of six choices selected, as the history selectors open; at the screen's top and foot.
    for (const Case c : {Case{"top", screen.top(), 3}, Case{"foot", screen.bottom() - 40, 3}}) {
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* combo = new QComboBox();
        for (const char* item : {"1 día", "2 días", "5 días", "10 días", "20 días", "Otro…"})
            combo->addItem(QString::fromUtf8(item));
        combo->setCurrentIndex(c.Current);
        layout->addWidget(combo);
        // At the foot there is no room for a list below the box: on a screen whose last row is
        // 1079 the host starts at 1039, so the list has to open upwards.
        host.setGeometry(screen.left() + 100, c.Y, 160, 40);
        host.show();
        QCoreApplication::processEvents();
        combo->showPopup();
        QCoreApplication::processEvents();
        // The view sits inside a top-level popup, whose geometry is already in screen coordinates;
        // the box is mapped to them below so that both can be compared.
        const QWidget* popup = combo->view()->window();
        ASSERT_TRUE(popup->isVisible()) << c.Where;
        const QRect list = popup->geometry();
        const QRect box(combo->mapToGlobal(QPoint(0, 0)), combo->size());
        EXPECT_TRUE(screen.contains(list)) << c.Where;
        // A QRect's bottom is its last row, so sharing that single row is accepted: for a box on
        // rows 100 to 139 a list from 139 passes and one from 138 fails.
        EXPECT_TRUE(list.top() >= box.bottom() || list.bottom() <= box.top()) << c.Where << ": the list covers its box";
        combo->hidePopup();
    }
}

}  // namespace theme_test
