/*
 * Builds the left side panel and keeps its lists current from the broker connections, the trading
 * model, the journal, the alert log and the macro calendar. A Fill method empties its list and
 * rebuilds it from the source, so rows are not updated in place. Fills are set off by signals and
 * by a one-second timer; connection, journal and alert signals first pass through Post, which
 * moves the work to the UI dispatcher. A fill gives way while a column of its list is being
 * dragged. Detach cuts the sources, and alive_ stops work that is still queued.
 */
#include "App/Panel/LeftPanel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QCheckBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Connections/RithmicConnection.h"
#include "App/Widgets/FlowLayout.h"
#include "App/Panel/ColumnGrid.h"
#include "App/Panel/ListScroller.h"
#include "App/Panel/MacroCalendarService.h"
#include "App/Panel/MacroEventDialog.h"
#include "App/Panel/PanelBox.h"
#include "App/Panel/PanelTabs.h"
#include "App/Panel/QtUiDispatcher.h"
#include "App/Panel/StackedSections.h"
#include "App/Trading/TradingPanel.h"
#include "App/Utf8.h"
#include "Core/Alerts/AlertLog.h"
#include "Core/Brokers/AccountRow.h"
#include "Core/Brokers/Money.h"
#include "Core/Brokers/PanelRows.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Macro/MacroCalendarListing.h"
#include "Core/Market/Instruments.h"
#include "Core/Panel/TradingDestinations.h"
#include "Rithmic/RithmicTradingAccount.h"

namespace vc::app::panel {

namespace {

using core::brokers::AccountRow;
using core::brokers::Money;
using core::brokers::PanelRows;

const QString TrashIcon = QStringLiteral("M3,4.5 H13 M6,4.5 V3 H10 V4.5 M4.5,4.5 L5.2,13.5 H10.8 L11.5,4.5");
const QString CloseIcon = QStringLiteral("M3.5,3.5 L12.5,12.5 M12.5,3.5 L3.5,12.5");

// Up to two decimals, no trailing zeros, Spanish culture.
QString PriceText(double price) { return Q(core::common::FormatNumber(price, "0.##", core::common::NumberCulture::Spanish)); }

// "-" for a negative amount, then the amount with its currency; the mask while hidden; "—" without.
QString PlainAmount(std::optional<double> amount, std::string_view currency) {
    return amount ? Q(Money::Plain(*amount, currency, 2)) : Q(PanelRows::NoValue);
}

QString SignedAmount(std::optional<double> amount, std::string_view currency) {
    return Q(PanelRows::SignedMoney(amount, currency));
}

QScrollArea* Scroller(QWidget* content) { return new ListScroller(content); }

// Fits the list's scroller to the rows when a fill ends, on every return path.
struct FitOnExit {
    QWidget* List;
    ~FitOnExit() {
        // QScrollArea keeps its content inside a viewport, so the scroller is two parents above
        // the list. A list without a parent, or one inside some other widget, is left alone.
        QWidget* viewport = List->parentWidget();
        if (auto* scroller = qobject_cast<ListScroller*>(viewport ? viewport->parentWidget() : nullptr)) scroller->Fit();
    }
};

}  // namespace

// The order of the body matters. The lists and check boxes must exist before BuildLayout places
// them, and the layout must exist before Wire, whose first fills look for the scroller around a
// list. The closing Refresh fills the four lists that Wire does not. A calendar, dispatcher or
// time zone missing from the inputs is replaced by a default.
LeftPanel::LeftPanel(LeftPanelInputs inputs, QWidget* parent)
    : QFrame(parent), inputs_(std::move(inputs)),
      calendar_(inputs_.Calendar ? inputs_.Calendar : &MacroCalendarService::Instance()),
      dispatcher_(inputs_.Dispatcher ? inputs_.Dispatcher : std::make_shared<QtUiDispatcher>()),
      zone_(inputs_.Zone ? *inputs_.Zone : core::common::TimeZone::Local()), alive_(std::make_shared<bool>(true)),
      widths_(ListCount) {
    // FillTrades uses this moment as its cut-off: a trade closed earlier is neither listed nor
    // counted.
    openedAt_ = Now();
    for (int i = 0; i < ListCount; ++i) lists_.push_back(ListStack());
    highImpact_ = new QCheckBox(QStringLiteral("Solo alto impacto"));
    unitedStates_ = new QCheckBox(QStringLiteral("Solo EEUU"));
    past_ = new QCheckBox(QStringLiteral("Incluir pasados"));
    for (QCheckBox* box : {highImpact_, unitedStates_, past_}) box->setContentsMargins(6, 4, 6, 4);
    BuildLayout();
    Wire();
    // The callback holds alive_ weakly, so a tick that arrives after the destructor has reset it
    // does nothing and does not touch a destroyed panel.
    dispatcher_->StartTimer(std::chrono::seconds(1), [this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) OnTimer();
    });
    Refresh();
}

