// The chart window's data sources: the broker feed drivers and their latency input, choosing and
// switching the source, restarting the feed, the cached history shown while a broker loads or is
// away and the return to live data, the start-up cover, reloading the candles of the window or of
// one chart, the feed status text and the title.

#include <atomic>
#include <utility>

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/LoadingShield.h"
#include "App/Chart/SidePane.h"
#include "App/Window/ChartWindow.h"
#include "App/Trading/TradingPanel.h"
#include "App/Connections/AutoConnector.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Feeds/IbkrFeedDriver.h"
#include "App/Feeds/LatencyTrackingInput.h"
#include "App/Feeds/OfflineHistory.h"
#include "App/Feeds/RecordingWatch.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Feeds/RithmicFeedDriver.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/LocalTime.h"
#include "Core/Connections/ConnectionKind.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Panel/TradingDestinations.h"
#include "Storage/HistoryCache.h"

namespace vc::app {

using feeds::ChartSource;

void ChartWindow::BuildBrokerFeeds() {
    if (inputs_.TickStore) {
        recording_ = std::make_shared<feeds::RecordingWatch>();
        // Raised on a recorder's thread; the window may be gone when the call reaches the UI thread.
        const QPointer<ChartWindow> self(this);
        recording_->Changed.connect([self](const std::string& symbol, const std::string& problem) {
            QMetaObject::invokeMethod(
                qApp, [self, symbol, problem] {
                    if (self) self->ShowRecordingProblem(symbol, problem);
                },
                Qt::QueuedConnection);
        });
    }
    BuildRithmicFeed();
    connections::IbkrConnection* const ibkr = inputs_.Ibkr;
    if (!ibkr) return;
    // Tick delays are measured against the gateway's clock, in whole seconds.
    ibkrInput_ = std::make_unique<feeds::LatencyTrackingInput>(
        *group_, latency_, [ibkr](double) { return ibkr->GatewayArrivalShiftSeconds(); }, 1.0);
    ibkrFeed_ = std::make_unique<feeds::IbkrFeedDriver>(*ibkr, *ibkrInput_, inputs_.TickStore, inputs_.HistoryCache,
                                                        ibkr::IbkrTickFeed::Options{}, inputs_.PreferencesFile,
                                                        recording_);
    // Raised on any thread; the window may be gone when the call reaches the UI thread.
    const QPointer<ChartWindow> self(this);
    ibkrFeed_->StatusChanged.connect([self](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp, [self, text = QString::fromStdString(text)] {
                if (self) self->ShowFeedStatus(text);
            },
            Qt::QueuedConnection);
    });
    ibkrFeed_->StageChanged.connect([self](int stage) {
        QMetaObject::invokeMethod(
            qApp, [self, stage] {
                if (self) self->AdvanceLoadingShields(stage);
            },
            Qt::QueuedConnection);
    });
}

void ChartWindow::BuildRithmicFeed() {
    if (!inputs_.Rithmic) return;
    // Measured against the Interactive Brokers gateway's clock shift, as the broker's ticks are.
    std::function<double(double)> shift;
    if (connections::IbkrConnection* const ibkr = inputs_.Ibkr)
        shift = [ibkr](double) { return ibkr->GatewayArrivalShiftSeconds(); };
    rithmicInput_ = std::make_unique<feeds::LatencyTrackingInput>(*group_, latency_, std::move(shift), 1.0);
    rithmicFeed_ = std::make_unique<feeds::RithmicFeedDriver>(*inputs_.Rithmic, *rithmicInput_, inputs_.TickStore,
                                                              inputs_.HistoryCache, recording_);
    const QPointer<ChartWindow> self(this);
    rithmicFeed_->StatusChanged.connect([self](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp, [self, text = QString::fromStdString(text)] {
                if (self) self->ShowFeedStatus(text);
            },
            Qt::QueuedConnection);
    });
}

ChartSource ChartWindow::CurrentSource() const noexcept { return source_; }

ChartSource ChartWindow::DesiredSource() const {
    if (!inputs_.MarketDataProviderKind) return ChartSource::Simulated;
    const std::optional<core::connections::ConnectionKind> kind = inputs_.MarketDataProviderKind();
    if (kind == core::connections::ConnectionKind::Ibkr && ibkrFeed_) return ChartSource::Ibkr;
    if (kind == core::connections::ConnectionKind::Rithmic && rithmicFeed_) return ChartSource::Rithmic;
    return ChartSource::Simulated;
}

