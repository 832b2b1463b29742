/*
 * Runs a chart side pane through its public surface, with no chart engine behind it. The legend's
 * signals are emitted by hand in place of clicks, and the results are read both from the pane's
 * list in memory and from the indicator files on disk. The later tests set the history days, first
 * from the program and then through the selector and its dialog, and count the HistoryDaysChosen
 * signals to tell the two apart. Tests that touch files work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include "App/Chart/LoadingShield.h"
#include "App/Chart/PanelSettingsButton.h"
#include "App/Chart/SidePane.h"
#include "App/Dialogs/HistoryDaysDialog.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Structure/StrongObSettings.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/FileText.h"
#include "Support/RunUntil.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

namespace side_pane_test {

using vc::app::chart::SidePane;
using vc::core::indicators::ActiveIndicators;
using vc::core::market::Timeframes;
namespace fs = std::filesystem;

// Either path may be nullopt, which means the pane has no file of that kind. The average period
// only matters when the pane has to build its own defaults.
SidePane::Options PaneOptions(std::optional<fs::path> own, std::optional<fs::path> fallback, int period = 34) {
    SidePane::Options o;
    o.Instrument = vc::core::market::Instruments::Get("ES");
    o.Timeframe = Timeframes::H1;
    o.OwnIndicatorsFile = std::move(own);
    o.FallbackIndicatorsFile = std::move(fallback);
    o.DefaultAveragePeriod = period;
    return o;
}

TEST(SidePaneTest, StartsFromItsOwnFileElseTheFallbackElseTheSideDefaults) {
    vc::test::TempFolder folder;
    const fs::path own = folder / "indicators-side1.json";
    const fs::path fallback = folder / "fallback" / "indicators-side1.json";
    fs::create_directories(fallback.parent_path());
    // The periods 50, 60 and 200 differ on purpose: the period in the resulting list tells which
    // source the pane started from. The fallback also carries an extra "crt" entry.
    const ActiveIndicators ownList = ActiveIndicators::SidePaneDefaults(50);
    const ActiveIndicators fallbackList = ActiveIndicators::SidePaneDefaults(60).Add("crt");
    fallbackList.Save(fallback);
    const struct {
        const char* Name;
        bool OwnExists;
        std::optional<fs::path> Own;
        std::optional<fs::path> Fallback;
        ActiveIndicators Expected;
    } cases[] = {
        {"own file", true, own, fallback, ownList},
        {"own file missing: the defaults, not the fallback", false, own, fallback, ActiveIndicators::SidePaneDefaults(200)},
        {"no own file: the fallback", false, std::nullopt, fallback, fallbackList},
        {"neither", false, std::nullopt, std::nullopt, ActiveIndicators::SidePaneDefaults(200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The order counts: saves of the round before are settled first, then the file is removed,
        // then it is written again if the case wants it. Otherwise the file's presence would not
        // follow from OwnExists alone.
        vc::test::AllSaved();
        fs::remove(own);
        if (c.OwnExists) ownList.Save(own);
        SidePane pane(PaneOptions(c.Own, c.Fallback, 200));
        EXPECT_EQ(pane.Indicators().Items(), c.Expected.Items());
        // The legend has to start from the same list as the pane, since later edits arrive through
        // it.
        EXPECT_EQ(pane.Legend()->Active().Items(), c.Expected.Items());
        EXPECT_EQ(pane.Caption()->text(), "ES");
        EXPECT_EQ(pane.HistoryDays(), Timeframes::H1.DefaultHistoryDays);
        // The pane is never shown here, so isVisible() would be false for any child. isHidden()
        // tells whether the section itself was hidden.
        EXPECT_TRUE(pane.PanelSettings()->LowerTimeframeSection()->isHidden());
    }
}

TEST(SidePaneTest, SavesOnlyToItsOwnFileAndReportsAFailedSave) {
    vc::test::TempFolder folder;
    const fs::path fallback = folder / "indicators-side2.json";
    ActiveIndicators::SidePaneDefaults(200).Save(fallback);
    // The text of the file before the edit, to be compared once the pane has changed its list.
    const std::string before = vc::test::ReadSaved(fallback);
    {
        // A pane reading another window's file changes only its own list.
        SidePane reader(PaneOptions(std::nullopt, fallback));
        Q_EMIT reader.Legend()->AddRequested(QStringLiteral("crt"));
        EXPECT_EQ(reader.Indicators().Count("crt"), 1);
        EXPECT_EQ(vc::test::ReadSaved(fallback), before);
    }
    const fs::path own = folder / "window" / "indicators-side1.json";
    // The save below needs no folder of its own making; the failing save at the end starts from a
    // path where none can be made.
    fs::create_directories(own.parent_path());
    SidePane pane(PaneOptions(own, std::nullopt));
    Q_EMIT pane.Legend()->VisibilityChanged(QStringLiteral("vwap"), false);
    // Loading the file again, instead of asking the pane, shows that the change was written and
    // not only kept in memory.
    EXPECT_FALSE(ActiveIndicators::Load(own).Find("vwap")->Visible);

    // The strong order blocks' settings reach only a list that has the entry.
    vc::core::indicators::StrongObSettings ob;
    ob.MinObSizeTicks = 9;
    // The list has no "strong_ob" entry yet, so the answer is false. After AddRequested puts one
    // in, the same call answers true and its 9 ticks are found in the file.
    EXPECT_FALSE(pane.ApplyStrongOb(ob));
    Q_EMIT pane.Legend()->AddRequested(QStringLiteral("strong_ob"));
    EXPECT_TRUE(pane.ApplyStrongOb(ob));
    EXPECT_EQ(ActiveIndicators::Load(own).Find("strong_ob")->Settings.As<vc::core::indicators::StrongObSettings>().MinObSizeTicks, 9);

    // The file's folder is gone, a plain file in its place: the change acts, the failure is told.
    vc::test::AllSaved();
    fs::remove_all(own.parent_path());
    // A plain file under the folder's name makes creating that folder impossible. Removing the
    // folder alone would not do, because the save tries to create it.
    vc::test::WriteAll(own.parent_path(), "x");
    // Taken just before the change, so that notices from earlier saves are not counted.
    std::size_t mark = vc::core::common::FileNotices::Mark();
    Q_EMIT pane.Legend()->RemoveRequested(QStringLiteral("vwap"));
    // The entry is gone from the list although the save fails: the change is not rolled back.
    EXPECT_FALSE(pane.Indicators().Find("vwap"));
    EXPECT_NE(vc::test::SaveOutcome(own).find("No se pudo crear la carpeta"), std::string::npos);
    // One failed save gives exactly one notice, which names the file without its path.
    EXPECT_EQ(vc::test::NoticesWith(mark, "No se pudieron guardar los indicadores en «indicators-side1.json»").size(), 1u);
}

// Days from 1 to 3650 are kept, both ends included. 0, -3 and 3651 lie outside and become 365, the
// default of H4. The pane starts on H1, so ShowHistoryDays also has to switch the timeframe.
TEST(SidePaneTest, HistoryDaysOutsideOneToTenYearsFallBackToTheTimeframesDefault) {
    SidePane pane(PaneOptions(std::nullopt, std::nullopt));
    QSignalSpy chosen(&pane, &SidePane::HistoryDaysChosen);
    const struct {
        int Days;
        int Expected;
    } cases[] = {{45, 45}, {1, 1}, {3650, 3650}, {0, 365}, {-3, 365}, {3651, 365}};
    for (const auto& c : cases) {
        pane.ShowHistoryDays(Timeframes::H4, c.Days);
        EXPECT_EQ(pane.HistoryDays(), c.Expected) << c.Days;
        EXPECT_EQ(pane.Timeframe().Code, "H4");
        QComboBox* selector = pane.HistorySelector();
        // The number of days sits in the item's data, so a value such as 45 needs an item of its
        // own to be selected.
        EXPECT_EQ(selector->currentData().toInt(), c.Expected) << c.Days;
        EXPECT_EQ(selector->itemText(selector->count() - 1), "Otro…");
    }
    EXPECT_EQ(chosen.count(), 0);  // the program's own fills raise nothing
}

TEST(SidePaneTest, TheSelectorAndOtroChooseDaysAndCancellingReselectsThePreviousOnes) {
    QWidget window;
    window.resize(700, 500);
    // The window owns the pane and deletes it. The dialogs are also searched for below this
    // window.
    auto* pane = new SidePane(PaneOptions(std::nullopt, std::nullopt), &window);
    pane->resize(700, 500);
    window.show();
    QSignalSpy chosen(pane, &SidePane::HistoryDaysChosen);
    QComboBox* selector = pane->HistorySelector();
    const int start = pane->HistoryDays();  // 90 for H1

    // Changing the index from code counts as a choice here and raises the signal, unlike
    // ShowHistoryDays.
    selector->setCurrentIndex(selector->findData(30));
    EXPECT_EQ(pane->HistoryDays(), 30);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 30);

    // Waits for the dialog to appear. The pointer is looked up afresh on each poll, so it is null
    // if no dialog existed at the last look, and the callers assert on that.
    const auto dialog = [&] {
        vc::app::HistoryDaysDialog* found = nullptr;
        vc::test::RunUntil([&] { return (found = window.findChild<vc::app::HistoryDaysDialog*>()) && found->isVisible(); });
        return found;
    };
    // The last item is "Otro…", which opens the dialog instead of standing for a number of days.
    selector->setCurrentIndex(selector->count() - 1);
    auto* asked = dialog();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->Box()->value(), 30);
    asked->CancelButton()->click();
    EXPECT_EQ(pane->HistoryDays(), 30);
    // The selector was left on "Otro…" when the dialog opened, so cancelling has to move it back
    // to 30 without raising the signal.
    EXPECT_EQ(selector->currentData().toInt(), 30);
    EXPECT_EQ(chosen.count(), 1);
    // Deletes a dialog released with deleteLater() now. If it lingered, the next search could find
    // the old dialog instead of the new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Another number joins the choices; the same number again still asks for a reload.
    for (const int days : {45, 45}) {
        selector->setCurrentIndex(selector->count() - 1);
        asked = dialog();
        ASSERT_NE(asked, nullptr);
        asked->Box()->setValue(days);
        asked->LoadButton()->click();
        EXPECT_EQ(pane->HistoryDays(), days);
        EXPECT_EQ(selector->currentData().toInt(), days);
        EXPECT_EQ(chosen.back()[0].toInt(), days);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One signal for the 30 and one for each 45; the cancelled dialog adds none.
    EXPECT_EQ(chosen.count(), 3);
    // Makes sure that 45 was a real change from the starting days.
    EXPECT_NE(start, 45);
}

}  // namespace side_pane_test
