#include "App/App.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <iostream>
#include <set>

#include <fmt/format.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "App/AppIcon.h"
#include "App/QtTranslations.h"
#include "App/Chains/OptionChainService.h"
#include "App/Chains/OptionChainWindow.h"
#include "App/Window/ChartWindow.h"
#include "App/Connections/AutoConnector.h"
#include "App/Connections/ConnectionsDialog.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Dialogs/TickExportsDialog.h"
#include "App/Dialogs/UnwrittenTicksDialog.h"
#include "App/Diagnostics/UiDelayProbe.h"
#include "App/Diagnostics/UiLatencyProbe.h"
#include "App/Diagnostics/UiStallWatchdog.h"
#include "App/Diary/DiaryWindow.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "App/Feeds/SimulatedMarkets.h"
#include "App/Greeks/GreeksWindow.h"
#include "App/Greeks/OptionsGreeksService.h"
#include "App/Legal/LegalGate.h"
#include "App/Replay/ReplayChartLauncher.h"
#include "App/Styles/Theme.h"
#include "App/Panel/IbkrConnectionView.h"
#include "App/Settings/SettingsMirrorService.h"
#include "App/Splash/SplashWindow.h"
#include "App/Trading/ExitChoice.h"
#include "App/Gamma/GammaComparisonWindow.h"
#include "App/Updates/UpdateController.h"
#include "App/Widgets/OnScreen.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/BackgroundFileWriter.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/ThreadName.h"
#include "Core/Diagnostics/RenderStats.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Connections/DpapiPasswordProtector.h"
#include "Core/Market/FeedClock.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/PreferencesStore.h"
#include "Core/Settings/WindowPlacement.h"
#include "Ibkr/QuotesService.h"
#include "Ibkr/TwsClient.h"
#include "Storage/DatabaseFiles.h"
#include "Storage/HistoryCache.h"
#include "Storage/StorageFailure.h"
#include "Storage/TickExports.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"

namespace vc::app {

using core::common::AppLog;
using core::settings::WindowLayout;

namespace {
App* current = nullptr;
// Trades that no place took at the end of a run of this process.
std::atomic<std::size_t> ticksLostAtExit{0};

}  // namespace

App::App(std::filesystem::path dataFolder, QObject* parent, Overrides overrides)
    : QObject(parent),
      fileNoticesMark_(core::common::FileNotices::Mark()),
      dataFolder_(std::move(dataFolder)),
      passwords_(std::move(overrides.Passwords)),
      workspace_(dataFolder_ / std::string(core::settings::WorkspaceLayoutStore::FileName)),
      copyGroups_(dataFolder_ / std::string(core::copy::CopyGroupStore::FileName), MaxCopyMultiplier),
      protections_(std::make_shared<core::panel::ProtectedPositions>(
          dataFolder_ / std::string(core::panel::ProtectedPositions::FileName))),
      ibkr_(std::make_unique<connections::IbkrConnection>(dataFolder_ /
                                                          std::string(connections::IbkrConnection::SettingsFileName))),
      rithmic_(overrides.MakeRithmic ? overrides.MakeRithmic() : std::make_unique<connections::RithmicConnection>()),
      qtTexts_(std::make_unique<QtTranslations>()),
      placement_(OnScreen::PlaceEveryWindow()) {
    current = this;
    ibkrVersionTold_ = ibkr_->Changed.connect([this] { TellIncompatibleGateway(); });
    // Found on a feed's thread; the application may be gone when the call reaches the UI thread.
    const auto tell = [target = alive_](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp,
            [target, text] {
                if (App* app = *target) app->TellClock(text);
            },
            Qt::QueuedConnection);
    };
    ibkrClockTold_ = ibkr_->FeedTime()->Told.connect(tell);
    rithmicClockTold_ = rithmic_->FeedTime()->Told.connect(tell);
}

void App::TellIncompatibleGateway() {
    const std::optional<int> version = ibkr_->IncompatibleVersion();
    if (!version) {
        toldIncompatibleVersion_ = 0;
        return;
    }
    if (toldIncompatibleVersion_.exchange(*version) != *version)
        alerts_.Record("", "IBKR: " + ibkr::TwsClient::IncompatibleVersionText(*version));
}

App::~App() {
    workerCalls_.Close();
    *alive_ = nullptr;
    fileNoticeAdded_.disconnect();
    ibkrClockTold_.disconnect();
    rithmicClockTold_.disconnect();
    // A first-start copy under way is waited for: it works on this object's files.
    if (storePreparation_.joinable()) storePreparation_.join();
    // The exit disposes the watchdog.
    watchdog_.reset();
    // Windows still open when the event loop ended (a forced shut-down) release their feeds and
    // engines here; they no longer save the workspace.
    BeginShutdown();
    if (splash_) delete splash_.data();
    delete tickExports_.data();
    const std::vector<ChartWindow*> open = windows_;
    for (ChartWindow* window : open) delete window;
    windows_.clear();
    // Nobody is asked any more about trades the tick store did not take: the last chance to keep
    // them.
    delete unwrittenTicks_.data();
    ExportUnwrittenTicksWithoutAsking(true);
    delete diary_.data();
    delete greeks_.data();  // before the service it reads
    greeksService_.reset();
    delete chain_.data();
    chainService_.reset();
    quotes_.reset();  // before the connection it follows
    quotesConnection_.reset();
    // The journal writes what is still waiting; its failures no longer reach a window.
    journalSaveFailed_.disconnect();
    journal_.reset();
    ibkr_->Dispose();
    DisposeRithmic();
    // Every settings file still being written is waited for within one bound; those left
    // unwritten are named with the exit's notices.
    core::common::BackgroundSaves::FinishAll();
    TellExitNotices();
    if (current == this) current = nullptr;
}

