// The strategy builder of the option chain window: its bottom bar.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/Widgets/ButtonIcons.h"
#include "App/Chains/OptionChainService.h"
#include "App/Chains/OptionChainWindow.h"
#include "App/Chains/OptionOrderDialog.h"
#include "App/Chains/PayoffChart.h"
#include "App/Widgets/FlowLayout.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Options/OptionContractText.h"
#include "Core/Options/OptionOrderPlanner.h"
#include "Core/Options/PutCreditSpread.h"
#include "Core/Options/StrategyLegPricing.h"
#include "Core/Options/StrategyPayoff.h"

namespace vc::app::chains {

namespace {

using core::common::AmountPrivacy;
using core::common::FormatNumber;
using core::common::NumberCulture;
using core::options::OptionRight;
using core::options::StrategyLeg;

constexpr const char* BinIcon = "M2.5,4 H13.5 M6,4 V2.5 H10 V4 M4,4 L4.8,13.5 H11.2 L12,4 M6.8,6.5 V11.5 M9.2,6.5 V11.5";
constexpr const char* PaperPlaneIcon = "M14,2 L1.5,7 L6.5,9.5 Z M14,2 L9,14.5 L6.5,9.5 M14,2 L6.5,9.5";
constexpr const char* BuilderBuyColour = "#3ddc6f";
constexpr const char* BuilderSellColour = "#ff6b6b";
constexpr const char* BuilderMutedColour = "#8b95a5";

QString BuilderSpanish(double value, const char* pattern) {
    return QString::fromStdString(FormatNumber(value, pattern, NumberCulture::Spanish));
}

// An amount "#,##0.00", or the mask while amounts are hidden.
QString BuilderAmount(double value) {
    return AmountPrivacy::Hidden() ? QString::fromUtf8(AmountPrivacy::Mask) : BuilderSpanish(value, "#,##0.00");
}

// A pixelSize of 0 keeps the label's default font size; the weight comes as an int and is cast to
// Qt's enum. The label has no parent yet, so the caller must put it in a layout that takes it
// over.
QLabel* BuilderLabel(const QString& text, const char* colour, int pixelSize = 0, int weight = QFont::Normal) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    if (pixelSize > 0) font.setPixelSize(pixelSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

// Gives -1, 0 or 1: the side of a leg, sold or bought, without its size.
int BuilderSign(std::int32_t value) { return (value > 0) - (value < 0); }

// A whole number with blanks around it and an optional sign; none for anything else.
std::optional<int> BuilderWholeNumber(const QString& text) {
    // The digits view below points into this string, so the trimmed copy has to live until the end
    // of the function.
    const std::string trimmed(core::common::Text::Trim(text.toStdString()));
    std::string_view digits = trimmed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Nine digits at most keep the value within int (999,999,999 is below 2,147,483,647), which is
    // why the result of from_chars needs no check. A lone sign leaves no digits and is refused; "
    // -12 " gives -12 and "007" gives 7.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return negative ? -value : value;
}

// The expiry "dd/MM/yy" when the code is a date, else the code as it is.
QString BuilderExpiry(const std::string& code) {
    std::chrono::year_month_day date;
    if (!core::options::OptionContractText::TryParseExpiry(code, date)) return QString::fromStdString(code);
    // Day, month and the year's last two digits are padded with zeros: 5 March 2027 becomes
    // "05/03/27".
    return QStringLiteral("%1/%2/%3")
        .arg(static_cast<unsigned>(date.day()), 2, 10, QChar('0'))
        .arg(static_cast<unsigned>(date.month()), 2, 10, QChar('0'))
        .arg(static_cast<int>(date.year()) % 100, 2, 10, QChar('0'));
}

// Empties a layout at once but destroys its widgets later. Stretches have no widget, so for them
// deleting the item is enough; deleting an item does not delete its widget.
void BuilderClear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // a handler of one of these widgets may be running: they go once it returns
            w->hide();
            // Detaching takes the old row out of the panel immediately, so a search of the panel's
            // children, as in StrategyTexts, no longer finds it although its deletion is still
            // pending.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// Enter and losing the focus both apply and normalise the quantity box.
class BuilderQuantityFilter : public QObject {
public:
    // The parent is the watched box, so the filter is destroyed together with it.
    BuilderQuantityFilter(QObject* parent, std::function<void()> apply) : QObject(parent), apply_(std::move(apply)) {}

protected:
    // Losing the focus is applied and then passed on, so the box still does its own focus
    // handling. Enter is swallowed after applying, so neither the box nor its parents act on that
    // key press.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) {
            apply_();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                apply_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> apply_;
};

}  // namespace

// Builds the bar once and fills the member pointers that RebuildStrategy later updates, so it has
// to run before the first rebuild. The returned widget has no parent; the caller takes it over.
QWidget* OptionChainWindow::StrategyLayout() {
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    // Legs and chart share the width about 10 to 14, as far as the chart's minimum width of 360
    // allows.
    grid->setColumnStretch(0, 10);
    grid->setColumnStretch(1, 14);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    legsPanel_ = new QWidget;
    legsLayout_ = new QVBoxLayout(legsPanel_);
    legsLayout_->setContentsMargins(0, 0, 0, 0);
    legsLayout_->setSpacing(6);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(250);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    legsScroll_ = scroll;
    scroll->setWidget(legsPanel_);
    // QScrollArea::setWidget turns on the background fill of the widget it receives, so both fills
    // are switched off after that call; done earlier, the panel's would come back.
    scroll->viewport()->setAutoFillBackground(false);
    legsPanel_->setAutoFillBackground(false);
    leftLayout->addWidget(scroll, 1);
    leftLayout->addWidget(CreateSendBar());

    payoff_ = new PayoffChart;
    payoff_->setFixedHeight(250);
    payoff_->setMinimumWidth(360);
    // Hidden explicitly, so it does not appear with the window; RebuildStrategy shows it once
    // there are legs.
    payoff_->hide();

    grid->addWidget(left, 0, 0);
    grid->addWidget(payoff_, 0, 1);
    // sendButton_ exists from CreateSendBar above, so this connection has to come after it.
    connect(sendButton_, &QPushButton::clicked, this, [this] { OpenOrderDialog(); });
    return content;
}

QWidget* OptionChainWindow::CreateSendBar() {
    sendBar_ = new QWidget;
    auto* layout = new QVBoxLayout(sendBar_);
    layout->setContentsMargins(0, 10, 12, 0);
    layout->setSpacing(6);
    sendButton_ = new QPushButton(QStringLiteral("Enviar a IBKR…"));
    ButtonIcons::WithIcon(sendButton_, QString::fromLatin1(PaperPlaneIcon));
    sendButton_->setMinimumHeight(42);
    QFont font = sendButton_->font();
    font.setPixelSize(15);
    font.setWeight(QFont::Bold);
    sendButton_->setFont(font);
    sendButton_->setStyleSheet(QStringLiteral("QPushButton { background: #1f6f54; color: white; border: none; "
                                              "border-radius: 6px; }"
                                              "QPushButton:hover { background: #26855f; }"));
    sendNote_ = BuilderLabel({}, "#d29922", 12);
    sendNote_->setWordWrap(true);
    layout->addWidget(sendButton_);
    layout->addWidget(sendNote_);
    // Starts hidden for the same reason as the chart: without legs there is nothing to send.
    // RebuildStrategy switches it with the legs.
    sendBar_->hide();
    return sendBar_;
}

// Looks for the leg that belongs to a cell of the given chain. Trading class is compared as well
// as expiry, so legs of two option families sharing an expiry code stay apart. Strikes are
// compared exactly, which works because AddLeg stores the strike it was given without any
// arithmetic. The result is a copy and stays valid when the strategy changes.
std::optional<StrategyLeg> OptionChainWindow::FindLeg(const OptionChainState& state, bool isCall, double strike) const {
    if (!state.Underlying || !state.Expiry) return std::nullopt;
    const OptionRight right = isCall ? OptionRight::Call : OptionRight::Put;
    for (const StrategyLeg& leg : strategy_.Legs())
        if (leg.Underlying == state.Underlying->Symbol && leg.Expiry == state.Expiry->Choice.Code &&
            leg.TradingClass == state.Expiry->Family.TradingClass && leg.Right == right && leg.Strike == strike)
            return leg;
    return std::nullopt;
}

bool OptionChainWindow::IsSelected(const OptionChainState& state, bool isCall, int column, double strike) const {
    if (column != 4 && column != 5) return false;
    const std::optional<StrategyLeg> leg = FindLeg(state, isCall, strike);
    // Quantity size does not matter, just its sign: a leg of -3 marks the bid cell (column 4) and
    // leaves the ask cell (column 5) unmarked.
    return leg && BuilderSign(leg->Quantity) == (column == 4 ? -1 : 1);
}

// Here side is -1 for a sale and 1 for a purchase, the same values BuilderSign returns. With a leg
// of 3 contracts, a press with side 1 removes all three, while a press with side -1 goes on to
// AddLeg.
void OptionChainWindow::ToggleLeg(const OptionChainState& state, bool isCall, int side, double strike) {
    const std::optional<StrategyLeg> leg = FindLeg(state, isCall, strike);
    if (leg && BuilderSign(leg->Quantity) == side) {
        strategy_.Remove(leg->Key());
        RebuildStrategy();
        return;
    }
    AddLeg(state, isCall, side, strike);
    // AddLeg has normally rebuilt already; this second call then finds both signatures unchanged
    // and draws nothing.
    RebuildStrategy();
}

// Does nothing until the state has both an underlying and an expiry, since the leg's identity and
// contract data come from them.
void OptionChainWindow::AddLeg(const OptionChainState& state, bool isCall, int side, double strike) {
    if (!state.Underlying || !state.Expiry) return;
    std::optional<core::options::ChainQuoteView> view;
    for (const auto& row : state.Rows)
        if (row.Strike == strike) {
            // If no row has this strike, view stays empty and the leg is still added, with
            // whatever MarketPrice gives for no quote.
            view = isCall ? row.Call : row.Put;
            break;
        }
    const core::options::OptionFamily& family = state.Expiry->Family;
    StrategyLeg leg;
    leg.Underlying = state.Underlying->Symbol;
    leg.Expiry = state.Expiry->Choice.Code;
    leg.TradingClass = family.TradingClass;
    leg.Multiplier = family.Multiplier;
    leg.Right = isCall ? OptionRight::Call : OptionRight::Put;
    leg.Strike = strike;
    // One contract: side serves both as the sign and as the whole quantity, and MarketPrice below
    // receives it to tell a sale from a purchase.
    leg.Quantity = side;
    leg.Price = core::options::StrategyLegPricing::MarketPrice(side, view);
    // Options on a stock are "OPT"; for any other underlying the leg is marked "FOP", an option on
    // a future.
    leg.SecType = state.Underlying->IsStock() ? "OPT" : "FOP";
    leg.Exchange = family.Exchange;
    leg.Currency = state.Underlying->Currency;
    strategy_.Add(leg);
    RebuildStrategy();
}

// Updates prices in the strategy without drawing; the panel shows them after the next
// RebuildStrategy. Legs of another underlying, expiry or trading class are skipped, because the
// rows of this state hold no quotes for them.
void OptionChainWindow::RefreshLegPrices(const OptionChainState& state) {
    if (!state.Expiry || !state.Underlying) return;
    // A copy, because SetPrice changes the strategy while the loop is running.
    const std::vector<StrategyLeg> legs = strategy_.Legs();
    for (const StrategyLeg& leg : legs) {
        if (leg.Underlying != state.Underlying->Symbol || leg.Expiry != state.Expiry->Choice.Code ||
            leg.TradingClass != state.Expiry->Family.TradingClass)
            continue;
        std::optional<core::options::ChainQuoteView> view;
        for (const auto& row : state.Rows)
            if (row.Strike == leg.Strike) {
                view = leg.Right == OptionRight::Call ? row.Call : row.Put;
                break;
            }
        strategy_.SetPrice(leg.Key(), core::options::StrategyLegPricing::MarketPrice(leg.Quantity, view));
    }
}

// Brings the grid and the panel in line with the strategy, and is meant to be called after any
// change to it. Two signatures decide what is redrawn, so repeated calls are cheap and a quantity
// box being typed in is not replaced without need.
void OptionChainWindow::RebuildStrategy() {
    const std::vector<StrategyLeg>& legs = strategy_.Legs();
    QStringList selection;
    // Key and sign are all the grid's marks depend on. Going from 1 to 3 contracts keeps ":1" and
    // leaves the grid alone; inverting the leg to -3 gives ":-1" and redraws it.
    for (const StrategyLeg& leg : legs)
        selection << QString::fromStdString(leg.Key()) + QStringLiteral(":") + QString::number(BuilderSign(leg.Quantity));
    const QString selectionSignature = selection.join(QLatin1Char(';'));
    if (selectionSignature != selectionSignature_) {
        selectionSignature_ = selectionSignature;
        RedrawTable(shown_);
    }
    QStringList content;
    for (const StrategyLeg& leg : legs)
        content << QString::fromStdString(leg.Key()) + QStringLiteral(":") + QString::number(leg.Quantity) +
                       QStringLiteral(":") +
                       (leg.Price ? QString::fromStdString(FormatNumber(*leg.Price, "R")) : QString());
    // The privacy word is always part of the text, so it is never empty. The first call therefore
    // differs from the initial empty signature and draws the header and hint even without legs.
    const QString contentSignature = content.join(QLatin1Char(';')) +
                                     (AmountPrivacy::Hidden() ? QStringLiteral("True") : QStringLiteral("False"));
    if (contentSignature == contentSignature_) return;
    contentSignature_ = contentSignature;

    BuilderClear(legsLayout_);
    // The old boxes are on their way out; LegRow registers the new ones below under their legs'
    // keys.
    quantityBoxes_.clear();
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    headerLayout->addWidget(BuilderLabel(QStringLiteral("Estrategia"), "white", 14, QFont::DemiBold), 1,
                            Qt::AlignVCenter);
    auto* clear = new QPushButton(QStringLiteral("Vaciar"));
    ButtonIcons::WithIcon(clear, QString::fromLatin1(BinIcon));
    clear->setEnabled(!legs.empty());
    // The rebuild removes this very button while its click is being handled, which works because
    // BuilderClear postpones the deletion.
    connect(clear, &QPushButton::clicked, this, [this] {
        strategy_.Clear();
        RebuildStrategy();
    });
    headerLayout->addWidget(clear);
    legsLayout_->addWidget(header);
    sendBar_->setVisible(!legs.empty());

    // Returning here keeps an empty strategy away from the payoff calculations and the chart.
    if (legs.empty()) {
        payoff_->hide();
        auto* hint = BuilderLabel(QString::fromUtf8(HintText), BuilderMutedColour);
        hint->setWordWrap(true);
        legsLayout_->addWidget(hint);
        legsLayout_->addStretch(1);
        FitLegsPanel();
        return;
    }
    for (const StrategyLeg& leg : legs) legsLayout_->addWidget(LegRow(leg));
    const core::options::PayoffSummary summary = core::options::StrategyPayoff::Summary(legs);
    payoff_->SetCurve(core::options::StrategyPayoff::Curve(legs, lastUnderlyingPrice_));
    payoff_->SetUnderlyingPrice(lastUnderlyingPrice_);
    payoff_->SetBreakEvens(summary.BreakEvens);
    payoff_->update();
    payoff_->show();

    // A positive net is money paid. The sign picks the wording and colour and the amount is shown
    // without it: -120 reads as a credit of 120, and exactly 0 counts as a debit.
    const double net = strategy_.NetPremium();
    QString netText = net >= 0 ? QStringLiteral("Débito neto  ") : QStringLiteral("Crédito neto  ");
    netText += BuilderAmount(std::fabs(net));
    if (strategy_.HasUnpricedLegs()) netText += QStringLiteral("   (hay patas sin precio)");
    auto* netLine = BuilderLabel(netText, net >= 0 ? BuilderBuyColour : BuilderSellColour, 0, QFont::DemiBold);
    netLine->setContentsMargins(0, 4, 0, 0);
    legsLayout_->addWidget(netLine);
    legsLayout_->addWidget(Metrics(summary));
    // SpreadVerdict reads the plan without testing it, so it may be called just when this same
    // check has produced one.
    if (core::options::PutCreditSpread::Check(strategy_, SpreadMaxContracts).Plan) legsLayout_->addWidget(SpreadVerdict());
    legsLayout_->addStretch(1);
    FitLegsPanel();
}

void OptionChainWindow::FitLegsPanel() {
    // the panel shows all it can up to its 250 before it scrolls
    legsLayout_->activate();
    // Content 180 high gives a minimum of 180; content 400 high is held at 250, the scroll area's
    // maximum, and the rest scrolls.
    legsScroll_->setMinimumHeight(std::min(250, legsPanel_->sizeHint().height()));
}

QWidget* OptionChainWindow::LegRow(const StrategyLeg& leg) {
    // The description takes the bar's width on its own line; under it, from the right, the controls
    // and the price: the left column is too narrow for the three side by side.
    auto* row = new QWidget;
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(2);
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const bool call = leg.Right == OptionRight::Call;
    // A leg of -2 puts at strike 452.5 reads "Venta 2 × … 452,5 Put", followed by expiry and
    // trading class. Quantity is widened before abs because the lowest 32-bit value has no
    // positive counterpart in 32 bits.
    const QString description =
        (leg.Quantity <= 0 ? QStringLiteral("Venta") : QStringLiteral("Compra")) + QStringLiteral(" ") +
        QString::number(std::abs(static_cast<long long>(leg.Quantity))) + QStringLiteral(" × ") +
        QString::fromStdString(leg.Underlying) + QStringLiteral(" ") + BuilderSpanish(leg.Strike, "0.##") +
        QStringLiteral(" ") + (call ? QStringLiteral("Call") : QStringLiteral("Put")) + QStringLiteral(" · ") +
        BuilderExpiry(leg.Expiry) + QStringLiteral(" · ") + QString::fromStdString(leg.TradingClass);
    auto* name = BuilderLabel(description, call ? "#4c9aff" : "#f0883e");
    name->setWordWrap(true);
    // The unit price stays readable while amounts are hidden; the leg's total goes through
    // BuilderAmount and is masked.
    QString priceText = QStringLiteral("sin precio");
    if (leg.Price)
        priceText = QStringLiteral("@ ") + BuilderSpanish(*leg.Price, "0.00") + QStringLiteral("   =  ") +
                    BuilderAmount(std::fabs(leg.Premium().value_or(0)));
    auto* price = BuilderLabel(priceText, leg.Quantity <= 0 ? BuilderSellColour : BuilderBuyColour);
    // The buttons outlive the leg reference, so they keep its key and look the leg up again when
    // pressed.
    const std::string key = leg.Key();
    auto* controls = new QWidget;
    auto* controlsLayout = new QHBoxLayout(controls);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    controlsLayout->setSpacing(8);
    controlsLayout->addWidget(MakeQuantityBox(leg));
    controlsLayout->addWidget(LegButton(QStringLiteral("Invertir"), [this, key] {
        // Reads the quantity at the time of the click, and leaves the loop right after SetQuantity
        // because the list being walked may have changed. LegButton does the rebuild.
        for (const StrategyLeg& l : strategy_.Legs())
            if (l.Key() == key) {
                strategy_.SetQuantity(key, -l.Quantity);
                break;
            }
    }));
    controlsLayout->addWidget(LegButton(QStringLiteral("Quitar"), [this, key] { strategy_.Remove(key); }));
    layout->addStretch(1);
    layout->addWidget(price, 0, Qt::AlignVCenter);
    layout->addSpacing(14);
    layout->addWidget(controls);
    rowLayout->addWidget(name);
    rowLayout->addWidget(line);
    return row;
}

// The box edits the number of contracts without its side: it shows 3 for a leg of -3, and both
// handlers put the leg's current sign back before storing.
QLineEdit* OptionChainWindow::MakeQuantityBox(const StrategyLeg& leg) {
    auto* box = new QLineEdit(QString::number(std::abs(static_cast<long long>(leg.Quantity))));
    box->setFixedWidth(56);
    box->setAlignment(Qt::AlignCenter);
    box->setMaxLength(3);
    const std::string key = leg.Key();
    quantityBoxes_[key] = box;
    // Both handlers ask for the leg by key when they run, so they see its present quantity and
    // find none once it has been removed.
    const auto current = [this, key]() -> std::optional<StrategyLeg> {
        for (const StrategyLeg& l : strategy_.Legs())
            if (l.Key() == key) return l;
        return std::nullopt;
    };
    // apply while typing
    connect(box, &QLineEdit::textEdited, this, [this, key, current](const QString& text) {
        const std::optional<StrategyLeg> leg = current();
        const std::optional<int> value = BuilderWholeNumber(text);
        // Text that is empty, unreadable or outside 1 to 999 is left as typed and changes nothing,
        // so a user can erase "1" and type "25": the leg goes to 2, then to 25. An equal value
        // stops here too, which avoids a needless rebuild.
        if (!leg || !value || *value < 1 || *value > 999 || *value == std::abs(leg->Quantity)) return;
        strategy_.SetQuantity(key, leg->Quantity < 0 ? -*value : *value);
        RebuildStrategy();
        const QPointer<OptionChainWindow> self(this);
        // The rebuild has replaced the box being typed in. Queuing the focus change lets this
        // handler finish first; then the new box for the same leg takes the focus and typing goes
        // on.
        QMetaObject::invokeMethod(
            this, [self, key] {
                if (self) self->FocusQuantityBoxAtEnd(key);
            },
            Qt::QueuedConnection);
    });
    // apply and normalise on Enter or when the focus leaves
    const QPointer<QLineEdit> guarded(box);
    box->installEventFilter(new BuilderQuantityFilter(box, [this, key, current, guarded] {
        if (!guarded || !guarded->isVisible()) return;  // a box being replaced
        const std::optional<StrategyLeg> leg = current();
        if (!leg) return;
        const int absolute = std::abs(leg->Quantity);
        const std::optional<int> parsed = BuilderWholeNumber(guarded->text());
        // With a leg of -3, "0" becomes 1 and stores -1, while an empty box returns to 3 and
        // stores nothing.
        const int value = parsed ? std::clamp(*parsed, 1, 999) : absolute;
        // Written before the comparison so that "007" becomes "7" even when the quantity stays the
        // same. setText does not emit textEdited, so the typing handler does not run again.
        guarded->setText(QString::number(value));
        if (value == absolute) return;
        strategy_.SetQuantity(key, leg->Quantity < 0 ? -value : value);
        RebuildStrategy();
    }));
    return box;
}

// Runs from the event queue, so the leg may have gone meanwhile: a missing key or a destroyed box
// is ignored. With the cursor at the end, the next digit follows those already typed.
void OptionChainWindow::FocusQuantityBoxAtEnd(const std::string& key) {
    const auto found = quantityBoxes_.find(key);
    if (found == quantityBoxes_.end() || !found->second) return;
    found->second->setFocus();
    found->second->setCursorPosition(static_cast<int>(found->second->text().size()));
}

// Null both for an unknown key and for a box already destroyed. A rebuild replaces the boxes, so a
// returned pointer should not be kept across one.
QLineEdit* OptionChainWindow::QuantityBox(const std::string& key) const {
    const auto found = quantityBoxes_.find(key);
    return found == quantityBoxes_.end() ? nullptr : found->second.data();
}

// The action changes the strategy and the rebuild follows here, so actions need not redraw. That
// rebuild discards the button itself, whose deletion waits until the click has been handled.
QPushButton* OptionChainWindow::LegButton(const QString& text, std::function<void()> action) {
    auto* button = new QPushButton(text);
    button->setMinimumWidth(36);
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        action();
        RebuildStrategy();
    });
    return button;
}

