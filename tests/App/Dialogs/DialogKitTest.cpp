/*
 * Tests the shared pieces that dialogs are built from: colour helpers, the heading, the switch
 * card, button icons, the confirmation, the colour picker, the theme and the program's icon.
 * Widgets are really shown and clicked where behaviour matters, then read back through child
 * object names, style sheets or the pixels they paint. The theme test alters the one application
 * object that all the tests share, so it has to undo its changes.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "App/AppIcon.h"
#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/ColorSwatchButton.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Styles/Theme.h"

using vc::app::AppIcon;
using vc::app::ButtonIcons;
using vc::app::ColorSwatchButton;
using vc::app::ConfirmDialog;
using vc::app::DialogKit;

namespace {

TEST(DialogKitTest, MixWeighsTheFirstColourAndIsAlwaysOpaque) {
    // The first colour weighs 0.28: 255 × 0.28 = 71.4, which becomes 71. The alphas of 10 and 0
    // play no part in the result.
    const QColor m = DialogKit::Mix(QColor(255, 255, 255, 10), QColor(0, 0, 0, 0), 0.28);
    EXPECT_EQ(m, QColor(71, 71, 71, 255));
    // A weight of 0 leaves the second colour alone.
    EXPECT_EQ(DialogKit::Mix(DialogKit::Blue, DialogKit::ColorOf("#14171c"), 0), QColor(0x14, 0x17, 0x1c));
}

TEST(DialogKitTest, ColourTextsWithAndWithoutAlpha) {
    EXPECT_EQ(DialogKit::ColorOf("#2f81f7"), QColor(0x2f, 0x81, 0xf7, 255));
    // With eight digits the alpha comes first: cd is the alpha, then 0a, 0e and 14 are red, green
    // and blue.
    EXPECT_EQ(DialogKit::ColorOf("#cd0a0e14"), QColor(0x0a, 0x0e, 0x14, 0xcd));
    // A missing hash or a letter that is no hex digit gives an invalid colour, not a substitute,
    // so callers can test for it.
    EXPECT_FALSE(DialogKit::ColorOf("2f81f7").isValid());
    EXPECT_FALSE(DialogKit::ColorOf("#2f81g7").isValid());
}

TEST(DialogKitTest, MaximumDialogHeightNeverBelow900) {
    // The results match the screen height less 100 with a floor of 900: 1200 gives 1100, while 768
    // would give 668 and is raised to 900.
    EXPECT_EQ(DialogKit::MaxDialogHeightFor(768), 900);
    EXPECT_EQ(DialogKit::MaxDialogHeightFor(1200), 1100);
    EXPECT_GE(DialogKit::MaxDialogHeight(), 900);
}

TEST(DialogKitTest, HeroWithoutSubtitleShowsOnlyTheTitle) {
    std::unique_ptr<QWidget> hero(DialogKit::Hero(QString::fromLatin1(DialogKit::InfoIcon.data()), "Título", "",
                                                   DialogKit::Blue));
    hero->resize(500, 60);
    // Shown first, because a child of a hidden widget is never visible and the subtitle check
    // would then pass for the wrong reason.
    hero->show();
    EXPECT_EQ(hero->findChild<QLabel*>("heroTitle")->text(), "Título");
    EXPECT_FALSE(hero->findChild<QLabel*>("heroSubtitle")->isVisible());

    // The hero paints its accent gradient at the left, the window colour at the right.
    const QImage image = hero->grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() - 10), QColor(0x14, 0x17, 0x1c));
    EXPECT_NE(image.pixelColor(1, image.height() - 10), QColor(0x14, 0x17, 0x1c));
}

TEST(ButtonIconsTest, TextOfAButtonWithoutIconStaysPlain) {
    QPushButton button;
    ButtonIcons::SetText(&button, "Cargar");
    EXPECT_EQ(button.text(), "Cargar");
    EXPECT_TRUE(button.icon().isNull());
    EXPECT_FALSE(ButtonIcons::IconOf(&button));
}

TEST(ButtonIconsTest, LaterTextsKeepTheRememberedIcon) {
    QPushButton button("Uno");
    // The same button comes back, so the call can wrap a button where it is used.
    ASSERT_EQ(ButtonIcons::WithIcon(&button, "M3,8.5 L6.5,12 L13,4.5"), &button);
    ButtonIcons::SetText(&button, "Dos");
    EXPECT_EQ(button.text(), "Dos");
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_EQ(ButtonIcons::IconOf(&button), "M3,8.5 L6.5,12 L13,4.5");

    // The icon is drawn in the button's text colour.
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, QColor(255, 0, 0));
    button.setPalette(palette);
    // The icon is fetched again after the palette change, so it has to follow the new text colour.
    const QImage red = button.icon().pixmap(16, 16).toImage();
    bool anyRed = false;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x) {
            const QColor c = red.pixelColor(x, y);
            // Smoothed edges are partly transparent, so only nearly opaque pixels count, and one
            // clearly red pixel is enough.
            anyRed = anyRed || (c.alpha() > 200 && c.red() > 200 && c.green() < 60);
        }
    EXPECT_TRUE(anyRed);
}

TEST(ConfirmDialogTest, AnswersByButtonAndByClosingTheWindow) {
    QWidget parent;
    parent.show();
    struct Case {
        const char* press;  // object name of the button, or null to close the window
        bool expected;
    };
    for (const Case& c : {Case{"confirmAction", true}, Case{"confirmCancel", false}, Case{nullptr, false}}) {
        std::optional<bool> answer;
        // AskAsync returns with the dialog still open, so answer stays empty until a button is
        // pressed or the window closes. The callback writes to this round's local, which has to
        // live until then.
        ConfirmDialog* dialog = ConfirmDialog::AskAsync(&parent, "Órdenes activas", "Hay 1 orden.",
                                                        "Cerrar de todos modos", false, [&](bool a) { answer = a; });
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), "Órdenes activas");
        EXPECT_FALSE(answer);
        // Closing the window without choosing counts as a refusal and still calls back, so the
        // caller is not left waiting.
        if (c.press) dialog->findChild<QPushButton*>(c.press)->click();
        else dialog->close();
        ASSERT_TRUE(answer) << (c.press ? c.press : "close");
        EXPECT_EQ(*answer, c.expected) << (c.press ? c.press : "close");
    }
}

TEST(ConfirmDialogTest, DangerousActionIsRedAndNotPrimary) {
    ConfirmDialog safe(nullptr, "T", "M", "Sí", false);
    ConfirmDialog danger(nullptr, "T", "M", "Sí", true);
    EXPECT_EQ(safe.ActionButton()->objectName(), "confirmAction");
    // The ordinary action carries the blue accent; the dangerous one must have the red and no
    // trace of the blue, and a warning icon in place of the check mark.
    EXPECT_TRUE(safe.ActionButton()->styleSheet().contains("#2f81f7"));
    EXPECT_TRUE(danger.ActionButton()->styleSheet().contains("#a8433b"));
    EXPECT_FALSE(danger.ActionButton()->styleSheet().contains("#2f81f7"));
    EXPECT_EQ(ButtonIcons::IconOf(danger.ActionButton()), QString::fromLatin1(DialogKit::WarningIcon.data()));
    EXPECT_EQ(ButtonIcons::IconOf(safe.ActionButton()), QString::fromLatin1(DialogKit::CheckIcon.data()));
    EXPECT_EQ(safe.width(), 520);
}

TEST(DialogKitTest, ToggleCardFlipsItsSwitchOncePerPress) {
    QCheckBox* toggle = DialogKit::Switch();
    std::unique_ptr<QFrame> card(DialogKit::Toggle("M2,2 H14", "Sonidos", "Reproduce un sonido", toggle,
                                                    DialogKit::Teal));
    card->resize(400, 60);
    card->show();
    int changes = 0;
    QObject::connect(toggle, &QCheckBox::stateChanged, [&] { ++changes; });

    // The first press lands on the card beside the switch, the second on the switch itself. The
    // second must not be handled by both, or the switch would flip twice and end up checked; two
    // presses give exactly two changes.
    QTest::mouseClick(card.get(), Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_TRUE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(changes, 2);

    toggle->setTristate(true);
    toggle->setCheckState(Qt::PartiallyChecked);
    // From the partly checked state, a press on the card ends in checked.
    QTest::mouseClick(card.get(), Qt::LeftButton, {}, QPoint(40, 20));
    EXPECT_EQ(toggle->checkState(), Qt::Checked);
}

TEST(ColorSwatchButtonTest, ColourTexts) {
    EXPECT_EQ(ColorSwatchButton::ToText(QColor(255, 0, 0)), "#ff0000");
    // Alpha is written only when the colour is not opaque, and in front: 128 is 80 in hex.
    // DialogKit::ColorOf reads the same form.
    EXPECT_EQ(ColorSwatchButton::ToText(QColor(255, 0, 0, 128)), "#80ff0000");
}

TEST(ColorSwatchButtonTest, ShowingAColourRaisesNothingAndGradientsLeaveThePicker) {
    ColorSwatchButton swatch(false);
    QStringList picked;
    QObject::connect(&swatch, &ColorSwatchButton::ColorPicked, [&](const QString& c) { picked << c; });

    swatch.Show(QBrush(QColor(0x11, 0x22, 0x33)));
    EXPECT_EQ(swatch.Picker()->currentColor(), QColor(0x11, 0x22, 0x33));
    // A gradient has no single colour to offer, so the swatch paints it while the picker keeps the
    // last plain one.
    swatch.Show(QBrush(QLinearGradient(0, 0, 1, 1)));
    EXPECT_EQ(swatch.Picker()->currentColor(), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(swatch.Swatch().style(), Qt::LinearGradientPattern);
    // No brush at all leaves the swatch fully transparent.
    swatch.Show(std::nullopt);
    EXPECT_EQ(swatch.Swatch().color().alpha(), 0);
    EXPECT_TRUE(picked.isEmpty());

    // Changing the colour in the picker itself does raise the signal, once, with the colour as
    // text. The three Show calls before it raised none, which keeps loading a saved colour from
    // looking like a choice by the user.
    swatch.Picker()->setCurrentColor(QColor(0, 0x80, 0xff));
    EXPECT_EQ(picked, QStringList{"#0080ff"});
    EXPECT_EQ(swatch.toolTip(), "Elegir color");
}

TEST(ThemeTest, FusionOnTheDarkPalette) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // Copies taken before Apply changes them, because the application outlives this test and later
    // ones would inherit the dark look.
    const QPalette oldPalette = app->palette();
    const QString oldSheet = app->styleSheet();
    vc::app::styles::Theme::Apply(*app);
    EXPECT_EQ(app->palette().color(QPalette::Window), QColor(0x14, 0x17, 0x1c));
    EXPECT_EQ(app->palette().color(QPalette::WindowText), QColor(0xc9, 0xd1, 0xd9));
    EXPECT_TRUE(app->styleSheet().contains("#21262d"));
    app->setStyleSheet(oldSheet);
    app->setPalette(oldPalette);
    app->setFont(QFont(QStringLiteral("DejaVu Sans")));
}

TEST(AppIconTest, LoadsTheProgramsIcon) {
    const auto icon = AppIcon::Load();
    ASSERT_TRUE(icon);
    // An icon object can exist without a usable picture, so a 32 px pixmap is asked for too.
    EXPECT_FALSE(icon->pixmap(32, 32).isNull());
}

}  // namespace