void App::DisposeRithmic() {
    // Logs out of the plants; a gateway that does not answer is not waited for beyond the limit.
    constexpr std::chrono::seconds Limit{10};
    try {
        auto done = boost::asio::co_spawn(core::common::WorkerPool::Shared(), rithmic_->DisposeAsync(), boost::asio::use_future);
        if (done.wait_for(Limit) != std::future_status::ready) {
            AppLog::Warning("La desconexión de Rithmic no terminó a tiempo");
            rithmic_.release();  // still in use by the disconnection under way; the process ends
            return;
        }
        done.get();
    } catch (...) {
        AppLog::Error("Error al desconectar Rithmic", std::current_exception());
    }
}

App* App::Current() noexcept { return current; }

void App::Initialize(QApplication& application) { styles::Theme::Apply(application); }

void App::OnFrameworkInitializationCompleted(QApplication& application) {
    AppIcon::ApplyToAllWindows(application);
    QObject::connect(&application, &QGuiApplication::commitDataRequest, this, [this] { ApplicationShutdownRequested(); });
    diagnostics::UiDelayProbe::Start();
    if (measurement_ && !measurement_->StartUp) {
        QTimer::singleShot(0, this, [this] { StartMeasurement(*measurement_); });
        return;
    }
    if (measurement_) measuredFrames_ = std::make_shared<core::diagnostics::RenderStats>();
    ShowSplash();
    QTimer::singleShot(0, this, [this] { StartApplication(); });
}

core::settings::HotkeyStore& App::Hotkeys() {
    std::call_once(hotkeysOnce_, [this] {
        auto store = std::make_unique<core::settings::HotkeyStore>(dataFolder_ / std::string(core::settings::HotkeyStore::FileName));
        store->Load();
        hotkeys_ = std::move(store);
    });
    return *hotkeys_;
}

core::connections::ConnectionStore& App::Connections() {
    if (!connections_)
        connections_ = std::make_unique<core::connections::ConnectionStore>(
            dataFolder_ / std::string(core::connections::ConnectionStore::FileName),
            passwords_ ? passwords_ : core::connections::DpapiPasswordProtector::ForThisSystem());
    return *connections_;
}

void App::PullMirroredSettings() { settings::SettingsMirrorService::PullAtStartup(dataFolder_); }

void App::StartPushingSettings() { settings::SettingsMirrorService::StartPushing(dataFolder_, *this); }

namespace {

// The file of a store before the store opens on it: a damaged one is set aside (the user is told,
// and a new store starts in its place); a readable one is copied once to "<name>.bak-original",
// with the share copied told to `progress`. Errors other than damage reach the caller.
void PrepareStoreFile(const std::filesystem::path& path, const char* what,
                      const storage::TickStore::BackupProgress& progress) {
    storage::DatabaseFiles::RefuseIfNotARegularFile(path);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    try {
        storage::DatabaseFiles::CheckReadable(path);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!storage::DatabaseFiles::IsDamage(error)) throw;
        const std::filesystem::path aside = storage::DatabaseFiles::SetAside(path);
        AppLog::Error(std::string(what) + " \"" + path.string() + "\" está dañado: se aparta como \"" +
                          aside.filename().string() + "\" y se empieza de nuevo",
                      error);
        return;
    }
    std::filesystem::path backup = path;
    backup += ".bak-original";
    storage::TickStore::CreateBackupOnce(path, backup, progress);
}

// The data folder, the prepared file, then the store on it (a file found damaged only by the
// store is set aside as well); none when any step fails, and `unavailable` is told why.
template <class Store>
std::shared_ptr<Store> OpenStore(const std::filesystem::path& folder, std::string_view fileName, const char* what,
                                 const std::function<void()>& prepare,
                                 const std::function<void(const std::string& reason)>& unavailable = {}) {
    const std::filesystem::path path = folder / std::string(fileName);
    try {
        std::filesystem::create_directories(folder);
        prepare();
        try {
            return std::make_shared<Store>(path);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!storage::DatabaseFiles::IsDamage(error)) throw;
            const std::filesystem::path aside = storage::DatabaseFiles::SetAside(path);
            AppLog::Error(std::string(what) + " \"" + path.string() + "\" está dañado: se aparta como \"" +
                              aside.filename().string() + "\" y se empieza de nuevo",
                          error);
        }
        return std::make_shared<Store>(path);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AppLog::Error(std::string("No se pudo abrir ") + what + " \"" + path.string() + "\"", error);
        if (unavailable) unavailable(storage::StorageFailureReason(error));
        return nullptr;
    }
}

// Tells, in the start-up notice and the alerts, that the store of the file could not be opened:
// "<lead>: no se pudo abrir «<file>» (<reason>). <consequence>". Each store opens once per run.
std::function<void(const std::string& reason)> TellUnavailable(std::string_view fileName, std::string lead,
                                                               std::string consequence) {
    return [fileName, lead = std::move(lead), consequence = std::move(consequence)](const std::string& reason) {
        core::common::FileNotices::Add(lead + ": no se pudo abrir «" + std::string(fileName) + "» (" + reason + "). " +
                                           consequence,
                                       {}, core::common::NoticeKind::Other);
    };
}

}  // namespace

void App::PrepareTickStoreFile(const storage::TickStore::BackupProgress& progress) {
    std::call_once(tickStorePrepared_, [&] {
        PrepareStoreFile(dataFolder_ / std::string(storage::TickStore::FileName), "el almacén de ticks", progress);
    });
}

void App::PrepareHistoryCacheFile(const storage::TickStore::BackupProgress& progress) {
    std::call_once(historyCachePrepared_, [&] {
        PrepareStoreFile(dataFolder_ / std::string(storage::HistoryCache::FileName), "la caché de históricos",
                         progress);
    });
}

