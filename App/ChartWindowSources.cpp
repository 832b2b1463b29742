// The chart window's data sources: the broker feed drivers and their latency input, choosing and
// switching the source, restarting the feed, the feed status text and the title.

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include "App/Chart/LoadingShield.h"
#include "App/Chart/SidePane.h"
#include "App/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Feeds/IbkrFeedDriver.h"
#include "App/Feeds/LatencyTrackingInput.h"
#include "App/Feeds/ReplayFeedDriver.h"
#include "App/Feeds/RithmicFeedDriver.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Connections/ConnectionKind.h"
#include "Storage/HistoryCache.h"

namespace vc::app {

using feeds::ChartSource;

// Creates the drivers without starting them. A broker whose connection isn't supplied leaves its
// feed pointer null, and DesiredSource and SwitchSource test that pointer to know whether the
// source can be used.
void ChartWindow::BuildBrokerFeeds() {
    BuildRithmicFeed();
    connections::IbkrConnection* const ibkr = inputs_.Ibkr;
    if (!ibkr) return;
    // Tick delays are measured against the gateway's clock, in whole seconds.
    ibkrInput_ = std::make_unique<feeds::LatencyTrackingInput>(
        *group_, latency_, [ibkr](double) { return ibkr->GatewayArrivalShiftSeconds(); }, 1.0);
    // Built on ibkrInput_, so the input has to be created first.
    ibkrFeed_ = std::make_unique<feeds::IbkrFeedDriver>(*ibkr, *ibkrInput_, inputs_.TickStore, inputs_.HistoryCache,
                                                        ibkr::IbkrTickFeed::Options{}, inputs_.PreferencesFile);
    // Raised on any thread; the window may be gone when the call reaches the UI thread.
    const QPointer<ChartWindow> self(this);
    // The text is copied into a QString and queued to the application object, which lives on the
    // UI thread. The window pointer is tested there, when the call runs, and is null if the window
    // was destroyed in the meantime.
    ibkrFeed_->StatusChanged.connect([self](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp, [self, text = QString::fromStdString(text)] {
                if (self) self->ShowFeedStatus(text);
            },
            Qt::QueuedConnection);
    });
    // Takes the same queued route to move the loading shields on from stage to stage.
    ibkrFeed_->StageChanged.connect([self](int stage) {
        QMetaObject::invokeMethod(
            qApp, [self, stage] {
                if (self) self->AdvanceLoadingShields(stage);
            },
            Qt::QueuedConnection);
    });
}

// Does nothing without a Rithmic connection. The clock shift comes from the other broker's
// gateway, so without that gateway the function stays empty and the input is built with no shift
// source.
void ChartWindow::BuildRithmicFeed() {
    if (!inputs_.Rithmic) return;
    // Measured against the Interactive Brokers gateway's clock shift, as the broker's ticks are.
    std::function<double(double)> shift;
    if (connections::IbkrConnection* const ibkr = inputs_.Ibkr)
        shift = [ibkr](double) { return ibkr->GatewayArrivalShiftSeconds(); };
    rithmicInput_ = std::make_unique<feeds::LatencyTrackingInput>(*group_, latency_, std::move(shift), 1.0);
    rithmicFeed_ = std::make_unique<feeds::RithmicFeedDriver>(*inputs_.Rithmic, *rithmicInput_, inputs_.TickStore,
                                                              inputs_.HistoryCache);
    const QPointer<ChartWindow> self(this);
    // Queued to the UI thread with the same check for a closed window as the other broker's
    // status.
    rithmicFeed_->StatusChanged.connect([self](const std::string& text) {
        QMetaObject::invokeMethod(
            qApp, [self, text = QString::fromStdString(text)] {
                if (self) self->ShowFeedStatus(text);
            },
            Qt::QueuedConnection);
    });
}

ChartSource ChartWindow::CurrentSource() const noexcept { return source_; }