LeftPanel::~LeftPanel() {
    // The sources are cut first, so nothing new is queued; resetting alive_ then turns the work
    // already queued into no-ops.
    Detach();
    alive_.reset();
}

// Seconds since the epoch, with fractions, the same scale as a trade's ExitTime. A clock given in
// the inputs replaces the system's.
double LeftPanel::Now() const {
    if (inputs_.Now) return inputs_.Now();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void LeftPanel::PostRefresh() {
    // Any thread. A burst of source changes makes one rebuild.
    if (refreshPosted_.exchange(true)) return;
    Post([this] {
        // Cleared before Refresh, not after it: a change that arrives while the lists are being
        // rebuilt can then post another rebuild and is not lost.
        refreshPosted_ = false;
        Refresh();
    });
}

// The work runs on the dispatcher, and only if the panel still exists by then, so the functions
// passed in may capture `this`.
void LeftPanel::Post(std::function<void()> work) {
    dispatcher_->Post([alive = std::weak_ptr<bool>(alive_), work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

void LeftPanel::BuildLayout() {
    setFixedWidth(PanelWidth);
    tabs_ = new PanelTabs;
    tabs_->AddTab(QStringLiteral("Cuentas"), Scroller(ListOf(Accounts)));
    tabs_->AddTab(QStringLiteral("Posiciones"), Scroller(ListOf(Positions)));
    tabs_->AddTab(QStringLiteral("Órdenes"), Scroller(ListOf(Orders)));
    tabs_->AddTab(QStringLiteral("Trades"), Scroller(ListOf(Trades)));
    tabs_->AddTab(QStringLiteral("Alertas"), BuildAlertsTab());
    if (inputs_.StrategiesTab) tabs_->AddTab(QStringLiteral("Estrategias"), Scroller(inputs_.StrategiesTab));
    // The groups tab needs the trading destinations as well as its own widget; with either one
    // missing it is left out.
    if (inputs_.Destinations && inputs_.CopyGroupsTab)
        tabs_->AddTab(QStringLiteral("Grupos"), Scroller(inputs_.CopyGroupsTab));

    // An empty widget stands in for a missing watchlist, so StackedSections gets its third section
    // in either case.
    QWidget* watchlist = inputs_.Watchlist ? static_cast<QWidget*>(Scroller(inputs_.Watchlist)) : new QWidget;
    sections_ = new StackedSections(tabs_, BuildCalendarSection(), watchlist);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(sections_);
}

QWidget* LeftPanel::BuildAlertsTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(0);
    clearAlerts_ = new QPushButton(QStringLiteral("Limpiar alertas"));
    ButtonIcons::WithIcon(clearAlerts_, TrashIcon);
    layout->addWidget(clearAlerts_, 0, Qt::AlignRight);
    layout->addSpacing(8);
    layout->addWidget(Scroller(ListOf(Alerts)), 1);
    connect(clearAlerts_, &QPushButton::clicked, this, [this] {
        // The button acts on the log and not on the list; FillAlerts redraws the list on the log's
        // Changed signal.
        if (inputs_.Alerts) inputs_.Alerts->Clear();
    });
    return tab;
}

QWidget* LeftPanel::BuildCalendarSection() {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SectionTitle(QStringLiteral("Eventos Macro")));
    auto* filters = new QWidget;
    auto* flow = new FlowLayout(filters, 0, 0);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QCheckBox* box : {highImpact_, unitedStates_, past_}) flow->addWidget(box);
    layout->addWidget(filters);
    layout->addWidget(Scroller(ListOf(Calendar)), 1);
    return section;
}

void LeftPanel::Wire() {
    connect(highImpact_, &QCheckBox::toggled, this, [this] { OnFilterToggled(highImpact_, HighImpactOnlyChanged); });
    connect(unitedStates_, &QCheckBox::toggled, this,
            [this] { OnFilterToggled(unitedStates_, UnitedStatesOnlyChanged); });
    connect(past_, &QCheckBox::toggled, this, [this] { OnFilterToggled(past_, ShowPastChanged); });
    // The signal is connected before the first FillAlerts, so an alert logged between the two
    // steps still leads to a fill.
    if (inputs_.Alerts) subscriptions_.emplace_back(inputs_.Alerts->Changed.connect([this] { Post([this] { FillAlerts(); }); }));
    FillAlerts();
    // Connected before Start, so a Changed raised by the start itself is caught. The handle is
    // kept for Detach, as the calendar may be the shared instance, which other users can keep
    // running.
    calendarChanged_ = connect(calendar_, &MacroCalendarService::Changed, this, [this] { FillCalendar(); });
    calendar_->Start();
    if (inputs_.Ibkr) subscriptions_.emplace_back(inputs_.Ibkr->Changed.connect([this] { PostRefresh(); }));
    if (inputs_.Rithmic)
        subscriptions_.emplace_back(inputs_.Rithmic->Changed.connect([this] { PostRefresh(); }));
    if (inputs_.Trading) {
        // The model's two signals reach the fills directly, without Post, so they must be raised
        // on the UI thread.
        subscriptions_.emplace_back(inputs_.Trading->Model().StateChanged.connect([this] { Refresh(); }));
        // The panel revalued its position (a new frame on the chart): the rows of the position follow.
        subscriptions_.emplace_back(inputs_.Trading->Model().ViewChanged.connect([this] {
            // QuoteOfPositions stores the result that the last fill was valued with. If the view
            // still carries that one, the rows are up to date and the rebuild is skipped.
            if (inputs_.Trading->Model().View().Result == valuedResult_) return;
            FillAccounts();
            FillPositions();
        }));
    }
    if (inputs_.Journal)
        subscriptions_.emplace_back(inputs_.Journal->Changed.connect([this] { PostRefresh(); }));
}

void LeftPanel::Detach() {
    // A second call returns at once, so the destructor can call this even after an earlier Detach.
    if (detached_) return;
    detached_ = true;
    dispatcher_->StopTimer();
    subscriptions_.clear();
    disconnect(calendarChanged_);
}

void LeftPanel::OnTimer() {
    Refresh();
    // FillCalendar sets the counter back to 0, so the calendar is redrawn this many ticks after
    // its last fill, whatever caused that fill. If CalendarEveryTicks were 30, the counter would
    // read 29 on the 30th tick and the test would pass.
    if (calendarTicks_++ >= CalendarEveryTicks - 1) FillCalendar();
}

void LeftPanel::OnFilterToggled(QCheckBox* box, boost::signals2::signal<void(bool)>& event) {
    // SetFilter raises this flag while it changes a box from code; it does its own fill, and the
    // owner need not hear of a change it made itself.
    if (suppressFilterEvents_) return;
    FillCalendar();
    // The list is already filtered when listeners are told of the new value.
    event(box->checkState() == Qt::Checked);
}

void LeftPanel::SetFilter(QCheckBox* box, bool on) {
    if (box->isChecked() == on) return;
    // setChecked emits toggled before it returns, so the flag has to be up around the call.
    // Without it the calendar would be filled twice and the filter event would go out.
    suppressFilterEvents_ = true;
    box->setChecked(on);
    suppressFilterEvents_ = false;
    FillCalendar();
}

void LeftPanel::SetHighImpactOnly(bool on) { SetFilter(highImpact_, on); }
void LeftPanel::SetShowPast(bool on) { SetFilter(past_, on); }
void LeftPanel::SetUnitedStatesOnly(bool on) { SetFilter(unitedStates_, on); }

// Alerts and calendar are left out because they have their own triggers: the log's signal for one,
// the service's signal, the filters and the slower tick count for the other.
void LeftPanel::Refresh() {
    FillAccounts();
    FillPositions();
    FillOrders();
    FillTrades();
}

std::shared_ptr<const core::chart::ChartSnapshot> LeftPanel::QuoteOfPositions() {
    if (inputs_.Trading) {
        const auto& model = inputs_.Trading->Model();
        // Recorded before the quote is chosen, so the ViewChanged handler can tell whether the
        // rows already reflect the current result.
        valuedResult_ = model.View().Result;
        // The model's own quote comes first, so that the rows agree with the trading panel. The
        // latest snapshot is the fallback, and without that source the result is null and
        // positions have no bid or ask.
        if (model.ValuedQuote()) return model.ValuedQuote();
    }
    return inputs_.LatestSnapshot ? inputs_.LatestSnapshot() : nullptr;
}

// Rows come in a fixed order: the IBKR account, the Rithmic account, then the simulated one. A
// broker contributes a row only while it is connected, and the simulated row depends on the
// session in the trading model.
void LeftPanel::FillAccounts() {
    QWidget* list = ListOf(Accounts);
    const FitOnExit fit{list};
    ColumnWidths& widths = WidthsOf(Accounts);
    // Clearing the list now would take away the header under the pointer. The skipped update is
    // made up by a later fill, at the latest by a timer tick after the drag ends.
    if (widths.Dragging) return;
    Clear(list);
    const auto& session = inputs_.Trading ? inputs_.Trading->Model().Session() : nullptr;
    const auto snapshot = QuoteOfPositions();
    std::vector<AccountRow> rows;
    // The profile the charts take their data from: only its connection's row says so.
    std::optional<core::connections::Connection> provider;
    if (inputs_.Destinations && inputs_.Destinations->Connections)
        provider = inputs_.Destinations->Connections->MarketDataProvider();
    if (inputs_.Ibkr && inputs_.Ibkr->State() == ibkr::TwsConnectionState::Connected) {
        AccountRow row;
        row.ConnectionName = "IBKR";
        row.Account = inputs_.Ibkr->Account();
        // Balance returns the currency first and the amount second, and the tie must keep that
        // order.
        std::tie(row.Currency, row.Balance) = inputs_.Ibkr->Balance();
        row.ClosedPnlDollars = inputs_.Ibkr->ClosedPnl();
        row.OpenPnlDollars = inputs_.Ibkr->OpenPnl();
        row.PnlCurrency = inputs_.Ibkr->PnlCurrency();
        // Paper or live is derived from the configured port: whatever IsLivePort does not accept
        // is shown as paper.
        row.IsPaper = !inputs_.Ibkr->Settings().IsLivePort();
        row.IsMarketDataProvider = provider && provider->Kind == core::connections::ConnectionKind::Ibkr;
        rows.push_back(std::move(row));
    }
    if (inputs_.Rithmic && inputs_.Rithmic->State() == 2) {
        // The connection may have no account to offer yet, and then it gets no row.
        if (const auto account = inputs_.Rithmic->Account()) {
            AccountRow row;
            row.ConnectionName = inputs_.Rithmic->ConnectionName();
            const auto identity = account->Identity();
            row.Account = identity ? identity->AccountId : std::string();
            row.Currency = "USD";
            // Until a summary arrives the figures keep the defaults of AccountRow and the currency
            // stays USD.
            if (const auto summary = inputs_.Rithmic->Summary()) {
                row.Balance = summary->Balance;
                // An empty currency in the summary must not wipe out the USD set above.
                if (!summary->Currency.empty()) row.Currency = summary->Currency;
                row.ClosedPnlDollars = summary->DayClosedPnl;
                row.OpenPnlDollars = summary->OpenPnl;
            }
            row.IsPaper = identity ? identity->IsPaper() : false;
            // The IBKR row is matched by connection kind, but this one by profile name, so a data
            // provider with another name leaves it unmarked.
            row.IsMarketDataProvider = provider && provider->Name == row.ConnectionName;
            row.PnlCurrency = "USD";
            rows.push_back(std::move(row));
        }
    }
    // Taken before the simulated row is added, so it marks the border between broker rows and
    // simulated ones. With both brokers connected it is 2; the simulated row has index 2 and gets
    // no broker tooltip.
    const std::size_t brokerRows = rows.size();
    if (session && session->IsSimulated()) {
        AccountRow row;
        row.ConnectionName = "Simulado";
        row.Account = session->Account();
        const auto trading = session->Latest();
        const auto& instrument = session->TradeInstrument();
        // Points become money through the instrument's point value: 12.5 points at a value of 20
        // give 250. Without any trading data the figure is 0.
        row.ClosedPnlDollars = trading ? trading->RealizedPoints * instrument.PointValue : 0.0;
        if (trading && trading->PositionQuantity != 0) {
            // Valued through the same FromSession call as the row in FillPositions, so the two
            // tabs show the same open PnL for the simulated account.
            row.OpenPnlDollars =
                PanelRows::FromSession(instrument.Symbol, {trading->PositionQuantity, trading->AveragePrice},
                                       instrument.PointValue, snapshot ? snapshot->Bid : std::nullopt,
                                       snapshot ? snapshot->Ask : std::nullopt)
                    .OpenPnlDollars;
        } else {
            row.OpenPnlDollars = 0.0;
        }
        row.IsPaper = true;
        row.PnlCurrency = "USD";
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        Add(list, Hint(QStringLiteral("Sin conexiones activas")));
        return;
    }
    constexpr std::string_view columns = "*,Auto,Auto,Auto,Auto";
    const std::array<QString, 5> titles = {QStringLiteral("Conexión"), QStringLiteral("Cuenta"),
                                           QStringLiteral("Balance"), QStringLiteral("PnL abierto"),
                                           QStringLiteral("PnL cerrado")};
    // The indices name the columns whose cells are built below with a last argument of true, here
    // the balance and both PnL figures, so that titles and figures line up. Keep the two in step
    // when a column is added or moved; the other fills follow the same pattern.
    Add(list, Header(columns, titles, widths, std::array{2, 3, 4}));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AccountRow& row = rows[i];
        const QString name = Q(row.ConnectionName) + (row.IsMarketDataProvider ? QStringLiteral("  · datos") : QString());
        QWidget* open = Cell(SignedAmount(row.OpenPnlDollars, row.PnlCurrency), SignBrush(row.OpenPnlDollars), true);
        // A broker's figure covers the whole account at the broker's prices; the simulated account's
        // is its position valued as the trading panel values it.
        if (i < brokerRows)
            open->setToolTip(QStringLiteral("Cifra del broker: el PnL abierto de toda la cuenta, a sus precios"));
        Add(list, Row(columns, widths,
                      {Cell(name), Cell(Q(PanelRows::AccountText(row.Account, row.IsPaper))),
                       Cell(PlainAmount(row.Balance, row.Currency), SignBrush(row.Balance), true), open,
                       Cell(SignedAmount(row.ClosedPnlDollars, row.PnlCurrency), SignBrush(row.ClosedPnlDollars),
                            true)}));
    }
    StripeRows(list, widths);
}