std::shared_ptr<storage::TickStore> App::TickStore() {
    std::call_once(tickStoreOnce_, [this] {
        // The charts show the live data as always, so the user must hear it.
        tickStore_ = OpenStore<storage::TickStore>(
            dataFolder_, storage::TickStore::FileName, "el almacén de ticks", [this] { PrepareTickStoreFile({}); },
            TellUnavailable(storage::TickStore::FileName, "No se están grabando los ticks",
                            "Los gráficos muestran los datos en directo, pero no se guardan."));
    });
    return tickStore_;
}

std::shared_ptr<storage::HistoryCache> App::HistoryCache() {
    std::call_once(historyCacheOnce_, [this] {
        historyCache_ = OpenStore<storage::HistoryCache>(
            dataFolder_, storage::HistoryCache::FileName, "la caché de históricos",
            [this] { PrepareHistoryCacheFile({}); },
            TellUnavailable(storage::HistoryCache::FileName, "No se guardan las velas descargadas",
                            "Los gráficos piden todo su histórico al bróker y, sin conexión, no muestran velas "
                            "guardadas."));
    });
    return historyCache_;
}

bool App::StoreFilesNeedCopies() const {
    for (const std::string_view name : {storage::TickStore::FileName, storage::HistoryCache::FileName}) {
        const std::filesystem::path path = dataFolder_ / std::string(name);
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec) && !std::filesystem::exists(path.string() + ".bak-original", ec))
            return true;
    }
    return false;
}

void App::PrepareStoreFilesThen(std::function<void()> next) {
    if (!StoreFilesNeedCopies()) {
        next();
        return;
    }
    // The first start copies the databases on a thread of its own while the card shows how far
    // it got; the start goes on, on the UI thread, once both are ready (or failed: the stores then
    // say so when they open).
    SetSplashStatus(QStringLiteral("Copia de seguridad de los datos grabados: 0 %"));
    const auto target = alive_;
    const auto post = [target](std::function<void(App&)> work) {
        QMetaObject::invokeMethod(
            qApp,
            [target, work = std::move(work)] {
                if (App* app = *target) work(*app);
            },
            Qt::QueuedConnection);
    };
    storePreparation_ = std::thread([this, post, next = std::move(next)]() mutable {
        core::common::SetCurrentThreadName("Copia de almacenes");
        auto shown = std::make_shared<int>(-1);
        const auto progress = [post, shown](double share) {
            const int percent = static_cast<int>(share * 100);
            if (percent == *shown) return;
            *shown = percent;
            post([percent](App& app) {
                app.SetSplashStatus(QStringLiteral("Copia de seguridad de los datos grabados: %1 %").arg(percent));
            });
        };
        try {
            PrepareTickStoreFile(progress);
        } catch (...) {
            AppLog::Error("No se pudo preparar el almacén de ticks", std::current_exception());
        }
        try {
            PrepareHistoryCacheFile({});
        } catch (...) {
            AppLog::Error("No se pudo preparar la caché de históricos", std::current_exception());
        }
        post([next = std::move(next)](App& app) {
            app.SetSplashStatus({});
            next();
        });
    });
}

void App::ShowSplash() {
    auto* splash = new splash::SplashWindow();
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash_ = splash;
    splash->show();
    if (measurement_) MeasureFromFirstWindow();
}

void App::TickSplash() {
    if (auto* splash = qobject_cast<splash::SplashWindow*>(splash_.data())) splash->Tick();
}

void App::SetSplashStatus(const QString& text) {
    if (auto* splash = qobject_cast<splash::SplashWindow*>(splash_.data())) splash->SetStatus(text);
}

void App::CloseSplash() {
    if (splash_) splash_->close();
}

std::shared_ptr<core::journal::TradeJournal> App::Journal() {
    std::call_once(journalOnce_, [this] {
        auto journal = std::make_shared<core::journal::TradeJournal>(
            dataFolder_ / std::string(core::journal::TradeJournal::FileName));
        if (!journal->LoadWarning().empty()) ReportJournalProblem(journal->LoadWarning());
        journalSaveFailed_ = journal->SaveFailed.connect([this](const std::string& why) {
            ReportJournalProblem(fmt::format("No se pudo guardar el diario de trades: {}. Los trades siguen en memoria y "
                                             "se vuelve a intentar guardarlos cada {} s y al salir.",
                                             why, core::common::BackgroundFileWriter::RetryAfter.count()));
        });
        journal_ = std::move(journal);
    });
    return journal_;
}

void App::ReportJournalProblem(const std::string& text) {
    const QString message = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Diario de trades"), message,
                                        QMessageBox::Ok, mainWindow_);
            box->setObjectName(QStringLiteral("journalProblem"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        },
        Qt::QueuedConnection);
}

diary::DiaryWindow* App::DiaryWindow() const noexcept { return diary_.data(); }

void App::ShowDiaryWindow(const QWidget* opener) {
    if (diary_) {
        diary_->showNormal();
        diary_->raise();
        diary_->activateWindow();
        return;
    }
    diary_ = new diary::DiaryWindow(Journal());
    diary_->setAttribute(Qt::WA_DeleteOnClose);
    OnScreen::OpenedBy(diary_, opener);
    diary_->show();
}

greeks::GreeksWindow* App::GreeksWindow() const noexcept { return greeks_.data(); }

void App::ShowGreeksWindow(const QWidget* opener) {
    if (greeks_) {
        greeks_->showNormal();
        greeks_->raise();
        greeks_->activateWindow();
        return;
    }
    if (!greeksService_) greeksService_ = std::make_unique<greeks::OptionsGreeksService>(Ibkr());
    greeks_ = new greeks::GreeksWindow(*greeksService_, dataFolder_);
    greeks_->setAttribute(Qt::WA_DeleteOnClose);
    OnScreen::OpenedBy(greeks_, opener);
    greeks_->show();
}

chains::OptionChainWindow* App::OptionChainWindow() const noexcept { return chain_.data(); }