// Says which source the window should use, without switching to it. Simulated data is the answer
// when no provider callback is set, when the provider is of another kind, and when the broker's
// feed wasn't built.
ChartSource ChartWindow::DesiredSource() const {
    if (!inputs_.MarketDataProviderKind) return ChartSource::Simulated;
    const std::optional<core::connections::ConnectionKind> kind = inputs_.MarketDataProviderKind();
    if (kind == core::connections::ConnectionKind::Ibkr && ibkrFeed_) return ChartSource::Ibkr;
    if (kind == core::connections::ConnectionKind::Rithmic && rithmicFeed_) return ChartSource::Rithmic;
    return ChartSource::Simulated;
}

// Every refusal comes before the first Stop, so a switch that can't happen leaves the current
// source running. After that the order is stop, record the new source, start, and then refresh
// what depends on it.
void ChartWindow::SwitchSource(ChartSource source) {
    // A replay window never goes back to a feed.
    if (replay_ || source == CurrentSource()) return;
    if (source == ChartSource::Ibkr && !ibkrFeed_) return;
    if (source == ChartSource::Rithmic && !rithmicFeed_) return;
    // All the drivers are stopped, whichever was active, so that two sources don't feed the same
    // charts.
    simulated_->Stop();
    if (ibkrFeed_) ibkrFeed_->Stop();
    if (rithmicFeed_) rithmicFeed_->Stop();
    source_ = source;
    // Clears the old source's text before the new one starts, so that it can't overwrite a status
    // the new source has set.
    ShowFeedStatus(QString());
    if (source == ChartSource::Ibkr) {
        ibkrFeed_->Start(instrument_, timeframe_, historyDays_);
    } else if (source == ChartSource::Rithmic) {
        rithmicFeed_->Start(instrument_, timeframe_, historyDays_);
    } else {
        simulated_->Restart(instrument_, timeframe_, std::nullopt);
        ShowSimulatedStatus();
    }
    UpdateTitle();
    if (statusBar_) statusBar_->Refresh();
    RebindTradingPanels();
}

// Starts the current source again with the window's present instrument, timeframe and history
// length, so callers update those first. The charts are covered before the driver starts. A broker
// driver is started even while its connection isn't ready; readiness decides the cover's text and
// whether ReleaseCharts runs.
void ChartWindow::RestartFeed() {
    // A replay goes on from its position in the window's timeframe.
    if (replay_) {
        replay_->ChangeTimeframe(timeframe_);
        return;
    }
    const ChartSource source = CurrentSource();
    // Stays false for simulated data, which therefore gets the waiting cover with its own text.
    bool ready = false;
    QString waiting = QStringLiteral("Generando datos simulados…");
    if (source == ChartSource::Ibkr) {
        ready = inputs_.Ibkr && inputs_.Ibkr->State() == ibkr::TwsConnectionState::Connected;
        waiting = QStringLiteral("Esperando conexión con IBKR");
    } else if (source == ChartSource::Rithmic) {
        // Being connected isn't enough here: the data hub must exist too. The connection is used
        // without a null check because BuildRithmicFeed makes the feed just when it is set, and
        // SwitchSource refuses this source without the feed.
        ready = inputs_.Rithmic->State() == connections::RithmicConnection::Connected && inputs_.Rithmic->DataHub();
        waiting = QStringLiteral("Esperando conexión con Rithmic");
    }
    if (ready) CoverCharts(QStringLiteral("Cargando datos…"), true);
    else CoverCharts(waiting, false);
    // Simulated data is excluded explicitly, since ready is false for it as well.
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

// A replay takes precedence over the source. Both values go into one arg call, so a percent sign
// in the symbol isn't taken for a placeholder.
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

// Moves the main shield and the side shields to the same stage, because one feed loads the data
// for all the charts. It touches widgets, so it must run on the UI thread.
void ChartWindow::AdvanceLoadingShields(int stage) {
    mainShield_->Advance(stage);
    for (chart::SidePane* pane : sidePanes_) pane->Shield()->Advance(stage);
}

}  // namespace vc::app