void LeftPanel::FillPositions() {
    QWidget* list = ListOf(Positions);
    const FitOnExit fit{list};
    ColumnWidths& widths = WidthsOf(Positions);
    if (widths.Dragging) return;
    Clear(list);
    const auto& session = inputs_.Trading ? inputs_.Trading->Model().Session() : nullptr;
    const auto snapshot = QuoteOfPositions();
    const std::optional<double> bid = snapshot ? snapshot->Bid : std::nullopt;
    const std::optional<double> ask = snapshot ? snapshot->Ask : std::nullopt;
    std::vector<core::brokers::PositionRow> rows;
    // Decides where the positions come from. Without a session, or with a real IBKR session and no
    // group selected, the gateway's positions are listed. A simulated session, another destination
    // or a selected group shows just the session's own position.
    const bool ibSession = session && !session->IsSimulated() &&
                           inputs_.Trading->Model().Destination() == core::panel::DestinationKind::Ibkr &&
                           !inputs_.Trading->Model().SelectedGroup();
    if (!session || ibSession) {
        if (inputs_.Ibkr) {
            const std::string account = inputs_.Ibkr->Account();
            for (const ibkr::TwsPosition& p : inputs_.Ibkr->Positions()) {
                // Flat positions and those of other accounts are skipped. While the account name
                // is still empty, the positions of every account pass.
                if (p.Quantity == 0 || (!account.empty() && p.Account != account)) continue;
                // The local symbol is for display only; the instrument lookup and the comparison
                // with the session go by Symbol.
                const std::string name = p.LocalSymbol.empty() ? p.Symbol : p.LocalSymbol;
                const auto instrument = core::market::Instruments::Find(p.Symbol);
                const std::optional<double> pointValue =
                    instrument ? std::optional<double>(instrument->PointValue) : std::nullopt;
                // The quote belongs to the instrument being traded, so only that position is given
                // the bid and ask. Valuing another instrument with them would produce a
                // meaningless PnL.
                const bool chartPosition = session && p.Symbol == session->TradeInstrument().Symbol;
                rows.push_back(PanelRows::FromGatewayPosition(name, p.Quantity, p.AverageCost, pointValue,
                                                              chartPosition ? bid : std::nullopt,
                                                              chartPosition ? ask : std::nullopt, chartPosition));
            }
        }
    } else if (const auto trading = session->Latest(); trading && trading->PositionQuantity != 0) {
        // A session holds one net position, so this branch adds a single row, and none at all when
        // the quantity is 0.
        const auto& instrument = session->TradeInstrument();
        rows.push_back(PanelRows::FromSession(instrument.Symbol, {trading->PositionQuantity, trading->AveragePrice},
                                              instrument.PointValue, bid, ask));
    }
    if (rows.empty()) {
        Add(list, Hint(QStringLiteral("Sin posiciones abiertas")));
        return;
    }
    constexpr std::string_view columns = "*,Auto,Auto,Auto,Auto,Auto";
    const std::array<QString, 6> titles = {QStringLiteral("Instrumento"), QStringLiteral("Lado"),
                                           QStringLiteral("Cant."),       QStringLiteral("Entrada"),
                                           QStringLiteral("PnL abierto"), QString()};
    Add(list, Header(columns, titles, widths, std::array{4}));
    for (const auto& row : rows) {
        // Both the row and an armed session must allow it; without a session the button stays
        // disabled in every row.
        const bool canClose = row.CanClose && session && session->Armed();
        QWidget* close = ActionButton(QStringLiteral("Cerrar"), CloseIcon, canClose, false,
                                      QStringLiteral("Cierra la posición a mercado y cancela las órdenes pendientes"));
        // ActionButton returns a widget that contains the button, so the button is looked up among
        // its children before connecting.
        connect(close->findChild<QPushButton*>(), &QPushButton::clicked, this, [this] {
            if (inputs_.Trading) inputs_.Trading->Model().CloseAll(true);
        });
        // The side column carries the direction, so the quantity is shown without its sign: -3
        // appears as 3.
        Add(list, Row(columns, widths,
                      {Cell(Q(row.Symbol)), Cell(Q(PanelRows::PositionSide(row.Quantity))),
                       Cell(QString::number(std::abs(static_cast<long long>(row.Quantity)))),
                       Cell(row.AveragePrice ? PriceText(*row.AveragePrice) : Q(PanelRows::NoValue)),
                       Cell(Q(PanelRows::SignedMoney(row.OpenPnlDollars)), SignBrush(row.OpenPnlDollars), true),
                       close}));
    }
    StripeRows(list, widths);
}

