// The chart window's data sources: the broker feed drivers and their latency input, choosing and
// switching the source, restarting the feed, the feed status text and the title.

#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>

#include "App/Chart/LoadingShield.h"
#include "App/ChartWindow.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Feeds/IbkrFeedDriver.h"
#include "App/Feeds/LatencyTrackingInput.h"
#include "App/Feeds/SimulatedFeedDriver.h"
#include "Core/Chart/ChartGroup.h"
#include "Core/Connections/ConnectionKind.h"
#include "Storage/HistoryCache.h"

namespace vc::app {

using feeds::ChartSource;

void ChartWindow::BuildBrokerFeeds() {
    connections::IbkrConnection* const ibkr = inputs_.Ibkr;
    if (!ibkr) return;
    // Tick delays are measured against the gateway's clock, in whole seconds.
    ibkrInput_ = std::make_unique<feeds::LatencyTrackingInput>(
        *group_, latency_, [ibkr](double) { return ibkr->GatewayArrivalShiftSeconds(); }, 1.0);
    ibkrFeed_ = std::make_unique<feeds::IbkrFeedDriver>(*ibkr, *ibkrInput_, inputs_.TickStore, inputs_.HistoryCache,
                                                        ibkr::IbkrTickFeed::Options{}, inputs_.PreferencesFile);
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

ChartSource ChartWindow::CurrentSource() const noexcept {
    return ibkrSource_ ? ChartSource::Ibkr : ChartSource::Simulated;
}

ChartSource ChartWindow::DesiredSource() const {
    if (!inputs_.MarketDataProviderKind) return ChartSource::Simulated;
    const std::optional<core::connections::ConnectionKind> kind = inputs_.MarketDataProviderKind();
    if (kind == core::connections::ConnectionKind::Ibkr && ibkrFeed_) return ChartSource::Ibkr;
    return ChartSource::Simulated;
}

void ChartWindow::SwitchSource(ChartSource source) {
    if (source == CurrentSource()) return;
    if (source == ChartSource::Ibkr && !ibkrFeed_) return;
    if (source == ChartSource::Rithmic) return;  // no Rithmic feed in this window
    simulated_->Stop();
    if (ibkrFeed_) ibkrFeed_->Stop();
    ibkrSource_ = source == ChartSource::Ibkr;
    ShowFeedStatus(QString());
    if (source == ChartSource::Ibkr) {
        ibkrFeed_->Start(instrument_, timeframe_, historyDays_);
    } else {
        simulated_->Restart(instrument_, timeframe_, std::nullopt);
        ShowSimulatedStatus();
    }
    UpdateTitle();
}

void ChartWindow::RestartFeed() {
    const bool ibkrSource = CurrentSource() == ChartSource::Ibkr;
    const bool ready = ibkrSource && inputs_.Ibkr && inputs_.Ibkr->State() == ibkr::TwsConnectionState::Connected;
    if (ready)
        CoverCharts(QStringLiteral("Cargando datos…"), true);
    else
        CoverCharts(ibkrSource ? QStringLiteral("Esperando conexión con IBKR") : QStringLiteral("Generando datos simulados…"),
                    false);
    if (ibkrSource && !ready) ReleaseCharts();
    if (ibkrSource) {
        ibkrFeed_->Start(instrument_, timeframe_, historyDays_);
    } else {
        // The simulated cover stays until the first candles are published.
        simulated_->Restart(instrument_, timeframe_, std::nullopt);
        ShowSimulatedStatus();
    }
}

void ChartWindow::UpdateTitle() {
    setWindowTitle(QStringLiteral("VeltranoCharts · %1 · %2")
                       .arg(QString::fromStdString(instrument_.Symbol),
                            CurrentSource() == ChartSource::Ibkr ? QStringLiteral("IBKR") : QStringLiteral("Simulado")));
}

void ChartWindow::ShowFeedStatus(const QString& text) { feedStatus_->setText(text); }

QString ChartWindow::FeedStatus() const { return feedStatus_->text(); }

void ChartWindow::ShowSimulatedStatus() {
    ShowFeedStatus(QStringLiteral("● Simulado %1: emitiendo ticks").arg(QString::fromStdString(instrument_.Symbol)));
}

void ChartWindow::AdvanceLoadingShields(int stage) {
    mainShield_->Advance(stage);
    for (chart::LoadingShield* shield : sideShields_) shield->Advance(stage);
}

}  // namespace vc::app
