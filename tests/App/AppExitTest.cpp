// The exit with recorded trades the tick store refuses (a disk that takes no more bytes): the exit
// dialog counts them, and once the windows are closed a box of its own keeps the program alive
// until the user has them written, exported or discarded.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "App/App.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Dialogs/TickExportsDialog.h"
#include "App/Dialogs/UnwrittenTicksDialog.h"
#include "App/ShutdownSignals.h"
#include "App/Trading/ExitDialog.h"
#include "App/Window/ChartWindow.h"
#include "Core/Common/AppLog.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Tick.h"
#include "Core/Common/FileNotices.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/PreferencesStore.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"
#include "Support/DiskRefusingWrites.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/GatewayProfile.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/ProgramLoop.h"
#include "Support/Pictures.h"
#include "Support/RunAwaitable.h"
#include "Support/RunUntil.h"
#include "Support/Saved.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"

namespace app_exit_test {

namespace fs = std::filesystem;
using vc::app::App;
using vc::app::ChartWindow;
using vc::app::ConfirmDialog;
using vc::app::UnwrittenTicksDialog;
using vc::app::trading::ExitDialog;
using vc::core::common::AppLog;
using vc::core::market::Tick;
using vc::storage::UnwrittenTicks;
using vc::test::RunUntil;

namespace {

constexpr double FirstStamp = 1709820000;

// The box that asks about the trades, once it is up.
UnwrittenTicksDialog* UnwrittenBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<UnwrittenTicksDialog*>(w); box && box->isVisible()) return box;
    return nullptr;
}

QString Subtitle(QWidget* dialog) { return dialog->findChild<QLabel*>(QStringLiteral("heroSubtitle"))->text(); }

// The user's home, runtime and temporary folders in the test's folder for the scope.
class ScopedFolders {
public:
    explicit ScopedFolders(const fs::path& root) {
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            const fs::path folder = root / (std::string("carpeta-") + name);
            fs::create_directories(folder);
            fs::permissions(folder, fs::perms::owner_all);
            variables_.push_back(std::make_unique<vc::test::ScopedVariable>(name, folder.string()));
        }
    }

private:
    std::vector<std::unique_ptr<vc::test::ScopedVariable>> variables_;
};

// A picture of the box once the event loop has laid out its last change.
QImage SettledPicture(QWidget* box) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return box->grab().toImage();
}

// An application whose ES window records the trades of the loopback gateway into its tick store.
class AppExitTest : public ::testing::Test {
protected:
    AppExitTest() : data_(folder_.Path() / "VeltranoCharts") {
        fs::create_directories(data_);
        log_ = AppLog::Configure(data_ / "logs");
        vc::core::legal::LegalAcceptance(data_ / "legal_acceptance.json").AcceptTerms();
        vc::test::AddGatewayProfile(data_, fake_.Port());
        fake_.SetContractDetails({vc::test::EsContract("20240621")});
        UnwrittenTicks::Process().Discard();  // what earlier tests of this process left
    }
    ~AppExitTest() override {
        if (UnwrittenTicksDialog* box = UnwrittenBox()) box->Finish();
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(vc::test::QuitFlagLeft()) << "an exit taken outside the program's loop ends every later dialog at once";
        UnwrittenTicks::Process().Discard();
        AppLog::Shutdown();
    }

    std::vector<Tick> Stored() const {
        return vc::storage::TickStore(data_ / "ticks.sqlite").Load("ES", FirstStamp, FirstStamp + 1000);
    }
    static Tick Trade(int i) { return {FirstStamp + i, 5000 + 0.25 * i, static_cast<double>(1 + i % 5)}; }
    void Send(int from, int to) {
        for (int i = from; i < to; ++i) fake_.SendTrade(static_cast<std::int64_t>(Trade(i).Timestamp), Trade(i).Price,
                                                        std::to_string(static_cast<int>(Trade(i).Size)));
    }
    static std::vector<Tick> Trades(int from, int to) {
        std::vector<Tick> ticks;
        for (int i = from; i < to; ++i) ticks.push_back(Trade(i));
        return ticks;
    }

    // Starts the application connected to the loopback gateway, its ES window subscribed to the
    // trades.
    void StartOnGateway() {
        app_ = std::make_unique<App>(data_);
        app_->StartApplication();
        EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
        EXPECT_EQ(vc::test::RunAwaitable(app_->Ibkr().ConnectAsync({"127.0.0.1", fake_.Port(), 4440, "", "CME"})),
                  std::nullopt);
        EXPECT_TRUE(RunUntil([&] { return fake_.TickSubscriptions().size() == 2; }));
    }

