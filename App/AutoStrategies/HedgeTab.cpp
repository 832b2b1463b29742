/*
 * Builds the hedge panel once and afterwards redraws it from the manager, which holds the
 * settings, the simulated hedges and the real book. The handlers of the buttons and the spinner
 * pass their changes to the manager; its change signal then queues a Refresh that rewrites the
 * row, the status lines and the list. The header and the strategy row must be built before the
 * signals are connected, because they create the spinner and the grids used later. Switching real
 * orders on and buying the hedge back first ask for confirmation, and the answer may arrive after
 * the tab is gone.
 */
#include "App/AutoStrategies/HedgeTab.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <boost/asio/co_spawn.hpp>

#include "App/AutoStrategies/HedgeConfigDialog.h"
#include "App/Widgets/ButtonIcons.h"
#include "App/Widgets/FlowLayout.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Trading/UiExecutor.h"
#include "App/Utf8.h"
#include "Core/Brokers/Money.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/SpanishDates.h"
#include "Core/Strategies/HedgeStrategyManager.h"

namespace vc::app::autostrategies {

namespace hedge_tab_detail {

namespace asio = boost::asio;

const QColor PlayColour("#1f6f54");
const QColor StopColour("#a8433b");
const QColor Positive("#3fb950");
const QColor Negative("#f85149");
const QColor Warning("#d29922");
const QColor Neutral(128, 128, 128);
const QColor SwitchOff("#3a4252");
const QColor HeaderBand("#30363d");
const QColor RowBackground("#1c2331");

// Icon outlines in SVG path syntax. Their shapes stay between 2 and 14 on both axes, so a new one
// should keep to the same box to match them in size.
constexpr const char* PlayIcon = "M5,3 L12.5,8 L5,13 Z";
constexpr const char* StopIcon = "M4,4 H12 V12 H4 Z";
constexpr const char* SlidersIcon = "M2.5,5 H13.5 M2.5,11 H13.5 M10,3 V7 M6,9 V13";
constexpr const char* PowerIcon = "M8,2 V7.5 M5,4 A5,5 0 1 0 11,4";
constexpr const char* CrossedCircleIcon = "M8,2 A6,6 0 1 0 8,14 A6,6 0 1 0 8,2 Z M5.5,5.5 L10.5,10.5 M10.5,5.5 L5.5,10.5";

constexpr const char* Description =
    "Cobertura (MES en corto): abre una cobertura al cerrar la vela de un BOS bajista de swing en la temporalidad "
    "de entrada y la cierra en la primera ruptura alcista interna de la temporalidad de salida. Calcula con las "
    "velas de los paneles (MES o ES): cada temporalidad la toma del panel, principal o lateral, que tenga más "
    "histórico para reconstruirla. Por defecto solo simula y avisa; con \"Órdenes reales\" activadas (solo en Play, "
    "tras confirmar) envía a la cuenta un límite que cruza el spread y suma esos contratos a la posición neta de "
    "MES. Cada sesión empieza parada y en simulación.";

// Either flag alone is enough to mask the dollar amounts. The results in points are shown
// regardless.
bool AmountsHidden() { return core::common::AmountPrivacy::Hidden() || core::brokers::Money::Hidden(); }
const QString Mask = QString::fromUtf8(core::common::AmountPrivacy::Mask);

void Paint(QWidget* widget, const QColor& background, const QString& extra = {}) {
    widget->setStyleSheet(QStringLiteral("background: %1; %2").arg(background.name(), extra));
}

// Replaces the label's whole style sheet, so repeated refreshes do not pile up rules. The
// transparent background lets the colour of the row or band behind it show through.
void Colour(QLabel* label, const QColor& colour) {
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
}

// Replaces the whole style sheet, so any style set on the button before is lost. The disabled rule
// is needed because the fixed white text would otherwise look the same on a disabled button.
void ButtonColour(QPushButton* button, const QColor& background) {
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; border: none; "
                                         "border-radius: 4px; padding: 0 10px; } QPushButton:disabled { color: #8b949e; }")
                              .arg(background.name()));
}

