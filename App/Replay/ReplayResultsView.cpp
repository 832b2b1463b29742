/*
 * Shows the outcome of a finished replay as a flow of figure cards, the equity curve and four
 * tabs: results by month, by hour and by side, and the list of trades. The constructor builds the
 * empty frame; Show then throws away the earlier cards and pages and makes new ones, so it can be
 * called again for another run. Period rows are plain labels, while the trades go through a table
 * model that makes texts on demand. Both share the same rule for colouring gains and losses.
 */
#include "App/Replay/ReplayResultsView.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTableModel>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "App/Widgets/FlowLayout.h"
#include "App/Replay/EquityCurve.h"
#include "App/Utf8.h"
#include "Core/AutoStrategies/MadridSession.h"
#include "Core/Common/NumberFormat.h"

namespace vc::app::replay {

namespace {

using core::common::FormatInteger;
using core::common::FormatNumber;
using core::common::NumberCulture;
using core::replay::ReplayTrade;

// Used by SetColumns for the header row and by TradeTable for the rows below it, so the first
// column of both changes together.
constexpr int WideColumn = 170;
// Trade rows have eight cells and get the wide first column, which holds a date and time; period
// rows have five and are split evenly.
constexpr int WideFromCells = 7;

std::string Es(double value, std::string_view pattern) { return FormatNumber(value, pattern, NumberCulture::Spanish); }
std::string EsCount(long long value) { return FormatInteger(value, "N0", NumberCulture::Spanish); }

// The weight is on Qt's 100 to 900 scale: 400 is normal, 600 semi-bold. The colour goes through a
// style sheet as "#rrggbb", so any transparency in it is dropped.
QLabel* Text(const QString& text, int pixelSize, int weight, const QColor& colour) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

// The columns of a row: the first 170 wide when the row has 7 cells or more, the rest equal.
void SetColumns(QGridLayout* grid, int cells) {
    for (int i = 0; i < cells; ++i) {
        if (i == 0 && cells >= WideFromCells) {
            // A minimum width with no stretch holds this column at its size while the others
            // divide the remaining width.
            grid->setColumnMinimumWidth(0, WideColumn);
            grid->setColumnStretch(0, 0);
        } else {
            grid->setColumnStretch(i, 1);
        }
    }
}

// The order of these eight cells is tied to three other places: the header texts in TradeList, the
// column count of TradeModel, and the colouring of columns 6 and 7. Change them together.
QStringList TradeCells(const ReplayTrade& t) {
    using namespace std::chrono;
    // The entry time is shown on Madrid's clock, so a trade near midnight may carry another date
    // than in UTC.
    const auto local = core::autostrategies::MadridSession::MadridTime(t.EntryTime);
    const auto day = floor<days>(local);
    const year_month_day date{sys_days(day.time_since_epoch())};
    // Fractions of a second are cut, not rounded: 15:30:59.9 shows as 15:30:59.
    const hh_mm_ss time{floor<seconds>(local - day)};
    return {Q(fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                          time.minutes().count(), time.seconds().count())),
            t.Side == core::brokers::Side::Buy ? QStringLiteral("Compra") : QStringLiteral("Venta"),
            Q(Es(t.Entry, "0.00")),
            Q(Es(t.Stop, "0.00")),
            Q(Es(t.Target, "0.00")),
            Q(Es(t.Exit, "0.00")),
            t.Reason == core::replay::ExitReason::Target ? QStringLiteral("Objetivo") : QStringLiteral("Stop"),
            Q(ReplayResultsView::Money(t.NetDollars))};
}

// The trades as rows of cells; texts are made when a row is shown.
class TradeModel final : public QAbstractTableModel {
public:
    explicit TradeModel(std::vector<ReplayTrade> trades, QObject* parent)
        : QAbstractTableModel(parent), trades_(std::move(trades)) {}

    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(trades_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 8; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const ReplayTrade& t = trades_[static_cast<std::size_t>(index.row())];
        switch (role) {
        // The row's eight texts are built to return one of them. The view asks for what it paints,
        // so this costs little even with a long list; value() gives an empty text for a column out
        // of range.
        case Qt::DisplayRole: return TradeCells(t).value(index.column());
        case Qt::ForegroundRole:
            // Columns 6 and 7, the reason and the net, take the colour of the net; the others stay
            // white.
            return QBrush(ReplayResultsView::ValueColour(index.column() >= 6, t.NetDollars));
        case Qt::FontRole: {
            QFont font;
            font.setPixelSize(12);
            return font;
        }
        case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
        }
    }

private:
    std::vector<ReplayTrade> trades_;
};

// A table of trade rows whose first column is 170 wide and the others share the rest.
class TradeTable final : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The base class goes first, so the viewport width read below is the new one.
        QTableView::resizeEvent(event);
        const int columns = model() ? model()->columnCount() : 0;
        // Also covers a table without a model, and keeps the division below from dividing by zero.
        if (columns < 2) return;
        // At 875 pixels, 705 are left for seven columns: 100 each, with 5 unused at the right.
        // Below 170 the others shrink to nothing rather than get a negative width.
        const int rest = std::max(0, viewport()->width() - WideColumn) / (columns - 1);
        setColumnWidth(0, WideColumn);
        for (int i = 1; i < columns; ++i) setColumnWidth(i, rest);
    }
};

}  // namespace

