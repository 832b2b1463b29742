/*
 * Checks how the history dialog turns what is typed into a number of days and hands it back. One
 * test covers the bare conversion through DaysFrom, the next drives a live dialog with keys and
 * clicks and reads the callback's answer, and the last pins down its look under the theme. The
 * limits of 1 and 3650 days hold in all three.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "App/Dialogs/HistoryDaysDialog.h"
#include "Support/Pictures.h"
#include "Support/ThemedApplication.h"

using vc::app::HistoryDaysDialog;

namespace history_days_dialog_test {

TEST(HistoryDaysDialogTest, CargarTakesTheBoxWithinOneToTenYears) {
    // An empty box takes Start, which is limited too: 9000 becomes 3650. Fractions are cut, not
    // rounded, so 12.9 gives 12.
    const struct {
        std::optional<double> Box;
        int Start, Days;
    } cases[] = {
        {5000, 30, 3650}, {3650, 30, 3650}, {0, 30, 1},   {-7, 30, 1}, {1, 30, 1},
        {12.9, 30, 12},   {std::nullopt, 30, 30},         {std::nullopt, 9000, 3650},
    };
    for (const auto& k : cases)
        EXPECT_EQ(HistoryDaysDialog::DaysFrom(k.Box, k.Start), k.Days) << k.Box.value_or(-1) << " " << k.Start;
}

TEST(HistoryDaysDialogTest, TheDialogAnswersWithTheDaysOrNone) {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    const struct {
        const char* Name;
        const char* How;
        std::optional<int> Answer;
    } cases[] = {
        {"typed above the top", "5000", 3650},
        {"typed", "45", 45},
        {"empty box", "empty", 20},
        {"Cancelar", "cancel", std::nullopt},
        {"Escape", "escape", std::nullopt},
        {"close button", "close", std::nullopt},
    };
    for (const auto& k : cases) {
        // The outer optional tells whether the callback ran, the inner one what it answered: a
        // cancelled dialog must still call back, with nullopt.
        std::optional<std::optional<int>> answer;
        HistoryDaysDialog* dialog = HistoryDaysDialog::AskAsync(&owner, 20, [&](std::optional<int> d) { answer = d; });
        ASSERT_TRUE(dialog->isVisible()) << k.Name;
        EXPECT_EQ(dialog->Box()->value(), 20);
        const std::string how = k.How;
        if (how == "cancel") dialog->CancelButton()->click();
        else if (how == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == "close") dialog->close();
        else {
            if (how == "empty") dialog->Box()->clear();
            else {
                // Without this the typed digits would join the 20 already in the box.
                dialog->Box()->clear();
                QTest::keyClicks(dialog->Box(), QString::fromLatin1(k.How));
            }
            dialog->LoadButton()->click();
        }
        ASSERT_TRUE(answer) << k.Name;
        EXPECT_EQ(*answer, k.Answer) << k.Name;
        // Carries out pending deleteLater calls, as no event loop runs here, before the next case
        // opens its dialog on the same owner.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(HistoryDaysDialogTest, LooksLikeTheKitsDialogs) {
    // Declared first so that it outlives the dialog.
    const vc::test::ThemedApplication theme;
    HistoryDaysDialog dialog(nullptr, 90);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Días de histórico");
    EXPECT_EQ(dialog.width(), 520);
    // Equal limits mean a fixed height.
    EXPECT_EQ(dialog.minimumHeight(), dialog.maximumHeight());
    EXPECT_EQ(dialog.findChild<QLabel*>("heroSubtitle")->text(),
              "Cuántos días de velas se cargan en este gráfico, de 1 a 3650.");
    EXPECT_EQ(dialog.Box()->minimum(), 1);
    EXPECT_EQ(dialog.Box()->maximum(), 3650);
    EXPECT_EQ(dialog.LoadButton()->text(), "Cargar");
    EXPECT_TRUE(dialog.LoadButton()->isDefault());
    vc::test::KeepPicture(dialog.grab().toImage(), "history-days-dialog.png");
}

}  // namespace history_days_dialog_test