    // Starts the application, records trade 0, then fills the disk and sends trades 1 … 40, which
    // the recorder holds after its first failed write.
    void RecordThenFillTheDisk() {
        StartOnGateway();
        Send(0, 1);
        EXPECT_TRUE(RunUntil([&] { return Stored().size() == 1; })) << "recording";
        full_ = std::make_unique<vc::test::DiskRefusingWrites>();
        Send(1, 41);
        EXPECT_TRUE(RunUntil([] { return UnwrittenTicks::Process().Count() == 40; }));
    }

    // The same, then closes the main window: its exit dialog, once it is up.
    ExitDialog* RecordThenFillTheDiskAndAskToExit() {
        RecordThenFillTheDisk();
        ChartWindow* main = app_->Windows().at(0);
        main->close();
        ExitDialog* dialog = nullptr;
        RunUntil([&] { return (dialog = main->findChild<ExitDialog*>()) != nullptr; });
        return dialog;
    }

    // Starts the application, fills the disk and changes a hotkey, adds a connection and a
    // favourite, each refused by the disk.
    void ChangeSettingsOnAFullDisk() {
        app_ = std::make_unique<App>(data_);
        app_->StartApplication();
        EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
        full_ = std::make_unique<vc::test::DiskRefusingWrites>();
        app_->Hotkeys().SetSequence(app_->Hotkeys().Bindings().front().first, "Ctrl+Alt+J");
        vc::core::connections::Connection other = vc::core::connections::ConnectionStore::DefaultConnection();
        other.Name = "Otra";
        app_->Connections().Add(other);
        app_->Favorites().AddFavorite(*vc::core::market::Instruments::Find("MBT"));
    }

    vc::test::TempFolder folder_;
    fs::path data_;
    fs::path log_;
    vc::test::FakeTwsGateway fake_;
    std::unique_ptr<App> app_;
    std::unique_ptr<vc::test::DiskRefusingWrites> full_;
};

// "Guardar y salir" on a full disk: the workspace save fails and is told, "Salir sin guardar"
// closes the windows, and the box asks about the 40 trades; closing it or Escape leaves them,
// "Reintentar" keeps them while the disk is full and writes them all once it takes them again.
TEST_F(AppExitTest, TheExitCountsTheTradesNotWrittenAndTryingAgainWritesThemOnceTheDiskTakesThem) {
    ExitDialog* dialog = RecordThenFillTheDiskAndAskToExit();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->UnwrittenTicksText().startsWith("40 ticks recibidos aún no se han podido grabar en «ticks.sqlite»"))
        << dialog->UnwrittenTicksText().toStdString();
    const QImage exitPicture = dialog->grab().toImage();
    dialog->SaveButton()->click();
    ConfirmDialog* failedSave = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (failedSave = app_->Windows().at(0)->findChild<ConfirmDialog*>()) != nullptr; }));
    failedSave->ActionButton()->click();  // "Salir sin guardar"

    UnwrittenTicksDialog* box = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (box = UnwrittenBox()) != nullptr; }));
    EXPECT_TRUE(app_->Windows().empty());
    EXPECT_TRUE(Subtitle(box).startsWith("40 ticks recibidos no se han podido grabar en «ticks.sqlite»"))
        << Subtitle(box).toStdString();
    const QImage boxPicture = SettledPicture(box);
    box->close();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(box, &escape);
    QCoreApplication::processEvents();
    ASSERT_EQ(UnwrittenBox(), box);

    box->RetryButton()->click();
    ASSERT_TRUE(RunUntil([&] { return !box->Busy(); }));
    EXPECT_TRUE(box->Status().startsWith("Siguen sin poder grabarse 40 ticks: ")) << box->Status().toStdString();
    EXPECT_EQ(UnwrittenTicks::Process().Kept(), 40u);
    const QImage failedPicture = SettledPicture(box);

    full_->Lift();
    vc::test::KeepPicture(exitPicture, "exit-dialog-unwritten-ticks.png");
    vc::test::KeepPicture(boxPicture, "unwritten-ticks-box.png");
    vc::test::KeepPicture(failedPicture, "unwritten-ticks-retry-failed.png");
    box->RetryButton()->click();
    ASSERT_TRUE(RunUntil([] { return UnwrittenBox() == nullptr; }));
    EXPECT_EQ(Stored(), Trades(0, 41));
    EXPECT_EQ(UnwrittenTicks::Process().Count(), 0u);
}