const QColor ReplayResultsView::Muted("#8b949e");
const QColor ReplayResultsView::Gain("#3fb950");
const QColor ReplayResultsView::Loss("#f85149");

ReplayResultsView::ReplayResultsView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    cards_ = new QWidget();
    // The layout installs itself on cards_. It has no spacing because each card brings its own
    // gap, see Card.
    new FlowLayout(cards_, 0, 0);
    cards_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cards_);
    curve_ = new EquityCurve();
    column->addWidget(curve_);
    auto* caption = Text(QStringLiteral("Curva de resultado acumulado (neto en $, tras comisiones)"), 11, 400, Muted);
    column->addWidget(caption);
    tabs_ = new QTabWidget();
    // The tabs alone have a stretch factor, so extra height goes to them.
    column->addWidget(tabs_, 1);
}

// The sign is put in front by hand, a true minus rather than a hyphen, and the number is formatted
// from its absolute value so that no second sign appears: 50 gives "+50 $", -50 gives "−50 $" and
// 0 gives "0 $".
std::string ReplayResultsView::Money(double dollars) {
    const char* sign = dollars < 0 ? "\u2212" : dollars > 0 ? "+" : "";
    return sign + FormatNumber(std::abs(dollars), "N0") + " $";
}

QColor ReplayResultsView::ValueColour(bool coloured, double sign) {
    // NaN is tested by name: it compares false with everything and would otherwise fall through to
    // the loss colour. An infinite positive value counts as a gain.
    if (!coloured || sign == 0 || std::isnan(sign)) return Qt::white;
    return sign > 0 ? Gain : Loss;
}

// The elapsed time becomes fractional seconds before formatting, so 1500 ms counts as 1.5 and not
// as 1.
std::string ReplayResultsView::Summary(const core::replay::ReplayResult& r) {
    std::string text = fmt::format(
        "{} velas · {} días · {} órdenes colocadas, {} ejecutadas · calculado en {} s", EsCount(r.Candles),
        EsCount(r.Days), EsCount(r.Counters.OrdersPlaced), EsCount(r.Counters.OrdersFilled),
        Es(std::chrono::duration<double>(r.Elapsed).count(), "0.0"));
    // A partial run never looks complete.
    const int unread = r.SkippedDays + r.ChangedDays;
    // Both kinds of unread day are added up: two skipped and one changed are reported as three.
    // With none the sentence is left out.
    if (unread > 0) text += fmt::format(" · {} días sin operar: no se pudieron leer", EsCount(unread));
    return text;
}

