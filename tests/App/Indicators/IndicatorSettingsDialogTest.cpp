/*
 * Tests the dialog that edits an indicator's settings, and the splitting of a record's fields into
 * titled sections. The form has one editor per field, which the tests reach by member name through
 * EditorOf. An edit hands the whole edited record to the preview callback at once, while Result
 * stays empty until the dialog is accepted. Leaving by cancelling or closing previews the opening
 * settings again, so whoever follows the previews ends where it began. The last tests cover how
 * decimals are typed and shown and how tall the window opens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include "App/Indicators/IndicatorSettingsDialog.h"
#include "App/Indicators/SettingsSections.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Classic/BollingerSettings.h"
#include "Core/Indicators/Framework/SettingsReflection.h"
#include "Core/Indicators/OrderFlow/VwapSettings.h"
#include "Support/Pictures.h"

namespace indicator_settings_dialog_test {

using vc::app::indicators::IndicatorSettingsDialog;
using vc::app::indicators::SettingsSections;
using vc::core::indicators::BollingerSettings;
using vc::core::indicators::IndicatorSettings;
using vc::core::indicators::SettingsReflection;
using vc::core::indicators::VwapSettings;

// A record whose groups come and go: "", "", A, B, A, C, D, E.
struct GroupedSettings {
    static constexpr std::string_view TypeName = "GroupedSettings";
    std::int32_t P0 = 0, P1 = 0, P2 = 0, P3 = 0, P4 = 0, P5 = 0, P6 = 0, P7 = 0;
    bool operator==(const GroupedSettings&) const = default;
    static const vc::core::common::FieldTable<GroupedSettings>& Fields() {
        using T = vc::core::common::FieldTable<GroupedSettings>;
        // Built once, on first use. The order of the entries is the order of the fields, and the
        // section test depends on it.
        static const T table(vc::core::common::AbsentKeys::Default,
                             {T::Member<&GroupedSettings::P0>("P0", {.Label = "a", .Group = ""}),
                              T::Member<&GroupedSettings::P1>("P1", {.Label = "b", .Group = ""}),
                              T::Member<&GroupedSettings::P2>("P2", {.Label = "c", .Group = "A"}),
                              T::Member<&GroupedSettings::P3>("P3", {.Label = "d", .Group = "B"}),
                              T::Member<&GroupedSettings::P4>("P4", {.Label = "e", .Group = "A"}),
                              T::Member<&GroupedSettings::P5>("P5", {.Label = "f", .Group = "C"}),
                              T::Member<&GroupedSettings::P6>("P6", {.Label = "g", .Group = "D"}),
                              T::Member<&GroupedSettings::P7>("P7", {.Label = "h", .Group = "E"})});
        return table;
    }
};

TEST(IndicatorSettingsDialogTest, SectionsFollowGroupChangesAndCycleFiveAccents) {
    const auto fields = SettingsReflection::FieldsOf<GroupedSettings>();
    // A section starts wherever the group differs from the one before, so the A that follows B
    // opens a second section instead of joining the first. Eight fields thus give seven sections.
    const auto sections = SettingsSections::Of(fields);
    std::vector<std::string> titles;
    std::vector<int> accents;
    for (const auto& s : sections) {
        titles.push_back(s.Title);
        accents.push_back(s.Accent);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Ajustes", "A", "B", "A", "C", "D", "E"}));
    // The accent is the section's index modulo five: the sixth section, index 5, starts again at 0
    // and the seventh gets 1.
    EXPECT_EQ(accents, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    // P0 and P1 both have the empty group, which is titled "Ajustes", and so share the first
    // section.
    EXPECT_EQ(sections[0].Fields.size(), 2u);

    constexpr std::string_view choices[] = {"day", "week", "month"};
    EXPECT_EQ(SettingsSections::ChoiceIndex(choices, "week"), 1);
    // A value that is not among the choices, or differs only in case, gives index 0, so a combo
    // box has something to select.
    EXPECT_EQ(SettingsSections::ChoiceIndex(choices, "year"), 0);
    EXPECT_EQ(SettingsSections::ChoiceIndex(choices, "Week"), 0);
}

TEST(IndicatorSettingsDialogTest, EditsPreviewAndCancelOrCloseRestoresTheOpeningSettings) {
    VwapSettings opening;
    opening.Anchor = "year";  // a stale choice from an older file
    opening.LineWidth = 3;
    // Each way out gets a dialog and a preview list of its own, because an answered dialog cannot
    // be used for the next case.
    for (const char* how : {"cancel", "close", "accept", "restore-accept"}) {
        SCOPED_TRACE(how);
        std::vector<IndicatorSettings> previews;
        IndicatorSettingsDialog dialog(QStringLiteral("VWAP"), opening, VwapSettings{},
                                       [&](const IndicatorSettings& s) { previews.push_back(s); }, nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ajustes · VWAP"));
        EXPECT_EQ(dialog.SectionTitles(), (QStringList{"VWAP", "Visual"}));
        // qobject_cast gives null when the editor is of another widget type, so the check below
        // also fixes which kind of editor the field gets.
        auto* anchor = qobject_cast<QComboBox*>(dialog.EditorOf("Anchor"));
        ASSERT_NE(anchor, nullptr);
        // "year" is not on offer, so the form shows the first choice. The opening record itself
        // still says "year", which matters when cancelling.
        EXPECT_EQ(anchor->currentText(), QStringLiteral("Diario"));
        EXPECT_TRUE(previews.empty());  // filling the form previews nothing

        auto* width = qobject_cast<QSpinBox*>(dialog.EditorOf("LineWidth"));
        ASSERT_NE(width, nullptr);
        width->setValue(5);
        anchor->setCurrentIndex(2);
        // One preview per edit. The second one must carry the width of 5 as well as the new
        // anchor, since a preview is the whole record and not just the changed field.
        ASSERT_EQ(previews.size(), 2u);
        EXPECT_EQ(previews.back().As<VwapSettings>().LineWidth, 5);
        EXPECT_EQ(previews.back().As<VwapSettings>().Anchor, "month");

        const std::string h = how;
        if (h == "cancel") dialog.CancelButton()->click();
        else if (h == "close") dialog.close();
        else if (h == "accept") dialog.AcceptButton()->click();
        else {
            dialog.RestoreButton()->click();
            dialog.AcceptButton()->click();
        }
        if (h == "cancel" || h == "close") {
            EXPECT_FALSE(dialog.Result());
            // The restored record is the opening one exactly, with "year" and width 3, and not the
            // form's reading of it, which would say "day".
            EXPECT_EQ(previews.back(), IndicatorSettings(opening));
        } else if (h == "accept") {
            ASSERT_TRUE(dialog.Result());
            EXPECT_EQ(dialog.Result()->As<VwapSettings>().Anchor, "month");
        } else {
            ASSERT_TRUE(dialog.Result());
            // Restoring goes to the defaults given as the third argument, not to the opening
            // settings, so the width of 3 must be gone too.
            EXPECT_EQ(*dialog.Result(), IndicatorSettings(VwapSettings{}));
        }
    }
}

TEST(IndicatorSettingsDialogTest, AStaleChoiceIsWrittenAsTheFirstOneAndColoursKeepTheirText) {
    VwapSettings opening;
    opening.Anchor = "year";
    // Neither a preview callback nor a parent is given; editing and accepting have to work without
    // them.
    IndicatorSettingsDialog dialog(QStringLiteral("VWAP"), opening, VwapSettings{}, nullptr, nullptr);
    // The colour editor is made of several widgets, and the text is typed in the line edit inside
    // it.
    auto* colour = dialog.EditorOf("Color")->findChild<QLineEdit*>();
    ASSERT_NE(colour, nullptr);
    colour->setText(QStringLiteral("not a colour"));
    dialog.AcceptButton()->click();
    ASSERT_TRUE(dialog.Result());
    // The anchor was not touched, yet accepting writes what the form shows. This is the difference
    // from cancelling, which keeps "year".
    EXPECT_EQ(dialog.Result()->As<VwapSettings>().Anchor, "day");
    // Text that names no colour is passed on unchanged; the dialog neither refuses nor corrects
    // it.
    EXPECT_EQ(dialog.Result()->As<VwapSettings>().Color, "not a colour");

    IndicatorSettingsDialog shown(QStringLiteral("VWAP"), VwapSettings{}, VwapSettings{}, nullptr, nullptr);
    shown.show();
    vc::test::KeepPicture(shown.grab().toImage(), "indicator_settings_vwap.png");
}

// A decimal setting is shown with the decimals it needs and the decimal point of the program's
// other numbers ("2", never "2.000", which reads as two thousand); typed with "," or "." it takes
// the number, and what is no number leaves the last one.
TEST(IndicatorSettingsDialogTest, ADecimalSettingShowsTheDecimalsItNeeds) {
    std::vector<IndicatorSettings> previews;
    IndicatorSettingsDialog dialog(QStringLiteral("Bollinger"), BollingerSettings{}, BollingerSettings{},
                                   [&](const IndicatorSettings& s) { previews.push_back(s); }, nullptr);
    dialog.show();
    auto* amplitude = qobject_cast<QDoubleSpinBox*>(dialog.EditorOf("Multiplier"));
    ASSERT_NE(amplitude, nullptr);
    EXPECT_EQ(amplitude->text().toStdString(), "2");
    // One step is 0.1, and the text grows from no decimals to one.
    amplitude->stepUp();
    EXPECT_EQ(amplitude->text().toStdString(), "2.1");

    // The spin box's inner line edit, so that the keys pass through the same checks as a user's
    // typing.
    auto* edit = amplitude->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // The rows run in order on one spin box, so the last depends on the one before: "abc" leaves
    // the 1.25 that "1.250" gave. That row also shows that a point followed by three digits is a
    // decimal point, not 1250.
    const struct {
        const char* Typed;
        double Value;
        const char* Shown;
    } cases[] = {
        {"2,75", 2.75, "2.75"}, {"3.5", 3.5, "3.5"}, {"0,125", 0.125, "0.125"},
        {"1.250", 1.25, "1.25"}, {"abc", 1.25, "1.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        amplitude->setFocus();
        // Selecting everything makes the first key replace the old number instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(c.Typed));
        QTest::keyClick(edit, Qt::Key_Return);
        amplitude->clearFocus();
        QCoreApplication::processEvents();
        // Exact comparison works here because 2.75, 3.5, 0.125 and 1.25 all have an exact binary
        // form. A row such as 0.1 would depend on rounding.
        EXPECT_EQ(amplitude->value(), c.Value);
        EXPECT_EQ(amplitude->text().toStdString(), c.Shown);
        ASSERT_FALSE(previews.empty());
        EXPECT_EQ(previews.back().As<BollingerSettings>().Multiplier, c.Value);
    }
    // Only for the picture: the default value again, with no focus or selection painted.
    amplitude->setValue(2);
    amplitude->clearFocus();
    edit->deselect();
    vc::test::KeepPicture(dialog.grab().toImage(), "indicator_settings_bollinger.png");
}

TEST(IndicatorSettingsDialogTest, EveryIndicatorsDialogOpensTallEnoughForItsWholeForm) {
    // Goes through the catalogue itself, so an indicator added to it is covered without a change
    // here.
    for (const auto& indicator : *vc::core::indicators::IndicatorCatalog::All()) {
        SCOPED_TRACE(std::string(indicator->Key()));
        IndicatorSettingsDialog dialog(QString::fromUtf8(std::string(indicator->Title()).c_str()), indicator->DefaultSettings(),
                                       indicator->DefaultSettings(), nullptr, nullptr);
        dialog.show();
        // The layout has to settle first; sizes and scroll ranges read before that would not be
        // the final ones.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.width(), 620);
        auto* scroll = dialog.findChild<QScrollArea*>(QStringLiteral("dialogScroll"));
        ASSERT_NE(scroll, nullptr);
        // Only a form taller than the screen leaves something to scroll to.
        if (dialog.height() < dialog.maximumHeight()) EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << dialog.height();
        // Holds for the tallest forms too: even when the window stops at its maximum height, a
        // usable part of the form stays in view.
        EXPECT_GE(scroll->viewport()->height(), 100);
    }
}

}  // namespace indicator_settings_dialog_test
