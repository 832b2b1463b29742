// The chart window's trading: its main trading panel beside the main chart, the panel's state on
// the chart, order requests from the chart, fills into the journal, rejections, order and position
// sounds, the stale-journal check, the real exposure line, instrument changes and cross trading.

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <QHBoxLayout>
#include <QTimer>

#include "App/Alerts/NtfyClient.h"
#include "App/Alerts/SoundPlayer.h"
#include "App/Chart/ChartPersistence.h"
#include "App/Chart/FootprintChartControl.h"
#include "App/Chart/IndicatorLegend.h"
#include "App/Chart/SidePane.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Gamma/GammaRegimeWatcher.h"
#include "App/Window/ChartWindow.h"
#include "App/Trading/ChartTradingLink.h"
#include "App/Trading/TradingPanel.h"
#include "App/Trading/TradingPanelHost.h"
#include "App/Utf8.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Alerts/NtfyCategories.h"
#include "Core/Brokers/CrossTradingLabel.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AppLog.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Market/Instruments.h"
#include "Core/Panel/DestinationKind.h"
#include "Core/Panel/PanelTexts.h"
#include "Core/Settings/HotkeyActions.h"
#include "Core/Sounds/TradingSoundMonitor.h"

namespace vc::app {

namespace {

// The journal keys a simulated session's position by the session: each panel's simulated account
// is a book of its own. A broker account has one position, whichever panel trades it.
std::string JournalSessionOf(const core::brokers::ITradingSession* session) {
    // A missing session and a broker session both give an empty key. A simulated session with
    // serial 7 gives "sim-7".
    if (!session || !session->IsSimulated()) return {};
    return "sim-" + std::to_string(session->Serial());
}

}  // namespace

// A panel quoting from `engine`, with the window's preferences, the bracket switch saved, its
// fills journaled and its trading events announced; bound to the instrument and rebound.
trading::TradingPanel* ChartWindow::MakeTradingPanel(std::shared_ptr<core::chart::ChartEngine> engine) {
    // The panel gets everything it needs through `in`, which is moved into it, so the inputs must
    // be complete before the constructor runs. The guard and the signal connections follow, and
    // binding to an instrument is left to BindTradingPanel.
    trading::TradingPanelInputs in;
    in.Ibkr = inputs_.Ibkr;
    in.Rithmic = inputs_.Rithmic;
    // The callback takes over the shared pointer, so the engine lives as long as the quote source
    // does, and each call reads the engine's latest state.
    in.Quotes = [engine = std::move(engine)] { return engine->Latest(); };
    in.Destinations = inputs_.Destinations;
    // Created with the first panel if the window was given none, then kept in inputs_, so all
    // panels of this window share one object.
    if (!inputs_.Protections) inputs_.Protections = std::make_shared<core::panel::ProtectedPositions>();
    in.Protections = inputs_.Protections;
    // Runs after the fields above are filled, so the hook sees them and may replace them before
    // the panel takes them.
    if (inputs_.TradingPanelSetup) inputs_.TradingPanelSetup(in);
    auto* panel = new trading::TradingPanel(std::move(in));
    panel->ApplyPreferences(preferences_);
    // The panel hands over two continuations: `proceed` carries out the new destination, `keep`
    // stays with the old one. GuardDestination decides which one runs, possibly only after the
    // user has answered a question.
    panel->SetDestinationGuard([this, panel](int index, std::function<void()> proceed, std::function<void()> keep) {
        GuardDestination(panel, index, std::move(proceed), std::move(keep));
    });
    connect(panel, &trading::TradingPanel::BracketEnabledChanged, this, [this](bool enabled) {
        // A panel repeating the value already saved writes nothing, so applying the stored
        // preference to a panel does not set off another save.
        if (enabled == preferences_.BracketEnabled) return;
        core::settings::Preferences changed = preferences_;
        changed.BracketEnabled = enabled;
        SavePreferences(std::move(changed));
    });
    core::panel::TradingPanelModel& model = panel->Model();
    // The reporting panel is captured because the account, the session and the traded contract of
    // a fill are read from its own model, not from the main panel's.
    model.ExecutionReported.connect(
        [this, panel](const core::brokers::ExecutionReport& report) { RecordTradeFill(panel, report); });
    return panel;
}

// First binding of a new panel: instrument, then destination, then Rebind, which comes last so
// that it works with both. The destination here is the chart's source without condition;
// RebindTradingPanels respects a panel that has left it.
void ChartWindow::BindTradingPanel(trading::TradingPanel* panel) {
    core::panel::TradingPanelModel& model = panel->Model();
    model.SetInstrument(instrument_);
    // The cast goes through int, so the chart's source enum and DestinationKind must keep matching
    // numeric values. Reordering one alone would send panels to the wrong destination.
    model.SelectDestination(static_cast<core::panel::DestinationKind>(static_cast<int>(CurrentSource())));
    model.Rebind();
}

void ChartWindow::BuildTrading() {
    // Without this input the window gets no main panel, which is why the methods below test
    // mainPanel_ before using it.
    if (!inputs_.Ibkr) return;
    mainPanel_ = MakeTradingPanel(mainEngine_);
    mainPanel_->setObjectName(QStringLiteral("mainTradingPanel"));
    // A window too low for every control scrolls the panel rather than cutting it.
    mainPanelHost_ = new trading::TradingPanelHost(mainPanel_);
    chartRow_->addWidget(mainPanelHost_, 0);
    // Must come before the toggle at the end of this method: that call flips the hidden state, so
    // a layout saved with the panel visible only shows it if it starts hidden.
    mainPanel_->hide();
    core::panel::TradingPanelModel& model = mainPanel_->Model();
    trading::TradingPanel* panel = mainPanel_;
    model.ChartOrderRejected.connect([this, panel](const std::string& message) { ShowRejection(Q(message), panel); });
    // Each state change of the main panel feeds the sounds and also compares the journal with the
    // broker. The side panels are connected to the sounds alone.
    model.StateChanged.connect([this, panel] {
        AnnounceTradingEvents(panel);
        ForgetPositionTheBrokerDoesNotHave(panel);
    });
    trading::ChartTradingLink::Connect(mainPanel_, mainChart_);
    BindTradingPanel(mainPanel_);
    if (inputs_.Layout && inputs_.Layout->TradingPanelVisible) ToggleTradingPanel();
}

void ChartWindow::BuildSideTrading() {
    if (!inputs_.Ibkr) return;
    // Each side pane trades from its chart through a panel of its own (kept hidden).
    for (chart::SidePane* pane : sidePanes_) {
        // The side panel quotes from its own pane's engine, while its instrument and destination
        // come from the window through BindTradingPanel.
        trading::TradingPanel* sidePanel = MakeTradingPanel(pane->Engine());
        BindTradingPanel(sidePanel);
        sidePanel->Model().StateChanged.connect([this, sidePanel] { AnnounceTradingEvents(sidePanel); });
        pane->AttachTrading(sidePanel, [this, sidePanel](const QString& message) { ShowRejection(message, sidePanel); });
    }
}

// The main panel comes first, then the side panes in their order, leaving out panes without a
// panel. RealExposureText lists its sentences in this order, and CloseSimulatedThen works through
// such a list from the back.
std::vector<trading::TradingPanel*> ChartWindow::AllTradingPanels() const {
    std::vector<trading::TradingPanel*> panels;
    if (mainPanel_) panels.push_back(mainPanel_);
    for (chart::SidePane* pane : sidePanes_)
        if (pane->Trading()) panels.push_back(pane->Trading());
    return panels;
}

void ChartWindow::ToggleTradingPanel() {
    if (!mainPanel_) return;
    // isHidden tells whether the panel itself was hidden. isVisible would also be false while the
    // window is not yet on screen, as it may be when the saved layout is applied during
    // construction.
    mainPanel_->setVisible(mainPanel_->isHidden());
    FitChartArea();
    // Again once the splitter has laid out the wider or narrower main column.
    QTimer::singleShot(0, this, [this] { FitChartArea(); });
}

// The panel checks itself whether the matching button is enabled and reports its own outcome.
bool ChartWindow::RunTradingHotkey(const std::string& actionId) {
    using Actions = core::settings::HotkeyActions;
    using core::brokers::Side;
    // False means that there is no panel or that the id is not a trading action. True means only
    // that the action was handed on, even if the model then refuses it.
    if (!mainPanel_) return false;
    core::panel::TradingPanelModel& model = mainPanel_->Model();
    // The flag of SendLimitFromHotkey is true when the price is the other side's: buying at the
    // ask or selling at the bid. It is false when the order joins its own side: buying at the bid
    // or selling at the ask.
    if (actionId == Actions::ToggleTradingPanel) ToggleTradingPanel();
    else if (actionId == Actions::BuyAtBid) model.SendLimitFromHotkey(Side::Buy, false);
    else if (actionId == Actions::SellAtAsk) model.SendLimitFromHotkey(Side::Sell, false);
    else if (actionId == Actions::BuyAtAsk) model.SendLimitFromHotkey(Side::Buy, true);
    else if (actionId == Actions::SellAtBid) model.SendLimitFromHotkey(Side::Sell, true);
    else if (actionId == Actions::BuyAtMarket) model.SendMarketFromHotkey(Side::Buy);
    else if (actionId == Actions::SellAtMarket) model.SendMarketFromHotkey(Side::Sell);
    else if (actionId == Actions::BreakEven) model.BreakEvenFromHotkey();
    else if (actionId == Actions::CloseAll) model.CloseAllFromHotkey();
    else if (actionId == Actions::CancelOrders) model.CancelOrdersFromHotkey();
    else return false;
    return true;
}

void ChartWindow::RebindTradingPanels() {
    for (trading::TradingPanel* panel : AllTradingPanels()) {
        core::panel::TradingPanelModel& model = panel->Model();
        model.SetInstrument(instrument_);
        // A panel set to a destination of its own keeps it when the chart changes. Only a panel
        // that follows the chart's source is moved along with it.
        if (model.FollowsChartSource())
            model.SelectDestination(static_cast<core::panel::DestinationKind>(static_cast<int>(CurrentSource())));
        model.Rebind();
    }
}

// Stands between a choice in the panel's destination list and its effect. It asks through SwitchTo
// only if the change would end a session that still holds something.
void ChartWindow::GuardDestination(trading::TradingPanel* panel, int index, std::function<void()> proceed,
                                   std::function<void()> keep) {
    const core::panel::TradingPanelModel& model = panel->Model();
    const auto& choices = model.Choices();
    const int current = model.SelectedIndex();
    // Nothing would end if either index is out of range or both entries have the same label, so
    // the change goes ahead without a question. Labels are compared rather than indexes, since an
    // entry may have moved within the list.
    if (index < 0 || index >= static_cast<int>(choices.size()) || current < 0 ||
        current >= static_cast<int>(choices.size()) ||
        choices[static_cast<std::size_t>(index)].Label == choices[static_cast<std::size_t>(current)].Label) {
        proceed();
        return;
    }
    const std::optional<core::market::Instrument> traded = model.TradingInstrument();
    // With symbol ABC and label Demo the text is "ABC en Demo"; without a traded instrument it is
    // just the label.
    const std::string next = (traded ? traded->Symbol + " en " : std::string()) +
                             choices[static_cast<std::size_t>(index)].Label;
    // Only this panel's session ends with its destination, so the test picks out this one panel
    // and the others are left alone.
    SwitchTo(
        next, [panel](const trading::TradingPanel& other) { return &other == panel; }, std::move(proceed),
        std::move(keep));
}

void ChartWindow::ApplyTradingPreferences() {
    for (trading::TradingPanel* panel : AllTradingPanels()) panel->ApplyPreferences(preferences_);
}

// Trading events --------------------------------------------------------------------------------

void ChartWindow::ShowRejection(const QString& message, const trading::TradingPanel* panel) {
    ShowNotice(message, 30);
    // The alert log gets every rejection, whatever the push preferences say; those are consulted
    // only for the push below.
    inputs_.Alerts->Record(instrument_.Symbol, "Rechazo: " + message.toStdString());
    // The push follows the rejecting panel's own session.
    if (!panel) panel = mainPanel_;
    const auto& session = panel ? panel->Model().Session() : nullptr;
    if (session && preferences_.SendsOrderToNtfy(session->IsSimulated()))
        alerts::NtfyClient::Send(preferences_.NtfyTopic, preferences_.NtfyServer, "VeltranoCharts: orden rechazada",
                                 instrument_.Symbol + " · " + message.toStdString());
}

// Runs once per execution report. The fill is journaled first, then the chart's trades are
// refreshed from the journal so that they include it, and the push goes out last.
void ChartWindow::RecordTradeFill(trading::TradingPanel* panel, const core::brokers::ExecutionReport& report) {
    const core::panel::TradingPanelModel& model = panel->Model();
    // The contract the panel trades comes first, then the instrument of its model, then the
    // window's. The result supplies the tick size and point value stored with the fill.
    const core::market::Instrument traded =
        model.TradingInstrument().value_or(model.Instrument().value_or(instrument_));
    // Without a session the fill counts as not real, so it is journaled as simulated and follows
    // the push preference for simulated orders.
    const bool real = model.Session() && !model.Session()->IsSimulated();
    const bool buy = report.Side == core::brokers::Side::Buy;
    // Seconds since the epoch with milliseconds as the fraction: 1,700,000,000,123 ms becomes
    // 1700000000.123.
    const double seconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(report.Time.time_since_epoch()).count()) /
        1000.0;
    const std::string account = model.AccountLabel();
    // The chart's symbol and the traded symbol are both passed, because they differ under cross
    // trading. The price scale belongs to the traded one.
    if (inputs_.Journal)
        inputs_.Journal->RecordFill(instrument_.Symbol, traded.Symbol, traded.TickSize, traded.PointValue, real, buy,
                                    report.Quantity, report.Price, seconds, report.ExecId, account,
                                    JournalSessionOf(model.Session().get()));
    ShowJournalTrades();
    if (preferences_.SendsOrderToNtfy(!real))
        alerts::NtfyClient::Send(preferences_.NtfyTopic, preferences_.NtfyServer, "VeltranoCharts: orden ejecutada",
                                 core::alerts::NtfyCategories::FillMessage(report.Side, report.Quantity, traded.Symbol,
                                                                           report.Price, traded.TickSize));
}