void LeftPanel::FillOrders() {
    QWidget* list = ListOf(Orders);
    const FitOnExit fit{list};
    ColumnWidths& widths = WidthsOf(Orders);
    if (widths.Dragging) return;
    Clear(list);
    const auto& session = inputs_.Trading ? inputs_.Trading->Model().Session() : nullptr;
    std::vector<core::brokers::OrderRow> rows;
    // Orders come from the trading session alone, so without one, or before it has data, the list
    // shows just the hint.
    if (session)
        if (const auto trading = session->Latest())
            rows = PanelRows::FromOrders(session->TradeInstrument().Symbol, *trading->Orders);
    if (rows.empty()) {
        Add(list, Hint(QStringLiteral("Sin órdenes activas")));
        return;
    }
    constexpr std::string_view columns = "*,Auto,Auto,Auto,Auto,Auto";
    const std::array<QString, 6> titles = {QStringLiteral("Instrumento"), QStringLiteral("Lado"),
                                           QStringLiteral("Tipo"),        QStringLiteral("Cant."),
                                           QStringLiteral("Precio"),      QString()};
    Add(list, Header(columns, titles, widths, std::array{4}));
    for (const auto& row : rows) {
        const bool buy = row.Side == core::brokers::Side::Buy;
        QWidget* action = nullptr;
        // An external order gets a plain label where the others have a cancel button, so it cannot
        // be cancelled from here.
        if (row.IsExternal) {
            auto* external = new QLabel(QStringLiteral("Externa"));
            QPalette p = external->palette();
            p.setColor(QPalette::WindowText, HintColour());
            external->setPalette(p);
            external->setContentsMargins(6, 4, 6, 4);
            external->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            action = external;
        } else {
            // `session` cannot be null here: rows are filled from a session only, and an empty
            // list has already returned.
            action = ActionButton(QStringLiteral("Cancelar"), TrashIcon, session->Armed(), true,
                                  row.IsProtective ? QStringLiteral("Orden de protección de la posición")
                                                   : QStringLiteral("Cancela la orden"));
            // The order id is captured by value because `rows` is gone by the time the button is
            // clicked.
            connect(action->findChild<QPushButton*>(), &QPushButton::clicked, this, [this, id = row.OrderId] {
                if (inputs_.Trading) inputs_.Trading->Model().CancelOrder(id);
            });
        }
        Add(list, Row(columns, widths,
                      {Cell(Q(row.Symbol)),
                       Cell(buy ? QStringLiteral("Compra") : QStringLiteral("Venta"),
                            buy ? PositiveColour() : NegativeColour()),
                       Cell(Q(PanelRows::OrderKindText(row.Kind))), Cell(QString::number(row.Quantity)),
                       Cell(PriceText(row.Price), std::nullopt, true), action}));
    }
    StripeRows(list, widths);
}