// An account and its contract, kept on one line.
QString Where(const std::string& account, const std::string& contract) {
    // The dot stands between no-break spaces (U+00A0), so a wrapping status label cannot split the
    // pair there.
    return Q(account) + QStringLiteral("\u00A0·\u00A0") + Q(contract);
}

// The label is returned without a parent. The caller must add it to a widget's layout, which then
// makes that widget its owner.
QLabel* Text(const QString& text, int pixels, bool wrap = false) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixels);
    label->setFont(font);
    label->setWordWrap(wrap);
    return label;
}

}  // namespace hedge_tab_detail

using namespace hedge_tab_detail;

HedgeTab::HedgeTab(core::strategies::HedgeStrategyManager& manager, boost::asio::any_io_executor ui, QWidget* parent)
    : QWidget(parent), manager_(manager), ui_(ui ? std::move(ui) : asio::any_io_executor(trading::UiExecutor(this))) {
    auto* root = new QVBoxLayout(this);
    root->setSpacing(8);
    root->setContentsMargins(4, 4, 4, 4);
    // Both calls come before the connections and the first Refresh: StrategyRow creates contracts_
    // and pnl_, and the two together keep the grids that AlignColumns measures.
    root->addWidget(Header());
    root->addWidget(StrategyRow());

    status_ = Text({}, 12, true);
    root->addWidget(status_);

    // The buttons wrap onto a second line rather than run past a narrow panel.
    auto* buttons = new QWidget();
    auto* buttonRow = new FlowLayout(buttons, 12, 8);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    play_ = new QPushButton();
    // The fixed width keeps the other buttons in place when the text changes between Play and
    // Stop.
    play_->setFixedSize(88, 30);
    configure_ = new QPushButton();
    configure_->setFixedHeight(30);
    configure_->setStyleSheet(QStringLiteral("QPushButton { padding: 0 8px; }"));
    ButtonIcons::SetText(configure_, QStringLiteral("Configurar…"), QString(SlidersIcon));
    realSwitch_ = new QPushButton();
    realSwitch_->setFixedHeight(30);
    realSwitch_->setMinimumWidth(190);
    ButtonIcons::SetText(realSwitch_, QStringLiteral("Órdenes reales: desactivadas"), QString(PowerIcon));
    close_ = new QPushButton();
    close_->setFixedHeight(30);
    ButtonIcons::SetText(close_, QStringLiteral("Cerrar cobertura real"), QString(CrossedCircleIcon));
    buttonRow->addWidget(play_);
    buttonRow->addWidget(configure_);
    buttonRow->addWidget(realSwitch_);
    buttonRow->addWidget(close_);
    root->addWidget(buttons);

    realStatus_ = Text({}, 12, true);
    root->addWidget(realStatus_);
    stats_ = Text({}, 12, true);
    Colour(stats_, Neutral);
    root->addWidget(stats_);

    // FillList empties and refills this container's layout on each refresh, so the rows have a
    // layout apart from the fixed widgets around them.
    list_ = new QWidget();
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setSpacing(2);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    root->addWidget(list_);

    auto* description = Text(QString::fromUtf8(Description), 12, true);
    Colour(description, Neutral);
    root->addWidget(description);
    // The stretch takes the spare height, so the widgets above stay together at the top of a tall
    // panel.
    root->addStretch(1);

    connect(play_, &QPushButton::clicked, this, &HedgeTab::Toggle);
    connect(configure_, &QPushButton::clicked, this, &HedgeTab::ConfigureAsync);
    connect(realSwitch_, &QPushButton::clicked, this, &HedgeTab::ToggleRealAsync);
    connect(close_, &QPushButton::clicked, this, &HedgeTab::CloseRealAsync);
    // valueChanged also fires when Refresh writes the stored number into the box; SaveContracts
    // tells the two apart through updating_.
    connect(contracts_, &QSpinBox::valueChanged, this, [this](int value) { SaveContracts(value); });
    // An emptied box is only intermediate input to QSpinBox, which emits no new value for it, so
    // the line edit inside is watched as well. textEdited reports typing only, not text set by the
    // program.
    if (auto* edit = contracts_->findChild<QLineEdit*>()) {
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (text.trimmed().isEmpty()) SaveContracts(std::nullopt);
        });
    }
    // Both signals go through PostRefresh, so no redraw runs inside the call that raised them. The
    // connections are scoped and end with the tab, which is why capturing this is enough here.
    changed_ = manager_.Changed.connect([this] { PostRefresh(); });
    privacy_ = core::common::AmountPrivacy::Changed().connect([this] { PostRefresh(); });
    // The signals report later changes only, so the present state is drawn here directly.
    Refresh();
}