// Turns a panel's latest snapshot into at most one sound per call. Without a session or a snapshot
// there is nothing to compare, and the monitor is left untouched.
void ChartWindow::AnnounceTradingEvents(trading::TradingPanel* panel) {
    const auto& session = panel->Model().Session();
    if (!session) return;
    const core::brokers::TradingSnapshotPtr latest = session->Latest();
    if (!latest) return;
    std::vector<core::sounds::TradingSoundMonitor::OrderRole> roles;
    roles.reserve(latest->Orders->size());
    // The roles are worked out against the position of the same snapshot, so orders and position
    // passed to the monitor describe one moment.
    for (const core::brokers::Order& order : *latest->Orders)
        roles.emplace_back(order.OrderId, core::brokers::TradingLogic::ExitRoleOf(order, latest->PositionQuantity));
    // The map lookup creates an empty entry for a panel seen for the first time, and the monitor
    // is then built in place. One monitor per panel keeps the events of one panel from being
    // compared with those of another.
    auto& monitor = soundMonitors_[panel];
    if (!monitor) monitor = std::make_unique<core::sounds::TradingSoundMonitor>();
    if (const auto key = monitor->Observe(session->Serial(), roles, latest->PositionQuantity))
        alerts::SoundPlayer::Play(preferences_.SoundFor(*key));
}