void App::ShowOptionChainWindow(const QWidget* opener) {
    if (chain_) {
        chain_->showNormal();
        chain_->raise();
        chain_->activateWindow();
        return;
    }
    if (!chainService_) chainService_ = std::make_unique<chains::OptionChainService>(Ibkr());
    chain_ = new chains::OptionChainWindow(
        *chainService_, [this] { return Favorites().Favorites(); }, dataFolder_);
    chain_->setAttribute(Qt::WA_DeleteOnClose);
    OnScreen::OpenedBy(chain_, opener);
    chain_->show();
}

void App::StartApplication() {
    RunStartupStep([this] {
        TickSplash();
        EnsureTerms();
    });
}

void App::EnsureTerms() {
    // The gate's acceptance record becomes this data folder's file; then the terms, asked when
    // not accepted in their current version (over the splash, once there is one).
    // A measured start-up accepts the terms itself: nothing of that is recorded.
    legal::LegalGate::UseStore(
        measurement_ ? std::make_shared<core::legal::LegalAcceptance>(core::legal::LegalAcceptance::InMemory())
                     : std::make_shared<core::legal::LegalAcceptance>(
                           dataFolder_ / std::string(core::legal::LegalAcceptance::FileName)));
    legal::LegalGate::EnsureTermsAsync(
        splash_.data(),
        [this](bool accepted) {
            if (accepted) RunStartupStep([this] { StartAfterTerms(); });
            else EndWithoutTerms();
        },
        [this](const std::exception_ptr& error) { FailStartup(error); });
    if (measurement_) AcceptTermsForMeasurement();
}

void App::StartAfterTerms() {
    PullMirroredSettings();
    core::settings::PreferencesStore preferences(dataFolder_ / std::string(core::settings::PreferencesStore::FileName));
    preferences_ = preferences.Load();  // a file set aside is logged and noticed by the store
    CreateUpdateController();
    TickSplash();
    PrepareStoreFilesThen([this] { RunStartupStep([this] { OpenWorkspaceAndFinishStartup(); }); });
}

void App::OpenWorkspaceAndFinishStartup() {
    RestoreWorkspaceInSteps([this] { FinishStartup(); });
}

void App::FinishStartup() {
    updates_->ScheduleChecks();
    StartAutoConnect();
    StartPushingSettings();
    StartWatchdog();
    TellLostTicks();
    ShowStartupFileNotices();
    OfferTickExports();
    startupDone_ = true;
}