HedgeTab::~HedgeTab() = default;

// The redraw waits for a later turn of the event loop on the tab's thread, when the code that
// raised the signal has returned. Because the tab is the context object, Qt drops a pending call
// if the tab is destroyed first. Several changes in a row queue one full redraw each.
void HedgeTab::PostRefresh() {
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
}

// The first column takes the spare width, and AlignColumns sets the width of the other two. Titles
// and cells line up only while this grid and the one in StrategyRow have the same side margins and
// horizontal spacing.
QWidget* HedgeTab::Header() {
    auto* band = new QFrame();
    // The style rule selects by this object name, which keeps the background and the rounded
    // corners off the labels inside the band.
    band->setObjectName(QStringLiteral("hedgeHeader"));
    band->setStyleSheet(QStringLiteral("#hedgeHeader { background: %1; border-top-left-radius: 6px; "
                                       "border-top-right-radius: 6px; }")
                            .arg(HeaderBand.name()));
    auto* grid = new QGridLayout(band);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(8);
    grid->setColumnStretch(0, 1);
    const QString titles[] = {QStringLiteral("Estrategia"), QStringLiteral("Contratos"), QStringLiteral("PnL simulado")};
    for (int column = 0; column < Columns; ++column) {
        QLabel* cell = AddCell(grid, column, titles[column], Qt::white);
        QFont font = cell->font();
        font.setBold(true);
        cell->setFont(font);
        cell->setAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }
    // The two-word title takes two lines rather than widen its column beyond the amount.
    static_cast<QLabel*>(grid->itemAtPosition(0, 2)->widget())->setWordWrap(true);
    headerGrid_ = grid;
    return band;
}

QWidget* HedgeTab::StrategyRow() {
    auto* row = new QFrame();
    row->setObjectName(QStringLiteral("hedgeRow"));
    row->setStyleSheet(QStringLiteral("#hedgeRow { background: %1; }").arg(RowBackground.name()));
    // 38 is the spinner's height of 30 plus the margins of 4 above and below, so a change to one
    // of them needs the others checked.
    row->setFixedHeight(38);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(0, 1);

    auto* names = new QWidget();
    auto* namesLayout = new QVBoxLayout(names);
    namesLayout->setContentsMargins(0, 0, 0, 0);
    namesLayout->setSpacing(0);
    auto* name = Text(QStringLiteral("Cobertura"), 12);
    Colour(name, Qt::white);
    auto* kind = Text(QStringLiteral("MES en corto · simulación"), 11);
    Colour(kind, Neutral);
    // The description gives way first when the panel is narrow; the name stays whole.
    kind->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    namesLayout->addWidget(name);
    namesLayout->addWidget(kind);
    grid->addWidget(names, 0, 0, Qt::AlignVCenter);

    contracts_ = new QSpinBox();
    // Zero cannot be entered, and the lower limit equals the 1 that SaveContracts stores for an
    // empty box.
    contracts_->setRange(1, core::hedge::HedgeSettings::MaxContracts);
    contracts_->setSingleStep(1);
    // Without the arrows the value still moves by one step with the up and down keys or the wheel.
    contracts_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    contracts_->setAlignment(Qt::AlignCenter);
    contracts_->setFixedSize(64, 30);
    grid->addWidget(contracts_, 0, 1, Qt::AlignVCenter);

    pnl_ = Text({}, 12);
    pnl_->setAlignment(Qt::AlignCenter);
    grid->addWidget(pnl_, 0, 2, Qt::AlignVCenter);

    rowGrid_ = grid;
    return row;
}

// The grid's widget becomes the owner of the label. The returned pointer is meant for setting
// alignment, font or wrapping right after the call; for list rows it dangles once FillList has
// deleted the row.
QLabel* HedgeTab::AddCell(QGridLayout* grid, int column, const QString& text, const QColor& colour) {
    auto* cell = Text(text, 12);
    Colour(cell, colour);
    grid->addWidget(cell, 0, column);
    return cell;
}