// Lays the figures side by side and lets them wrap in a narrow column.
QWidget* OptionChainWindow::Metrics(const core::options::PayoffSummary& summary) {
    auto* row = new QWidget;
    auto* flow = new FlowLayout(row, 0, 6);
    row->setContentsMargins(0, 6, 0, 0);
    const auto metric = [&](const QString& label, const QString& value, const char* colour) {
        auto* stack = new QWidget;
        auto* layout = new QVBoxLayout(stack);
        layout->setContentsMargins(0, 0, 28, 6);
        layout->setSpacing(2);
        layout->addWidget(BuilderLabel(label, BuilderMutedColour, 12));
        layout->addWidget(BuilderLabel(value, colour, 15, QFont::DemiBold));
        flow->addWidget(stack);
    };
    // An absent maximum is shown as unlimited, just like the explicit flag. A known loss is
    // stripped of its sign and given a typographic minus, so -350 and 350 look the same.
    metric(QStringLiteral("Pérdida máxima"),
           summary.UnlimitedLoss || !summary.MaxLoss ? QStringLiteral("Ilimitada")
                                                     : QStringLiteral("−") + BuilderAmount(std::fabs(*summary.MaxLoss)),
           "#ef5350");
    metric(QStringLiteral("Beneficio máximo"),
           summary.UnlimitedProfit || !summary.MaxProfit ? QStringLiteral("Ilimitado") : BuilderAmount(*summary.MaxProfit),
           "#26a69a");
    QStringList breakEvens;
    // Break-evens are prices of the underlying, not amounts of the user's money, so they are not
    // masked; with none, a dash is shown.
    for (const double b : summary.BreakEvens) breakEvens << BuilderSpanish(b, "0.##");
    metric(QStringLiteral("Breakeven"), breakEvens.isEmpty() ? QStringLiteral("–") : breakEvens.join(QStringLiteral("  ·  ")),
           "white");
    return row;
}