void App::ShowStartupFileNotices() {
    fileNoticeAdded_ = core::common::FileNotices::Added().connect([target = alive_](const std::string&) {
        QMetaObject::invokeMethod(
            qApp,
            [target] {
                if (App* app = *target) app->TakeLaterFileNotices();
            },
            Qt::QueuedConnection);
    });
    const std::vector<core::common::FileNotices::Notice> notices =
        core::common::FileNotices::NoticesSince(fileNoticesMark_);
    if (notices.empty()) return;
    QString list;
    bool setAside = false, leftInPlace = false;
    for (const core::common::FileNotices::Notice& notice : notices) {
        alerts_.Record("", notice.Text);
        list += QStringLiteral("\n• ") + QString::fromStdString(notice.Text);
        setAside = setAside || notice.Kind == core::common::NoticeKind::SetAside;
        leftInPlace = leftInPlace || notice.Kind == core::common::NoticeKind::LeftInPlace;
    }
    // The opening says what was done, as it was done.
    QString opening = QStringLiteral("Al arrancar se encontraron estos problemas en los ficheros de la carpeta de datos. "
                                     "No se ha borrado nada.");
    if (setAside)
        opening += QStringLiteral(" Lo que no se podía leer está guardado aparte y se usan los valores por defecto.");
    if (leftInPlace) opening += QStringLiteral(" Lo que no se podía usar sigue en su fichero, sin usarse.");
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Ficheros de la carpeta de datos"),
                                opening + QStringLiteral("\n") + list, QMessageBox::Ok, mainWindow_);
    box->setObjectName(QStringLiteral("fileNotices"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    startupNotices_ = box;
}

void App::TakeLaterFileNotices() {
    for (const std::string& notice : core::common::FileNotices::Since(fileNoticesMark_)) {
        alerts_.Record("", notice);
        if (mainWindow_) mainWindow_->ShowNotice(QString::fromStdString(notice), 30);
    }
}

void App::TellClock(const std::string& text) {
    AppLog::Warning(text);
    alerts_.Record("", text);
    for (ChartWindow* window : windows_) window->ShowNotice(QString::fromStdString(text), 60);
}

void App::StartAutoConnect() {
    // The store is the UI thread's: a profile that connected is marked there.
    // Told on the attempt's thread, which may come while the application goes.
    connections::AutoConnector::Start(Connections().Connections(), *ibkr_, *rithmic_, [target = alive_](const std::string& name) {
        QMetaObject::invokeMethod(
            qApp,
            [target, name] {
                App* app = *target;
                if (!app) return;
                try {
                    app->Connections().MarkUsed(name);
                } catch (...) {
                    AppLog::Warning("No se pudo recordar la conexion usada " + name, std::current_exception());
                }
            },
            Qt::QueuedConnection);
    });
}

void App::RunStartupStep(const std::function<void()>& step) {
    // Posted steps of a start that is being ended (the system's signal came meanwhile) do nothing.
    if (shuttingDown_) return;
    try {
        step();
    } catch (...) {
        FailStartup(std::current_exception());
    }
}

void App::FailStartup(const std::exception_ptr& error) {
    AppLog::Uncaught("arranque de la aplicacion", error);
    BeginShutdown();
    CloseSplash();
    QCoreApplication::exit(ExitStartupFailure);
}

void App::EndWithoutTerms() {
    BeginShutdown();
    CloseSplash();
    QCoreApplication::exit(0);
}

WindowLayout App::UsableLayout(WindowLayout layout, std::string* note) {
    std::string why;
    if (!core::market::Instruments::Find(layout.Symbol)) {
        why = "instrumento desconocido \"" + layout.Symbol + "\"";
        const WindowLayout fallback = WindowLayout::DefaultWindow();
        layout.Symbol = fallback.Symbol;
        layout.TimeframeCode = fallback.TimeframeCode;
    } else if (!core::market::Timeframes::Find(layout.TimeframeCode)) {
        why = "temporalidad desconocida \"" + layout.TimeframeCode + "\"";
        layout.TimeframeCode = WindowLayout::DefaultWindow().TimeframeCode;
    }
    if (note) *note = why.empty() ? std::string() : why + "; se abre en " + layout.Symbol + " " + layout.TimeframeCode;
    return layout;
}

std::vector<WindowLayout> App::LayoutsToRestore() {
    // The custom instruments of the favourites first: a window saved on one reopens on it.
    Favorites().Resolve({});
    const core::settings::WorkspaceLayout saved = workspace_.Load();  // the store logs a file set aside
    // A window that opens on another chart than saved is told with the start-up's file notices.
    for (const std::string& note : workspace_.Notes()) {
        const std::string text = "«" + std::string(core::settings::WorkspaceLayoutStore::FileName) + "»: " + note + ".";
        AppLog::Warning(text);
        core::common::FileNotices::Add(text, {}, core::common::NoticeKind::Other);
    }
    std::vector<WindowLayout> layouts = saved.WindowsToOpen();
    // The default window of a first start has no place of its own: it opens centred.
    if (saved.Windows.empty()) layouts.front().X = layouts.front().Y = core::settings::WindowPlacement::ParkedX - 1;
    return layouts;
}

ChartWindow* App::OpenRestoredWindow(const WindowLayout& layout, bool isMain, bool inSteps) {
    if (!isMain)
        return OpenWindow(layout.Symbol, std::nullopt, std::nullopt, layout, false, measuredFrames_, true, inSteps);
    ChartWindow* main = OpenWindow(layout.Symbol, std::nullopt, IndicatorsPath(), layout, true, measuredFrames_, true, inSteps);
    mainWindow_ = main;
    main->SetMainWindowHooks({
        [this, main] {
            std::vector<ChartWindow*> others;
            for (ChartWindow* w : windows_)
                if (w != main) others.push_back(w);
            return others;
        },
        [this] { return SaveWorkspaceForShutdown(); },
        [this] { DiscardWorkspaceForShutdown(); },
    });
    return main;
}

void App::RestoreWorkspace() {
    const std::vector<WindowLayout> layouts = LayoutsToRestore();
    OpenRestoredWindow(layouts.front(), true, false)->show();
    CloseSplash();
    for (std::size_t i = 1; i < layouts.size(); ++i) OpenRestoredWindow(layouts[i], false, false)->show();
}

void App::RestoreWorkspaceInSteps(std::function<void()> then) {
    restore_ = std::make_unique<Restore>();
    restore_->Layouts = LayoutsToRestore();
    restore_->Then = std::move(then);
    ContinueRestoreLater();
}

void App::ContinueRestoreLater() {
    QTimer::singleShot(0, this, [this] { RunStartupStep([this] { ContinueRestore(); }); });
}

void App::ContinueRestore() {
    // One share per turn of the event loop: the next step of the window being built, or the next
    // window; once all are built they open together, as a workspace opens.
    Restore& restore = *restore_;
    ChartWindow* building = restore.Opened.empty() ? nullptr : restore.Opened.back().data();
    if (building && !building->Built()) {
        building->BuildNextStep();
    } else if (restore.Opened.size() < restore.Layouts.size()) {
        const std::size_t next = restore.Opened.size();
        restore.Opened.emplace_back(OpenRestoredWindow(restore.Layouts[next], next == 0, true));
    } else {
        FinishRestore();
        return;
    }
    ContinueRestoreLater();
}

void App::FinishRestore() {
    const std::unique_ptr<Restore> restore = std::move(restore_);
    for (std::size_t i = 0; i < restore->Opened.size(); ++i) {
        if (ChartWindow* window = restore->Opened[i]) window->show();
        if (i == 0) CloseSplash();  // once the main window has opened
    }
    restore->Then();
}

std::string App::StrategiesKeyFor(const std::string& symbol, bool isMain, const std::string& recorded) {
    // The keys of the chart windows alive, replay windows included: two windows saving one file
    // would each overwrite the other's strategies.
    std::set<std::string> used;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (const auto* window = qobject_cast<const ChartWindow*>(widget)) used.insert(window->StrategiesKey());
    const bool safe = !recorded.empty() && std::all_of(recorded.begin(), recorded.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
    if (safe && !used.contains(recorded)) return recorded;
    // The first window of a symbol keeps the name windows have always had: its file still loads.
    const std::string base = isMain ? std::string("main") : "window_" + symbol;
    std::string key = base;
    for (int n = 2; used.contains(key); ++n) key = base + "_" + std::to_string(n);
    return key;
}

ChartWindow* App::OpenWindow(const std::string& symbol, std::optional<std::int32_t> seed,
                             std::optional<std::filesystem::path> ownIndicatorFile,
                             std::optional<WindowLayout> layout, bool isMain,
                             std::shared_ptr<core::diagnostics::RenderStats> renderStats, bool withConnections,
                             bool inSteps) {
    ChartWindow::Inputs inputs;
    WindowLayout wanted = layout.value_or(WindowLayout::DefaultWindow());
    if (!layout) wanted.Symbol = symbol;
    std::string note;
    const WindowLayout usable = UsableLayout(wanted, &note);
    if (!note.empty()) AppLog::Warning("Ventana: " + note);
    inputs.Symbol = usable.Symbol;
    if (layout) inputs.Layout = usable;
    inputs.SimulationSeed = seed;
    if (!simulatedMarkets_) simulatedMarkets_ = std::make_shared<feeds::SimulatedMarkets>();
    inputs.SimulatedMarkets = simulatedMarkets_;
    if (measurement_ && measurement_->TradesPerSecond > 0)
        inputs.SimulationBurstPeriod = feeds::SimulatedFeedDriver::BurstPeriodFor(measurement_->TradesPerSecond);
    inputs.IndicatorsFile = ownIndicatorFile;
    inputs.Hotkeys = &Hotkeys();
    inputs.PreferencesFile = dataFolder_ / std::string(core::settings::PreferencesStore::FileName);
    inputs.Alerts = &alerts_;
    // The other windows start from the main window's indicators; a measured window from the defaults.
    if (!ownIndicatorFile && !renderStats) inputs.DefaultIndicatorsFile = IndicatorsPath();
    inputs.IsMain = isMain;
    inputs.BuiltInSteps = inSteps;
    inputs.StrategiesKey = StrategiesKeyFor(usable.Symbol, isMain, layout ? usable.StrategiesKey : std::string());
    inputs.RenderStats = std::move(renderStats);
    inputs.Updates = updates_.get();
    if (withConnections) {
        inputs.DataFolder = dataFolder_;
        inputs.TickStore = TickStore();
        inputs.HistoryCache = HistoryCache();
        inputs.Rithmic = rithmic_.get();
        inputs.Ibkr = ibkr_.get();
        inputs.Quotes = &Quotes();
        inputs.OptionWindows = true;
        destinations_.Connections = &Connections();
        destinations_.Groups = &copyGroups_;
        inputs.Destinations = &destinations_;
        inputs.MarketDataProviderKind = [this]() -> std::optional<core::connections::ConnectionKind> {
            const std::optional<core::connections::Connection> provider = Connections().MarketDataProvider();
            if (!provider) return std::nullopt;
            return provider->Kind;
        };
        inputs.Journal = Journal();
        inputs.Protections = protections_;
        inputs.DrawingsFolder = dataFolder_;
        inputs.SaveWorkspace = [this] { SaveWorkspace(); };
        inputs.ConnectionsDialogFactory = [this](QWidget* parent) -> QDialog* {
            return new connections::ConnectionsDialog(Connections(), *ibkr_, *rithmic_, parent);
        };
        inputs.OpenReplayLauncher = [this](QWidget* parent) { OpenReplayLauncher(parent); };
        inputs.HasRithmicProfile = [this] {
            const auto& stored = Connections().Connections();
            return std::any_of(stored.begin(), stored.end(), [](const core::connections::Connection& c) {
                return c.Kind == core::connections::ConnectionKind::Rithmic;
            });
        };
    }

    auto* window = new ChartWindow(std::move(inputs));
    windows_.push_back(window);
    // The window's source follows the profile marked as market-data provider.
    if (withConnections) {
        const boost::signals2::connection followProvider = Connections().Changed.connect([this, window] {
            QMetaObject::invokeMethod(
                this,
                [this, window] {
                    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) return;
                    // A window still being built takes the source asked for when its data starts.
                    if (!window->Built()) return;
                    window->SwitchSource(window->DesiredSource());
                    if (window->StatusBar()) window->StatusBar()->Refresh();
                },
                Qt::QueuedConnection);
        });
        connect(window, &QObject::destroyed, this, [followProvider] { followProvider.disconnect(); });
    }
    connect(window, &ChartWindow::Closed, this, [this, window] { OnWindowClosed(window); });
    connect(window, &ChartWindow::Ended, this, [this] { OnWindowEnded(); });
    RouteRequests(window);
    return window;
}

void App::RouteRequests(ChartWindow* window) {
    connect(window, &ChartWindow::NewWindowRequested, this,
            [this, window](const QString& s) { OpenNewWindow(window, s.toStdString()); });
    // Each window opened from the menu of the window that asked for it.
    connect(window, &ChartWindow::GreeksWindowRequested, this, [this, window] { ShowGreeksWindow(window); });
    connect(window, &ChartWindow::OptionChainWindowRequested, this, [this, window] { ShowOptionChainWindow(window); });
    connect(window, &ChartWindow::DiaryWindowRequested, this, [this, window] { ShowDiaryWindow(window); });
    connect(window, &ChartWindow::GammaComparisonWindowRequested, this,
            [window] { gamma::GammaComparisonWindow::ShowShared(window); });
}

ChartWindow* App::CreateReplayChart(const std::string& symbol) {
    auto connection = std::make_shared<connections::IbkrConnection>();
    ChartWindow::Inputs inputs;
    inputs.Symbol = symbol;
    inputs.StrategiesKey = StrategiesKeyFor(symbol, false, {});
    inputs.Ibkr = connection.get();
    inputs.Hotkeys = &Hotkeys();
    inputs.PreferencesFile = dataFolder_ / std::string(core::settings::PreferencesStore::FileName);
    inputs.Alerts = &alerts_;
    inputs.DefaultIndicatorsFile = IndicatorsPath();
    inputs.OpenReplayLauncher = [this](QWidget* parent) { OpenReplayLauncher(parent); };
    auto* window = new ChartWindow(std::move(inputs));
    // The connection goes with the window, after its child widgets (the trading panels) are gone.
    connect(window, &QObject::destroyed, [connection = std::move(connection)] {});
    RouteRequests(window);
    return window;
}

void App::OpenReplayLauncher(QWidget* parent) {
    replay::ReplayChartLauncher::Inputs inputs;
    inputs.DataFolder = dataFolder_;
    inputs.TickStore = [this] { return TickStore(); };
    inputs.CreateReplayChart = [this](const std::string& symbol) { return CreateReplayChart(symbol); };
    replay::ReplayChartLauncher::OpenAsync(parent, std::move(inputs));
}

void App::OnWindowClosed(ChartWindow* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    if (window == mainWindow_) mainWindow_ = nullptr;
    if (shuttingDown_) return;
    try {
        SaveWorkspace();
    } catch (...) {
        AppLog::Error("No se pudo guardar el espacio de trabajo al cerrar una ventana", std::current_exception());
    }
}

void App::OpenNewWindow(ChartWindow* requester, const std::string& symbol) {
    ChartWindow* templateWindow = mainWindow_ ? mainWindow_ : requester;
    WindowLayout layout = templateWindow->CaptureLayout();
    layout.Symbol = symbol;
    layout.X += 30;
    layout.Y += 30;
    layout.IsMaximized = false;
    layout.ChartZooms.clear();
    layout.StrategiesKey.clear();  // strategies of its own
    ChartWindow* window = OpenWindow(symbol, std::nullopt, std::nullopt, layout, false);
    window->show();
    CascadeFrom(window, templateWindow, requester->screen());
    try {
        SaveWorkspace();
    } catch (...) {
        AppLog::Error("No se pudo guardar el espacio de trabajo", std::current_exception());
    }
}

void App::CascadeFrom(ChartWindow* window, const ChartWindow* from, const QScreen* screen) {
    constexpr int Step = 30;
    if (!screen) screen = window->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect under = from->frameGeometry();
    const QRect inside = from->geometry();
    const QMargins frame(inside.left() - under.left(), inside.top() - under.top(), under.right() - inside.right(),
                         under.bottom() - inside.bottom());
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint()).grownBy(frame);
    QPoint corner = under.topLeft() + QPoint(Step, Step);
    if (corner.x() + least.width() - 1 > area.right()) corner.setX(under.left() - Step);
    if (corner.y() + least.height() - 1 > area.bottom()) corner.setY(under.top() - Step);
    corner = QPoint(std::max(corner.x(), area.left()), std::max(corner.y(), area.top()));
    const QSize size =
        under.size().boundedTo(QSize(area.right() - corner.x() + 1, area.bottom() - corner.y() + 1)).expandedTo(least);
    window->setGeometry(QRect(corner, size).marginsRemoved(frame));
    OnScreen::KeepInside(window, screen);
}