void ChartWindow::ForgetPositionTheBrokerDoesNotHave(trading::TradingPanel* panel) {
    const auto& session = panel->Model().Session();
    // Simulated sessions are left out: their positions are taken out of the journal by
    // ApplyInstrument, under their own session key.
    if (!session || session->IsSimulated() || !inputs_.Journal) return;
    const core::brokers::TradingSnapshotPtr latest = session->Latest();
    // A missing snapshot means that the position is unknown, not flat. Only a reported zero may
    // lead to the journal's position being dropped.
    if (!latest || latest->PositionQuantity != 0) return;
    // Seconds since the epoch, the same unit RecordTradeFill gives the journal, so the journal can
    // measure how old its open position is against it.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (inputs_.Journal->ForgetStaleOpenPosition(true, instrument_.Symbol, now, panel->Model().AccountLabel()))
        core::common::AppLog::Warning("El diario recordaba una posición abierta en " + instrument_.Symbol +
                                      " que el broker no tiene: se olvida");
}

// Describes what is at stake in broker sessions, one sentence per account state; empty if there is
// nothing. A position of 2 and three own orders in account X1 read "posición abierta de 2 en X1 y
// 3 órdenes vivas en X1".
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
        // Orders marked External are not counted, the same rule PanelsHolding uses.
        for (const core::brokers::Order& order : *latest->Orders) working += order.External ? 0 : 1;
        if (working > 0) parts.push_back(std::to_string(working) + " órdenes vivas en " + session->Account());
        if (parts.empty()) continue;
        std::string sentence = parts[0];
        for (std::size_t i = 1; i < parts.size(); ++i) sentence += " y " + parts[i];
        // Panels trading through the same account with the same state produce the same sentence,
        // which is shown once.
        if (std::find(sentences.begin(), sentences.end(), sentence) == sentences.end()) sentences.push_back(sentence);
    }
    std::string text;
    for (const std::string& sentence : sentences) text += (text.empty() ? "" : " · ") + sentence;
    return Q(text);
}