// "Salir sin guardar" on a full disk, then an export beside the data folder that the full disk
// refuses (told, nothing lost, no file left), then the last word once the disk takes bytes again:
// an export into a folder of the user's choosing holds every trade, "Descartar" drops them, and the
// system ending the program (nobody left to ask) exports them beside the data folder.
TEST_F(AppExitTest, TradesNotWrittenAreExportedWhereTheUserSaysOrDroppedOnlyOnTheirWord) {
    enum class LastWord { ExportTo, Discard, SystemEnds };
    for (const LastWord last : {LastWord::ExportTo, LastWord::Discard, LastWord::SystemEnds}) {
        SCOPED_TRACE(static_cast<int>(last));
        ExitDialog* dialog = RecordThenFillTheDiskAndAskToExit();
        ASSERT_NE(dialog, nullptr);
        dialog->ExitButton()->click();
        UnwrittenTicksDialog* box = nullptr;
        ASSERT_TRUE(RunUntil([&] { return (box = UnwrittenBox()) != nullptr; }));

        box->ExportBesideButton()->click();
        ASSERT_TRUE(RunUntil([&] { return !box->Busy(); }));
        EXPECT_TRUE(box->Status().startsWith(QString("No se pudieron exportar los ticks a «%1»")
                                                 .arg(QString::fromStdString(folder_.Path().string()))))
            << box->Status().toStdString();
        EXPECT_TRUE(box->Status().contains("Los ticks siguen en memoria")) << box->Status().toStdString();
        EXPECT_EQ(vc::test::FilesIn(folder_.Path(), std::string(UnwrittenTicks::ExportPrefix)).size(), 0u);
        EXPECT_EQ(UnwrittenTicks::Process().Kept(), 40u);
        full_->Lift();

        fs::path exported;
        if (last == LastWord::Discard) {
            box->DiscardButton()->click();
            ASSERT_EQ(UnwrittenBox(), nullptr);
            EXPECT_NE(vc::test::ReadAll(log_).find("se descartan 40 a petición del usuario"), std::string::npos);
        } else if (last == LastWord::SystemEnds) {
            app_->EndOnSystemRequest();
            EXPECT_EQ(vc::test::RunProgramLoop(), 0);
            EXPECT_EQ(UnwrittenBox(), nullptr);
            const std::vector<std::string> files = vc::test::FilesIn(folder_.Path(), std::string(UnwrittenTicks::ExportPrefix));
            ASSERT_EQ(files.size(), 1u);
            exported = folder_.Path() / files[0];
        } else {
            const fs::path chosen = folder_.Path() / "elegida";
            fs::create_directories(chosen);
            box->ExportToButton()->click();
            QFileDialog* picker = nullptr;
            ASSERT_TRUE(RunUntil([&] { return (picker = box->findChild<QFileDialog*>()) && picker->isVisible(); }));
            picker->setDirectory(QString::fromStdString(chosen.string()));
            static_cast<QDialog*>(picker)->accept();  // the picker's "Choose"
            ASSERT_TRUE(RunUntil([&] { return box->LeaveButton()->isVisible(); }));
            const std::vector<std::string> files = vc::test::FilesIn(chosen, std::string(UnwrittenTicks::ExportPrefix));
            ASSERT_EQ(files.size(), 1u);
            exported = chosen / files[0];
            EXPECT_TRUE(box->Status().contains(QString::fromStdString(exported.string()))) << box->Status().toStdString();
            vc::test::KeepPicture(SettledPicture(box), "unwritten-ticks-exported.png");
            box->LeaveButton()->click();
            ASSERT_TRUE(RunUntil([] { return UnwrittenBox() == nullptr; }));
        }
        if (!exported.empty()) {
            EXPECT_EQ(exported.extension(), ".sqlite");
            EXPECT_EQ(vc::storage::TickStore(exported).Load("ES", FirstStamp, FirstStamp + 1000), Trades(1, 41));
        }
        EXPECT_EQ(Stored(), Trades(0, 1));
        EXPECT_EQ(UnwrittenTicks::Process().Count(), 0u);

        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        full_.reset();
        for (const char* file : {"ticks.sqlite", "ticks.sqlite-wal", "ticks.sqlite-shm"}) fs::remove(data_ / file);
    }
}

// The box of the start that offers the exports of earlier runs, once it is up.
vc::app::TickExportsDialog* ExportsBox(App& app) {
    auto* box = qobject_cast<vc::app::TickExportsDialog*>(app.TickExportsBox());
    return box && box->isVisible() ? box : nullptr;
}