void ChartWindow::SwitchSource(ChartSource source) {
    // A replay window never goes back to a feed.
    if (replay_ || source == CurrentSource()) return;
    if (source == ChartSource::Ibkr && !ibkrFeed_) return;
    if (source == ChartSource::Rithmic && !rithmicFeed_) return;
    // One question at a time: the source asked for meanwhile is taken once it is answered.
    if (askedSource_) {
        askedSource_ = source;
        return;
    }
    askedSource_ = source;
    const auto kind = static_cast<core::panel::DestinationKind>(static_cast<int>(source));
    // The panels that follow the source take its destination.
    SessionEnds ends = [kind](const trading::TradingPanel& panel) {
        const core::panel::TradingPanelModel& model = panel.Model();
        return model.FollowsChartSource() && (model.Destination() != kind || model.SelectedGroup());
    };
    const std::string where = source == ChartSource::Ibkr      ? "IBKR"
                              : source == ChartSource::Rithmic ? "Rithmic"
                                                               : "Simulado";
    const core::market::Instrument traded =
        preferences_.CrossTrading && instrument_.IsCrossTrading() ? instrument_.TradeInstrument() : instrument_;
    const auto then = [this, source, where](bool kept) {
        const ChartSource latest = *std::exchange(askedSource_, std::nullopt);
        ApplySource(source);
        if (kept)
            ShowNotice(QStringLiteral("La operativa de esta ventana sigue donde estaba; el gráfico toma los datos de ") +
                       Q(where));
        if (latest != source) SwitchSource(latest);
    };
    SwitchTo(
        traded.Symbol + " en " + where, ends, [then] { then(false); },
        [this, ends, then] {
            // Kept: the panels asked about stay with their destination from now on.
            for (trading::TradingPanel* panel : PanelsHolding(ends))
                panel->Model().ChooseDestination(panel->Model().SelectedIndex());
            then(true);
        });
}

void ChartWindow::ApplySource(ChartSource source) {
    if (source == CurrentSource()) return;
    simulated_->Stop();
    if (ibkrFeed_) ibkrFeed_->Stop();
    if (rithmicFeed_) rithmicFeed_->Stop();
    source_ = source;
    ShowFeedStatus(QString());
    if (source == ChartSource::Ibkr) {
        ibkrFeed_->Start(instrument_, timeframe_, historyDays_);
    } else if (source == ChartSource::Rithmic) {
        rithmicFeed_->Start(instrument_, timeframe_, historyDays_);
    } else {
        simulated_->Restart(instrument_, timeframe_, std::nullopt);
        ShowSimulatedStatus();
    }
    ApplyLowerTimeframeWindow();
    RebindTradingPanels();
    UpdateTitle();
    if (statusBar_) statusBar_->Refresh();
}

void ChartWindow::RestartFeed() {
    showingCachedHistory_ = false;
    RestartFeedCore();
    ApplyLowerTimeframeWindow();
    ScheduleOfflineFallback();
}

void ChartWindow::RestartFeedCore() {
    // A replay goes on from its position in the window's timeframe.
    if (replay_) {
        replay_->ChangeTimeframe(timeframe_);
        return;
    }
    const ChartSource source = CurrentSource();
    bool ready = false;
    QString waiting = QStringLiteral("Generando datos simulados…");
    if (source == ChartSource::Ibkr) {
        ready = inputs_.Ibkr && inputs_.Ibkr->State() == ibkr::TwsConnectionState::Connected;
        waiting = QStringLiteral("Esperando conexión con IBKR");
    } else if (source == ChartSource::Rithmic) {
        ready = inputs_.Rithmic->State() == connections::RithmicConnection::Connected && inputs_.Rithmic->DataHub();
        waiting = QStringLiteral("Esperando conexión con Rithmic");
    }
    // The simulated market under way is kept: each chart shows its candles until the same ones,
    // made again, replace them, so nothing is covered.
    const bool keptMarket = source == ChartSource::Simulated && simulated_->KeepsMarket(instrument_, std::nullopt);
    if (ready) CoverCharts(QStringLiteral("Cargando datos…"), true);
    else if (!keptMarket) CoverCharts(waiting, false);
    if (source != ChartSource::Simulated && !ready) ReleaseCharts();
    if (source == ChartSource::Ibkr) {
        ibkrFeed_->Start(instrument_, timeframe_, historyDays_);
    } else if (source == ChartSource::Rithmic) {
        rithmicFeed_->Start(instrument_, timeframe_, historyDays_);
    } else {
        // The simulated cover stays until the first candles are published.
        simulated_->Restart(instrument_, timeframe_, std::nullopt);
        ShowSimulatedStatus();
    }
}

