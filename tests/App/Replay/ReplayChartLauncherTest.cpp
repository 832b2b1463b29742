/*
 * Checks the way from a typed folder, day and hour to an open replay window. Madrid times are
 * parsed first on their own, then the launcher dialog is driven through its boxes, calendar and
 * buttons over a temporary data folder, and at the end the launcher itself opens a chart window.
 * The dialog finds its tape folder in replay-folder.txt and its instruments and days in the tape
 * names, so tapes have to exist before a dialog is built, unless the test is about a later rescan.
 * Exports finish after the click returns, and the tests wait for them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "App/Window/ChartWindow.h"
#include "App/Widgets/DateRangeCalendar.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Replay/ReplayChartLauncher.h"
#include "App/Replay/ReplayLauncherDialog.h"
#include "Core/Market/Tick.h"
#include "Storage/TickStore.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

namespace replay_chart_launcher_test {

using namespace std::chrono;
using vc::app::replay::ReplayChartLauncher;
using vc::app::replay::ReplayLauncherDialog;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

sys_days D(int y, unsigned m, unsigned d) { return sys_days(year{y} / month{m} / day{d}); }
// Puts the day in the calendar's own wording into failure messages.
std::string DayName(sys_days d) { return vc::app::DateRangeCalendar::Describe(d); }

TEST(ReplayChartLauncherTest, TryMadridReadsHoursAndMinutesWithMadridsOffset) {
    struct Case {
        const char* text;
        sys_days day;
        // An empty hour marks a text that has to be refused; the other two are then not read.
        std::optional<int> hour, minute, offsetHours;
    };
    // The two 2:30 rows pin down the clock changes. On 30 March that hour does not exist and on 26
    // October it comes twice; in both cases the typed 2:30 is kept with an offset of one hour. The
    // refused texts cover a wrong separator, a one-digit minute, values out of range, an inner
    // space and a sign, while spaces around the time are accepted.
    const Case cases[] = {
        {"9:05", D(2025, 7, 1), 9, 5, 2},       {"09:05", D(2025, 7, 1), 9, 5, 2},
        {" 15:30 ", D(2025, 1, 15), 15, 30, 1}, {"23:59", D(2025, 1, 15), 23, 59, 1},
        {"0:00", D(2025, 1, 15), 0, 0, 1},      {"2:30", D(2025, 3, 30), 2, 30, 1},  // skipped by the change
        {"2:30", D(2025, 10, 26), 2, 30, 1},    // repeated: the standard offset
        {"9.05", D(2025, 7, 1), {}, {}, {}},    {"15:3", D(2025, 7, 1), {}, {}, {}},
        {"", D(2025, 7, 1), {}, {}, {}},        {"24:00", D(2025, 7, 1), {}, {}, {}},
        {"12:60", D(2025, 7, 1), {}, {}, {}},   {"123:00", D(2025, 7, 1), {}, {}, {}},
        {"1 5:30", D(2025, 7, 1), {}, {}, {}},  {"+9:05", D(2025, 7, 1), {}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto moment = ReplayChartLauncher::TryMadrid(c.day, std::string_view(c.text));
        // An assertion, because the lines below read the moment and the expected numbers, which
        // exist only when both sides agree.
        ASSERT_EQ(moment.has_value(), c.hour.has_value()) << c.text;
        if (!moment) continue;
        EXPECT_EQ(moment->Local, local_days(c.day.time_since_epoch()) + hours(*c.hour) + minutes(*c.minute)) << c.text;
        EXPECT_EQ(moment->Offset, hours(*c.offsetHours)) << c.text;
    }
    EXPECT_FALSE(ReplayChartLauncher::TryMadrid(D(2025, 7, 1), std::nullopt));
    const auto summer = ReplayChartLauncher::TryMadrid(D(2025, 7, 1), std::string_view("9:05"));
    // 9:05 in July is two hours ahead of UTC, hence 7:05.
    EXPECT_EQ(summer->Utc(), sys_days(D(2025, 7, 1)) + hours(7) + minutes(5));
    // The month comes first in this text: 07/01/2025 is 1 July.
    EXPECT_EQ(summer->ToString(), "07/01/2025 09:05:00 +02:00");
    const ReplayChartLauncher::Choice choice{"/t", "MES", *summer, *summer};
    EXPECT_EQ(choice.ToString(),
              "Choice { Folder = /t, Instrument = MES, From = 07/01/2025 09:05:00 +02:00, To = 07/01/2025 09:05:00 +02:00 }");
}

class ReplayLauncherDialogTest : public ::testing::Test {
protected:
    // The dialog takes its first folder from replay-folder.txt, so the file has to be there before
    // Dialog() is called.
    void SetUp() override {
        fs::create_directories(tapes_);
        WriteAll(data_ / "replay-folder.txt", tapes_.string());
    }

    // The store is passed as a function that reads store_ when called, so it yields null until a
    // test sets one. Today is fixed to keep the results independent of the date of the run.
    std::unique_ptr<ReplayLauncherDialog> Dialog() {
        ReplayChartLauncher::Inputs inputs;
        inputs.DataFolder = data_.Path();
        inputs.TickStore = [this] { return store_; };
        inputs.Today = D(2025, 6, 1);
        return std::make_unique<ReplayLauncherDialog>(&parent_, inputs);
    }

    // The name carries the instrument and the day. The bytes do not matter to the listing, and one
    // test below even lists an empty file.
    void Tape(const std::string& name) { WriteAll(tapes_ / name, std::string(12, '\0')); }

    QWidget parent_;
    TempFolder data_;
    // Has to stay below data_, since members are initialised in the order of declaration and this
    // path is built from it.
    fs::path tapes_ = data_ / "cintas";
    std::shared_ptr<vc::storage::TickStore> store_;
};

// XYZ is not a known instrument and gives no entry, and the lower-case name adds none of its own.
// MES is selected although ES comes first in the list. Its tapes run from 10 January to 1 March,
// and 1 March minus 14 days is 15 February, a day inside that range.
TEST_F(ReplayLauncherDialogTest, ListsKnownInstrumentsAndPreselectsMesFourteenDaysBeforeItsLastTape) {
    for (const char* name : {"ES_20250102.bin", "MES_20250110.bin", "MES_20250301.bin", "mes_20250215.bin",
                             "XYZ_20250102.bin"})
        Tape(name);
    const auto dialog = Dialog();
    ASSERT_EQ(dialog->InstrumentList()->count(), 2);
    EXPECT_EQ(dialog->InstrumentList()->itemText(0), "ES");
    EXPECT_EQ(dialog->InstrumentList()->itemText(1), "MES");
    EXPECT_EQ(dialog->InstrumentList()->currentText(), "MES");
    EXPECT_EQ(dialog->Calendar()->MinDate, D(2025, 1, 10));
    EXPECT_EQ(dialog->Calendar()->MaxDate, D(2025, 3, 1));
    EXPECT_EQ(dialog->Calendar()->From, D(2025, 2, 15));
    EXPECT_EQ(dialog->Calendar()->To, D(2025, 2, 15));
    dialog->show();
    QCoreApplication::processEvents();
    vc::test::KeepPicture(dialog->grab().toImage(), "replay-launcher.png");

    // Fourteen days before 2 January would fall ahead of the first tape, so the start is held at
    // that tape's day.
    dialog->InstrumentList()->setCurrentIndex(0);  // ES spans one day: its first
    EXPECT_EQ(dialog->Calendar()->From, D(2025, 1, 2));
    EXPECT_EQ(dialog->Calendar()->MaxDate, D(2025, 1, 2));
}

TEST_F(ReplayLauncherDialogTest, TheListFollowsAnotherFolderOnlyWhenTheBoxLosesTheFocus) {
    const auto dialog = Dialog();
    EXPECT_EQ(dialog->InstrumentList()->count(), 0);
    fs::create_directories(data_ / "otra");
    WriteAll(data_ / "otra" / "ES_20250102.bin", "");
    dialog->FolderBox()->setText(QString::fromStdString((data_ / "otra").string()));
    // Setting the text alone does not read the folder again, which spares a scan for half-typed
    // paths.
    EXPECT_EQ(dialog->InstrumentList()->count(), 0);
    // The event is sent straight to the box, so the test does not depend on the desktop giving a
    // window the focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(dialog->FolderBox(), &out);
    EXPECT_EQ(dialog->InstrumentList()->count(), 1);
}

TEST_F(ReplayLauncherDialogTest, RefusedChoicesSayWhyAndKeepTheDialogOpen) {
    Tape("MES_20250110.bin");
    Tape("MES_20250120.bin");
    struct Case {
        const char* start;
        const char* end;
        sys_days first, last;
        std::string error;
    };
    // The tapes run from the 10th to the 20th. The 12th has no tape but lies between them, so its
    // row fails on the order of the hours, 15:00 being before 15:30. In the last row 0:30 on the
    // 10th in Madrid is 23:30 UTC on the 9th, one day before the first tape.
    const Case cases[] = {
        {"9.05", "22:00", D(2025, 1, 10), D(2025, 1, 10), "La hora tiene que ser del tipo 15:30 (hora de Madrid)."},
        {"15:30", "15:3", D(2025, 1, 10), D(2025, 1, 10), "La hora tiene que ser del tipo 15:30 (hora de Madrid)."},
        {"", "22:00", D(2025, 1, 10), D(2025, 1, 10), "La hora tiene que ser del tipo 15:30 (hora de Madrid)."},
        {"15:30", "15:00", D(2025, 1, 12), D(2025, 1, 12), "El fin tiene que ser posterior al inicio."},
        {"0:30", "22:00", D(2025, 1, 10), D(2025, 1, 12),
         "Esa fecha queda fuera de la cinta de MES: va del 10/01/2025 al 20/01/2025."},
    };
    for (const Case& c : cases) {
        // A new dialog for each row, so an error left by the row before cannot pass for this one.
        const auto dialog = Dialog();
        dialog->StartBox()->setText(QString::fromUtf8(c.start));
        dialog->EndBox()->setText(QString::fromUtf8(c.end));
        dialog->Calendar()->SetRange(c.first, c.last);
        dialog->OpenButton()->click();
        EXPECT_EQ(dialog->ErrorLine()->text().toStdString(), c.error) << c.start;
        // isHidden rather than isVisible: the dialog is not shown here, and a child of an unshown
        // window does not count as visible.
        EXPECT_FALSE(dialog->ErrorLine()->isHidden());
        // Result() is the launcher's choice, while result() below is QDialog's own code, which
        // stays 0 as long as the dialog has not been accepted.
        EXPECT_FALSE(dialog->Result());
        EXPECT_EQ(dialog->result(), 0);
    }
    EXPECT_EQ(ReadAll(data_ / "replay-folder.txt"), tapes_.string());  // nothing saved
}

TEST_F(ReplayLauncherDialogTest, WithoutTapesTheErrorIsTheHelpForTheFolder) {
    // The spaces around the path are in the file on purpose; the message has to name the folder
    // without them.
    WriteAll(data_ / "replay-folder.txt", "  /no/existe ");
    const auto dialog = Dialog();
    dialog->OpenButton()->click();
    // Only the first 69 bytes are compared, up to the start of the help's next sentence, so the
    // rest of the help can be reworded.
    EXPECT_EQ(dialog->ErrorLine()->text().toStdString().substr(0, 69),
              "No hay ficheros de ticks (INSTRUMENTO_aaaammdd.bin) en /no/existe. La");
}

TEST_F(ReplayLauncherDialogTest, DaysWithoutATapeAreStruckAndAnEmptyFolderSaysSoAtOnce) {
    // An empty folder: no day of either month can be picked, and the help shows before "Abrir replay".
    {
        const auto dialog = Dialog();
        dialog->show();
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->ErrorLine()->isHidden());
        EXPECT_TRUE(dialog->ErrorLine()->text().startsWith("No hay ficheros de ticks"));
        const auto* calendar = dialog->Calendar();
        // DayButton gives null for a day without a button, and such days are passed over.
        for (sys_days day = calendar->DisplayedMonth(); day < calendar->DisplayedMonth() + days(60); day += days(1))
            if (QPushButton* button = calendar->DayButton(day)) EXPECT_FALSE(button->isEnabled()) << DayName(day);
        // The help shows inside the dialog whatever its page's scroll position.
        const QRect help(dialog->ErrorLine()->mapTo(dialog.get(), QPoint(0, 0)), dialog->ErrorLine()->size());
        EXPECT_TRUE(dialog->rect().contains(help));
        // The label wraps, so it needs at least the height its text takes at this width, or the
        // last lines would be cut off.
        EXPECT_GE(help.height(), dialog->ErrorLine()->heightForWidth(help.width()));
    }
    // Tapes on the 10th and the 13th: the days between are struck, the taped ones can be picked.
    Tape("MES_20250110.bin");
    Tape("MES_20250113.bin");
    const auto dialog = Dialog();
    EXPECT_TRUE(dialog->ErrorLine()->isHidden());
    const auto* calendar = dialog->Calendar();
    // The 9th and the 14th lie outside the span of the tapes, the 11th and 12th are gaps inside
    // it. Both kinds have to be disabled.
    const std::vector<std::pair<sys_days, bool>> expected = {
        {D(2025, 1, 9), false}, {D(2025, 1, 10), true}, {D(2025, 1, 11), false},
        {D(2025, 1, 12), false}, {D(2025, 1, 13), true}, {D(2025, 1, 14), false}};
    for (const auto& [day, enabled] : expected) {
        ASSERT_NE(calendar->DayButton(day), nullptr) << DayName(day);
        EXPECT_EQ(calendar->DayButton(day)->isEnabled(), enabled) << DayName(day);
    }
}

TEST_F(ReplayLauncherDialogTest, AGoodChoiceIsTheResultAndTheFolderIsRemembered) {
    Tape("MES_20250110.bin");
    Tape("MES_20250120.bin");
    const auto dialog = Dialog();
    dialog->FolderBox()->setText(QString::fromStdString("  " + tapes_.string() + " "));
    // The range reaches five days past the last tape. The choice is still accepted, but its end
    // falls on the 20th.
    dialog->Calendar()->SetRange(D(2025, 1, 20), D(2025, 1, 25));  // the end may pass the last tape
    dialog->OpenButton()->click();
    ASSERT_TRUE(dialog->Result());
    EXPECT_EQ(dialog->Result()->Folder, tapes_.string());
    EXPECT_EQ(dialog->Result()->Instrument, "MES");
    // The hour boxes were left alone, so their initial 15:30 and 22:00 apply. In January Madrid is
    // one hour ahead, which makes them 14:30 and 21:00 UTC.
    EXPECT_EQ(dialog->Result()->From.Utc(), sys_days(D(2025, 1, 20)) + hours(14) + minutes(30));
    EXPECT_EQ(dialog->Result()->To.Utc(), sys_days(D(2025, 1, 20)) + hours(21));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ReadAll(data_ / "replay-folder.txt"), tapes_.string());
}

TEST_F(ReplayLauncherDialogTest, ExportWritesTapesKeepsUnchangedDaysAndListsTheNewInstrument) {
    store_ = std::make_shared<vc::storage::TickStore>(data_ / "ticks.sqlite");
    const double jan2 = 1735776000;
    // One tick a minute after midnight UTC on each of two days. Their sizes add up to 3, yet the
    // status says 2 trades, because it counts ticks.
    store_->Save("ES", std::vector<vc::core::market::Tick>{{jan2 + 60, 5000, 1}, {jan2 + 86400 + 60, 5001, 2}});
    const auto dialog = Dialog();
    // Runs one export and returns its status line. Opening is checked as disabled before the wait,
    // while the export is still pending, and both buttons have to be back afterwards.
    const auto exportOnce = [&] {
        dialog->ExportButton()->click();
        EXPECT_FALSE(dialog->OpenButton()->isEnabled());
        EXPECT_TRUE(vc::test::RunUntil([&] { return !dialog->Exporting(); }));
        EXPECT_TRUE(dialog->ExportButton()->isEnabled());
        EXPECT_TRUE(dialog->OpenButton()->isEnabled());
        return dialog->ExportStatus()->text().toStdString();
    };
    EXPECT_EQ(exportOnce(), "Exportados 2 días (2 trades) a " + tapes_.string() + ".");
    // The list was empty when the dialog was built, so the export itself has to read the folder
    // again and select what it finds.
    EXPECT_EQ(dialog->InstrumentList()->currentText(), "ES");
    EXPECT_EQ(exportOnce(),
              "Exportados 0 días (0 trades) a " + tapes_.string() + ". 2 días ya existentes se han respetado.");
    // A second tick on the first day makes that day's tape out of date. The day is written again
    // whole, hence 2 trades and not 1, and the unchanged second day is left as it is.
    store_->Save("ES", std::vector<vc::core::market::Tick>{{jan2 + 61, 5000, 1}});
    EXPECT_EQ(exportOnce(),
              "Exportados 1 días (2 trades) a " + tapes_.string() + ". 1 días ya existentes se han respetado.");
}

TEST_F(ReplayLauncherDialogTest, ARelativeFolderLiesInTheDataFolder) {
    store_ = std::make_shared<vc::storage::TickStore>(data_ / "ticks.sqlite");
    store_->Save("ES", std::vector<vc::core::market::Tick>{{1735776000 + 60, 5000, 1}});
    const auto dialog = Dialog();
    // The folder does not exist yet. The export trims the name, places it under the data folder
    // and creates it.
    dialog->FolderBox()->setText(" relativa ");
    dialog->ExportButton()->click();
    EXPECT_TRUE(vc::test::RunUntil([&] { return !dialog->Exporting(); }));
    const fs::path inData = data_ / "relativa";
    EXPECT_EQ(dialog->ExportStatus()->text().toStdString(), "Exportados 1 días (1 trades) a " + inData.string() + ".");
    EXPECT_TRUE(fs::exists(inData / "ES_20250102.bin"));
    // A relative path resolved by the system would have ended up in the process's current folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "relativa"));
    EXPECT_EQ(dialog->InstrumentList()->currentText(), "ES");
}

TEST_F(ReplayLauncherDialogTest, ExportProblemsAreOneStatusLine) {
    {
        // store_ is still null, so the answer is there right after the click, without a wait. The
        // blank folder below is refused just as early.
        const auto dialog = Dialog();  // no store
        dialog->ExportButton()->click();
        EXPECT_EQ(dialog->ExportStatus()->text(), "No se pudo abrir la base de ticks grabados.");
        EXPECT_FALSE(dialog->ExportStatus()->isHidden());
    }
    store_ = std::make_shared<vc::storage::TickStore>(data_ / "ticks.sqlite");
    {
        const auto dialog = Dialog();
        dialog->FolderBox()->setText("  ");
        dialog->ExportButton()->click();
        EXPECT_EQ(dialog->ExportStatus()->text(), "Indica primero la carpeta de ticks.");
    }
    {
        // The store exists but holds no ticks, which is found out only by the running export, so
        // this message has to be waited for.
        const auto dialog = Dialog();
        dialog->ExportButton()->click();
        EXPECT_TRUE(vc::test::RunUntil([&] { return !dialog->Exporting(); }));
        EXPECT_EQ(dialog->ExportStatus()->text(),
                  "La app todavía no ha grabado ticks: se graban mientras está abierta y conectada al broker.");
    }
    store_->Save("ES", std::vector<vc::core::market::Tick>{{1735776000, 5000, 1}});
    // A plain file stands where the folder should be, so the export fails while it is running.
    WriteAll(data_ / "fichero", "x");
    {
        const auto dialog = Dialog();
        dialog->FolderBox()->setText(QString::fromStdString((data_ / "fichero").string()));
        dialog->ExportButton()->click();
        EXPECT_TRUE(vc::test::RunUntil([&] { return !dialog->Exporting(); }));
        EXPECT_TRUE(dialog->ExportStatus()->text().startsWith("No se pudo exportar: ")) << dialog->ExportStatus()->text().toStdString();
        // A failed export has to give the button back too, or the dialog could no longer open a
        // replay.
        EXPECT_TRUE(dialog->OpenButton()->isEnabled());
    }
}

TEST_F(ReplayLauncherDialogTest, AnExportThatEndsAfterTheDialogClosedTouchesNothing) {
    store_ = std::make_shared<vc::storage::TickStore>(data_ / "ticks.sqlite");
    store_->Save("ES", std::vector<vc::core::market::Tick>{{1735776000, 5000, 1}});
    auto dialog = Dialog();
    dialog->ExportButton()->click();
    // The dialog is destroyed right after the click, so the export has to reach its end without
    // it.
    dialog.reset();
    EXPECT_TRUE(vc::test::RunUntil([&] { return fs::exists(tapes_ / "ES_20250102.bin"); }));
    // Once the tape exists, a late notice to the dialog may still be queued. These rounds deliver
    // it here, where touching the destroyed dialog would break the test; there is nothing else to
    // compare.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

TEST_F(ReplayLauncherDialogTest, OpeningShowsANewWindowReplayingTheChosenMomentsOfTheTapes) {
    for (const char* name : {"MES_20250110.bin", "MES_20250301.bin"}) Tape(name);
    std::unique_ptr<vc::app::ChartWindow> opened;
    std::vector<std::string> asked;
    ReplayChartLauncher::Inputs inputs;
    inputs.DataFolder = data_.Path();
    inputs.Today = D(2025, 6, 1);
    // The test owns the window and hands out a bare pointer, so opened has to outlive the
    // launcher's use of it.
    inputs.CreateReplayChart = [&](const std::string& symbol) {
        asked.push_back(symbol);
        vc::app::ChartWindow::Inputs in;
        in.Symbol = symbol;
        opened = std::make_unique<vc::app::ChartWindow>(in);
        return opened.get();
    };
    // Returns with the dialog still open, which is why it can be looked up among the parent's
    // children and clicked.
    ReplayChartLauncher::OpenAsync(&parent_, inputs);
    auto* dialog = parent_.findChild<ReplayLauncherDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->OpenButton()->click();
    ASSERT_EQ(asked, std::vector<std::string>{"MES"});
    ASSERT_TRUE(opened && opened->IsReplay());
    EXPECT_TRUE(opened->isVisible());
    // Without a parent the chart is a window of its own and does not close along with the one that
    // launched it.
    EXPECT_FALSE(opened->parentWidget());
    EXPECT_EQ(opened->windowTitle(), "VeltranoCharts · MES · Replay");
    // 15 February (14 days before the last tape) from 15:30 to 22:00 Madrid, UTC+1 in winter.
    EXPECT_EQ(opened->ReplayAwareNow(), sys_days(D(2025, 2, 15)) + hours(14) + minutes(30));
    EXPECT_EQ(opened->ReplayDriver()->To(), sys_days(D(2025, 2, 15)) + hours(21));
    // The replay waits at its first moment, so the chart's idea of now is the chosen start and not
    // the computer's clock.
    EXPECT_EQ(opened->ReplayDriver()->Position(), opened->ReplayAwareNow());
    opened->CloseConfirmed();
    opened.reset();
}

TEST_F(ReplayLauncherDialogTest, CancellingOpensNothing) {
    bool created = false;
    ReplayChartLauncher::Inputs inputs;
    inputs.DataFolder = data_.Path();
    // Runs only if the launcher goes on to ask for a window, so the flag shows whether cancelling
    // stopped it in time.
    inputs.CreateReplayChart = [&](const std::string&) -> vc::app::ChartWindow* {
        created = true;
        return nullptr;
    };
    ReplayChartLauncher::OpenAsync(&parent_, inputs);
    auto* dialog = parent_.findChild<ReplayLauncherDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->CancelButton()->click();
    EXPECT_FALSE(created);
}

// The callback has to run even when no dialog can be shown, or a caller waiting for the answer
// would hang. It runs before Ask returns, as no events are processed here.
TEST(ReplayChartLauncherAskTest, WithoutAParentNothingIsShownAndTheAnswerIsNone) {
    bool answered = false;
    ReplayChartLauncher::Ask(nullptr, {}, [&](std::optional<ReplayChartLauncher::Choice> choice) {
        answered = true;
        EXPECT_FALSE(choice);
    });
    EXPECT_TRUE(answered);
}

}  // namespace replay_chart_launcher_test
