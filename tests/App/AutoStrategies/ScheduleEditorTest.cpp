/*
 * Drives the schedule editor through its own combo boxes and buttons, then checks the lookup that
 * gives settings labels their help text. Two helpers turn widget state into strings, so a test can
 * compare the rows and error on display with the text the editor hands back. Rows show padded
 * hours while that text drops the leading zero, and an invalid set of rows yields an empty text
 * plus an error line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "App/AutoStrategies/ScheduleEditor.h"
#include "App/AutoStrategies/StrategyHelp.h"
#include "Support/Pictures.h"
#include "Support/ThemedApplication.h"

using vc::app::autostrategies::ScheduleEditor;
using vc::app::autostrategies::StrategyHelp;

namespace schedule_editor_test {

// Each row as "HH:MM-HH:MM" read from its boxes, with a "!" when it is marked invalid.
std::vector<std::string> RowsShown(const ScheduleEditor& editor) {
    std::vector<std::string> rows;
    for (QFrame* frame : editor.RowFrames()) {
        // Both boxes are found by object name and used without a null check, so renaming either
        // one in the editor crashes the tests that read rows.
        const auto* start = frame->findChild<QComboBox*>(QStringLiteral("scheduleStart"));
        const auto* end = frame->findChild<QComboBox*>(QStringLiteral("scheduleEnd"));
        std::string row = (start->currentText() + QLatin1Char('-') + end->currentText()).toStdString();
        if (frame->property("invalid").toBool()) row += "!";
        rows.push_back(row);
    }
    return rows;
}

// Asks isHidden rather than isVisible because the editor is never shown here: isVisible would be
// false even when the line holds an error.
std::string ErrorShown(const ScheduleEditor& editor) {
    return editor.ErrorLine()->isHidden() ? std::string() : editor.ErrorLine()->text().toStdString();
}

// Out-of-order slots come back sorted, while unreadable text or a slot that ends before it starts
// is replaced by 8:00-21:00 without an error. 24:00 stays a legal end and does not wrap to 0:00.
TEST(ScheduleEditorTest, TextIsCanonicalAndFallsBackToTheDefault) {
    const struct {
        const char* Given;
        std::vector<std::string> Rows;
        const char* Text;
    } cases[] = {
        {"", {"08:00-21:00"}, "8:00-21:00"},
        {"14:00-21:00, 8:00-14:00", {"08:00-14:00", "14:00-21:00"}, "8:00-14:00, 14:00-21:00"},
        {"nada de horario", {"08:00-21:00"}, "8:00-21:00"},
        {"9:00-8:00", {"08:00-21:00"}, "8:00-21:00"},
        {"22:00-24:00", {"22:00-24:00"}, "22:00-24:00"},
    };
    for (const auto& k : cases) {
        ScheduleEditor editor;
        editor.SetText(k.Given);
        EXPECT_EQ(RowsShown(editor), k.Rows) << k.Given;
        EXPECT_EQ(editor.Text(), k.Text) << k.Given;
        EXPECT_EQ(ErrorShown(editor), "") << k.Given;
    }
}

// A new slot starts at the last end and runs two hours, cut off at midnight: 21:00 gives
// 21:00-23:00, then 23:00 gives 23:00-24:00. No later start exists after that, so the fourth slot
// takes the last quarter hour, 23:45-24:00, and collides with the third.
TEST(ScheduleEditorTest, AddedSlotsFollowTheLastEndUntilTheyOverlap) {
    vc::test::ThemedApplication theme;
    ScheduleEditor editor;
    editor.AddButton()->click();
    EXPECT_EQ(RowsShown(editor), (std::vector<std::string>{"08:00-21:00", "21:00-23:00"}));
    editor.AddButton()->click();
    EXPECT_EQ(RowsShown(editor), (std::vector<std::string>{"08:00-21:00", "21:00-23:00", "23:00-24:00"}));
    EXPECT_EQ(editor.Text(), "8:00-21:00, 21:00-23:00, 23:00-24:00");
    editor.AddButton()->click();
    EXPECT_EQ(RowsShown(editor),
              (std::vector<std::string>{"08:00-21:00", "21:00-23:00", "23:00-24:00!", "23:45-24:00!"}));
    EXPECT_EQ(ErrorShown(editor), "Hay tramos que se solapan.");
    EXPECT_EQ(editor.Text(), "");
    editor.resize(420, editor.sizeHint().height());
    vc::test::KeepPicture(editor.grab().toImage(), "schedule_editor_overlap.png");
    // The overlapping rows are painted red.
    QFrame* red = editor.RowFrames()[3];
    // Samples four pixels from the right edge at mid height, so the check holds only while that
    // spot is bare row background.
    const QImage row = red->grab().toImage();
    EXPECT_EQ(row.pixelColor(row.width() - 4, row.height() / 2).name(), QString::fromLatin1("#3d1f24"));
}

// Removing the only row is allowed and leaves an error instead of restoring the default. With no
// earlier end to follow, the next slot takes 06:00 and lasts two hours.
TEST(ScheduleEditorTest, FirstSlotOfAnEmptyEditorStartsAtSix) {
    ScheduleEditor editor;
    editor.RowFrames()[0]->findChild<QPushButton*>(QStringLiteral("scheduleRemove"))->click();
    EXPECT_EQ(RowsShown(editor), std::vector<std::string>{});
    EXPECT_EQ(ErrorShown(editor), "Añade al menos un tramo.");
    EXPECT_EQ(editor.Text(), "");
    editor.AddSlot();
    EXPECT_EQ(RowsShown(editor), std::vector<std::string>{"06:00-08:00"});
    EXPECT_EQ(ErrorShown(editor), "");
}

TEST(ScheduleEditorTest, ChoosingTimesRevalidatesInPlace) {
    ScheduleEditor editor;
    editor.SetText("8:00-14:00, 14:00-21:00");
    QFrame* first = editor.RowFrames()[0];
    // The frame and box pointers are kept through the choices below, which works only because a
    // choice leaves the row widgets alive.
    auto* end = first->findChild<QComboBox*>(QStringLiteral("scheduleEnd"));
    end->setCurrentText(QStringLiteral("07:00"));
    EXPECT_EQ(RowsShown(editor), (std::vector<std::string>{"08:00-07:00!", "14:00-21:00"}));
    EXPECT_EQ(ErrorShown(editor), "Un tramo termina antes de empezar.");
    EXPECT_EQ(editor.RowFrames()[0], first) << "a choice does not rebuild the rows";
    end->setCurrentText(QStringLiteral("15:00"));
    EXPECT_EQ(RowsShown(editor), (std::vector<std::string>{"08:00-15:00!", "14:00-21:00!"}));
    EXPECT_EQ(ErrorShown(editor), "Hay tramos que se solapan.");
    // Ending at 14:00, where the next slot begins, counts as touching and not as overlapping, so
    // the error clears and the text returns.
    end->setCurrentText(QStringLiteral("14:00"));
    EXPECT_EQ(ErrorShown(editor), "");
    EXPECT_EQ(editor.Text(), "8:00-14:00, 14:00-21:00");
}

// Starting from three slots proves that a preset replaces the list rather than adding to it.
// Button 0 comes last, so its 8:00-21:00 has to overwrite a different schedule.
TEST(ScheduleEditorTest, PresetsReplaceEverySlot) {
    ScheduleEditor editor;
    editor.SetText("6:00-7:00, 9:00-10:00, 12:00-13:00");
    const struct {
        int Button;
        const char* Label;
        const char* Text;
    } cases[] = {{1, "Mañana 8-14", "8:00-14:00"}, {2, "Tarde 14-21", "14:00-21:00"}, {0, "Todo el día 8-21", "8:00-21:00"}};
    for (const auto& k : cases) {
        QPushButton* preset = editor.PresetButtons().at(static_cast<std::size_t>(k.Button));
        EXPECT_EQ(preset->text(), QString::fromUtf8(k.Label));
        preset->click();
        EXPECT_EQ(editor.Text(), k.Text);
        EXPECT_EQ(editor.RowFrames().size(), 1u);
    }
}

TEST(ScheduleEditorTest, AnOffGridTimeJoinsItsListInOrder) {
    ScheduleEditor editor;
    editor.SetText("8:10-21:00");
    const auto* start = editor.RowFrames()[0]->findChild<QComboBox*>(QStringLiteral("scheduleStart"));
    // A day has 24 * 4 = 96 quarter-hour starts, 00:00 to 23:45; 08:10 is the extra one.
    ASSERT_EQ(start->count(), 96 + 1);
    const int at = start->findText(QStringLiteral("08:10"));
    EXPECT_EQ(start->currentIndex(), at);
    EXPECT_EQ(start->itemText(at - 1), QStringLiteral("08:00"));
    EXPECT_EQ(start->itemText(at + 1), QStringLiteral("08:15"));
    EXPECT_EQ(start->itemText(0), QStringLiteral("00:00"));
    EXPECT_EQ(start->itemText(start->count() - 1), QStringLiteral("23:45"));
    const auto* end = editor.RowFrames()[0]->findChild<QComboBox*>(QStringLiteral("scheduleEnd"));
    // End times run one quarter hour later than starts, since a slot can neither end at 00:00 nor
    // start at 24:00.
    EXPECT_EQ(end->itemText(0), QStringLiteral("00:15"));
    EXPECT_EQ(end->itemText(end->count() - 1), QStringLiteral("24:00"));
}

// Clock turns minutes since midnight into padded text, and 1440 stays 24:00. Parse goes the other
// way, 8 * 60 + 10 = 490, and gives nothing unless the text is two numbers around one colon.
TEST(ScheduleEditorTest, ClockAndParse) {
    EXPECT_EQ(ScheduleEditor::Clock(480), QStringLiteral("08:00"));
    EXPECT_EQ(ScheduleEditor::Clock(1440), QStringLiteral("24:00"));
    EXPECT_EQ(ScheduleEditor::Clock(5), QStringLiteral("00:05"));
    const struct {
        const char* Item;
        std::optional<int> Minutes;
    } cases[] = {{"08:10", 490}, {"24:00", 1440}, {"8", std::nullopt}, {"08:10:00", std::nullopt},
                 {"aa:10", std::nullopt}, {"", std::nullopt}};
    for (const auto& k : cases) EXPECT_EQ(ScheduleEditor::Parse(QString::fromLatin1(k.Item)), k.Minutes) << k.Item;
}

// A label matches when it begins with a known key, so a trailing unit or note does not matter.
// Plain "Contratos" finds nothing because the label has to contain the whole key, not just its
// start.
TEST(StrategyHelpTest, LabelsFindTheirTextByPrefixIgnoringCase) {
    const struct {
        const char* Label;
        const char* Begins;  // nullptr: no help
    } cases[] = {
        {"Contratos por orden", "Cuántos contratos"},
        {"Objetivo (R, medido desde la entrada)", "Distancia del objetivo"},
        {"Horario por tramos (hora de Madrid)", "Tramos del día"},
        {"horario (Madrid)", "Tramos del día"},
        {"órdenes vivas máx.", "Tope de órdenes"},
        {"Margen por contrato ($) para el disponible", "Margen que se reserva"},
        {"Pérdida diaria máx. ($, 0 = sin límite)", "Si la pérdida del día"},
        {"Ticks que debe atravesar el objetivo", "Ticks que el precio debe pasar más allá del objetivo"},
        {"Deslizamiento del stop (ticks)", "Ticks de peor precio"},
        {"Toques mínimos en el mismo lado", nullptr},
        {"Operar falsas rupturas", nullptr},
        {"Operar el rango", nullptr},
        {"Contratos", nullptr},
    };
    for (const auto& k : cases) {
        const auto text = StrategyHelp::For(k.Label);
        if (!k.Begins) {
            EXPECT_FALSE(text) << k.Label;
            continue;
        }
        ASSERT_TRUE(text) << k.Label;
        EXPECT_TRUE(text->starts_with(k.Begins)) << k.Label << ": " << *text;
    }
}

// Explain hands back the label it was given, so the call can be nested where the label is used.
TEST(StrategyHelpTest, ExplainGivesATooltipOnlyWhenALabelMatches) {
    QLabel explained, plain;
    EXPECT_EQ(StrategyHelp::Explain(&explained, "Velas máx. sin ejecutar"), &explained);
    EXPECT_TRUE(explained.toolTip().startsWith(QStringLiteral("Si el límite no se ejecuta")));
    EXPECT_EQ(StrategyHelp::Explain(&plain, "Operar rupturas válidas (retest)"), &plain);
    EXPECT_TRUE(plain.toolTip().isEmpty());
}

}  // namespace schedule_editor_test