void ReplayResultsView::Card(const QString& title, const QString& value, bool coloured, double sign) {
    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("ResultCard"));
    // The selector names this frame, so the background and rounded corners do not spread to the
    // labels inside it.
    card->setStyleSheet(QStringLiteral("#ResultCard { background: #1c2331; border-radius: 6px; }"));
    card->setMinimumWidth(120);
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(12, 8, 12, 8);
    stack->setSpacing(2);
    stack->addWidget(Text(title, 11, 400, Muted));
    stack->addWidget(Text(value, 16, 600, ValueColour(coloured, sign)));
    // The card's right and bottom margins.
    auto* slot = new QWidget();
    auto* slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 8, 8);
    slotLayout->addWidget(card);
    // The wrapper, not the card, is the layout's item; deleting it takes the card and its labels
    // along.
    cards_->layout()->addWidget(slot);
}

QWidget* ReplayResultsView::TableRow(const QStringList& cells, bool header, bool coloured, double sign) {
    auto* row = new QWidget();
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(0);
    const int n = static_cast<int>(cells.size());
    for (int i = 0; i < n; ++i) {
        // In a data row the last two cells are coloured, both by the one sign given: for a period
        // row these are cells 3 and 4, the net and the ticks per trade.
        const QColor colour = header ? Muted : ValueColour(coloured && i >= n - 2, sign);
        auto* cell = Text(cells[i], 12, header ? 600 : 400, colour);
        grid->addWidget(cell, 0, i);
    }
    SetColumns(grid, n);
    return row;
}

QWidget* ReplayResultsView::PeriodTable(const std::vector<core::replay::PeriodStats>& periods) {
    auto* content = new QWidget();
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(TableRow({QStringLiteral("Periodo"), QStringLiteral("Operaciones"), QStringLiteral("Acierto"),
                               QStringLiteral("Neto"), QStringLiteral("Ticks/op")},
                              true, false, 0));
    for (const auto& p : periods) {
        // A period without trades shows a dash instead of dividing by zero. The cast keeps the
        // fraction: 3 wins in 4 trades is 0.75, where whole numbers would give 0.
        const QString rate =
            p.Trades < 1 ? QStringLiteral("–") : Q(Es(static_cast<double>(p.Wins) / p.Trades, "P0"));
        // The net decides the colour of both cells, so the mean ticks can be negative and still
        // show as a gain when the net is positive.
        stack->addWidget(TableRow({Q(p.Label), Q(EsCount(p.Trades)), rate, Q(Money(p.NetDollars)),
                                   Q(Es(p.MeanTicks, "+0.00;-0.00;0.00"))},
                                  false, true, p.NetDollars));
    }
    // Takes the spare height, so a few rows stay together at the top.
    stack->addStretch(1);
    auto* scroll = new QScrollArea();
    // Lets the content follow the width of the scroll area, which the stretched columns need in
    // order to fill it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    return scroll;
}

// The vector is a copy, so sorting leaves the result's own order alone. Trades entered at the same
// instant keep their relative order.
QWidget* ReplayResultsView::TradeList(std::vector<ReplayTrade> trades) {
    std::stable_sort(trades.begin(), trades.end(),
                     [](const ReplayTrade& a, const ReplayTrade& b) { return a.EntryTime < b.EntryTime; });
    auto* panel = new QWidget();
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(0, 8, 0, 0);
    stack->setSpacing(0);
    // The heading is a row of labels outside the table: it matches the other tabs and stays in
    // place while the trades scroll. The table's own headers are hidden for that reason.
    stack->addWidget(TableRow({QStringLiteral("Entrada (Madrid)"), QStringLiteral("Lado"), QStringLiteral("Entrada"),
                               QStringLiteral("Stop"), QStringLiteral("Objetivo"), QStringLiteral("Salida"),
                               QStringLiteral("Resultado"), QStringLiteral("Neto")},
                              true, false, 0));
    auto* table = new TradeTable();
    table->setObjectName(QStringLiteral("TradeList"));
    // setModel does not take ownership; the table as parent is what frees the model when the page
    // is deleted.
    table->setModel(new TradeModel(std::move(trades), table));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setStyleSheet(QStringLiteral("QTableView { background: transparent; } QTableView::item { padding: 2px 4px; }"));
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stack->addWidget(table, 1);
    return panel;
}