// Needs a strategy for which the check yields a plan; RebuildStrategy tests that with the same
// contract limit before calling.
QWidget* OptionChainWindow::SpreadVerdict() {
    const auto check = core::options::PutCreditSpread::Check(strategy_, SpreadMaxContracts);
    const auto& plan = *check.Plan;
    const QString limit = AmountPrivacy::Hidden() ? QString::fromUtf8(AmountPrivacy::Mask)
                                                  : BuilderSpanish(plan.LimitCredit(0.01), "0.00");
    auto* label = BuilderLabel(QStringLiteral("Put spread de crédito · límite neto ") + limit +
                                   QStringLiteral(" por acción (precio natural: vendes al bid, compras al ask) · ") +
                                   QString::number(plan.Contracts) + QStringLiteral(" contrato(s)"),
                               BuilderSellColour, 12);
    label->setWordWrap(true);
    label->setContentsMargins(0, 2, 0, 0);
    return label;
}

void OptionChainWindow::OpenOrderDialog() {
    // Clears the message of an earlier attempt, so a successful one does not leave it on screen.
    sendNote_->clear();
    const auto result = core::options::OptionOrderPlanner::Build(strategy_, MaxContractsPerOrder);
    // The plan is checked before the connection, so a mistake in the legs is reported even while
    // no account is known.
    if (!result.Plan) {
        sendNote_->setText(QString::fromStdString(result.Error.value_or(std::string())));
        return;
    }
    const std::shared_ptr<ibkr::TwsOptionOrders> link = service_.OrderConnection();
    if (!link) {
        sendNote_->setText(QString::fromUtf8(NoAccountText));
        return;
    }
    auto* dialog = new OptionOrderDialog(*result.Plan, link, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to this window and opened with show(), so the method returns at once while the window,
    // and with it the legs, takes no input until the dialog closes. The dialog then deletes
    // itself.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

std::vector<QString> OptionChainWindow::StrategyTexts() const {
    std::vector<QString> texts;
    // The search goes down into rows and metrics. Quantities inside the edit boxes and captions of
    // buttons are not labels and do not appear.
    for (const QLabel* label : legsPanel_->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.push_back(label->text());
    return texts;
}

}  // namespace vc::app::chains