bool ChartWindow::BrokerConnected() const {
    if (CurrentSource() == ChartSource::Rithmic)
        return inputs_.Rithmic && inputs_.Rithmic->State() == connections::RithmicConnection::Connected &&
               inputs_.Rithmic->DataHub();
    return inputs_.Ibkr && inputs_.Ibkr->State() == ibkr::TwsConnectionState::Connected && inputs_.Ibkr->LinkToBrokerUp();
}

// --- Cached history -----------------------------------------------------------------------------

void ChartWindow::ScheduleOfflineFallback() {
    if (CurrentSource() == ChartSource::Simulated) return;
    const int generation = ++offlineFallbackGeneration_;
    // After the current work of the UI thread; only the newest one acts.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != offlineFallbackGeneration_ || closedRan_) return;
        // While the start-up connection is under way the cached bars show under the loading banner.
        if (BrokerConnected() || startupCover_) ShowCachedHistoryWhileLoading();
        else ShowCachedHistory();
    });
}

void ChartWindow::ShowCachedHistoryWhileLoading() {
    const auto [found, newest] =
        feeds::OfflineHistory::Load(inputs_.HistoryCache.get(), *group_, instrument_, timeframe_, historyDays_);
    if (!found) return;
    startupCover_ = false;
    SoftenCharts();
}

void ChartWindow::ShowCachedHistory() {
    startupCover_ = false;
    ReleaseCharts();
    const auto [found, newest] =
        feeds::OfflineHistory::Load(inputs_.HistoryCache.get(), *group_, instrument_, timeframe_, historyDays_);
    if (!found) return;
    showingCachedHistory_ = true;
    ShowFeedStatus(QStringLiteral("Sin conexión · velas de la caché hasta ") +
                   QString::fromStdString(core::common::FormatLocalTime(newest, core::common::LocalTimeFormat::DayMonthHourMinute)));
}

// The shared state of the connection handlers, which run on any thread and may outlive the window.
struct ChartWindow::ConnectionWatch {
    std::atomic<bool> posted{false};
    // Each connection was seen in another state than disconnected since the window opened.
    std::atomic<bool> ibkrSeen{false};
    std::atomic<bool> rithmicSeen{false};
};

void ChartWindow::WatchConnectionToRestoreLiveData() {
    const QPointer<ChartWindow> self(this);
    // The state is read when the change is raised, so that an attempt that fails at once is seen.
    const auto changed = [self, watch = connectionWatch_](std::atomic<bool>& seen, bool underWay) {
        if (underWay) seen = true;
        if (watch->posted.exchange(true)) return;
        QMetaObject::invokeMethod(
            qApp, [self, watch] {
                watch->posted = false;
                if (self) self->OnConnectionChanged();
            },
            Qt::QueuedConnection);
    };
    if (connections::IbkrConnection* const ibkr = inputs_.Ibkr)
        ibkrWatch_ = ibkr->Changed.connect([changed, ibkr, watch = connectionWatch_] {
            changed(watch->ibkrSeen, ibkr->State() != ibkr::TwsConnectionState::Disconnected);
        });
    if (connections::RithmicConnection* const rithmic = inputs_.Rithmic)
        rithmicWatch_ = rithmic->Changed.connect([changed, rithmic, watch = connectionWatch_] {
            changed(watch->rithmicSeen, rithmic->State() != connections::RithmicConnection::Disconnected);
        });
}

void ChartWindow::OnConnectionChanged() {
    if (closedRan_) return;
    ReleaseStartupCoverIfConnectionFailed();
    if (showingCachedHistory_ && BrokerConnected()) {
        showingCachedHistory_ = false;
        RestartFeed();
    }
}