// The system ends the program while the disk takes no bytes (the first try of the export fails in
// every place), the disk takes them again before the end (the last try puts them beside the data
// folder). The next start tells of that file and of an older version's export beside it (which
// names no data folder); "Dejarlos", or the system ending the program while the box asks, leaves
// both and they are offered again, "Incorporar" brings every trade into the store once and
// removes the files, and the start after that says nothing.
TEST_F(AppExitTest, TradesExportedWithNobodyToAskAreOfferedAtEachStartUntilBroughtIn) {
    const ScopedFolders folders(folder_.Path());
    RecordThenFillTheDisk();
    ASSERT_FALSE(HasFailure());
    app_->EndOnSystemRequest();
    EXPECT_EQ(vc::test::RunProgramLoop(), 0);
    EXPECT_EQ(UnwrittenTicks::Process().Kept(), 40u);
    full_->Lift();
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<std::string> exports = vc::test::FilesIn(folder_.Path(), std::string(UnwrittenTicks::ExportPrefix));
    ASSERT_EQ(exports.size(), 1u);
    const fs::path exported = folder_.Path() / exports[0];
    UnwrittenTicks::Process().Keep(nullptr, "ES", Trades(41, 46), nullptr);
    const fs::path older = UnwrittenTicks::Process().Export(folder_.Path());

    enum class Answer { Leave, SystemEnds, BringIn };
    for (const Answer answer : {Answer::Leave, Answer::SystemEnds, Answer::BringIn}) {
        SCOPED_TRACE(static_cast<int>(answer));
        app_ = std::make_unique<App>(data_);
        app_->StartApplication();
        EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
        vc::app::TickExportsDialog* box = nullptr;
        ASSERT_TRUE(RunUntil([&] { return (box = ExportsBox(*app_)) != nullptr; }));
        EXPECT_EQ(Subtitle(box), "45 ticks de un cierre anterior no están en «ticks.sqlite»: están a salvo en 2 "
                                 "ficheros aparte.");
        const QString list = box->findChild<QLabel*>("tickExportsList")->text();
        EXPECT_TRUE(list.contains(QString("«%1»: 40 ticks de ES, exportados el ").arg(QString::fromStdString(exported.string()))))
            << list.toStdString();
        EXPECT_TRUE(list.contains(QString("«%1»: 5 ticks de ES, exportados el ").arg(QString::fromStdString(older.string()))))
            << list.toStdString();
        if (answer != Answer::BringIn) {
            if (answer == Answer::Leave) {
                vc::test::KeepPicture(SettledPicture(box), "tick-exports-offer.png");
                box->LeaveButton()->click();
            } else {
                app_->EndOnSystemRequest();
                EXPECT_EQ(vc::test::RunProgramLoop(), 0);
                EXPECT_EQ(ExportsBox(*app_), nullptr);
            }
            EXPECT_TRUE(fs::exists(exported) && fs::exists(older));
            EXPECT_EQ(Stored(), Trades(0, 1));
        } else {
            box->BringInButton()->click();
            ASSERT_TRUE(RunUntil([&] { return box->CloseButton()->isVisible(); }));
            EXPECT_TRUE(box->Status().startsWith("Se incorporaron a «ticks.sqlite» 45 ticks nuevos.")) << box->Status().toStdString();
            vc::test::KeepPicture(SettledPicture(box), "tick-exports-brought-in.png");
            EXPECT_EQ(Stored(), Trades(0, 46));
            EXPECT_FALSE(fs::exists(exported) || fs::exists(older));
        }
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    app_ = std::make_unique<App>(data_);
    app_->StartApplication();
    EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
    ASSERT_TRUE(RunUntil([&] { return !app_->Windows().empty(); }));
    EXPECT_FALSE(RunUntil([&] { return ExportsBox(*app_) != nullptr; }, std::chrono::seconds(2)));
}

// Seconds of the computer's clock, whole.
double ComputerNow() {
    return std::floor(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// The computer's clock 5 minutes slow and no gateway time (the loopback gateway's is years off):
// the trades, stamped at the market's time, are recorded once a run teaches the feed's time; those
// the full disk refuses are exported at the system's end and the next start brings them in whole.
TEST_F(AppExitTest, TradesRecordedAheadOfASlowComputersClockAndExportedGoInWholeAtTheNextStart) {
    const ScopedFolders folders(folder_.Path());
    const double market = ComputerNow() + 300;
    const auto send = [&](int from, int to) {
        for (int i = from; i < to; ++i) fake_.SendTrade(static_cast<std::int64_t>(market) + i / 5, 5000 + 0.25 * i, "1");
    };
    const auto stored = [&] { return vc::storage::TickStore(data_ / "ticks.sqlite").Load("ES", market - 10, market + 100); };
    StartOnGateway();
    ASSERT_FALSE(HasFailure());
    send(0, 25);
    ASSERT_TRUE(RunUntil([&] { return stored().size() == 25; })) << "recording";
    full_ = std::make_unique<vc::test::DiskRefusingWrites>();
    send(25, 35);
    ASSERT_TRUE(RunUntil([] { return UnwrittenTicks::Process().Count() == 10; }));
    app_->EndOnSystemRequest();
    EXPECT_EQ(vc::test::RunProgramLoop(), 0);
    full_->Lift();
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::vector<std::string> exports = vc::test::FilesIn(folder_.Path(), std::string(UnwrittenTicks::ExportPrefix));
    ASSERT_EQ(exports.size(), 1u);

    app_ = std::make_unique<App>(data_);
    app_->StartApplication();
    vc::app::TickExportsDialog* box = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (box = ExportsBox(*app_)) != nullptr; }));
    box->BringInButton()->click();
    ASSERT_TRUE(RunUntil([&] { return !box->Busy(); }));
    EXPECT_TRUE(box->Status().startsWith("Se incorporaron a «ticks.sqlite» 10 ticks nuevos. Los gráficos")) << box->Status().toStdString();
    EXPECT_TRUE(box->CloseButton()->isVisible());
    EXPECT_EQ(stored().size(), 35u);
    EXPECT_FALSE(fs::exists(folder_.Path() / exports[0]));
}