// Zero is neutral, and so is a NaN, since both comparisons fail for it.
QColor HedgeTab::Tint(double x) {
    if (x > 0) return Positive;
    if (x < 0) return Negative;
    return Neutral;
}

// A plus goes before positive values only, and the formatter supplies the rest. The test looks at
// the unrounded number, so 0.001 still gets its plus although two decimals show nothing of it.
QString HedgeTab::SignedPoints(double x) {
    return Q((x > 0 ? "+" : "") + core::common::FormatNumber(x, "0.00"));
}

QString HedgeTab::Stamp(double t) {
    using namespace std::chrono;
    // Rounding to whole milliseconds turns 12.5 into 12500 and absorbs the small errors of the
    // multiplication, which a plain cast would cut down to one millisecond less.
    const auto millis = milliseconds(static_cast<std::int64_t>(std::llround(t * 1000.0)));
    const auto local = core::common::LocalTimeOf(system_clock::time_point(millis));
    // floor gives the start of the local day for times before 1970 too, where a cast would round
    // towards zero and land on the following day.
    const auto day = floor<days>(local);
    const year_month_day date(day);
    // What is left after midnight is cut down to whole minutes, so 09:07:59 is shown as 09:07.
    const hh_mm_ss clock(floor<minutes>(local - day));
    // Day, hours and minutes are padded to two digits. The month reads exactly three bytes, so
    // each abbreviation must be at least that long.
    return QStringLiteral("%1 %2 %3:%4")
        .arg(static_cast<unsigned>(date.day()), 2, 10, QLatin1Char('0'))
        .arg(QString::fromUtf8(core::common::SpanishDates::MonthAbbreviation(date.month()).data(), 3))
        .arg(clock.hours().count(), 2, 10, QLatin1Char('0'))
        .arg(clock.minutes().count(), 2, 10, QLatin1Char('0'));
}

// Draws from the manager's present state and remembers nothing between calls, so it can be
// repeated at will. It also runs for changes that concern one part only, and then simply writes
// the others again.
void HedgeTab::Refresh() {
    const core::hedge::HedgeSettings& settings = manager_.Settings();
    // setValue emits valueChanged at once if the number differs. Without the flag, SaveContracts
    // would write the settings back to the manager in the middle of drawing them.
    updating_ = true;
    contracts_->setValue(settings.Contracts);
    updating_ = false;

    const bool playing = manager_.IsPlaying();
    ButtonIcons::SetText(play_, playing ? QStringLiteral("Stop") : QStringLiteral("Play"),
                         QString(playing ? StopIcon : PlayIcon));
    ButtonColour(play_, playing ? StopColour : PlayColour);

    const double pnl = manager_.PnlDollars();
    const bool hidden = AmountsHidden();
    if (hidden)
        pnl_->setText(Mask);
    else
        pnl_->setText(pnl != 0 ? Q(core::brokers::Money::Signed(pnl, "USD", 2)) : QStringLiteral("$0.00"));
    // The colour goes neutral together with the mask, since green or red in this cell would still
    // tell a gain from a loss.
    Colour(pnl_, hidden ? Neutral : Tint(pnl));

    // A problem comes before the playing and stopped texts, so it is seen in both states.
    if (const auto& problem = manager_.Problem()) {
        status_->setText(Q(*problem));
        Colour(status_, Warning);
    } else if (playing) {
        // The timeframes are dereferenced without a test. A manager that plays and reports no
        // problem must therefore have those of entry and exit set, and the context one too while
        // its filter is on.
        QString text = QStringLiteral("Vigilando · espera BOS bajista cerrado en ") + Q(*settings.EntryTimeframe);
        if (settings.ContextFilter) text += QStringLiteral(" con contexto bajista en ") + Q(*settings.ContextTimeframe);
        text += QStringLiteral(" · sale con ruptura alcista interna en ") + Q(*settings.ExitTimeframe);
        status_->setText(text);
        Colour(status_, Neutral);
    } else {
        status_->setText(QStringLiteral("Parada: no avisará de nuevas señales."));
        Colour(status_, Neutral);
    }

    RefreshReal();

    const core::hedge::HedgeStats stats = manager_.Stats();
    stats_->setText(QString::number(stats.Count) + QStringLiteral(" coberturas simuladas · ") +
                    QString::number(stats.Losing) + QStringLiteral(" con pérdida · ") +
                    SignedPoints(stats.TotalPoints) + QStringLiteral(" puntos"));
    FillList();
    // Comes after the amount has been set, because the width of the result column depends on that
    // text.
    AlignColumns();
}