void App::OnWindowEnded() {
    if (!shuttingDown_ || !windows_.empty() || storage::UnwrittenTicks::Process().Kept() == 0) return;
    if (endingWithoutQuestions_) {
        ExportUnwrittenTicksWithoutAsking();
        return;
    }
    if (unwrittenTicks_) return;
    // Shown before the last window is gone: the program goes on until the user has chosen.
    auto* box = new UnwrittenTicksDialog(UnwrittenTicksFolder());
    box->setAttribute(Qt::WA_DeleteOnClose);
    unwrittenTicks_ = box;
    box->show();
}

void App::ExportUnwrittenTicksWithoutAsking(bool last) {
    storage::UnwrittenTicks& unwritten = storage::UnwrittenTicks::Process();
    if (unwritten.Kept() == 0) return;
    // The first place that takes them: beside the data folder, then the user's other folders.
    std::string refused;
    for (const storage::TickExports::Place& place : storage::TickExports::Places(dataFolder_, true)) {
        const std::size_t kept = unwritten.Kept();
        try {
            const std::filesystem::path file = unwritten.Export(place.Folder, dataFolder_);
            core::common::FileNotices::Add(
                fmt::format("{} ticks que no se pudieron grabar en «{}» se han exportado a «{}»; el próximo arranque "
                            "ofrece incorporarlos.",
                            kept, storage::TickStore::FileName, file.string()),
                {}, core::common::NoticeKind::Other);
            return;
        } catch (...) {
            refused += (refused.empty() ? "" : "; ") + core::common::ExceptionMessage(std::current_exception());
        }
    }
    if (refused.empty()) refused = "no hay ninguna carpeta donde exportarlos";
    if (!last) {
        AppLog::Error(fmt::format("No se pudieron exportar {} ticks sin grabar; se intentará otra vez al terminar: {}",
                                  unwritten.Kept(), refused));
        return;
    }
    const std::size_t lost = unwritten.Discard(true);
    ticksLostAtExit += lost;
    const bool noted = storage::TickExports::NoteLoss(dataFolder_, lost);
    const std::string text = fmt::format("Se pierden {} ticks que no se pudieron grabar en «{}» ni exportar: {}.{}",
                                         lost, storage::TickStore::FileName, refused,
                                         noted ? " El próximo arranque lo recordará." : "");
    AppLog::Error(text);
    core::common::FileNotices::Add(text, {}, core::common::NoticeKind::Other);
}