// An older version's export of the last trades of a run on a computer whose clock is 5 minutes
// slow: "Incorporar" keeps them in their file, the box says so and lists it still, and the next
// start offers it again.
TEST_F(AppExitTest, AnExportWhoseTradesTimeHasNotComeStaysInItsFileAndTheBoxSaysSo) {
    const ScopedFolders folders(folder_.Path());
    std::vector<Tick> ahead;
    for (int i = 0; i < 10; ++i) ahead.push_back({ComputerNow() + 300 + i, 5000 + 0.25 * i, 1});
    UnwrittenTicks::Process().Keep(nullptr, "ES", ahead, nullptr);
    const fs::path file = UnwrittenTicks::Process().Export(folder_.Path());
    vc::storage::SqliteDatabase(file, vc::storage::SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15))
        .Exec("DROP TABLE checked");
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "the next start" : "the first start");
        app_ = std::make_unique<App>(data_);
        app_->StartApplication();
        vc::app::TickExportsDialog* box = nullptr;
        ASSERT_TRUE(RunUntil([&] { return (box = ExportsBox(*app_)) != nullptr; }));
        EXPECT_TRUE(box->findChild<QLabel*>("tickExportsList")->text().contains(QString::fromStdString(file.string())));
        if (!again) {
            box->BringInButton()->click();
            ASSERT_TRUE(RunUntil([&] { return !box->Busy(); }));
            EXPECT_EQ(box->Status(), "Se incorporaron a «ticks.sqlite» 0 ticks nuevos. 10 ticks tienen una hora más de "
                                     "tres minutos por delante del reloj del ordenador: se quedan en su fichero hasta "
                                     "que llegue su hora y se vuelven a ofrecer en el próximo arranque.");
            EXPECT_TRUE(box->BringInButton()->isVisible() && box->LeaveButton()->isVisible());
            EXPECT_TRUE(box->findChild<QLabel*>("tickExportsList")->text().contains(QString::fromStdString(file.string())));
            vc::test::KeepPicture(SettledPicture(box), "tick-exports-not-yet.png");
        }
        EXPECT_TRUE(fs::exists(file));
        app_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The system ends the program while "Incorporar" brings in a large export: the import stops