void LeftPanel::FillTrades() {
    QWidget* list = ListOf(Trades);
    const FitOnExit fit{list};
    ColumnWidths& widths = WidthsOf(Trades);
    if (widths.Dragging) return;
    Clear(list);
    // Pointers spare a copy of each trade for the sort; the widgets built below receive finished
    // texts, so none of them keeps a pointer.
    std::vector<const core::brokers::ClosedTrade*> trades;
    if (inputs_.Journal)
        for (const auto& trade : inputs_.Journal->Trades())
            if (trade.ExitTime >= openedAt_) trades.push_back(&trade);
    if (trades.empty()) {
        Add(list, Hint(QStringLiteral("Sin trades cerrados desde que se abrió VeltranoCharts")));
        return;
    }
    // Newest first; trades with the same exit time keep the journal's order.
    std::stable_sort(trades.begin(), trades.end(),
                     [](const auto* a, const auto* b) { return a->ExitTime > b->ExitTime; });
    double sum = 0;
    int winners = 0;
    // The totals cover every trade since the panel opened, even those beyond the row limit applied
    // further down.
    for (const auto* trade : trades) {
        sum += trade->Dollars();
        // A trade that ends at exactly 0 is not a winner, yet it counts in the total and so lowers
        // the rate.
        if (trade->Dollars() > 0) ++winners;
    }
    const auto count = static_cast<double>(trades.size());
    // The early return above rules out a count of 0. Two winners out of three give 66.67, shown as
    // 67; under the default rounding mode a tie goes to the even number, so 1 out of 8, or 12.5,
    // shows as 12.
    const double winRate = std::nearbyint(winners * 100.0 / count);

    auto* summary = new QWidget;
    auto* line = new QHBoxLayout(summary);
    line->setContentsMargins(6, 6, 6, 8);
    line->setSpacing(14);
    line->addWidget(new QLabel(QString::number(trades.size()) + QStringLiteral(" trades")));
    QLabel* rate = Hint(QStringLiteral("Acierto ") + QString::number(static_cast<long long>(winRate)) + QStringLiteral(" %"));
    rate->setContentsMargins(0, 0, 0, 0);
    rate->setWordWrap(false);
    line->addWidget(rate);
    auto* total = new QLabel(Q(PanelRows::SignedMoney(sum)));
    QFont bold = total->font();
    bold.setWeight(QFont::DemiBold);
    total->setFont(bold);
    QPalette p = total->palette();
    p.setColor(QPalette::WindowText, SignBrush(true, sum));
    total->setPalette(p);
    line->addWidget(total);
    line->addStretch(1);
    Add(list, summary);

    constexpr std::string_view columns = "Auto,*,Auto,Auto,Auto,Auto";
    const std::array<QString, 6> titles = {QStringLiteral("Hora"),    QStringLiteral("Instrumento"),
                                           QStringLiteral("Lado"),    QStringLiteral("Entrada"),
                                           QStringLiteral("Salida"), QStringLiteral("Resultado")};
    Add(list, Header(columns, titles, widths, std::array{3, 4, 5}));
    // Caps the number of row widgets to build; as the trades are sorted, the ones left out are the
    // oldest.
    const std::size_t shown = std::min<std::size_t>(trades.size(), MaxTradeRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& trade = *trades[i];
        // ExitTime is a count of seconds with fractions, so it has to be cast to the system
        // clock's own tick before it can become a time point.
        const auto exit = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(trade.ExitTime)));
        const QString time = Q(core::common::FormatLocalTime(exit, core::common::LocalTimeFormat::HourMinuteSecond));
        const QString side = (trade.IsBuy ? QStringLiteral("Largo ") : QStringLiteral("Corto ")) + QString::number(trade.Quantity);
        PanelBox* row = Row(columns, widths,
                            {Cell(time), Cell(Q(trade.TradedSymbol)),
                             Cell(side, trade.IsBuy ? PositiveColour() : NegativeColour()),
                             Cell(PriceText(trade.EntryPrice), std::nullopt, true),
                             Cell(PriceText(trade.ExitPrice), std::nullopt, true),
                             Cell(Q(PanelRows::SignedMoney(trade.Dollars())), SignBrush(true, trade.Dollars()), true)});
        // The result text and the account have no column of their own and go into the row's
        // tooltip.
        row->setToolTip(Q(trade.ResultText()) + QStringLiteral(" · ") + Q(trade.AccountName()));
        Add(list, row);
    }
    StripeRows(list, widths);
}