std::size_t App::TicksLostAtExit() noexcept { return ticksLostAtExit.load(); }

void App::TellLostTicks() {
    for (const storage::TickExports::Loss& loss : storage::TickExports::Losses(dataFolder_)) {
        const std::string text = fmt::format(
            "En el cierre del {} a las {} se perdieron {} ticks que no se pudieron grabar en «{}» ni exportar a "
            "ninguna carpeta (el disco no admitía más escrituras).",
            core::common::FormatLocalTime(loss.When, core::common::LocalTimeFormat::DayMonthYear),
            core::common::FormatLocalTime(loss.When, core::common::LocalTimeFormat::HourMinute), loss.Count,
            storage::TickStore::FileName);
        AppLog::Warning(text);
        core::common::FileNotices::Add(text, {}, core::common::NoticeKind::Other);
        std::error_code ec;
        std::filesystem::remove(loss.Note, ec);  // told once
    }
}

void App::OfferTickExports() {
    // The files may be in slow folders (a network home): looked for off the UI thread.
    boost::asio::post(core::common::WorkerPool::Shared(), [target = alive_, folder = dataFolder_] {
        storage::TickExports::Found found;
        try {
            found = storage::TickExports::Find(folder);
        } catch (...) {
            AppLog::Error("No se pudieron buscar los ticks exportados sin incorporar", std::current_exception());
        }
        if (found.Exports.empty() && found.Damaged.empty()) return;
        QMetaObject::invokeMethod(
            qApp,
            [target, found = std::move(found)]() mutable {
                App* app = *target;
                if (!app || app->shuttingDown_) return;
                for (const auto& e : found.Exports)
                    AppLog::Warning(fmt::format("Ticks sin incorporar: {} en \"{}\"", e.Count, e.File.string()));
                // The box's work asks for the store on a worker, maybe while the application goes.
                const auto open = app->workerCalls_.Wrap(
                    [app](std::shared_ptr<storage::TickStore>* store) { *store = app->TickStore(); });
                auto* box = new TickExportsDialog(
                    std::move(found),
                    [open] {
                        std::shared_ptr<storage::TickStore> store;
                        open(&store);
                        return store;
                    },
                    app->mainWindow_);
                box->setAttribute(Qt::WA_DeleteOnClose);
                app->tickExports_ = box;
                // One box at a time: after the start's notices, when they are still open.
                if (QWidget* notices = app->startupNotices_.data(); notices && notices->isVisible())
                    connect(notices, &QObject::destroyed, box, [box] { box->show(); });
                else
                    box->show();
            },
            Qt::QueuedConnection);
    });
}