// Instrument and cross trading ------------------------------------------------------------------

void ChartWindow::ChangeInstrument(const std::string& symbol) {
    // A replay plays the tapes of one instrument.
    if (replay_ || symbol == instrument_.Symbol) return;
    // An unknown symbol changes nothing, and no question is asked.
    const std::optional<core::market::Instrument> next = core::market::Instruments::Find(symbol);
    if (!next) return;
    // The contract that will be traded after the change, not the one charted. If cross trading
    // already has a panel on that contract, SwitchTo finds no session to end there and does not
    // ask about it.
    const core::market::Instrument traded =
        preferences_.CrossTrading && next->IsCrossTrading() ? next->TradeInstrument() : *next;
    // Kept, the box shows the instrument the window still has.
    SwitchTo(traded, [this, next = *next] { ApplyInstrument(next); }, [this] { RefreshSymbolChoices(); });
}

void ChartWindow::ApplyInstrument(const core::market::Instrument& next) {
    // Tested again because SwitchTo may run this long after ChangeInstrument, once a question has
    // been answered and simulated positions have been closed.
    if (next.Symbol == instrument_.Symbol) return;
    // The simulated sessions this window closes take their open positions out of the journal;
    // other windows' and other symbols' stay.
    std::vector<std::pair<std::string, std::string>> closing;  // account label, session
    // Collected before anything is rebound: afterwards a model may hold another session, and the
    // account label and key of the closing one could no longer be read.
    for (trading::TradingPanel* panel : AllTradingPanels()) {
        const auto& session = panel->Model().Session();
        if (session && session->IsSimulated())
            closing.emplace_back(panel->Model().AccountLabel(), JournalSessionOf(session.get()));
    }
    // Copied before instrument_ is overwritten, since the journal entries to forget are filed
    // under the old symbol. The calls that follow read instrument_ and need the new one.
    const std::string previous = instrument_.Symbol;
    instrument_ = next;
    RefreshCrossTradingButtons();
    // The main chart shows the drawings and profile ranges kept for the new symbol.
    if (chart::ChartPersistence* drawings = Persistence(0)) drawings->Load(instrument_.Symbol);
    if (regimeWatcher_) regimeWatcher_->Configure(instrument_.Symbol);
    ConfigureGamma();
    UpdateSideCaptions();
    RestartFeed();
    // The positions go before ShowJournalTrades runs below, so the chart is not refreshed with
    // them. `false` marks them as simulated.
    if (inputs_.Journal)
        for (const auto& [account, session] : closing)
            inputs_.Journal->ForgetOpenPosition(false, previous, account, session);
    RebindTradingPanels();
    ShowJournalTrades();
    UpdateTitle();
}