void LeftPanel::FillAlerts() {
    QWidget* list = ListOf(Alerts);
    const FitOnExit fit{list};
    ColumnWidths& widths = WidthsOf(Alerts);
    if (widths.Dragging) return;
    Clear(list);
    const auto entries = inputs_.Alerts ? inputs_.Alerts->Entries() : std::vector<core::alerts::AlertEntry>{};
    if (entries.empty()) {
        Add(list, Hint(QStringLiteral("Sin alertas")));
        return;
    }
    constexpr std::string_view columns = "Auto,Auto,*";
    const std::array<QString, 3> titles = {QStringLiteral("Hora"), QStringLiteral("Activo"), QStringLiteral("Alerta")};
    Add(list, Header(columns, titles, widths));
    for (const auto& entry : entries) {
        // The message is a label made by hand with wrapping on, so a long text can make its row
        // taller and need not widen the column.
        auto* message = new QLabel(Q(entry.Message));
        message->setWordWrap(true);
        message->setContentsMargins(6, 6, 6, 6);
        Add(list, Row(columns, widths,
                      {Cell(Q(core::common::FormatLocalTime(entry.Time, core::common::LocalTimeFormat::HourMinuteSecond))),
                       Cell(Q(entry.Symbol)), message}));
    }
    StripeRows(list, widths);
}

