/*
 * Checks the exit dialog from both sides: the choice each way of leaving it hands to the callback,
 * and the texts, button order and danger styling it is built with. The first test opens the dialog
 * through its asynchronous call and acts on it as a user would, while the second constructs it
 * directly and reads its widgets.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "App/Widgets/ButtonIcons.h"
#include "App/Trading/ExitDialog.h"

using vc::app::ButtonIcons;
using vc::app::trading::ExitChoice;
using vc::app::trading::ExitDialog;

namespace {

TEST(ExitDialogTest, EachWayOfLeavingGivesItsChoice) {
    QWidget parent;
    parent.show();
    struct Case {
        const char* how;
        ExitChoice expected;
    };
    // Three of the names are the buttons' object names, used as they are to find the button; the
    // other three select a key press or a close in the branches below.
    for (const Case& c : {Case{"saveAndExit", ExitChoice::SaveAndExit},
                          Case{"exitWithoutSaving", ExitChoice::ExitWithoutSaving},
                          Case{"exitCancel", ExitChoice::Cancel}, Case{"escape", ExitChoice::Cancel},
                          Case{"enter", ExitChoice::SaveAndExit}, Case{"titleBar", ExitChoice::Cancel}}) {
        // Starts empty for each case, so a callback that never ran is told apart from one that
        // answered Cancel.
        std::optional<ExitChoice> choice;
        // The call returns with the dialog still open. The callback writes to a local by
        // reference, so the answer has to arrive within this pass of the loop.
        ExitDialog* dialog = ExitDialog::AskAsync(&parent, "Se cerrará la aplicación.", false,
                                                  [&](ExitChoice x) { choice = x; });
        const std::string how = c.how;
        if (how == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == "enter") QTest::keyClick(dialog, Qt::Key_Return);
        else if (how == "titleBar") dialog->close();
        else dialog->findChild<QPushButton*>(c.how)->click();
        // No events are processed after the action, so the callback must have run inside the
        // click, key press or close itself.
        ASSERT_TRUE(choice) << c.how;
        EXPECT_EQ(*choice, c.expected) << c.how;
    }
}

TEST(ExitDialogTest, TextsOrderAndDanger) {
    ExitDialog plain(nullptr, "Se cerrarán también las otras 2 ventana(s) y la aplicación.", false);
    EXPECT_EQ(plain.windowTitle(), "Cerrar VeltranoCharts");
    EXPECT_EQ(plain.width(), 600);
    EXPECT_EQ(plain.CancelButton()->text(), "Cancelar");
    EXPECT_EQ(plain.ExitButton()->text(), "Salir sin guardar");
    EXPECT_EQ(plain.SaveButton()->text(), "Guardar y salir");
    EXPECT_TRUE(plain.SaveButton()->isDefault());
    EXPECT_FALSE(plain.ExitButton()->styleSheet().contains("#a8433b"));
    EXPECT_EQ(plain.findChild<QLabel*>("heroSubtitle")->text(),
              "Se cerrarán también las otras 2 ventana(s) y la aplicación.");
    // Buttons from left to right: cancel, exit, save.
    plain.show();
    // The positions are compared only after the dialog is shown, once its layout has placed the
    // buttons.
    EXPECT_LT(plain.CancelButton()->x(), plain.ExitButton()->x());
    EXPECT_LT(plain.ExitButton()->x(), plain.SaveButton()->x());
    EXPECT_EQ(ButtonIcons::IconOf(plain.ExitButton()), ExitDialog::ExitIcon);

    // Only the last argument matters here: true puts the danger colour in the exit button's style,
    // which the plain dialog above must lack.
    ExitDialog danger(nullptr, "m", true);
    EXPECT_TRUE(danger.ExitButton()->styleSheet().contains("#a8433b"));
}

}  // namespace