// --- Start-up cover ---------------------------------------------------------------------------

bool ChartWindow::SourceConnectionUnderWay() const {
    if (CurrentSource() == ChartSource::Ibkr) return inputs_.Ibkr && inputs_.Ibkr->State() != ibkr::TwsConnectionState::Disconnected;
    return inputs_.Rithmic && inputs_.Rithmic->State() != connections::RithmicConnection::Disconnected;
}

bool ChartWindow::AutoConnectPending(ChartSource source) const {
    if (!inputs_.Destinations || !inputs_.Destinations->Connections || !connections::AutoConnector::Enabled()) return false;
    const core::connections::ConnectionKind kind =
        source == ChartSource::Ibkr ? core::connections::ConnectionKind::Ibkr : core::connections::ConnectionKind::Rithmic;
    for (const core::connections::Connection& profile :
         connections::AutoConnector::Choose(inputs_.Destinations->Connections->Connections()))
        // A Rithmic profile without its password is refused at once, without a change of state.
        if (profile.Kind == kind && (kind != core::connections::ConnectionKind::Rithmic || !profile.Password.empty()))
            return true;
    return false;
}

void ChartWindow::CoverAtStartup(const std::vector<std::int64_t>& historyLoadsBeforeFeed) {
    connectionWatch_ = std::make_shared<ConnectionWatch>();
    const ChartSource source = CurrentSource();
    if (source == ChartSource::Simulated) {
        CoverCharts(QStringLiteral("Generando datos simulados…"), false);
        return;
    }
    const bool underWay = SourceConnectionUnderWay();
    if (!underWay && !AutoConnectPending(source)) return;
    (source == ChartSource::Ibkr ? connectionWatch_->ibkrSeen : connectionWatch_->rithmicSeen) = underWay;
    startupCover_ = true;
    CoverCharts(QStringLiteral("Cargando datos…"), true, historyLoadsBeforeFeed);
}

void ChartWindow::ReleaseStartupCoverIfConnectionFailed() {
    if (!startupCover_) return;
    if (SourceConnectionUnderWay()) return;
    // Never seen under way: the cover is left to the data and the safety timer.
    if (!(CurrentSource() == ChartSource::Ibkr ? connectionWatch_->ibkrSeen : connectionWatch_->rithmicSeen)) return;
    startupCover_ = false;
    ReleaseCharts();
    // Without the connection, the cached bars and the offline text.
    ScheduleOfflineFallback();
}

// --- Reloads ------------------------------------------------------------------------------------

void ChartWindow::WireCandleReloads() {
    for (chart::FootprintChartControl* chart : AllCharts()) {
        connect(chart, &chart::FootprintChartControl::ReloadRequested, this, [this, chart] { ReloadPanelCandles(chart); });
        connect(chart, &chart::FootprintChartControl::RefreshRequested, this, [this] { RefreshCandles(); });
    }
}

std::optional<QString> ChartWindow::ForgetCachedCandles(const std::optional<std::string_view>& timeframeCode) {
    if (!inputs_.HistoryCache) return std::nullopt;
    try {
        if (timeframeCode) inputs_.HistoryCache->ForgetTimeframe(instrument_.Symbol, *timeframeCode);
        else inputs_.HistoryCache->ForgetSymbol(instrument_.Symbol);
        return std::nullopt;
    } catch (const std::exception& e) {
        core::common::AppLog::Warning("No se pudo vaciar la caché de velas de " + instrument_.Symbol, std::current_exception());
        return QStringLiteral("No se pudo vaciar la caché de velas: ") + QString::fromUtf8(e.what());
    }
}

void ChartWindow::ReloadCandles() {
    // The failure stays on the notice line; the reload goes on all the same.
    const std::optional<QString> failure = ForgetCachedCandles(std::nullopt);
    ShowNotice(failure.value_or(QStringLiteral("Recargando velas…")));
    RestartFeed();
}