// after the batch it is writing, that batch stays in the store, the export stays beside the data
// folder, and the next start brings in the rest, each trade once.
TEST_F(AppExitTest, AnExitDuringAnImportEndsAfterTheBatchItWritesAndTheNextStartBringsInTheRest) {
    const ScopedFolders folders(folder_.Path());
    std::vector<Tick> rows;
    for (std::size_t i = 0; i < 3 * vc::storage::TickStore::ImportBatchRows; ++i)
        rows.push_back({FirstStamp + 0.01 * static_cast<double>(i), 5000, 1});
    UnwrittenTicks::Process().Keep(nullptr, "ES", rows, nullptr);
    const fs::path file = UnwrittenTicks::Process().Export(folder_.Path(), data_);
    vc::storage::TickStore(data_ / "ticks.sqlite");  // made before the lock below is taken

    app_ = std::make_unique<App>(data_);
    app_->StartApplication();
    vc::app::TickExportsDialog* box = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (box = ExportsBox(*app_)) != nullptr; }));
    {
        // The store's write lock held until the end is asked: the import cannot be done before.
        vc::storage::SqliteDatabase lock(data_ / "ticks.sqlite", vc::storage::SqliteDatabase::Mode::ReadWriteCreate,
                                         std::chrono::seconds(15));
        lock.Exec("BEGIN IMMEDIATE");
        box->BringInButton()->click();
        app_->EndOnSystemRequest();
        lock.Exec("COMMIT");
    }
    EXPECT_EQ(vc::test::RunProgramLoop(), 0);
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto logged = [&] { return vc::test::ReadAll(log_).find("se interrumpe al cerrar") != std::string::npos; };
    ASSERT_TRUE(RunUntil(logged));
    EXPECT_TRUE(fs::exists(file));
    const std::size_t kept = Stored().size();
    EXPECT_TRUE(kept == 0 || kept == vc::storage::TickStore::ImportBatchRows) << kept;

    app_ = std::make_unique<App>(data_);
    app_->StartApplication();
    ASSERT_TRUE(RunUntil([&] { return (box = ExportsBox(*app_)) != nullptr; }));
    box->BringInButton()->click();
    ASSERT_TRUE(RunUntil([&] { return box->CloseButton()->isVisible(); }, std::chrono::seconds(60)));
    EXPECT_EQ(Stored(), rows);
    EXPECT_FALSE(fs::exists(file));
}

// A short run of trades stamped 5 minutes ahead of the computer's clock, no gateway time, when the
// system ends the program: held while their feed's time was learned, they are recorded, and never
// told as invalid.
TEST_F(AppExitTest, TradesHeldWhileTheFeedsTimeIsLearnedAreRecordedAtTheSystemsEnd) {
    const double market = ComputerNow() + 300;
    StartOnGateway();
    ASSERT_FALSE(HasFailure());
    for (int i = 0; i < 5; ++i) fake_.SendTrade(static_cast<std::int64_t>(market) + 10 * i, 5000 + 0.25 * i, "1");
    // A quote after them, read after them: once the chart has it, the trades are with the recording.
    fake_.SendQuote(static_cast<std::int64_t>(market) + 40, 4998.5, 4999.5);
    ChartWindow* main = app_->Windows().at(0);
    ASSERT_TRUE(RunUntil([&] { return main->MainEngine().Latest()->Bid == std::optional(4998.5); }));
    app_->EndOnSystemRequest();
    EXPECT_EQ(vc::test::RunProgramLoop(), 0);
    app_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<double> stamps;
    for (const Tick& t : vc::storage::TickStore(data_ / "ticks.sqlite").Load("ES", market - 10, market + 100))
        stamps.push_back(t.Timestamp - market);
    EXPECT_EQ(stamps, (std::vector<double>{0, 10, 20, 30, 40}));
    EXPECT_EQ(vc::test::ReadAll(log_).find("no válidos descartados"), std::string::npos) << vc::test::ReadAll(log_);
}

// The system's end signals, twice, while the exit dialog asks: the same close as "Guardar y

