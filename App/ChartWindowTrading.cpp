// The chart window's trading: its main trading panel beside the main chart, the panel's state on
// the chart, order requests from the chart, fills into the journal, rejections, order and position
// sounds, the stale-journal check, the real exposure line, instrument changes and cross trading.

#include <chrono>
#include <set>

#include <QHBoxLayout>
#include <QTimer>

#include "App/Alerts/NtfyClient.h"
#include "App/Alerts/SoundPlayer.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Gamma/GammaRegimeWatcher.h"
#include "App/ChartWindow.h"
#include "App/Trading/ChartTradingLink.h"
#include "App/Trading/TradingPanel.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Alerts/NtfyCategories.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AppLog.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Market/Instruments.h"
#include "Core/Panel/DestinationKind.h"
#include "Core/Sounds/TradingSoundMonitor.h"

namespace vc::app {

namespace {

// The length is passed on because a string_view need not end in a zero byte.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Without an IBKR connection object no panel is created and mainPanel_ stays unset, which is why
// the methods below test it or go through AllTradingPanels.
void ChartWindow::BuildTrading() {
    if (!inputs_.Ibkr) return;
    trading::TradingPanelInputs in;
    in.Ibkr = inputs_.Ibkr;
    // The lambda keeps its own copy of mainEngine_, so giving the member another value later would
    // not change where this panel reads its quotes.
    in.Quotes = [engine = mainEngine_] { return engine->Latest(); };
    in.Destinations = inputs_.Destinations;
    // The hook has to run before the next line, which moves the inputs into the panel.
    if (inputs_.TradingPanelSetup) inputs_.TradingPanelSetup(in);
    mainPanel_ = new trading::TradingPanel(std::move(in));
    mainPanel_->setObjectName(QStringLiteral("mainTradingPanel"));
    chartRow_->addWidget(mainPanel_, 0);
    // The panel starts hidden but fully wired; ToggleTradingPanel only changes its visibility.
    mainPanel_->hide();
    mainPanel_->ApplyPreferences(preferences_);
    // Connected after the first ApplyPreferences, so a signal raised while the stored values are
    // being loaded is not saved straight back.
    connect(mainPanel_, &trading::TradingPanel::BracketEnabledChanged, this, [this](bool enabled) {
        core::settings::Preferences changed = preferences_;
        changed.BracketEnabled = enabled;
        SavePreferences(std::move(changed));
    });

    core::panel::TradingPanelModel& model = mainPanel_->Model();
    trading::TradingPanel* panel = mainPanel_;
    // The handlers are attached before the first Rebind at the end of this method, so whatever
    // that call reports already reaches the journal, the notices and the sounds.
    model.ExecutionReported.connect(
        [this, panel](const core::brokers::ExecutionReport& report) { RecordTradeFill(panel, report); });
    model.ChartOrderRejected.connect([this](const std::string& message) { ShowRejection(Q(message)); });
    // Sounds and the stale-journal check both hang on this one signal and read the session's
    // latest snapshot again each time, so they must cope with being called when nothing relevant
    // changed.
    model.StateChanged.connect([this, panel] {
        AnnounceTradingEvents(panel);
        ForgetPositionTheBrokerDoesNotHave(panel);
    });
    trading::ChartTradingLink::Connect(mainPanel_, mainChart_);

    model.SetInstrument(instrument_);
    // The cast goes through int, so the chart's source enum and DestinationKind must keep the same
    // numeric values; reordering either one would silently select another destination.
    model.SelectDestination(static_cast<core::panel::DestinationKind>(static_cast<int>(CurrentSource())));
    model.Rebind();
}

// Yields an empty list when there is no main panel, so callers can loop without a null test.
std::vector<trading::TradingPanel*> ChartWindow::AllTradingPanels() const {
    std::vector<trading::TradingPanel*> panels;
    if (mainPanel_) panels.push_back(mainPanel_);
    return panels;
}

void ChartWindow::ToggleTradingPanel() {
    // isHidden reflects an explicit hide, whereas isVisible is also false while the window itself
    // is not shown; using isHidden keeps the toggle right in that case.
    if (mainPanel_) mainPanel_->setVisible(mainPanel_->isHidden());
}

void ChartWindow::RebindTradingPanels() {
    for (trading::TradingPanel* panel : AllTradingPanels()) {
        core::panel::TradingPanelModel& model = panel->Model();
        model.SetInstrument(instrument_);
        // A panel that does not follow the chart's source keeps its own destination, yet still
        // receives the new instrument and is bound again.
        if (model.FollowsChartSource())
            model.SelectDestination(static_cast<core::panel::DestinationKind>(static_cast<int>(CurrentSource())));
        model.Rebind();
    }
}

void ChartWindow::ApplyTradingPreferences() {
    for (trading::TradingPanel* panel : AllTradingPanels()) panel->ApplyPreferences(preferences_);
}

// Trading events --------------------------------------------------------------------------------

void ChartWindow::ShowRejection(const QString& message) {
    ShowNotice(message, 30);
    // The alert log gets the rejection whether or not a push is sent; only the push depends on the
    // session and the preferences.
    inputs_.Alerts->Record(instrument_.Symbol, "Rechazo: " + message.toStdString());
    // The push follows the main panel's session, whichever panel rejected.
    const auto& session = mainPanel_ ? mainPanel_->Model().Session() : nullptr;
    if (session && preferences_.SendsOrderToNtfy(session->IsSimulated()))
        alerts::NtfyClient::Send(preferences_.NtfyTopic, preferences_.NtfyServer, "VeltranoCharts: orden rechazada",
                                 instrument_.Symbol + " · " + message.toStdString());
}

// Writes one execution to the journal, redraws the trades and may send a push. The journal
// receives the chart's symbol as well as the traded one, because the two can differ under cross
// trading, while tick size and point value come from the traded instrument.
void ChartWindow::RecordTradeFill(trading::TradingPanel* panel, const core::brokers::ExecutionReport& report) {
    const core::panel::TradingPanelModel& model = panel->Model();
    // Falls back in steps: the instrument the model trades, then the one it shows, then the
    // window's own.
    const core::market::Instrument traded =
        model.TradingInstrument().value_or(model.Instrument().value_or(instrument_));
    // With no session the fill counts as not real, both in the journal and in the choice of push
    // preference.
    const bool real = model.Session() && !model.Session()->IsSimulated();
    const bool buy = report.Side == core::brokers::Side::Buy;
    // Milliseconds since the epoch become fractional seconds: 1700000000250 ms gives
    // 1700000000.25. Anything finer than a millisecond is dropped.
    const double seconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(report.Time.time_since_epoch()).count()) /
        1000.0;
    const std::string account = model.AccountLabel();
    if (inputs_.Journal)
        inputs_.Journal->RecordFill(instrument_.Symbol, traded.Symbol, traded.TickSize, traded.PointValue, real, buy,
                                    report.Quantity, report.Price, seconds, report.ExecId, account);
    // Comes after RecordFill so that the redraw can include the new fill.
    ShowJournalTrades();
    if (preferences_.SendsOrderToNtfy(!real))
        alerts::NtfyClient::Send(preferences_.NtfyTopic, preferences_.NtfyServer, "VeltranoCharts: orden ejecutada",
                                 core::alerts::NtfyCategories::FillMessage(report.Side, report.Quantity, traded.Symbol,
                                                                           account, report.Price, traded.TickSize));
}

// Reduces the latest snapshot to order ids with their exit roles plus the position, and lets the
// panel's monitor decide whether that calls for a sound; at most one is played per call.
void ChartWindow::AnnounceTradingEvents(trading::TradingPanel* panel) {
    const auto& session = panel->Model().Session();
    if (!session) return;
    const core::brokers::TradingSnapshotPtr latest = session->Latest();
    if (!latest) return;
    std::vector<core::sounds::TradingSoundMonitor::OrderRole> roles;
    roles.reserve(latest->Orders->size());
    for (const core::brokers::Order& order : *latest->Orders)
        roles.emplace_back(order.OrderId, core::brokers::TradingLogic::ExitRoleOf(order, latest->PositionQuantity));
    // Each panel has its own monitor, keyed by the panel's address. Indexing inserts an empty
    // entry the first time, which the next line fills; the monitor must survive between calls to
    // have something to compare with.
    auto& monitor = soundMonitors_[panel];
    if (!monitor) monitor = std::make_unique<core::sounds::TradingSoundMonitor>();
    if (const auto key = monitor->Observe(session->Serial(), roles, latest->PositionQuantity))
        alerts::SoundPlayer::Play(preferences_.SoundFor(*key));
}

// Clears a real position that the journal still holds open when the broker reports none. Simulated
// sessions are left out.
void ChartWindow::ForgetPositionTheBrokerDoesNotHave(trading::TradingPanel* panel) {
    const auto& session = panel->Model().Session();
    if (!session || session->IsSimulated() || !inputs_.Journal) return;
    const core::brokers::TradingSnapshotPtr latest = session->Latest();
    // A missing snapshot means the position is unknown, not flat, so nothing may be forgotten
    // then.
    if (!latest || latest->PositionQuantity != 0) return;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (inputs_.Journal->ForgetStaleOpenPosition(true, instrument_.Symbol, now, panel->Model().AccountLabel()))
        core::common::AppLog::Warning("El diario recordaba una posición abierta en " + instrument_.Symbol +
                                      " que el broker no tiene: se olvida");
}

// Describes what is open with real money, or returns an empty text when there is nothing. A
// position of 2 and 3 working orders on account X give "posición abierta de 2 en X y 3 órdenes
// vivas en X".
QString ChartWindow::RealExposureText() const {
    std::vector<std::string> sentences;
    for (trading::TradingPanel* panel : AllTradingPanels()) {
        const auto& session = panel->Model().Session();
        if (!session || session->IsSimulated()) continue;
        const core::brokers::TradingSnapshotPtr latest = session->Latest();
        if (!latest) continue;
        std::vector<std::string> parts;
        if (latest->PositionQuantity != 0)
            parts.push_back("posición abierta de " + std::to_string(latest->PositionQuantity) + " en " + session->Account());
        int working = 0;
        // Orders flagged External add nothing to the count.
        for (const core::brokers::Order& order : *latest->Orders) working += order.External ? 0 : 1;
        if (working > 0) parts.push_back(std::to_string(working) + " órdenes vivas en " + session->Account());
        if (parts.empty()) continue;
        std::string sentence = parts[0];
        for (std::size_t i = 1; i < parts.size(); ++i) sentence += " y " + parts[i];
        // Panels sharing an account would produce the same sentence, so a repeated one is kept
        // once.
        if (std::find(sentences.begin(), sentences.end(), sentence) == sentences.end()) sentences.push_back(sentence);
    }
    std::string text;
    for (const std::string& sentence : sentences) text += (text.empty() ? "" : " · ") + sentence;
    return Q(text);
}

// Instrument and cross trading ------------------------------------------------------------------

void ChartWindow::ChangeInstrument(const std::string& symbol) {
    if (symbol == instrument_.Symbol) return;
    const std::optional<core::market::Instrument> next = core::market::Instruments::Find(symbol);
    // An unknown symbol leaves the window exactly as it was, since nothing has been changed up to
    // here.
    if (!next) return;
    // Must be assigned before the calls below: the regime watcher and RebindTradingPanels take the
    // symbol from this member.
    instrument_ = *next;
    if (regimeWatcher_) regimeWatcher_->Configure(instrument_.Symbol);
    ConfigureGamma();
    UpdateSideCaptions();
    RestartFeed();
    // The journal is cleaned before ShowJournalTrades runs, so the redraw does not start from the
    // positions dropped here.
    if (inputs_.Journal) inputs_.Journal->ForgetOpenPositions(false);
    RebindTradingPanels();
    ShowJournalTrades();
    UpdateTitle();
}

void ChartWindow::ToggleCrossTrading() {
    core::settings::Preferences changed = preferences_;
    changed.CrossTrading = !changed.CrossTrading;
    SavePreferences(std::move(changed));
    // Reads preferences_ rather than the local copy, which was moved away, so the log tells the
    // setting in force after saving.
    const std::string traded =
        preferences_.CrossTrading ? instrument_.TradeInstrument().Symbol : instrument_.Symbol;
    core::common::AppLog::Info(std::string("Cross-trading ") + (preferences_.CrossTrading ? "activado" : "desactivado") +
                               ": se opera " + traded);
}

}  // namespace vc::app