void ChartWindow::ReloadPanelCandles(chart::FootprintChartControl* control) {
    chart::SidePane* pane = nullptr;
    int paneIndex = -1;
    for (int i = 0; i < SidePaneCount; ++i)
        if (Side(i)->Chart() == control) {
            pane = Side(i);
            paneIndex = i;
        }
    // One chart reloads alone from the simulator or a broker that is up; a replay, or a broker
    // that is away, reloads the window.
    const ChartSource source = CurrentSource();
    const bool alone = !replay_ && (source == ChartSource::Simulated ||
                                    ((source == ChartSource::Ibkr ? ibkrFeed_ != nullptr : rithmicFeed_ != nullptr) &&
                                     BrokerConnected()));
    if (!alone) {
        ReloadCandles();
        return;
    }
    const std::shared_ptr<core::chart::ChartEngine> engine = pane ? pane->Engine() : mainEngine_;
    const core::market::Timeframe timeframe =
        pane ? group_->SideTimeframesFor(timeframe_)[static_cast<std::size_t>(paneIndex)] : timeframe_;
    const int days = pane ? pane->HistoryDays() : historyDays_;
    chart::LoadingShield* shield = pane ? pane->Shield() : mainShield_;

    const std::optional<QString> failure = ForgetCachedCandles(timeframe.Code);
    ShowNotice(failure.value_or(QStringLiteral("Recargando velas de este panel…")));
    if (source == ChartSource::Simulated) {
        // The market is kept: the chart goes on showing its candles until the same ones replace
        // them, uncovered.
        const int candles = pane ? feeds::SimulatedFeedDriver::SideCandles(timeframe, days)
                                 : feeds::SimulatedFeedDriver::HistoryCandles;
        if (!simulated_->FillChart(timeframe, candles, [engine, timeframe](const core::market::Instrument& instrument,
                                                                           std::vector<core::market::FootprintCandle> c) {
                engine->ResetWithHistory(instrument, timeframe, std::move(c));
            }))
            ReloadCandles();
        return;
    }
    shield->Cover(QStringLiteral("Recargando velas…"), QString::fromStdString(instrument_.Symbol), true,
                  engine->HistoryLoadsPosted());
    const auto reset = [engine, instrument = instrument_, timeframe] { engine->Reset(instrument, timeframe); };
    const auto history = [engine](std::vector<core::market::FootprintCandle> candles) {
        engine->PostHistory(std::move(candles));
    };
    const auto recorded = [engine](std::vector<core::market::FootprintCandle> candles) {
        engine->PostRecordedCandles(std::move(candles));
    };
    bool taken = false;
    if (source == ChartSource::Ibkr) {
        shield->Advance(feeds::IbkrFeedDriver::ContractResolved);
        taken = ibkrFeed_->ReloadPanel(timeframe, days, reset, history, recorded, pane == nullptr);
    } else {
        taken = rithmicFeed_->ReloadPanel(timeframe, days, reset, history, recorded);
    }
    if (taken) return;
    shield->Release();
    ReloadCandles();
}

void ChartWindow::RefreshCandles() {
    if (CurrentSource() == ChartSource::Simulated) {
        ShowNotice(QStringLiteral("Refrescar no está disponible con datos simulados."));
        return;
    }
    ShowNotice(QStringLiteral("Refrescando velas visibles…"));
    RestartFeed();
}

void ChartWindow::SoftenCharts() {
    mainShield_->Soften();
    for (chart::SidePane* pane : sidePanes_) pane->Shield()->Soften();
}

void ChartWindow::UpdateTitle() {
    setWindowTitle(QStringLiteral("VeltranoCharts · %1 · %2")
                       .arg(QString::fromStdString(instrument_.Symbol),
                            replay_                                   ? QStringLiteral("Replay")
                            : CurrentSource() == ChartSource::Ibkr    ? QStringLiteral("IBKR")
                            : CurrentSource() == ChartSource::Rithmic ? QStringLiteral("Rithmic")
                                                                      : QStringLiteral("Simulado")));
}

void ChartWindow::ShowFeedStatus(const QString& text) { feedStatus_->setText(text); }

QString ChartWindow::FeedStatus() const { return feedStatus_->text(); }

void ChartWindow::ShowSimulatedStatus() {
    ShowFeedStatus(QStringLiteral("● Simulado %1: emitiendo ticks").arg(QString::fromStdString(instrument_.Symbol)));
}

void ChartWindow::AdvanceLoadingShields(int stage) {
    mainShield_->Advance(stage);
    for (chart::SidePane* pane : sidePanes_) pane->Shield()->Advance(stage);
}

}  // namespace vc::app