void App::BeginShutdown() {
    if (std::exchange(shuttingDown_, true)) return;
    exitNoticesMark_ = core::common::FileNotices::Mark();
    // The start's offer goes with the run: what it offers is offered again at the next start.
    if (tickExports_) tickExports_->close();
}

void App::TellExitNotices() {
    // Nobody sees a window any more: what the exit had to say about the user's files goes to the
    // standard error (a session's log keeps it), besides the log.
    for (const std::string& notice : core::common::FileNotices::Since(exitNoticesMark_))
        std::cerr << "VeltranoCharts: " << notice << '\n';
    std::cerr.flush();
}

void App::SaveWorkspace() {
    // While the workspace is being restored its file holds what is being opened: a save now would
    // write only the windows made so far.
    if (restore_) return;
    core::settings::WorkspaceLayout layout;
    for (const ChartWindow* window : windows_) layout.Windows.push_back(window->CaptureLayout());
    workspace_.Save(layout);
}

std::exception_ptr App::SaveWorkspaceOnceForShutdown() {
    if (shuttingDown_) return nullptr;
    std::string failed;
    bool workspace = false;
    try {
        SaveWorkspace();
        // Every settings file waited for, a failed write tried again: one that fails is asked
        // about, each named with its reason; one that does not end in time is named at the exit.
        for (const core::common::BackgroundSaves::Unsaved& file :
             core::common::BackgroundSaves::WaitForAll(core::common::BackgroundSaves::EndWait)) {
            if (file.Reason.empty()) continue;
            workspace = workspace || file.Path.filename() == core::settings::WorkspaceLayoutStore::FileName;
            failed += fmt::format("\n• {} («{}»): {}", file.What, file.Path.filename().string(), file.Reason);
        }
    } catch (...) {
        workspace = true;
        failed = "\n• el espacio de trabajo: " + core::common::ExceptionMessage(std::current_exception());
    }
    if (failed.empty()) {
        BeginShutdown();
        return nullptr;
    }
    const std::exception_ptr error = std::make_exception_ptr(core::common::Error("No se pudo guardar:" + failed));
    AppLog::Error(workspace ? "No se pudo guardar el espacio de trabajo al salir" : "No se pudieron guardar los ajustes al salir",
                  error);
    return error;
}

bool App::SaveWorkspaceForShutdown() {
    if (const std::exception_ptr error = SaveWorkspaceOnceForShutdown()) {
        ReportFailedShutdownSave(core::common::ExceptionMessage(error));
        return false;
    }
    return true;
}

void App::ReportFailedShutdownSave(const std::string& message) {
    ChartWindow* main = mainWindow_;
    if (!main) return;
    const QString text = QStringLiteral("%1\n\nSi sales ahora, la próxima vez se abrirá lo último que se guardó de cada "
                                        "uno.")
                             .arg(QString::fromStdString(message));
    ConfirmDialog::AskAsync(main, QStringLiteral("No se pudo guardar"), text, QStringLiteral("Salir sin guardar"), true,
                            [this](bool exitAnyway) {
                                ChartWindow* m = mainWindow_;
                                if (!exitAnyway || !m) return;
                                std::vector<ChartWindow*> others;
                                for (ChartWindow* w : windows_)
                                    if (w != m) others.push_back(w);
                                m->ExitWith(trading::ExitChoice::ExitWithoutSaving, others);
                            });
}

void App::DiscardWorkspaceForShutdown() { BeginShutdown(); }

void App::ApplicationShutdownRequested() {
    endingWithoutQuestions_ = true;
    SaveWorkspaceForShutdown();
    for (ChartWindow* window : windows_) window->SetApplicationClosing();
}

void App::EndOnSystemRequest() {
    if (std::exchange(endRequested_, true)) return;
    endingWithoutQuestions_ = true;
    // Before the restore there is no workspace of this run to save: the saved one stays.
    if (!windows_.empty()) SaveWorkspaceOnceForShutdown();
    BeginShutdown();
    const std::vector<ChartWindow*> open = windows_;
    for (ChartWindow* window : open) window->SetApplicationClosing();
    // The others first, as the exit does; each stops its feeds and recorders as it closes.
    for (ChartWindow* window : open)
        if (window != mainWindow_) window->close();
    if (mainWindow_) mainWindow_->close();
    delete unwrittenTicks_.data();
    ExportUnwrittenTicksWithoutAsking();
    // Queued: a signal read before the event loop runs (the splash paints early) still ends it.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace vc::app