// An export whose rows are no trades (a price of 1e308, −5 or 0, a stamp in the year 3000, a
// size of −3 or 1e12, no symbol): "Incorporar" brings in only the trades and the box counts and
// names the rows it left out.
TEST_F(AppExitTest, BringingInAnExportWithRowsThatAreNoTradesNamesTheRowsLeftOut) {
    const ScopedFolders folders(folder_.Path());
    std::vector<Tick> rows = Trades(0, 6);
    rows.insert(rows.begin() + 1, Tick{FirstStamp + 0.5, 1e308, 1});
    rows.insert(rows.begin() + 2, Tick{FirstStamp + 0.6, -5, 1});
    rows.insert(rows.begin() + 3, Tick{FirstStamp + 0.7, 0, 1});
    rows.push_back(Tick{32'503'680'000, 5000, 1});
    rows.push_back(Tick{FirstStamp + 1.5, 5000, -3});
    rows.push_back(Tick{FirstStamp + 1.6, 5000, 1e12});
    UnwrittenTicks::Process().Keep(nullptr, "ES", rows, nullptr);
    UnwrittenTicks::Process().Keep(nullptr, "", {Trade(2)}, nullptr);
    UnwrittenTicks::Process().Export(folder_.Path());

    app_ = std::make_unique<App>(data_);
    app_->StartApplication();
    EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
    vc::app::TickExportsDialog* box = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (box = ExportsBox(*app_)) != nullptr; }));
    box->BringInButton()->click();
    ASSERT_TRUE(RunUntil([&] { return box->CloseButton()->isVisible(); }));
    const QString status = box->Status();
    EXPECT_TRUE(status.startsWith("Se incorporaron a «ticks.sqlite» 6 ticks nuevos. Se dejaron fuera 7 filas que no "
                                  "son ticks válidos"))
        << status.toStdString();
    for (const QString& row : {QStringLiteral("(sin símbolo), hora "), QStringLiteral("precio 1e+308"),
                               QStringLiteral("precio -5"), QStringLiteral("precio 0,")})
        EXPECT_TRUE(status.contains(row)) << row.toStdString() << "\n" << status.toStdString();
    EXPECT_EQ(Stored(), Trades(0, 6));
}
// salir", every trade in the store, the workspace saved, and nothing left to answer.
TEST_F(AppExitTest, TheSystemsSignalsWhileTheExitDialogAsksCloseLikeSaveAndExit) {
    app_ = std::make_unique<App>(data_);
    app_->StartApplication();
    EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
    ASSERT_EQ(vc::test::RunAwaitable(app_->Ibkr().ConnectAsync({"127.0.0.1", fake_.Port(), 4440, "", "CME"})),
              std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return fake_.TickSubscriptions().size() == 2; }));
    Send(0, 20);
    ChartWindow* main = app_->Windows().at(0);
    main->close();
    ASSERT_TRUE(RunUntil([&] { return main->findChild<ExitDialog*>() != nullptr; }));
    const vc::app::ShutdownSignals signals([this](int) { app_->EndOnSystemRequest(); });
    std::raise(SIGTERM);
    std::raise(SIGHUP);

    EXPECT_EQ(vc::test::RunProgramLoop(), 0);
    ASSERT_TRUE(app_->Windows().empty());
    EXPECT_TRUE(RunUntil([&] { return Stored().size() == 20; }));
    EXPECT_EQ(Stored(), Trades(0, 20));
    const auto saved = vc::core::settings::WorkspaceLayoutStore(data_ / "workspace.net.json").Load();
    ASSERT_EQ(saved.Windows.size(), 1u);
    EXPECT_EQ(saved.Windows[0].Symbol, "ES");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

// A preferences write that never returns (a pipe nobody reads in the place of
// "preferences.json.tmp", as a stalled network or USB home folder behaves): the program says while
// it runs that the write does not end, in the alerts and on the window, and "Guardar y salir" is
// not held by it: the windows close within the bound, the file stays whole and the change that was
// not saved is named.
TEST_F(AppExitTest, APreferencesWriteThatNeverReturnsIsToldAndDoesNotHoldSaveAndExit) {
    const fs::path preferences = data_ / "preferences.json";
    const vc::test::FixtureWrites fixture;  // the test's own files
    vc::core::settings::PreferencesStore(preferences).Save({});
    const std::string before = vc::test::ReadAll(preferences);
    ASSERT_EQ(::mkfifo((preferences.string() + ".tmp").c_str(), 0600), 0);
    app_ = std::make_unique<App>(data_);
    app_->StartApplication();
    EXPECT_TRUE(RunUntil([&] { return app_->StartupDone(); }));
    ASSERT_TRUE(RunUntil([&] { return !app_->Windows().empty() && app_->Windows().at(0)->isVisible(); }));
    ChartWindow* main = app_->Windows().at(0);
    main->ToggleCrossTrading();

    // "… lleva 5 s …", or a little more on a busy machine.
    const auto slow = [](const QString& text) {
        return text.startsWith("«preferences.json» lleva ") &&
               text.endsWith(" s escribiéndose sin terminar (el disco o la carpeta no responde): los cambios de "
                             "«cross_trading» aún no están guardados.");
    };
    const auto told = [&] {
        const auto entries = app_->Alerts().Entries();
        return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return slow(QString::fromStdString(e.Message)); });
    };
    ASSERT_TRUE(RunUntil(told, std::chrono::seconds(30)));
    EXPECT_TRUE(slow(main->NoticeText())) << main->NoticeText().toStdString();

    std::size_t mark = vc::core::common::FileNotices::Mark();
    main->close();
    ExitDialog* dialog = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (dialog = main->findChild<ExitDialog*>()) != nullptr; }));
    dialog->SaveButton()->click();
    ASSERT_TRUE(RunUntil([&] { return app_->Windows().empty(); }));
    EXPECT_EQ(vc::test::ReadAll(preferences), before);
    EXPECT_EQ(vc::core::common::FileNotices::Since(mark),
              std::vector<std::string>{"No se guardaron en «preferences.json» los cambios de «cross_trading»: su escritura "
                                       "no terminó a tiempo (el disco o la carpeta no responde)."});
}