void LeftPanel::FillCalendar() {
    // Reset before the drag check, so a fill skipped by a drag also starts the count again and the
    // next timed attempt is a full period away.
    calendarTicks_ = 0;
    QWidget* list = ListOf(Calendar);
    const FitOnExit fit{list};
    ColumnWidths& widths = WidthsOf(Calendar);
    if (widths.Dragging) return;
    Clear(list);
    // Cleared together with the rows, because a row refers to its event by its index in this
    // vector.
    shownEvents_.clear();
    // Held in a local so that the span handed to Build stays valid; a null pointer is passed on as
    // an empty span.
    const auto events = calendar_->Events();
    const auto listing = core::macro::MacroCalendarListing::Build(
        calendar_->Loaded(), calendar_->LastError(), events ? std::span(*events) : std::span<const core::macro::MacroEvent>(),
        highImpact_->isChecked(), unitedStates_->isChecked(), past_->isChecked(), zone_, Now());
    // Hints are added first and can stand alone: without rows the header is left out as well.
    for (const std::string& hint : listing.Hints) Add(list, Hint(Q(hint)));
    if (listing.Rows.empty()) return;
    using Listing = core::macro::MacroCalendarListing;
    std::array<QString, Listing::Titles.size()> titles;
    for (std::size_t i = 0; i < titles.size(); ++i) titles[i] = Q(Listing::Titles[i]);
    Add(list, Header(Listing::Columns, titles, widths, std::array{Listing::RightAlignedColumn}));
    for (const auto& row : listing.Rows) {
        const std::optional<QColor> figures =
            row.FiguresColor ? std::optional<QColor>(QColor(Q(*row.FiguresColor))) : std::nullopt;
        PanelBox* box = Row(Listing::Columns, widths,
                            {Cell(Q(row.TimeText), QColor(Q(row.TimeColor))), Cell(Q(row.Event.Currency)),
                             Cell(Q(row.Event.Title)), Cell(Q(row.FiguresText), figures, true)});
        if (row.Past) {
            // The effect fades the whole row, cell colours included; setGraphicsEffect hands its
            // ownership to the row.
            auto* fade = new QGraphicsOpacityEffect(box);
            fade->setOpacity(Listing::PastOpacity);
            box->setGraphicsEffect(fade);
        }
        box->setToolTip(Q(Listing::RowTooltip));
        // The index is read before the event is appended, so the first row gets 0 and points to
        // shownEvents_[0]. Swapping the two steps would shift every row to the next event.
        box->setProperty("macroEvent", static_cast<int>(shownEvents_.size()));
        // Sends the row's double-clicks to eventFilter, which finds the event through the property
        // set above.
        box->installEventFilter(this);
        shownEvents_.push_back(row.Event);
        Add(list, box);
    }
    StripeRows(list, widths);
}

bool LeftPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QVariant index = watched->property("macroEvent");
        // Widgets without the property yield an invalid QVariant and fall through to the base
        // class. The range check guards the vector access.
        if (index.isValid() && index.toInt() >= 0 && index.toInt() < static_cast<int>(shownEvents_.size())) {
            // Copied, not referenced: the modal dialog runs its own event loop, in which a timer
            // tick can call FillCalendar and clear shownEvents_ while the dialog is still showing
            // the event.
            const core::macro::MacroEvent chosen = shownEvents_[static_cast<std::size_t>(index.toInt())];
            OpenEventDialog(chosen);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void LeftPanel::OpenEventDialog(const core::macro::MacroEvent& event) {
    QWidget* top = window();
    // window() returns the panel itself when it is not inside another window; there is then no
    // host for the dialog and nothing opens.
    if (!top || top == this || !top->isWindow()) return;
    MacroEventDialog dialog(event, top, zone_);
    // exec returns when the dialog closes; until then timers and signals keep refreshing the panel
    // behind it.
    dialog.exec();
}

}  // namespace vc::app::panel