// Header and row are separate grids, so Qt does not line up their columns by itself. For each
// column after the first, the wider of the two cells becomes the minimum in both grids: a title of
// 58 pixels over the spinner of 64 gives 64 to both. The first column is left out because it
// stretches.
void HedgeTab::AlignColumns() {
    for (int column = 1; column < Columns; ++column) {
        int width = 0;
        for (QGridLayout* grid : {headerGrid_, rowGrid_})
            if (QLayoutItem* item = grid->itemAtPosition(0, column)) {
                const auto* label = qobject_cast<const QLabel*>(item->widget());
                const bool wraps = label && label->wordWrap();
                // A wrapping label counts with its minimum hint. Its normal hint can hold the
                // whole title on one line and would widen the column for a text that may take two.
                width = std::max(width, wraps ? label->minimumSizeHint().width() : item->sizeHint().width());
            }
        // The cap makes the title wrap at the column's width. Its item is used without a null test
        // because Header fills all the columns.
        if (auto* title = qobject_cast<QLabel*>(headerGrid_->itemAtPosition(0, column)->widget()); title && title->wordWrap())
            title->setMaximumWidth(width);
        // The minimum is written anew on each refresh, so a column also shrinks again when its
        // amount gets shorter.
        headerGrid_->setColumnMinimumWidth(column, width);
        rowGrid_->setColumnMinimumWidth(column, width);
    }
}

// The message stays only until the next RefreshReal, which writes the same line from the route and
// the book.
void HedgeTab::SetRealStatus(const QString& text, const QColor& colour) {
    realStatus_->setText(text);
    Colour(realStatus_, colour);
}

// Draws the real-orders switch, the close button and the line under them. It is kept apart from
// Refresh because CloseRealAsync also calls it alone when a buy-back ends without a message.
void HedgeTab::RefreshReal() {
    const bool enabled = manager_.RealOrdersEnabled();
    core::strategies::HedgeRoute* route = manager_.Route();
    ButtonIcons::SetText(realSwitch_,
                         enabled ? QStringLiteral("Órdenes reales: ACTIVADAS") : QStringLiteral("Órdenes reales: desactivadas"));
    ButtonColour(realSwitch_, enabled ? StopColour : SwitchOff);
    // Switching on needs Play as well as a route. Switching off needs the route only, so an
    // enabled switch can still be turned off when the strategy is no longer playing.
    realSwitch_->setEnabled(route && (manager_.IsPlaying() || enabled));

    const std::int32_t open = manager_.ActiveBook().OpenContracts();
    // This return has to stay ahead of the call to State below, which needs a route.
    if (!route) {
        close_->setEnabled(false);
        SetRealStatus({}, Neutral);
        return;
    }
    // A single snapshot serves the refusal, the place and the texts, so all of them describe the
    // same moment.
    const core::strategies::HedgeRouteState state = route->State();
    // Not offered while the manager would refuse it for where the contracts are held: its reason is
    // the button's tooltip.
    const std::optional<std::string> refusal = manager_.BuyBackRefusal(state);
    close_->setEnabled(open > 0 && !refusal);
    // Written on each pass, so the reason disappears from the button once the refusal is gone.
    close_->setToolTip(refusal ? Q(*refusal) : QString());
    // The book brought down to the account stays said under the line.
    const QString note = manager_.BookNote() ? QStringLiteral("\n") + Q(*manager_.BookNote()) : QString();
    QString openText = open <= 0 ? QStringLiteral("sin cobertura real abierta")
                                 : QString::number(open) + QStringLiteral(" MES en corto abiertos por la cobertura");
    // Where they are held when that is not the session's account and contract, and that the session
    // does not see them.
    const std::optional<core::hedge::HedgePlace>& place = manager_.ActiveBook().Place();
    // The missing place must be tested first, since the next two cases dereference it. Contracts
    // held in the session's own account and contract match none of the three, and nothing is added
    // to the text.
    if (open > 0 && !place)
        openText += QStringLiteral(" (no consta en qué cuenta ni contrato: no se recompran solos, usa «Cerrar "
                                   "cobertura real» si están en esta sesión)");
    else if (open > 0 && state.Account.empty())
        openText += QStringLiteral(" en ") + Where(place->Account, place->Contract);
    else if (open > 0 && !place->Is(state.Account, state.Contract))
        openText += QStringLiteral(" en ") + Where(place->Account, place->Contract) +
                    QStringLiteral(", que esta sesión (") + Where(state.Account, state.Contract) +
                    QStringLiteral(") no ve");
    // When orders can be sent, the line is neutral only if nothing is open and there is no note.
    // Open contracts give it the warning colour, in a simulator account too.
    if (state.CanSend) {
        SetRealStatus(QStringLiteral("Real · ") + Q(state.Account) +
                          (state.IsSimulated ? QStringLiteral(" (simulador)") : QString()) + QStringLiteral(" · ") +
                          openText + QStringLiteral(" · posición neta de MES: ") + QString::number(state.NetPosition) +
                          note,
                      open <= 0 && note.isEmpty() ? Neutral : Warning);
    } else {
        SetRealStatus(QStringLiteral("Real no disponible: ") + Q(state.Problem.value_or("")) + QStringLiteral(" · ") +
                          openText + note,
                      Warning);
    }
}