// Finds the panels whose session `ends` selects and which hold a position or at least one order
// not marked External. A session without a snapshot counts as holding nothing.
std::vector<trading::TradingPanel*> ChartWindow::PanelsHolding(const SessionEnds& ends) const {
    std::vector<trading::TradingPanel*> holding;
    for (trading::TradingPanel* panel : AllTradingPanels()) {
        const auto& session = panel->Model().Session();
        // The null test must stay ahead of `ends`: the test built in SwitchTo reads the session
        // without checking it.
        if (!session || !ends(*panel)) continue;
        const core::brokers::TradingSnapshotPtr latest = session->Latest();
        if (!latest) continue;
        const bool own = std::any_of(latest->Orders->begin(), latest->Orders->end(),
                                     [](const core::brokers::Order& o) { return !o.External; });
        if (latest->PositionQuantity != 0 || own) holding.push_back(panel);
    }
    return holding;
}

// Used when the contract changes rather than one panel's destination. It selects the sessions
// trading another contract and hands over to the general form below.
void ChartWindow::SwitchTo(const core::market::Instrument& traded, std::function<void()> proceed,
                           std::function<void()> keep) {
    // A session that keeps trading the same contract stays open.
    SwitchTo(
        traded.Symbol,
        [symbol = traded.Symbol](const trading::TradingPanel& panel) {
            return panel.Model().Session()->TradeInstrument().Symbol != symbol;
        },
        std::move(proceed), std::move(keep));
}