// What the disk refused while the program ran is tried again: once the disk takes bytes again,
// with no further change, "Guardar y salir" writes the hotkeys, connections and favourites and
// names nothing.
TEST_F(AppExitTest, SettingsAFullDiskRefusedAreWrittenAtTheExitOnceItTakesBytesAgain) {
    std::size_t mark = vc::core::common::FileNotices::Mark();
    ChangeSettingsOnAFullDisk();
    std::size_t failures = 0;
    EXPECT_TRUE(RunUntil([&] {
        failures += vc::test::NoticesWith(mark, " se vuelve a intentar guardarlos cada 10 s y al salir.").size();
        return failures == 3;
    }));
    full_->Lift();
    const std::string hotkey = app_->Hotkeys().Bindings().front().first;
    ChartWindow* main = app_->Windows().at(0);
    main->close();
    ExitDialog* dialog = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (dialog = main->findChild<ExitDialog*>()) != nullptr; }));
    dialog->SaveButton()->click();
    ASSERT_TRUE(RunUntil([&] { return app_->Windows().empty(); }));
    app_.reset();
    EXPECT_TRUE(vc::test::NoticesWith(mark, "No se guardaron").empty());
    for (const char* file : {"hotkeys.json", "connections.json", "favorites.json"})  // what follows reads the files
        EXPECT_EQ(vc::core::common::BackgroundSaves::Unwritten(data_ / file), std::nullopt) << file;
    vc::core::settings::HotkeyStore hotkeys(data_ / "hotkeys.json");
    hotkeys.Load();
    EXPECT_EQ(hotkeys.Sequence(hotkey), "Ctrl+Alt+J");
    EXPECT_TRUE(vc::core::connections::ConnectionStore(data_ / "connections.json").Find("Otra"));
    EXPECT_EQ(vc::core::quotes::FavoritesStore(data_ / "favorites.json").Favorites().back().Symbol, "MBT");
}

// With the disk still full, "Guardar y salir" asks in one box that names every settings file not
// saved and why; "Salir sin guardar" closes, and the exit names each of them again.
TEST_F(AppExitTest, SettingsAFullDiskStillRefusesAtTheExitAreNamedInItsBoxAndAtTheEnd) {
    ChangeSettingsOnAFullDisk();
    std::size_t mark = vc::core::common::FileNotices::Mark();
    ChartWindow* main = app_->Windows().at(0);
    main->close();
    ExitDialog* dialog = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (dialog = main->findChild<ExitDialog*>()) != nullptr; }));
    dialog->SaveButton()->click();
    ConfirmDialog* box = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (box = main->findChild<ConfirmDialog*>()) != nullptr; }));
    QString text;
    for (const QLabel* label : box->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("No se pudo guardar:\n"))) text = label->text();
    const std::vector<std::tuple<const char*, const char*, const char*>> files = {
        {"workspace.net.json", "el espacio de trabajo", "del espacio de trabajo"},
        {"hotkeys.json", "los atajos de teclado", "de los atajos de teclado"},
        {"connections.json", "las conexiones", "de las conexiones"},
        {"favorites.json", "los favoritos", "de los favoritos"}};
    for (const auto& [file, what, of] : files)
        EXPECT_TRUE(text.contains(QString::fromStdString(fmt::format("\n• {} («{}»): No se pudo ", what, file))))
            << file << "\n" << text.toStdString();
    const QImage picture = SettledPicture(box);
    box->ActionButton()->click();  // "Salir sin guardar"
    ASSERT_TRUE(RunUntil([&] { return app_->Windows().empty(); }));
    app_.reset();
    const std::vector<std::string> told = vc::core::common::FileNotices::Since(mark);
    for (const auto& [file, what, of] : files) {
        const std::string named = fmt::format("No se guardaron en «{}» los últimos cambios {}: No se pudo ", file, of);
        EXPECT_EQ(std::count_if(told.begin(), told.end(), [&](const std::string& n) { return n.starts_with(named); }), 1)
            << named;
    }
    // What is left waiting would go on being tried in this process: written before the folder goes.
    full_->Lift();
    vc::test::AllSaved();
    vc::test::KeepPicture(picture, "exit-settings-not-saved.png");
}

}  // namespace

}  // namespace app_exit_test