void ReplayResultsView::Show(const core::replay::ReplayResult& result, const core::replay::ReplaySettings& settings) {
    // takeAt hands the item over, and deleting an item does not delete its widget, so both are
    // freed here.
    while (QLayoutItem* item = cards_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& s = result.Stats;
    const auto& c = result.Counters;
    Card(QStringLiteral("Operaciones"), Q(EsCount(s.Trades)), false, 0);
    Card(QStringLiteral("Acierto"), Q(Es(s.WinRate, "P1")), false, 0);
    Card(QStringLiteral("Neto"), Q(Money(s.NetDollars)), true, s.NetDollars);
    Card(QStringLiteral("Esperanza"), Q(Es(s.MeanTicksPerTrade, "+0.00;-0.00") + " ticks"), true, s.MeanTicksPerTrade);
    Card(QStringLiteral("IC95 de la media"), Q("± " + Es(s.TicksConfidence95, "0.00") + " ticks"), false, 0);
    // An infinite factor is shown as a symbol. The colour compares with 1, the break-even point:
    // 1.5 gives 0.5 and a gain, 0.8 gives -0.2 and a loss, and exactly 1 stays white.
    Card(QStringLiteral("Profit factor"),
         std::isinf(s.ProfitFactor) ? QStringLiteral("∞") : Q(Es(s.ProfitFactor, "0.00")), true, s.ProfitFactor - 1);
    // Negated for display, so a drawdown of 300 reads "−300 $". The fixed sign keeps it in the
    // loss colour whatever the amount, zero included.
    Card(QStringLiteral("Drawdown máx."), Q(Money(-s.MaxDrawdownDollars)), true, -1);
    Card(QStringLiteral("Racha perdedora"), QString::number(s.MaxLosingStreak), false, 0);
    // The colour is fixed by the kind of figure, here and in the next card, not by the amount.
    Card(QStringLiteral("Ganancia media"), Q(Money(s.AverageWinDollars)), true, 1);
    Card(QStringLiteral("Pérdida media"), Q(Money(s.AverageLossDollars)), true, -1);
    // A cost, so it is negated like the drawdown but left white.
    Card(QStringLiteral("Comisiones"), Q(Money(-s.CommissionsDollars)), false, 0);
    Card(QStringLiteral("Mejor / peor día"), Q(Money(s.BestDayDollars) + " / " + Money(s.WorstDayDollars)), false, 0);
    Card(QStringLiteral("Recorrido a favor / en contra"),
         Q(Es(s.AverageFavorableTicks, "0.0") + " / " + Es(s.AverageAdverseTicks, "0.0") + " ticks"), false, 0);
    // Coloured by the run's net, not by the capital itself: starting from 10000, a net of -500
    // leaves 9500 in the loss colour.
    Card(QStringLiteral("Capital final"), Q(Money(settings.StartingCapital + s.NetDollars)), true, s.NetDollars);
    Card(QStringLiteral("Cancel. fin de sesión"), Q(EsCount(c.CancelledAtSessionEnd)), false, 0);
    Card(QStringLiteral("Caducadas"), Q(EsCount(c.Expired)), false, 0);
    Card(QStringLiteral("Hueco / pérdida diaria"),
         Q(EsCount(c.CancelledForRoom) + " / " + EsCount(c.CancelledByHardStop)), false, 0);

    curve_->SetPoints(s.Equity);

    // removeTab just detaches the page, so it is fetched first and deleted afterwards; otherwise
    // old pages would pile up at each call.
    while (tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        delete page;
    }
    tabs_->addTab(PeriodTable(s.ByMonth), QStringLiteral("Por mes"));
    tabs_->addTab(PeriodTable(s.ByHour), QStringLiteral("Por hora (Madrid)"));
    tabs_->addTab(PeriodTable(s.BySide), QStringLiteral("Compra / venta"));
    tabs_->addTab(TradeList(result.Trades), Q("Operaciones (" + EsCount(s.Trades) + ")"));
    // Each new result opens on the monthly tab, whichever was being viewed before.
    tabs_->setCurrentIndex(0);
}

}  // namespace vc::app::replay