// Runs `proceed` at once if there is nothing to warn about. Otherwise it returns with the question
// open, and later runs `proceed` after a yes and successful closing, or `keep` after a no or a
// failed closing. Neither runs if the window is gone by then.
void ChartWindow::SwitchTo(const std::string& next, SessionEnds ends, std::function<void()> proceed,
                           std::function<void()> keep) {
    const std::vector<trading::TradingPanel*> holding = PanelsHolding(ends);
    std::vector<core::panel::PanelTexts::EndedSession> ended;
    std::vector<std::string> brokers;
    bool position = false;
    for (trading::TradingPanel* panel : holding) {
        const auto& session = panel->Model().Session();
        ended.push_back({session->Account(), session->TradeInstrument().Symbol, session->IsSimulated(), session->Latest()});
        // One open position among the sessions is enough for the title to speak of a position;
        // with orders alone it speaks of orders.
        position = position || session->Latest()->PositionQuantity != 0;
        // Each broker is named once however many panels use it; two names A and B are joined as "A
        // y B".
        for (const std::string& name : BrokersOf(*panel))
            if (std::find(brokers.begin(), brokers.end(), name) == brokers.end()) brokers.push_back(name);
    }
    std::string where;
    for (const std::string& name : brokers) where += (where.empty() ? "" : " y ") + name;
    const std::optional<std::string> text = core::panel::PanelTexts::SwitchWarning(ended, next, where);
    if (!text) {
        proceed();
        return;
    }
    // The dialog answers later, when the window may already be destroyed, so the callback holds a
    // guarded pointer and owns its copies of the test and both continuations.
    const QPointer<ChartWindow> self(this);
    ConfirmDialog::AskAsync(
        this, position ? QStringLiteral("Posición abierta") : QStringLiteral("Órdenes activas"), Q(*text),
        QStringLiteral("Cambiar de todos modos"), DangerFlag(),
        [self, ends = std::move(ends), proceed = std::move(proceed), keep = std::move(keep)](bool confirmed) {
            if (!self) return;
            if (!confirmed) {
                keep();
                return;
            }
            // What the sessions hold now: a stop may have closed a position while the question was up.
            std::vector<QPointer<trading::TradingPanel>> simulated;
            // Only simulated sessions are closed here. What a broker session holds is not closed
            // by this step; the warning has told the user about it.
            for (trading::TradingPanel* panel : self->PanelsHolding(ends))
                if (panel->Model().Session()->IsSimulated()) simulated.emplace_back(panel);
            self->CloseSimulatedThen(std::move(simulated), proceed, keep);
        });
}

