/*
 * Checks that the preferences dialog shows a record, gives an edited copy back when accepted and
 * gives nothing when dismissed. The usual path is to build the dialog from a record, change a
 * control found by its member's name, accept, and compare the whole result with an expected
 * record, so a value stored in the wrong place also shows. Two optional callbacks, one for the
 * cache sizes and one for clearing, decide what the cache section shows. The remaining tests cover
 * emptied boxes, unknown sounds and the ways of closing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include "App/Settings/PreferencesDialog.h"
#include "Core/Sounds/SoundEvents.h"
#include "Support/Pictures.h"
#include "Support/ThemedApplication.h"

using vc::app::settings::PreferencesDialog;
using vc::core::settings::Preferences;
using vc::core::sounds::SoundEvents;
using vc::core::sounds::SoundSettings;

namespace preferences_dialog_test {

// Every edited member away from its default, and the members without a control set too.
Preferences Edited() {
    Preferences p;
    p.DefaultStopTicks = 12;
    p.DefaultTargetTicks = 24;
    p.BreakEvenOffsetTicks = 3;
    p.AlarmDistanceTicks = 7;
    p.ArmOrdersByDefault = false;
    p.LatencyWarningMs = 2500;
    p.AutoZoomCandles = 150;
    p.RepaintIntervalMs = 50;
    p.ShowContractNumbers = false;
    p.ShowCandlePointOfControl = true;
    p.MacroCalendarHighImpactOnly = true;
    p.NtfyTopic = "mi-tema";
    p.NtfyServer = "https://avisos.example.org";
    p.NtfyOrders = false;
    p.NtfySimulatedOrders = true;
    p.NtfyLineAlarms = false;
    p.NtfyRectangleAlarms = false;
    p.NtfyIndicatorAlerts = false;
    p.UpdateChannel = "beta";
    p.Sounds = SoundSettings().With(SoundEvents::OrderPlaced, "builtin:Campana").With(SoundEvents::CrtEntry, "none");
    // The members from here down are changed by no control in these tests. They must pass through
    // the dialog untouched, which the comparison of whole records checks.
    p.CrossTrading = false;
    p.BracketEnabled = false;
    p.TickServer = "http://127.0.0.1:8080";
    p.MacroCalendarShowPast = true;
    p.LowerTimeframeWindow = true;
    p.LowerTimeframeWidth = 400;
    p.QuickTimeframes = "M1,M5";
    p.NumbersMinZoom = 1.25;
    // Brought to its normal form here, so that a difference after accepting comes from the dialog
    // and not from a value that was tidied on the way.
    return p.Normalized();
}

// Presses the accept button and hands over what the dialog kept. The optional is empty as long as
// nothing has been accepted.
std::optional<Preferences> Accept(PreferencesDialog& dialog) {
    dialog.AcceptButton()->click();
    return dialog.Result();
}

TEST(PreferencesDialogTest, FilledFromTheRecordAndAcceptedBackUnchanged) {
    const Preferences p = Edited();
    PreferencesDialog dialog(p, nullptr, nullptr);
    EXPECT_EQ(dialog.NumberBox("DefaultStopTicks")->value(), 12);
    EXPECT_EQ(dialog.NumberBox("AlarmDistanceTicks")->value(), 7);
    // The text includes the unit, which is a suffix of the box and no part of the value.
    EXPECT_EQ(dialog.NumberBox("LatencyWarningMs")->text(), "2500 ms");
    EXPECT_EQ(dialog.NumberBox("RepaintIntervalMs")->value(), 50);
    EXPECT_FALSE(dialog.CheckBox("ArmOrdersByDefault")->isChecked());
    EXPECT_TRUE(dialog.CheckBox("ShowCandlePointOfControl")->isChecked());
    EXPECT_EQ(dialog.TextBox("NtfyTopic")->text(), "mi-tema");
    EXPECT_EQ(dialog.ChannelBox()->currentText(), "Beta - experimental");
    // Sounds are stored under keys and shown under names: "builtin:Campana" appears as Campana,
    // and "none" as Sin sonido.
    EXPECT_EQ(dialog.SoundBox(std::string(SoundEvents::OrderPlaced))->currentText(), "Campana");
    EXPECT_EQ(dialog.SoundBox(std::string(SoundEvents::CrtEntry))->currentText(), "Sin sonido");
    // Compares the optional with a record, so a dialog that gave no result fails here as well.
    EXPECT_EQ(Accept(dialog), p);
}

TEST(PreferencesDialogTest, EachControlIsStoredInItsOwnMember) {
    using Edit = std::function<void(PreferencesDialog&)>;
    using Expect = std::function<void(Preferences&)>;
    // A case pairs a change to a control with the same change made straight to the record. Each
    // new value differs from the one in Edited(), for instance 40 against 12 for the stop, as
    // otherwise a control that stored nothing would pass. A new control needs a row here.
    const struct {
        const char* Name;
        Edit Change;
        Expect Member;
    } cases[] = {
        {"stop", [](auto& d) { d.NumberBox("DefaultStopTicks")->setValue(40); }, [](auto& p) { p.DefaultStopTicks = 40; }},
        {"target", [](auto& d) { d.NumberBox("DefaultTargetTicks")->setValue(2000); },
         [](auto& p) { p.DefaultTargetTicks = 2000; }},
        {"break even", [](auto& d) { d.NumberBox("BreakEvenOffsetTicks")->setValue(0); },
         [](auto& p) { p.BreakEvenOffsetTicks = 0; }},
        {"alarm", [](auto& d) { d.NumberBox("AlarmDistanceTicks")->setValue(50); },
         [](auto& p) { p.AlarmDistanceTicks = 50; }},
        {"arm", [](auto& d) { d.CheckBox("ArmOrdersByDefault")->setChecked(true); },
         [](auto& p) { p.ArmOrdersByDefault = true; }},
        {"latency", [](auto& d) { d.NumberBox("LatencyWarningMs")->setValue(60000); },
         [](auto& p) { p.LatencyWarningMs = 60000; }},
        {"auto candles", [](auto& d) { d.NumberBox("AutoZoomCandles")->setValue(0); },
         [](auto& p) { p.AutoZoomCandles = 0; }},
        {"repaint", [](auto& d) { d.NumberBox("RepaintIntervalMs")->setValue(16); },
         [](auto& p) { p.RepaintIntervalMs = 16; }},
        {"contracts", [](auto& d) { d.CheckBox("ShowContractNumbers")->setChecked(true); },
         [](auto& p) { p.ShowContractNumbers = true; }},
        {"candle POC", [](auto& d) { d.CheckBox("ShowCandlePointOfControl")->setChecked(false); },
         [](auto& p) { p.ShowCandlePointOfControl = false; }},
        {"macro", [](auto& d) { d.CheckBox("MacroCalendarHighImpactOnly")->setChecked(false); },
         [](auto& p) { p.MacroCalendarHighImpactOnly = false; }},
        {"topic, trimmed", [](auto& d) { d.TextBox("NtfyTopic")->setText("  otro  "); }, [](auto& p) { p.NtfyTopic = "otro"; }},
        {"server emptied", [](auto& d) { d.TextBox("NtfyServer")->clear(); }, [](auto& p) { p.NtfyServer = ""; }},
        {"orders", [](auto& d) { d.CheckBox("NtfyOrders")->setChecked(true); }, [](auto& p) { p.NtfyOrders = true; }},
        {"simulated", [](auto& d) { d.CheckBox("NtfySimulatedOrders")->setChecked(false); },
         [](auto& p) { p.NtfySimulatedOrders = false; }},
        {"line alarms", [](auto& d) { d.CheckBox("NtfyLineAlarms")->setChecked(true); },
         [](auto& p) { p.NtfyLineAlarms = true; }},
        {"rectangles", [](auto& d) { d.CheckBox("NtfyRectangleAlarms")->setChecked(true); },
         [](auto& p) { p.NtfyRectangleAlarms = true; }},
        {"indicators", [](auto& d) { d.CheckBox("NtfyIndicatorAlerts")->setChecked(true); },
         [](auto& p) { p.NtfyIndicatorAlerts = true; }},
        {"channel", [](auto& d) { d.ChannelBox()->setCurrentIndex(0); }, [](auto& p) { p.UpdateChannel = "stable"; }},
        {"sound", [](auto& d) { d.SoundBox(std::string(SoundEvents::LineAlarm))->setCurrentText("Pulso"); },
         [](auto& p) { p.Sounds = p.Sounds.With(SoundEvents::LineAlarm, "builtin:Pulso"); }},
    };
    for (const auto& k : cases) {
        Preferences expected = Edited();
        // A new dialog for each case keeps one change from hiding or completing another.
        PreferencesDialog dialog(expected, nullptr, nullptr);
        k.Change(dialog);
        k.Member(expected);
        // The whole record is compared, so a control wired to another's member fails twice over:
        // its own member is unchanged and the other one is not.
        EXPECT_EQ(Accept(dialog), expected) << k.Name;
    }
}

// An emptied box stores a value of its own, neither the one it showed before nor 0 throughout. The
// alarm distance, for instance, goes from 7 to 1, and the number of candles from 150 to 300.
TEST(PreferencesDialogTest, EmptyNumberBoxesStoreTheirOwnValues) {
    const struct {
        const char* Member;
        int Value;
        // A pointer to the member, so that one loop can read a different field of the result for
        // each row.
        int Preferences::*Field;
    } cases[] = {
        {"DefaultStopTicks", 0, &Preferences::DefaultStopTicks},
        {"DefaultTargetTicks", 0, &Preferences::DefaultTargetTicks},
        {"BreakEvenOffsetTicks", 0, &Preferences::BreakEvenOffsetTicks},
        {"AlarmDistanceTicks", 1, &Preferences::AlarmDistanceTicks},  // not the record's default of 2
        {"AutoZoomCandles", 300, &Preferences::AutoZoomCandles},
        {"RepaintIntervalMs", 33, &Preferences::RepaintIntervalMs},
        {"LatencyWarningMs", 1000, &Preferences::LatencyWarningMs},
    };
    for (const auto& k : cases) {
        PreferencesDialog dialog(Edited(), nullptr, nullptr);
        dialog.NumberBox(k.Member)->clear();
        const auto result = Accept(dialog);
        ASSERT_TRUE(result) << k.Member;
        EXPECT_EQ((*result).*k.Field, k.Value) << k.Member;
    }
}

TEST(PreferencesDialogTest, ACapitalBetaIsTheStableChannel) {
    Preferences p = Edited();
    // Set after Edited() has normalised the record, so the dialog really meets the capital letter.
    // The match is exact: what is not "beta" counts as stable, and accepting writes that back.
    p.UpdateChannel = "Beta";
    PreferencesDialog dialog(p, nullptr, nullptr);
    EXPECT_EQ(dialog.ChannelBox()->currentText(), "Estable");
    EXPECT_EQ(Accept(dialog)->UpdateChannel, "stable");
}

TEST(PreferencesDialogTest, SoundChoicesOfferTheUsersFileAndFallBackToTheFirst) {
    Preferences p;
    // Two choices outside the built-in list: a file of the user's, which must be offered, and a
    // built-in sound that does not exist.
    p.Sounds = SoundSettings()
                   .With(SoundEvents::PositionOpened, "file:/home/trader/sonidos/entrada.wav")
                   .With(SoundEvents::OrderCancelled, "builtin:YaNoExiste");
    PreferencesDialog dialog(p, nullptr, nullptr);
    QComboBox* opened = dialog.SoundBox(std::string(SoundEvents::PositionOpened));
    EXPECT_EQ(opened->currentText(), "Archivo · entrada.wav");
    // The user's file is added after the built-in choices, so it is the last entry and the
    // positions of the others do not move.
    EXPECT_EQ(opened->currentIndex(), opened->count() - 1);
    QComboBox* cancelled = dialog.SoundBox(std::string(SoundEvents::OrderCancelled));
    EXPECT_EQ(cancelled->currentIndex(), 0);
    EXPECT_EQ(cancelled->findText("Archivo · entrada.wav"), -1);  // only the event whose sound it is
    const auto result = Accept(dialog);
    EXPECT_EQ(result->Sounds.For(SoundEvents::PositionOpened), "file:/home/trader/sonidos/entrada.wav");
    // The unknown sound fell back to the first entry, which is silence, so accepting the dialog
    // replaces the unknown name with "none" for good.
    EXPECT_EQ(result->Sounds.For(SoundEvents::OrderCancelled), "none");
    EXPECT_EQ(result->Sounds.For(SoundEvents::LineAlarm), "builtin:Campana");

    const std::vector<vc::app::alerts::SoundChoice> choices = {{"Sin sonido", "none"}, {"Pulso", "builtin:Pulso"}};
    EXPECT_EQ(PreferencesDialog::IndexOf(choices, "builtin:Pulso"), 1);
    // The search compares the keys with their case, and -1 means no match; the dialog's fallback
    // to the first entry is a separate step.
    EXPECT_EQ(PreferencesDialog::IndexOf(choices, "builtin:pulso"), -1);
}

TEST(PreferencesDialogTest, SimulatedOrdersFollowTheOrdersBoxButKeepTheirMark) {
    Preferences p;
    p.NtfyOrders = true;
    p.NtfySimulatedOrders = true;
    PreferencesDialog dialog(p, nullptr, nullptr);
    QCheckBox* simulated = dialog.CheckBox("NtfySimulatedOrders");
    EXPECT_TRUE(simulated->isEnabled());
    // Switching orders off disables the dependent box without unticking it, so the user's choice
    // is still there when orders are switched on again, and it is stored meanwhile.
    dialog.CheckBox("NtfyOrders")->setChecked(false);
    EXPECT_FALSE(simulated->isEnabled());
    EXPECT_TRUE(simulated->isChecked());
    const auto result = Accept(dialog);
    EXPECT_FALSE(result->NtfyOrders);
    EXPECT_TRUE(result->NtfySimulatedOrders);

    p.NtfyOrders = false;
    // A second dialog that starts with orders off: the dependent box has to be disabled from the
    // start, not just after the first toggle.
    PreferencesDialog off(p, nullptr, nullptr);
    EXPECT_FALSE(off.CheckBox("NtfySimulatedOrders")->isEnabled());
    off.CheckBox("NtfyOrders")->setChecked(true);
    EXPECT_TRUE(off.CheckBox("NtfySimulatedOrders")->isEnabled());
}

TEST(PreferencesDialogTest, TheCacheSectionOnlyWithAClearAction) {
    bool hasTitle = false;
    {
        // Sizes alone are not enough: without an action to clear the cache, the section, its title
        // and its button are left out.
        PreferencesDialog dialog(Preferences{}, [] { return std::make_pair<std::int64_t, std::int64_t>(1, 2); }, nullptr);
        EXPECT_EQ(dialog.ClearButton(), nullptr);
        EXPECT_EQ(dialog.SizesText(), nullptr);
        for (const QLabel* l : dialog.findChildren<QLabel*>("sectionTitle")) hasTitle |= l->text() == "CACHÉ DE HISTÓRICO";
        EXPECT_FALSE(hasTitle);
    }
    {
        // The reverse case: with an action but no source of sizes, the section is there and its
        // text stays empty.
        PreferencesDialog dialog(Preferences{}, nullptr, [] {});
        ASSERT_NE(dialog.SizesText(), nullptr);
        EXPECT_EQ(dialog.SizesText()->text(), "");
    }
    // A megabyte is 1048576 bytes here: 1572864 is 1.5 of them. Below, 52428800 is 50 and the
    // extra 104858 is just over a tenth, which gives 50,1 with a decimal comma.
    std::int64_t history = 1572864;
    int cleared = 0;
    PreferencesDialog dialog(
        Preferences{}, [&] { return std::make_pair(history, std::int64_t{52428800 + 104858}); },
        [&] {
            ++cleared;
            history = 0;
        });
    // hasTitle is still false from the first dialog, so it can become true only through a title in
    // this one.
    for (const QLabel* l : dialog.findChildren<QLabel*>("sectionTitle")) hasTitle |= l->text() == "CACHÉ DE HISTÓRICO";
    EXPECT_TRUE(hasTitle);
    EXPECT_EQ(dialog.SizesText()->text(), "Histórico: 1,5 MB · Ticks grabados: 50,1 MB");
    EXPECT_EQ(dialog.ClearButton()->toolTip(),
              "Borra el histórico descargado (history.sqlite). Los ticks grabados no se tocan");
    // Shown first because isVisible is false for a widget whose window is not on screen, and the
    // checks on the confirm button depend on it.
    dialog.show();
    // The first click clears nothing; it brings up a second button that has to be pressed, and
    // that hides again once the work is done.
    dialog.ClearButton()->click();
    auto* confirm = dialog.findChild<QPushButton*>("clearCacheConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->text(), "Borrar el histórico descargado");
    confirm->click();
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(confirm->isVisible());
    EXPECT_EQ(dialog.SizesText()->text(), "Histórico: 0,0 MB · Ticks grabados: 50,1 MB");
    EXPECT_FALSE(dialog.Result());  // clearing is not accepting
    EXPECT_EQ(PreferencesDialog::Megabytes(0), "0,0 MB");
    // Large sizes stay in megabytes, with no change of unit and no separator of thousands.
    EXPECT_EQ(PreferencesDialog::Megabytes(1024LL * 1048576), "1024,0 MB");
}

TEST(PreferencesDialogTest, CancelEscapeAndTheCloseButtonGiveNoResult) {
    for (const char* how : {"cancel", "escape", "close"}) {
        // The outer optional tells whether the callback was called, the inner one whether it
        // brought a record. Dismissing has to give a call with no record, which a single optional
        // could not tell from no call.
        std::optional<std::optional<Preferences>> answer;
        QWidget owner;
        owner.show();
        auto* dialog = PreferencesDialog::AskAsync(&owner, Edited(), nullptr, nullptr,
                                                   [&](std::optional<Preferences> p) { answer = p; });
        dialog->NumberBox("DefaultStopTicks")->setValue(99);
        const std::string h = how;
        if (h == "cancel") dialog->CancelButton()->click();
        else if (h == "escape") QTest::keyClick(dialog, Qt::Key_Escape);
        else dialog->close();
        ASSERT_TRUE(answer) << how;
        EXPECT_FALSE(*answer) << how;
        // Carries out a deferred delete of the dialog now, while its owner still exists, since no
        // event loop runs between the turns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(PreferencesDialogTest, Picture) {
    const vc::test::ThemedApplication theme;
    // Both callbacks are given so that the cache section is in the picture, with about 24,1 MB and
    // exactly 700 MB.
    PreferencesDialog dialog(Edited(), [] { return std::make_pair<std::int64_t, std::int64_t>(25270000, 734003200); },
                             [] {});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Preferencias");
    EXPECT_EQ(dialog.width(), 700);
    EXPECT_EQ(dialog.TextBox("NtfyServer")->placeholderText(), "vacío = sin avisos push");
    vc::test::KeepPicture(dialog.grab().toImage(), "preferences-dialog.png");
    // The whole page, as it scrolls.
    auto* scroll = dialog.findChild<QScrollArea*>("dialogScroll");
    ASSERT_NE(scroll, nullptr);
    QWidget* page = scroll->widget();
    // The page is stretched to the height its contents ask for, because a grab draws a widget at
    // its present size and the first picture holds just the part in view.
    page->resize(page->width(), page->sizeHint().height());
    vc::test::KeepPicture(page->grab().toImage(), "preferences-dialog-page.png");
}

}  // namespace preferences_dialog_test