// The rows come in layout order, which is the order in which FillList added them. Layout items
// that hold no widget are left out.
QList<QWidget*> HedgeTab::ListRows() const {
    QList<QWidget*> rows;
    for (int i = 0; i < listLayout_->count(); ++i)
        if (QWidget* row = listLayout_->itemAt(i)->widget()) rows << row;
    return rows;
}

// Rebuilds the rows from nothing rather than updating them. The hedges are walked from the back
// and the loop ends after MaxListed rows: of 25 stored hedges, those at index 24 down to 5 are
// drawn.
void HedgeTab::FillList() {
    // takeAt hands over the layout item only, so the widget is deleted separately, and first,
    // because the item is what leads to it. Deleting at once is possible as the rows have no
    // handlers that could be running.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& hedges = manager_.Hedges();
    const bool hidden = AmountsHidden();
    // Uses the number of contracts set now for the whole list, so changing it restates older
    // hedges too. With a point value of 5 and 2 contracts, a result of 3 points is shown as 30
    // dollars.
    const double perPoint = manager_.PointValue() * manager_.Settings().Contracts;
    int shown = 0;
    for (auto it = hedges.rbegin(); it != hedges.rend() && shown < MaxListed; ++it, ++shown) {
        const core::hedge::SimulatedHedge& hedge = *it;
        auto* row = new QFrame();
        row->setObjectName(QStringLiteral("hedgeItem"));
        row->setStyleSheet(QStringLiteral("#hedgeItem { background: %1; border-radius: 4px; }").arg(RowBackground.name()));
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(8, 4, 8, 4);
        grid->setHorizontalSpacing(8);
        // Entry and exit share the spare width equally, while points and money take only what
        // their texts need.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);

        QLabel* entry = AddCell(
            grid, 0, Stamp(hedge.EntryTime) + QStringLiteral(" · ") + Q(core::common::FormatNumber(hedge.EntryPrice, "0.00")),
            Qt::white);
        // The exit time alone decides whether a hedge is drawn as closed; the price falls back to
        // 0 if a closed one has none.
        QLabel* exit = hedge.ExitTime ? AddCell(grid, 1,
                                                Stamp(*hedge.ExitTime) + QStringLiteral(" · ") +
                                                    Q(core::common::FormatNumber(hedge.ExitPrice.value_or(0), "0.00")),
                                                Qt::white)
                                      : AddCell(grid, 1, QStringLiteral("abierta"), Warning);
        // In a narrow panel the time and the price take two lines rather than widen the tab.
        for (QLabel* cell : {entry, exit}) cell->setWordWrap(true);
        const double points = hedge.Points(manager_.LastPrice());
        AddCell(grid, 2, SignedPoints(points), Tint(points))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const double dollars = points * perPoint;
        // The sign is written separately and the amount formatted from its absolute value, so the
        // sign stands before the currency. Zero gets a plus here, while SignedPoints gives it
        // none.
        const QString money = hidden ? Mask
                                     : QString(dollars >= 0 ? "+" : "-") +
                                           Q(core::brokers::Money::WithCurrency(std::abs(dollars), "USD", 2));
        AddCell(grid, 3, money, hidden ? Neutral : Tint(dollars))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        listLayout_->addWidget(row);
    }
}