// Closes the panels one at a time from the back, each starting only after the one before has
// succeeded. For A, B and C the order is C, B, A, then `proceed`. A failure ends the chain with
// `keep`, and panels already closed stay closed.
void ChartWindow::CloseSimulatedThen(std::vector<QPointer<trading::TradingPanel>> panels,
                                     std::function<void()> proceed, std::function<void()> keep) {
    while (!panels.empty() && !panels.back()) panels.pop_back();
    // Reached with no panels to begin with, after the last one has closed, or when the remaining
    // ones have been destroyed.
    if (panels.empty()) {
        proceed();
        return;
    }
    trading::TradingPanel* panel = panels.back();
    panels.pop_back();
    const QPointer<ChartWindow> self(this);
    // The remaining panels and both continuations travel inside the callback, which is mutable so
    // that it can move them on to the next round. The panel is held by guarded pointer because it
    // may be gone when the outcome arrives.
    panel->Model().CloseAllThen([self, panel = QPointer<trading::TradingPanel>(panel), panels = std::move(panels),
                                 proceed = std::move(proceed),
                                 keep = std::move(keep)](core::panel::TradingPanelModel::RunOutcome outcome) mutable {
        if (!self) return;
        if (outcome != core::panel::TradingPanelModel::RunOutcome::Succeeded) {
            // The panel's line says why; the window stays as it was.
            const std::string why = panel ? panel->Model().View().Message : std::string();
            self->ShowNotice(QStringLiteral("No se ha cambiado: la posición simulada no se pudo cerrar") +
                             (why.empty() ? QString() : QStringLiteral(" (") + Q(why) + QStringLiteral(")")));
            keep();
            return;
        }
        self->CloseSimulatedThen(std::move(panels), std::move(proceed), std::move(keep));
    });
}

void ChartWindow::RefreshCrossTradingButtons() {
    const QString label = Q(core::brokers::CrossTradingLabel::For(instrument_));
    // An instrument without a cross-trading label never shows the button as on, even though the
    // preference itself stays set.
    const bool on = preferences_.CrossTrading && !label.isEmpty();
    for (chart::IndicatorLegend* legend : AllLegends()) legend->ShowCrossTrading(label, on);
    FitChartArea();  // the side panes' legends may need another width
}

// Works out the contract that would be traded after the flip and asks before sessions on another
// contract end. For an instrument without a counterpart that contract is the charted one either
// way.
void ChartWindow::ToggleCrossTrading() {
    const bool on = !preferences_.CrossTrading;
    const core::market::Instrument traded =
        on && instrument_.IsCrossTrading() ? instrument_.TradeInstrument() : instrument_;
    // ApplyCrossTradingFlip inverts whatever is set, so the preference is compared again in case
    // it changed while the question was open; a second flip would undo the first. Declining needs
    // no action, as nothing has changed yet.
    SwitchTo(traded, [this, on] {
        if (preferences_.CrossTrading != on) ApplyCrossTradingFlip();
    }, [] {});
}

void ChartWindow::ApplyCrossTradingFlip() {
    core::settings::Preferences changed = preferences_;
    changed.CrossTrading = !changed.CrossTrading;
    SavePreferences(std::move(changed));
    // preferences_ is read again after saving, so the log line names the new state and its
    // contract.
    const std::string traded =
        preferences_.CrossTrading ? instrument_.TradeInstrument().Symbol : instrument_.Symbol;
    core::common::AppLog::Info(std::string("Cross-trading ") + (preferences_.CrossTrading ? "activado" : "desactivado") +
                               ": se opera " + traded);
}

}  // namespace vc::app
