// The chart window's connection status bar: built at the foot with the feed status text as its
// first item, fed the tick latency and discarded ticks by the window timer and the failures of the
// tick recording by the feeds, and opening the connections dialog; and the high-latency banner over
// the main chart.

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "App/Window/ChartWindow.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Connections/IbkrStatusBar.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Core/History/LatencyAlert.h"

namespace vc::app {

namespace {
// The text holds accents and middle dots, so it is turned into a QString with fromUtf8 wherever it
// is used.
constexpr const char* DefaultHint =
    "Rueda: zoom horizontal · Rueda o arrastre sobre el eje de precios: zoom vertical · Arrastrar: mover · Doble "
    "clic: restablecer vista · Botón central: medir distancia";
}  // namespace

// Needs feedStatus_ and mainChart_ to exist already. Without an Interactive Brokers connection it
// returns early and adds no bar, so the other methods here test statusBar_ before using it, and
// the feed status text stays in the layout it was in.
void ChartWindow::BuildStatusBar(QVBoxLayout* root) {
    if (!inputs_.Ibkr) return;
    std::function<bool()> hasRithmic = inputs_.HasRithmicProfile;
    // Calling an empty std::function throws, so a missing callback is replaced by one that answers
    // false.
    if (!hasRithmic) hasRithmic = [] { return false; };
    statusBar_ = new connections::IbkrStatusBar(*inputs_.Ibkr, inputs_.Rithmic, std::move(hasRithmic));
    // The label is taken out of its former layout first, because a widget should be managed by one
    // layout at a time.
    if (QWidget* holder = feedStatus_->parentWidget(); holder && holder->layout()) holder->layout()->removeWidget(feedStatus_);
    statusBar_->LeftItems()->insertWidget(0, feedStatus_, 0, Qt::AlignVCenter);
    statusBar_->HintText()->setText(QString::fromUtf8(DefaultHint));
    // The main chart's tools say how to use them; without one the default help returns.
    QLabel* hint = statusBar_->HintText();
    // Copied by value into the lambdas below, which run long after this function has returned.
    const QString standard = QString::fromUtf8(DefaultHint);
    // The label is also the context object of the connection: Qt drops the connection when the
    // label is destroyed, so the captured pointer is not used afterwards. The three tool signals
    // write to this same label, and the latest one decides the text.
    connect(mainChart_, &chart::FootprintChartControl::ToolChanged, hint,
            [hint, standard](std::optional<core::drawings::DrawingKind> tool) {
                hint->setText(tool ? QString::fromUtf8(std::string(core::drawings::DrawingKinds::Label(*tool))) +
                                         QStringLiteral(": clic para colocar los puntos · Esc cancela")
                                   : standard);
            });
    connect(mainChart_, &chart::FootprintChartControl::VolumeProfileToolChanged, hint, [hint, standard](bool on) {
        hint->setText(on ? QStringLiteral("Perfil de volumen: clic en la vela de inicio y clic en la de final · Esc cancela")
                         : standard);
    });
    connect(mainChart_, &chart::FootprintChartControl::MeasureToolChanged, hint, [hint, standard](bool on) {
        hint->setText(on ? QStringLiteral("Medir: arrastra sobre el gráfico · Esc cancela") : standard);
    });
    connect(statusBar_, &connections::IbkrStatusBar::ConnectionsRequested, this, [this] { OpenConnections(); });
    root->addWidget(statusBar_);
}

// Updates the banner before testing statusBar_, so a window built without the bar still gets its
// latency warning.
void ChartWindow::RefreshStatusBar() {
    const bool live = CurrentSource() == feeds::ChartSource::Ibkr || CurrentSource() == feeds::ChartSource::Rithmic;
    // Outside the two live sources there is no average, and the empty value is passed on to the
    // alert rules and the bar.
    const std::optional<std::int32_t> average = live ? latency_.AverageMilliseconds() : std::nullopt;
    const bool high = core::history::LatencyAlert::IsHigh(average, preferences_.LatencyWarningMs);
    bool holding = false;
    // One panel with an open position is enough. The quantity is compared with zero, so -2 counts
    // as much as 2, while a panel with no session or no snapshot yet counts as flat.
    for (const trading::TradingPanel* panel : AllTradingPanels()) {
        const auto& session = panel->Model().Session();
        const core::brokers::TradingSnapshotPtr latest = session ? session->Latest() : nullptr;
        holding = holding || (latest && latest->PositionQuantity != 0);
    }
    // Without an average the old text stays in the badge; its visibility is decided separately
    // below.
    if (average)
        latencyBadge_->setText(QStringLiteral("⚠ LATENCIA ALTA · %1 ms — los datos llegan con retraso").arg(*average));
    latencyBadge_->setVisible(
        core::history::LatencyAlert::ShowsOnChart(average, preferences_.LatencyWarningMs, holding));
    if (!statusBar_) return;
    statusBar_->SetLatency(average, static_cast<int>(latency_.Level()), high,
                           CurrentSource() == feeds::ChartSource::Ibkr ? QStringLiteral("IBKR→mini ") : QString());
    const core::chart::ChartEngine::SnapshotPtr snapshot = mainEngine_->Latest();
    // Before the engine has published a snapshot the count shown is 0.
    statusBar_->SetDiscardedTicks(snapshot ? snapshot->DiscardedTicks : 0);
}

// Reports changes only. For the sequence "", "A", "A", "B", "": the first "A" writes an alert
// line, the repeat returns at once, "B" updates the bar without a second alert line, and the final
// empty text logs the recovery.
void ChartWindow::ShowRecordingProblem(const std::string& symbol, const std::string& problem) {
    if (problem == recordingProblem_) return;
    if (!problem.empty() && recordingProblem_.empty())
        inputs_.Alerts->Record(symbol, "No se pueden grabar los ticks: " + problem +
                                           ". Se guardan en memoria y se grabarán en cuanto se pueda escribir.");
    else if (problem.empty())
        inputs_.Alerts->Record(symbol, "Los ticks vuelven a grabarse.");
    recordingProblem_ = problem;
    if (statusBar_) statusBar_->SetRecordingProblem(QString::fromStdString(symbol), QString::fromStdString(problem));
}

void ChartWindow::OpenConnections() {
    if (!inputs_.ConnectionsDialogFactory) return;
    QDialog* dialog = inputs_.ConnectionsDialogFactory(this);
    if (!dialog) return;
    // open() returns at once, so the dialog has to outlive this function; with this attribute it
    // deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

}  // namespace vc::app