// Nothing is redrawn here: the button's new text and colour come with the refresh that follows the
// manager's change signal.
void HedgeTab::Toggle() {
    if (manager_.IsPlaying())
        manager_.Stop();
    else
        manager_.Play();
}

// Copies the current settings, changes one field and hands the whole set back, so the other fields
// keep their values. Calls made while Refresh fills the box are ignored.
void HedgeTab::SaveContracts(std::optional<int> value) {
    if (updating_) return;
    core::hedge::HedgeSettings settings = manager_.Settings();
    settings.Contracts = value.value_or(1);
    manager_.Configure(settings);
}

void HedgeTab::ConfigureAsync() {
    QWidget* top = window();
    // window() returns the tab itself when it has no parent, and then there is no main window to
    // attach a dialog to.
    if (top == this) return;
    auto* dialog = new HedgeConfigDialog(manager_.Settings(), top);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<HedgeTab> self(this);
    // The settings are applied only if the dialog was saved. It can still be read here because
    // deletion on close is deferred to the event loop.
    connect(dialog, &QDialog::finished, this, [self, dialog](int) {
        if (self && dialog->Saved()) self->manager_.Configure(dialog->Result());
    });
    dialog->open();
}

// Switching off acts at once and comes before the other checks, so neither a question nor a
// missing route stands in its way. Switching on needs a route that can send, and then a confirmed
// question that spells out what will be ordered.
void HedgeTab::ToggleRealAsync() {
    if (manager_.RealOrdersEnabled()) {
        manager_.DisableRealOrders();
        return;
    }
    QWidget* top = window();
    if (top == this) return;
    core::strategies::HedgeRoute* route = manager_.Route();
    const std::optional<core::strategies::HedgeRouteState> state =
        route ? std::optional(route->State()) : std::nullopt;
    // Past this test state holds a value, which the text below relies on.
    if (!state || !state->CanSend) {
        SetRealStatus(QStringLiteral("Real no disponible: ") +
                          (state ? Q(state->Problem.value_or("")) : QStringLiteral("sin ruta de órdenes")),
                      Warning);
        return;
    }
    const core::hedge::HedgeSettings& s = manager_.Settings();
    const QString slip = QString::number(s.SlippageTicks);
    // The context timeframe is read only when its filter is on; those of entry and exit must be
    // set. The figures are taken as the question is built, so the net position shown is the one of
    // that moment.
    QString text = QStringLiteral("Vas a activar órdenes REALES de la cobertura en ") + Q(state->Account) +
                   (state->IsSimulated ? QStringLiteral(" (simulador)") : QString()) + QStringLiteral(".\n\n") +
                   QStringLiteral("• Con un BOS bajista de swing confirmado en ") + Q(*s.EntryTimeframe) +
                   (s.ContextFilter ? QStringLiteral(" y contexto bajista en ") + Q(*s.ContextTimeframe) : QString()) +
                   QStringLiteral(": vende ") + QString::number(s.Contracts) + QStringLiteral(" MES con un límite ") +
                   slip + QStringLiteral(" ticks por debajo del bid.\n") +
                   QStringLiteral("• Con la primera ruptura alcista interna en ") + Q(*s.ExitTimeframe) +
                   QStringLiteral(": recompra lo que tenga abierto con un límite ") + slip +
                   QStringLiteral(" ticks por encima del ask.\n") +
                   QStringLiteral("• Los contratos se suman a la posición neta de MES de la cuenta (ahora: ") +
                   QString::number(state->NetPosition) +
                   QStringLiteral(").\n• Se desactiva al pulsar Stop o al cerrar la aplicación. Lo abierto no se "
                                  "cierra solo: usa \"Cerrar cobertura real\".");
    // The tab may be destroyed while the question is open, so the callback keeps a QPointer, which
    // turns null in that case, instead of this.
    QPointer<HedgeTab> self(this);
    ConfirmDialog::AskAsync(top, QStringLiteral("Activar órdenes reales de la cobertura"), text,
                            QStringLiteral("Activar órdenes reales"), true, [self](bool confirmed) {
                                if (!self || !confirmed) return;
                                // The manager may still refuse, since the route was read before
                                // the question and may have changed since. A returned text is the
                                // reason, and none means that the orders are on.
                                if (const auto refusal = self->manager_.EnableRealOrders())
                                    self->SetRealStatus(QStringLiteral("No se activó: ") + Q(*refusal), Warning);
                            });
}

