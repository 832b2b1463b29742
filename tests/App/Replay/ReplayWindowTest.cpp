/*
 * Drives a real replay window against small tick tapes written to a temporary folder, and checks
 * what it reads from its fields, refuses, runs, cancels and exports. The fixture writes the tapes
 * and the remembered folder, then builds the window on them; a test sets fields, clicks, and
 * compares the status line, the results tabs or the files left on disk. Refusals are read straight
 * after the click, while runs and file writes need a wait on a condition. The window is a raw
 * pointer that some tests delete and build again, so it must point to a live window when the
 * fixture takes it down. The last test reaches the window through a chart's menu.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "App/AutoStrategies/ScheduleEditor.h"
#include "App/AutoStrategies/StrategyHelp.h"
#include "App/Replay/NumberField.h"
#include "App/Replay/ReplayResultsView.h"
#include "App/Replay/ReplayWindow.h"
#include "App/Settings/FilePicker.h"
#include "App/Window/ChartWindow.h"
#include "Core/AutoStrategies/StrategyPreset.h"
#include "Core/Market/Tick.h"
#include "Core/Replay/ReplayEngine.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Support/FileText.h"
#include "Support/Pictures.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/UtcTime.h"
#include "Support/UiThreadWrites.h"

namespace replay_window_test {

using namespace std::chrono;
using vc::app::replay::ReplayWindow;
using vc::app::settings::FilePicker;
using vc::app::settings::FileRequest;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

// Answers every picker with the path the test set (none: cancelled) and keeps what it was asked.
class AnsweringPicker final : public FilePicker {
public:
    // Calls back before it returns, so a test has to set Answer before it clicks, and what the
    // click leads to can be checked on the next line.
    void ChooseSaveFile(QWidget*, const FileRequest& request, Chosen chosen) override {
        Asked = request;
        chosen(Answer);
    }
    void ChooseOpenFile(QWidget*, const FileRequest& request, Chosen chosen) override {
        Asked = request;
        chosen(Answer);
    }
    void ChooseFolder(QWidget*, const QString& title, Chosen chosen) override {
        // A folder request replaces just the title; the other members of Asked keep what an
        // earlier file request left there.
        Asked.Title = title;
        chosen(Answer);
    }
    std::optional<fs::path> Answer;
    FileRequest Asked;
};

class ReplayWindowTest : public ::testing::Test {
protected:
    // Runs before each test body. The tapes and the remembered folder have to exist before the
    // window is built, since the tests expect it to come up with that folder in its field.
    void SetUp() override {
        // Three days of a random walk of MES from 9:00 Madrid, one trade every 3 s.
        for (int d = 0; d < 3; ++d) {
            // A fixed seed per day (11, 12, 13) makes the same prices come out on each run, so the
            // trades a test relies on do not come and go.
            std::mt19937 rng(static_cast<unsigned>(11 + d));
            std::vector<vc::core::market::Tick> ticks;
            std::int32_t price = 20000;
            int drift = 0;
            // 8:00 UTC is 9:00 in Madrid in early March, before summer time. 8000 trades at 3 s
            // apart cover 24000 s, so a day's tape ends 3 s short of 14:40 UTC.
            const double start = vc::test::Utc(2025, 3, 3 + d, 8, 0);
            for (int i = 0; i < 8000; ++i) {
                // A new drift of -1, 0 or 1 every 200 trades, which is ten minutes, gives the walk
                // short trends instead of plain noise.
                if (i % 200 == 0) drift = static_cast<int>(rng() % 3) - 1;
                const int r = static_cast<int>(rng() % 100);
                // With drift 0 the price rises for r in 0-34, falls for 65-99 and stays for the 30
                // values between. With drift 1 the limits move to 47 and 77, so 47% of the trades
                // rise and 23% fall; drift -1 mirrors that.
                if (r < 35 + drift * 12) ++price;
                else if (r >= 65 + drift * 12) --price;
                // The price is counted in whole ticks and scaled here: 20000 ticks of 0.25 is a
                // start at 5000. Counting in integers keeps rounding errors from piling up over
                // the walk.
                ticks.push_back({start + i * 3.0, price * 0.25, 1});
            }
            const vc::test::FixtureWrites fixture;  // the test's own files
            vc::core::replay::TickTapeWriter::Write(tapes_, "MES", year{2025} / March / (3 + d), ticks, 0.25);
        }
        WriteAll(data_ / "replay-folder.txt", tapes_.string());
        window_ = new ReplayWindow({data_.Path(), &picker_});
        window_->FromBox()->setDate(QDate(2025, 3, 3));
        window_->ToBox()->setDate(QDate(2025, 3, 5));
    }

    void TearDown() override {
        // Taken before the window is deleted, because it is the window that hands it out. It does
        // not keep the engine alive, so it can show when the last owner has let go.
        const auto engine = window_->Engine();
        window_->Cancel();
        // The run is cancelled and waited for before the delete, so a test may end with a run
        // still going. When nothing runs, the condition already holds.
        RunEnded();
        delete window_;
        // The run's thread lets the engine go when it ends.
        EXPECT_TRUE(vc::test::RunUntil([&] { return engine.expired(); }));
    }

    bool RunEnded() { return vc::test::RunUntil([&] { return !window_->Running(); }); }
    std::string Status() const { return window_->Status()->text().toStdString(); }
    // The first slot's end moved before its start (08:00 to 07:00): not a schedule.
    void ReverseFirstSlot() {
        // Looks the combo box up by its object name inside the first row, so the schedule must
        // still have a row. findText gives -1 for a missing entry, which would clear the choice
        // rather than reverse the slot.
        auto* end = window_->ScheduleBox()->RowFrames()[0]->findChild<QComboBox*>("scheduleEnd");
        end->setCurrentIndex(end->findText("07:00"));
    }

    TempFolder data_;
    // Built from data_, so it has to stay declared after it: members are initialised in the order
    // of declaration.
    fs::path tapes_ = data_ / "cintas";
    // The window is given this object's address, so it has to outlive the window; TearDown deletes
    // the window while the fixture's members still exist.
    AnsweringPicker picker_;
    // Owned by the fixture through a plain pointer, because a closed window deletes itself and a
    // smart pointer would delete it a second time.
    ReplayWindow* window_ = nullptr;
};

TEST_F(ReplayWindowTest, TheDefaultFieldsMakeTheDefaultSettings) {
    const auto s = window_->ReadSettings();
    EXPECT_EQ(s.TickFolder, tapes_.string());
    EXPECT_EQ(s.Instrument, "MES");
    EXPECT_EQ(s.TimeframeSeconds, 60);
    // A default-built record with just the folder and the two dates copied over. Comparing whole
    // records then checks the remaining fields against the engine's own defaults, including fields
    // added later if the comparison covers them.
    vc::core::replay::ReplaySettings expected;
    expected.TickFolder = s.TickFolder;
    expected.From = s.From;
    expected.To = s.To;
    EXPECT_EQ(s, expected);

    // Spaces are trimmed and the letters raised, so this reads as MES. The next fields show the
    // rules for numbers: the comma is the decimal sign, a count of contracts drops its fraction
    // (2,9 gives 2), and a value over the maximum is held at it (500 gives 100).
    window_->InstrumentBox()->setText(" mes ");
    window_->Number("Objetivo (R)")->setText("");          // empty: its default
    window_->Number("Margen por contrato ($, 0 = sin límite)")->setText("");  // empty: 0
    window_->Number("Contratos por orden")->setText("2,9");  // truncated
    window_->Number("Tamaño del tick")->setText("500");     // over the maximum
    ReverseFirstSlot();
    // The first entry of the list is 30 seconds, as the check of TimeframeSeconds below confirms;
    // other tests here pick it by the same index.
    window_->TimeframeList()->setCurrentIndex(0);
    const auto t = window_->ReadSettings();
    EXPECT_EQ(t.Instrument, "MES");
    EXPECT_EQ(t.Strategy.RiskReward, 1);
    EXPECT_EQ(t.Strategy.MarginPerContract, 0);
    EXPECT_EQ(t.Strategy.Contracts, 2);
    EXPECT_EQ(t.TickSize, 100);
    EXPECT_EQ(t.Strategy.Sessions, "");
    EXPECT_EQ(t.TimeframeSeconds, 30);
    EXPECT_EQ(ReplayWindow::TimeframeName(30), "30s");
    EXPECT_EQ(ReplayWindow::TimeframeName(60), "1min");
    EXPECT_EQ(ReplayWindow::TimeframeName(3600), "1h");
    EXPECT_EQ(ReplayWindow::TimeframeName(86400), "1d");
}

TEST_F(ReplayWindowTest, TheScheduleEditorGivesTheSessionsAndEveryRowExplainsItsField) {
    auto* schedule = window_->ScheduleBox();
    EXPECT_EQ(window_->ReadSettings().Strategy.Sessions, "8:00-21:00");
    // Two slots given as text must come back as the same text, with no zero before the 9, although
    // the boxes of the editor list hours such as 07:00.
    schedule->SetText("9:00-14:00, 15:30-21:00");
    EXPECT_EQ(window_->ReadSettings().Strategy.Sessions, "9:00-14:00, 15:30-21:00");
    using vc::app::autostrategies::StrategyHelp;
    for (const char* label : {"Horario", "Contratos por orden", "Mecha máxima (%)", "Instrumento", "Velas de"}) {
        const auto help = StrategyHelp::For(label);
        ASSERT_TRUE(help) << label;
        // The schedule's row is the parent of the editor itself. The other rows are found through
        // the label that shows the field's name, whose parent holds the tooltip.
        QWidget* row = schedule->parentWidget();
        if (std::string_view(label) != "Horario") {
            row = nullptr;
            for (QLabel* l : window_->findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8(label)) row = l->parentWidget();
        }
        ASSERT_NE(row, nullptr) << label;
        EXPECT_EQ(row->toolTip().toStdString(), *help) << label;
    }
}

TEST_F(ReplayWindowTest, RefusedFieldsAreOneStatusLineAndNothingIsSaved) {
    // Two folders that exist but cannot serve a run on MES: one with tapes of ES, whose names give
    // the days the message lists (20250102 becomes 02/01/2025), and one with no tapes in it.
    fs::create_directories(data_ / "es");
    for (const char* name : {"ES_20250102.bin", "ES_20250110.bin"}) WriteAll(data_ / "es" / name, "");
    fs::create_directories(data_ / "vacia");
    // One refusal: the change that spoils an otherwise valid form, and the full status line it
    // must give. The lambdas reach window_ through the fixture when they are called, so they act
    // on the window built for their own turn, not on the one that existed when the list was made.
    struct Case {
        std::function<void()> set;
        std::string status;
    };
    const std::vector<Case> cases = {
        {[&] { window_->FolderBox()->setText("/no/existe"); },
         "No encuentro la carpeta de ticks. Elige la que contiene los archivos MES_yyyymmdd.bin."},
        {[&] { ReverseFirstSlot(); },
         "Horario no válido: añade al menos un tramo y revisa que ninguno termine antes de empezar ni se solape con "
         "otro."},
        {[&] { window_->ToBox()->setDate(QDate(2025, 3, 2)); }, "La fecha final es anterior a la inicial."},
        {[&] { window_->Number("Capital inicial ($)")->setText("1000"); },
         "El capital inicial (1.000 $) no cubre el margen de 1 contrato(s) (2.000 $): no se colocaría ninguna orden. "
         "Sube el capital, baja el margen por contrato o pon el margen a 0."},
        {[&] { window_->FolderBox()->setText(QString::fromStdString((data_ / "es").string())); },
         "No hay ticks de MES en esa carpeta. Hay de: ES (02/01/2025 a 10/01/2025)."},
        {[&] { window_->FolderBox()->setText(QString::fromStdString((data_ / "vacia").string())); },
         "No hay ficheros de ticks (INSTRUMENTO_aaaammdd.bin) en " + (data_ / "vacia").string() +
             ". La aplicación graba los ticks mientras está abierta y conectada al broker; para usarlos aquí hay que "
             "convertirlos a estos ficheros por día (botón «Exportar ticks grabados» de Replay en el gráfico), o "
             "copiar a esa carpeta los que ya tengas."},
        {[&] {
             // Both dates move past the tapes, which end on 5 March. The range itself is in order,
             // so the refusal is about missing days and names the ones that are there.
             window_->FromBox()->setDate(QDate(2025, 4, 1));
             window_->ToBox()->setDate(QDate(2025, 4, 2));
         },
         "No hay ticks de MES entre esas fechas. Hay del 03/03/2025 al 05/03/2025."},
    };
    // Removed so that finding the file again later would prove that a refused run had saved the
    // folder.
    fs::remove(data_ / "replay-folder.txt");
    for (const Case& c : cases) {
        // A fresh window for each case, since a spoiled field would otherwise stay and hide the
        // next refusal. The folder is typed in because the file that remembered it is gone.
        delete window_;
        window_ = new ReplayWindow({data_.Path(), &picker_});
        window_->FolderBox()->setText(QString::fromStdString(tapes_.string()));
        window_->FromBox()->setDate(QDate(2025, 3, 3));
        window_->ToBox()->setDate(QDate(2025, 3, 5));
        c.set();
        window_->RunButton()->click();
        EXPECT_EQ(Status(), c.status);
        EXPECT_FALSE(window_->Running());
        EXPECT_FALSE(fs::exists(data_ / "replay-folder.txt")) << c.status;
    }
    // A margin of 0 always passes the capital check.
    window_->FromBox()->setDate(QDate(2025, 3, 3));
    // The last case left the dates in April and the folder on the good tapes, so putting the dates
    // back makes the form valid again.
    window_->ToBox()->setDate(QDate(2025, 3, 5));
    window_->Number("Margen por contrato ($, 0 = sin límite)")->setText("0");
    window_->Number("Capital inicial ($)")->setText("0");
    window_->RunButton()->click();
    // The run is left going on purpose; TearDown cancels it and waits.
    EXPECT_TRUE(window_->Running());
}

TEST_F(ReplayWindowTest, EnterRunsAndTheResultsFillTheRightColumn) {
    std::vector<std::string> stages;
    // Keeps the first word of each progress message and drops repeats in a row, so many "Leyendo
    // …" messages become one stage. A message without a space is kept whole, as find then gives
    // npos.
    window_->ProgressShown = [&](const vc::core::replay::ReplayProgress& p) {
        const std::string word = p.Message.substr(0, p.Message.find(' '));
        if (stages.empty() || stages.back() != word) stages.push_back(word);
    };
    window_->InstrumentBox()->setText("mes ");
    // Return in a text field has to start the run as the button does, here with an instrument in
    // small letters and a trailing space.
    QTest::keyClick(window_->InstrumentBox(), Qt::Key_Return);
    ASSERT_TRUE(window_->Running());
    EXPECT_FALSE(window_->RunButton()->isEnabled());
    // isHidden tells whether the widget itself was hidden. isVisible would be no use here, as it
    // is also false for a child of a window that has not been shown.
    EXPECT_FALSE(window_->CancelButton()->isHidden());
    EXPECT_FALSE(window_->Progress()->isHidden());
    ASSERT_TRUE(RunEnded());
    EXPECT_NE(Status().find(" velas · 3 días · "), std::string::npos) << Status();
    EXPECT_TRUE(window_->RunButton()->isEnabled());
    EXPECT_TRUE(window_->CancelButton()->isHidden());
    EXPECT_TRUE(window_->Progress()->isHidden());
    EXPECT_EQ(ReadAll(data_ / "replay-folder.txt"), tapes_.string());
    EXPECT_EQ(window_->Results()->Tabs()->count(), 4);
    EXPECT_TRUE(std::find(stages.begin(), stages.end(), "Leyendo") != stages.end());

    // Strategy fields changed: the candles are not built again.
    stages.clear();
    // The target is a strategy setting and does not shape the candles, so a second run with the
    // same folder, dates and timeframe can go without the reading stage. The list of stages was
    // cleared first so that it holds just this run's.
    window_->Number("Objetivo (R)")->setText("2");
    window_->RunButton()->click();
    ASSERT_TRUE(RunEnded());
    EXPECT_TRUE(std::find(stages.begin(), stages.end(), "Leyendo") == stages.end());
    EXPECT_NE(Status().find(" velas · 3 días · "), std::string::npos) << Status();
}

TEST_F(ReplayWindowTest, PictureOfTheWindowAfterARunWithTrades) {
    const vc::test::ThemedApplication theme;
    // SetUp built its window before the theme existed, so it is replaced by one built under it.
    delete window_;
    window_ = new ReplayWindow({data_.Path(), &picker_});
    window_->FromBox()->setDate(QDate(2025, 3, 3));
    window_->ToBox()->setDate(QDate(2025, 3, 5));
    window_->resize(ReplayWindow::DefaultWidth, ReplayWindow::DefaultHeight);
    window_->RunButton()->click();
    ASSERT_TRUE(RunEnded());
    // The fourth tab carries the number of trades in its caption. With none, the pictures would
    // show an empty table and be of little use.
    EXPECT_NE(window_->Results()->Tabs()->tabText(3), "Operaciones (0)");
    vc::test::KeepPicture(window_->grab().toImage(), "backtest-window.png");
    window_->Results()->Tabs()->setCurrentIndex(3);
    vc::test::KeepPicture(window_->grab().toImage(), "backtest-window-trades.png");
}

TEST_F(ReplayWindowTest, CancelSaysCancelledAndKeepsTheLastResults) {
    window_->RunButton()->click();
    ASSERT_TRUE(RunEnded());
    // The caption with its count of trades stands for the results as a whole: if a cancelled run
    // had replaced them, the count would be likely to differ.
    const QString tab = window_->Results()->Tabs()->tabText(3);
    window_->TimeframeList()->setCurrentIndex(0);  // the candles must be built again
    window_->RunButton()->click();
    window_->CancelButton()->click();
    ASSERT_TRUE(RunEnded());
    // The run may have finished before the cancellation reached it.
    if (Status() == "Cancelado.") EXPECT_EQ(window_->Results()->Tabs()->tabText(3), tab);
    else EXPECT_NE(Status().find(" velas · "), std::string::npos) << Status();
    EXPECT_TRUE(window_->Progress()->isHidden());
    EXPECT_TRUE(window_->CancelButton()->isHidden());
}

TEST_F(ReplayWindowTest, ClosingDuringARunNeverTouchesTheClosedWindow) {
    // Taken from the window that is about to go, to follow its engine after the window no longer
    // exists.
    const auto engine = window_->Engine();
    window_->RunButton()->click();
    window_->close();  // deletes itself once events run
    // No event loop runs here, so the deferred delete is carried out by hand. From this point the
    // old pointer is dangling until the next line replaces it, which also gives TearDown a live
    // window to delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window_ = new ReplayWindow({data_.Path(), &picker_});
    EXPECT_TRUE(vc::test::RunUntil([&] { return engine.expired(); }));
}

TEST_F(ReplayWindowTest, ExportWritesAPresetThatReadsBack) {
    window_->TimeframeList()->setCurrentIndex(0);
    window_->Number("Contratos por orden")->setText("3");
    // Set before the click because the picker answers during it. The same name is what the window
    // should suggest, made from the instrument and the timeframe.
    picker_.Answer = data_ / "strongob-MES-30s.json";
    window_->ExportButton()->click();
    EXPECT_EQ(picker_.Asked.Title, "Exportar configuración de la estrategia");
    EXPECT_EQ(picker_.Asked.SuggestedName, "strongob-MES-30s.json");
    EXPECT_EQ(picker_.Asked.DefaultExtension, "json");
    EXPECT_EQ(picker_.Asked.Filter, "Configuración de estrategia (*.json)");
    // The click returns with the write announced but not yet reported as done, so the final text
    // has to be waited for before the file is read.
    EXPECT_EQ(Status(), "Exportando la configuración a " + (data_ / "strongob-MES-30s.json").string() + "…");
    // Said once the file is written.
    const std::string exported = "Configuración exportada a " + (data_ / "strongob-MES-30s.json").string() +
                                 ". Impórtala desde los ajustes de la estrategia en el gráfico (velas de 30 s).";
    EXPECT_TRUE(vc::test::RunUntil([&] { return Status() == exported; })) << Status();
    const auto preset = vc::core::autostrategies::StrategyPreset::FromJson(ReadAll(data_ / "strongob-MES-30s.json"));
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->Instrument, "MES");
    EXPECT_EQ(preset->TimeframeSeconds, 30);
    // Reading the file back through the preset's own parser checks that the values set in the
    // window, 30 s and 3 contracts, survive the trip, whatever the layout of the JSON.
    EXPECT_EQ(preset->Settings->Contracts, 3);

    picker_.Answer = data_ / "no-existe" / "sub" / "x.json";
    fs::create_directories(data_ / "no-existe");
    // "sub" is made a plain file, so no folder of that name can hold x.json and the write has to
    // fail. Just the start of the message is compared, since the rest depends on the error.
    WriteAll(data_ / "no-existe" / "sub", "un fichero");
    window_->ExportButton()->click();
    EXPECT_TRUE(vc::test::RunUntil([&] { return Status().rfind("No se pudo exportar: ", 0) == 0; })) << Status();

    picker_.Answer.reset();  // cancelled: nothing changes
    window_->ExportButton()->click();
    EXPECT_EQ(Status().rfind("No se pudo exportar: ", 0), 0u);

    // The rows are asked for again on each pass because a removal changes the list; taking the
    // first one works until none is left.
    while (!window_->ScheduleBox()->RowFrames().empty())  // no slot left
        window_->ScheduleBox()->RowFrames()[0]->findChild<QPushButton*>("scheduleRemove")->click();
    // The picker would still answer with a cancel, which leaves the status as it was. The new
    // message therefore comes from the check of the schedule, not from a choice of file.
    window_->ExportButton()->click();
    EXPECT_EQ(Status().rfind("Horario no válido", 0), 0u);
}

TEST_F(ReplayWindowTest, BrowseTakesTheChosenFolderWithoutSavingIt) {
    // The folder is not created: a chosen path goes into the field as it is, and whether it exists
    // is a matter for the run.
    picker_.Answer = data_ / "elegida";
    window_->BrowseButton()->click();
    EXPECT_EQ(picker_.Asked.Title, "Carpeta de ticks (MES_yyyymmdd.bin)");
    EXPECT_EQ(window_->FolderBox()->text().toStdString(), (data_ / "elegida").string());
    EXPECT_EQ(ReadAll(data_ / "replay-folder.txt"), tapes_.string());
}

}  // namespace replay_window_test

namespace replay_window_test {

// The window a chart opens from its view menu: on the chart's instrument, the days its tapes hold
// and the instrument's own tick size and point value; a field the user typed in keeps its value.
TEST(ReplayWindowFromAChartTest, ItOpensOnTheChartsInstrumentAndTheDaysOfItsTapes) {
    const vc::test::ThemedApplication theme;
    TempFolder data;
    const fs::path tapes = data / "cintas";
    const vc::test::FixtureWrites fixture;  // the test's own files
    // ES has tapes for 6 and 9 March with a gap between, and MES has one in April. The window has
    // to take the first and last day of ES alone, so the April tape must not stretch its range.
    for (const int day : {6, 9})
        vc::core::replay::TickTapeWriter::Write(tapes, "ES", year{2025} / March / day,
                                                std::vector<vc::core::market::Tick>{{vc::test::Utc(2025, 3, day, 15, 0), 5600, 1}}, 0.25);
    vc::core::replay::TickTapeWriter::Write(tapes, "MES", year{2025} / April / 1,
                                            std::vector<vc::core::market::Tick>{{vc::test::Utc(2025, 4, 1, 15, 0), 5600, 1}}, 0.25);
    WriteAll(data / "replay-folder.txt", tapes.string());
    vc::app::ChartWindow::Inputs inputs;
    inputs.Symbol = "ES";
    inputs.DataFolder = data.Path();
    auto chart = std::make_unique<vc::app::ChartWindow>(inputs);
    chart->show();
    QAction* entry = nullptr;
    // Menus are opened by signal rather than on screen, which is enough to have their entries
    // built before they are searched.
    for (QMenu* menu : chart->findChildren<QMenu*>()) {
        Q_EMIT menu->aboutToShow();  // the view menu is rebuilt as it opens
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Replay de estrategias…")) entry = action;
    }
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ReplayWindow* window = nullptr;
    // The chart gives no handle to the window it opened, so it is looked for by type among the
    // application's top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* replay = dynamic_cast<ReplayWindow*>(top)) window = replay;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->InstrumentBox()->text(), "ES");
    EXPECT_EQ(window->FromBox()->date(), QDate(2025, 3, 6));
    EXPECT_EQ(window->ToBox()->date(), QDate(2025, 3, 9));
    // Reads the fields afresh on each call, so the same pair can be compared after each change: 50
    // a point for ES, 5 for MES, both with ticks of 0.25.
    const auto read = [&] {
        const auto s = window->ReadSettings();
        return std::pair(s.TickSize, s.PointValue);
    };
    EXPECT_EQ(read(), std::pair(0.25, 50.0));
    window->InstrumentBox()->setText("MES");
    EXPECT_EQ(read(), std::pair(0.25, 5.0));
    // Typed by the user: it stays when the instrument changes.
    window->Number("Valor del punto ($)")->selectAll();
    // Real key presses, because a QLineEdit reports textEdited for typing but not for setText.
    // Selecting the text first makes 12 replace the 5 of MES instead of joining it.
    QTest::keyClicks(window->Number("Valor del punto ($)"), "12");
    window->InstrumentBox()->setText("ES");
    EXPECT_EQ(read(), std::pair(0.25, 12.0));

    // A click on a date field gives it the focus.
    window->activateWindow();
    // A widget has the keyboard focus just while its window is the active one, so the clicks have
    // to wait for the activation.
    ASSERT_TRUE(vc::test::RunUntil([&] { return QApplication::activeWindow() == window; }));
    for (QDateEdit* date : {window->FromBox(), window->ToBox()}) {
        QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, QPoint(20, date->height() / 2));
        EXPECT_TRUE(date->hasFocus()) << date->date().toString().toStdString();
    }
    window->close();
    chart->CloseConfirmed();
    chart.reset();
}

}  // namespace replay_window_test