void HedgeTab::CloseRealAsync() {
    QWidget* top = window();
    if (top == this) return;
    const core::hedge::HedgeRealBook& book = manager_.ActiveBook();
    const QString count = QString::number(book.OpenContracts());
    const QString how =
        QStringLiteral(" con un límite que cruza el spread, y se cancelarán las órdenes de cobertura pendientes.");
    // A book that does not say where its contracts are is bought back in the session's account and
    // contract: the question names them.
    const std::optional<core::strategies::HedgeRouteState> state =
        manager_.Route() ? std::optional(manager_.Route()->State()) : std::nullopt;
    // The long question needs both a book without a place and a session with an account to name.
    // In the other cases the short one is asked, including when there is no route.
    const QString text =
        !book.Place() && state && !state->Account.empty()
            ? QStringLiteral("No consta en qué cuenta ni contrato están los ") + count +
                  QStringLiteral(" MES de la cobertura: se recomprarán en los de esta sesión, ") +
                  Where(state->Account, state->Contract) + QStringLiteral(",") + how
            : QStringLiteral("Se recomprarán ") + count + QStringLiteral(" MES") + how;
    QPointer<HedgeTab> self(this);
    ConfirmDialog::AskAsync(top, QStringLiteral("Cerrar cobertura real"), text, QStringLiteral("Cerrar cobertura"), true,
                            [self](bool confirmed) {
                                if (!self || !confirmed) return;
                                // Keeps a second click from starting another buy-back straight
                                // away. A refresh in the meantime sets the enabled state anew from
                                // the book and the refusal, but leaves the text below as it is.
                                self->close_->setEnabled(false);
                                ButtonIcons::SetText(self->close_, QStringLiteral("Cerrando…"));
                                // The completion handler has no executor of its own, so it runs on
                                // ui_ like the coroutine and may touch widgets. It tests self
                                // first, since the tab may be gone by then.
                                asio::co_spawn(self->ui_, self->manager_.CloseRealAsync(),
                                               [self](std::exception_ptr error, std::optional<std::string> result) {
                                                   if (!self) return;
                                                   ButtonIcons::SetText(self->close_,
                                                                        QStringLiteral("Cerrar cobertura real"));
                                                   // A failed cancellation is shown like a refusal.
                                                   if (error) {
                                                       // An exception_ptr can be examined only by
                                                       // rethrowing it. Its message goes into result, so
                                                       // that exceptions and refusals share the branch
                                                       // below.
                                                       try {
                                                           std::rethrow_exception(error);
                                                       } catch (const std::exception& failure) {
                                                           result = failure.what();
                                                       } catch (...) {
                                                           result = "error desconocido";
                                                       }
                                                   }
                                                   // A text here is a reason for failure. Without one,
                                                   // RefreshReal writes the line again and decides from
                                                   // the book whether the button is enabled.
                                                   if (result)
                                                       self->SetRealStatus(
                                                           QStringLiteral("No se pudo cerrar: ") + Q(*result), Warning);
                                                   else
                                                       self->RefreshReal();
                                               });
                            });
}

}  // namespace vc::app::autostrategies
