/*
 * Builds the order-entry panel and ties its controls to a TradingPanelModel, which holds the
 * trading state. Clicks and edits go to the model through the connections made in Wire and through
 * PushInputs; the model answers with signals, on which ShowView and ShowChoices redraw from it.
 * shown_ and shownOrders_ remember what is on screen so that a refresh changes little, while
 * showingInputs_, applyingPreferences_ and suppressSelection_ keep changes made by code from being
 * taken for the user's. The controls must exist before the model is wired, and both shutdown
 * methods stop the timers before they end the model.
 */
#include "App/Trading/TradingPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "App/Widgets/ButtonIcons.h"
#include "App/Dialogs/ConfirmDialog.h"
#include "App/Legal/LegalGate.h"
#include "App/Trading/BrokerPanelLinks.h"
#include "App/Trading/BrokerSessionFactory.h"
#include "App/Trading/UiExecutor.h"
#include "App/Utf8.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Panel/PanelPalette.h"
#include "Core/Settings/Preferences.h"

namespace vc::app::trading {

using core::brokers::Side;
using core::panel::PanelPalette;

namespace {

const QString UpArrow = QStringLiteral("M8,13.5 V3 M4,6.5 L8,2.5 L12,6.5");
const QString DownArrow = QStringLiteral("M8,2.5 V13 M4,9.5 L8,13.5 L12,9.5");
const QString ToggleIcon = QStringLiteral("M8,2 V8 M4.5,4.5 A5,5 0 1 0 11.5,4.5");
const QString BreakEvenIcon = QStringLiteral("M3,6 H13 M3,10 H13");
const QString CloseAllIcon =
    QStringLiteral("M2,8 A6,6 0 1 0 14,8 A6,6 0 1 0 2,8 Z M5.5,5.5 L10.5,10.5 M10.5,5.5 L5.5,10.5");

// The range goes in before the value because QSpinBox clamps a value to the range in force at that
// moment.
QSpinBox* TicksBox(int minimum, int maximum, int value) {
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setSingleStep(1);
    return box;
}

// One arg() call fills both %1 marks, so the border takes the same colour as the background. The
// disabled rule fades only the text: a disabled button keeps its colour.
QString FilledButtonStyle(std::string_view background) {
    return QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: 700; padding: 6px; "
                          "border: 1px solid %1; border-radius: 4px; }"
                          "QPushButton:disabled { color: rgba(255, 255, 255, 110); }")
        .arg(Q(background));
}

}  // namespace

// The order matters: Wire connects widgets to the model and so needs both. ShowInputs then puts
// the model's values in the boxes before PushInputs sends the boxes back, so the model's own
// offsets, stop and target survive; the contract count, which ShowInputs leaves alone, comes from
// its box.
TradingPanel::TradingPanel(Inputs inputs, QWidget* parent) : QFrame(parent) {
    core::panel::TradingPanelModel::Services services;
    services.Ui = inputs.Ui ? inputs.Ui : boost::asio::any_io_executor(UiExecutor(this));
    // Kept apart because services is moved into the model below, and ShutDown still needs the
    // executor.
    executor_ = services.Ui;
    services.Links = inputs.Links ? inputs.Links : std::make_shared<BrokerPanelLinks>(inputs.Ibkr, inputs.Rithmic);
    services.Factory = inputs.Factory ? inputs.Factory : std::make_shared<BrokerSessionFactory>(inputs.Ibkr, inputs.Rithmic);
    services.Quotes = std::move(inputs.Quotes);
    services.Destinations = inputs.Destinations;
    // Hooks passed in replace the window's hooks as a whole; they are not merged one by one.
    services.Hooks = inputs.Hooks ? *inputs.Hooks : WindowHooks();
    services.Clock = std::move(inputs.Clock);
    services.Protections = std::move(inputs.Protections);

    BuildControls();
    model_ = std::make_unique<core::panel::TradingPanelModel>(std::move(services));
    Wire();
    ShowChoices();
    ShowInputs();
    PushInputs();
    model_->Refresh();
}

TradingPanel::~TradingPanel() = default;

// Hooks that let the model ask the user through dialogs over the panel's window. They hold a
// QPointer instead of a bare this, so a hook called after the panel is gone answers false, which
// means no window or no consent.
core::panel::PanelHooks TradingPanel::WindowHooks() {
    core::panel::PanelHooks hooks;
    QPointer<TradingPanel> self(this);
    // window() returns the widget itself when it is top-level, so a panel not placed inside
    // another window counts as having none.
    hooks.HasWindow = [self] { return self && self->window() != self.data(); };
    hooks.Confirm = [self](core::panel::ConfirmRequest request, std::function<void(bool)> done) {
        if (!self) return done(false);
        ConfirmDialog::AskAsync(self->window(), Q(request.Title), Q(request.Text), Q(request.Action), request.Danger,
                                std::move(done));
    };
    // A failure while asking is reported as a refusal, so an error never lets an order through.
    // done is copied, not moved, because both callbacks need it.
    hooks.EnsureOrderRisk = [self](std::string account, std::function<void(bool)> done) {
        if (!self) return done(false);
        legal::LegalGate::EnsureOrderRiskAsync(self->window(), Q(account), done,
                                               [done](std::exception_ptr) { done(false); });
    };
    hooks.OrderRiskAccepted = [] { return legal::LegalGate::Store().OrderRiskAccepted(); };
    return hooks;
}

// Puts a label that takes the spare width beside a control of at least 110 pixels. The tooltip is
// set on the row, so it shows over the label and over a control that has no tooltip of its own.
QWidget* TradingPanel::Row(const QString& label, QWidget* control, const QString& tooltip) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* text = new QLabel(label);
    text->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    layout->addWidget(text, 1);
    control->setMinimumWidth(110);
    layout->addWidget(control, 0);
    if (!tooltip.isEmpty()) row->setToolTip(tooltip);
    return row;
}

QPushButton* TradingPanel::MakeTradeButton(const QString& text, std::string_view background, const QString& icon,
                                           const QString& tooltip) {
    auto* button = new QPushButton(text);
    button->setStyleSheet(FilledButtonStyle(background));
    ButtonIcons::WithIcon(button, icon);
    button->setToolTip(tooltip);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Creates the widgets in the order they appear from top to bottom; the layouts give them their
// parents. Nothing here touches the model, which does not exist yet.
void TradingPanel::BuildControls() {
    setFixedWidth(PanelWidth);
    setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    auto* heading = new QLabel(QStringLiteral("Operativa"));
    heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
    column->addWidget(heading);

    chip_ = new QFrame;
    auto* chipLayout = new QVBoxLayout(chip_);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel;
    title_->setWordWrap(true);
    title_->setContentsMargins(6, 4, 6, 4);
    chipLayout->addWidget(title_);
    column->addWidget(chip_);

    selector_ = new QComboBox;
    column->addWidget(Row(QStringLiteral("Destino"), selector_));

    toggle_ = new QPushButton(QStringLiteral("Envío de órdenes: DESACTIVADO"));
    toggle_->setCheckable(true);
    ButtonIcons::WithIcon(toggle_, ToggleIcon);
    column->addWidget(toggle_);

    contracts_ = TicksBox(1, 5, 1);
    column->addWidget(Row(QStringLiteral("Contratos"), contracts_));
    offset_ = TicksBox(0, 50, 0);
    column->addWidget(Row(QStringLiteral("Stop a BE +"), offset_,
                          QStringLiteral("Ticks por encima de la entrada al mover el stop a break even")));
    trigger_ = TicksBox(0, 2000, 0);
    column->addWidget(Row(QStringLiteral("BE a (ticks)"), trigger_, QStringLiteral("0 = sin break even automático")));

    bracket_ = new QCheckBox(QStringLiteral("Con SL y TP"));
    bracket_->setChecked(true);
    column->addWidget(bracket_);
    // The SL and TP rows share one container so that the bracket box can hide or show both with a
    // single call.
    stopTargetRows_ = new QWidget;
    auto* rows = new QVBoxLayout(stopTargetRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    stop_ = TicksBox(0, 2000, 20);
    target_ = TicksBox(0, 2000, 40);
    rows->addWidget(Row(QStringLiteral("SL (ticks)"), stop_, QStringLiteral("0 = manual: el stop lo pones tú en el gráfico")));
    rows->addWidget(
        Row(QStringLiteral("TP (ticks)"), target_, QStringLiteral("0 = manual: el objetivo lo pones tú en el gráfico")));
    column->addWidget(stopTargetRows_);
    column->addSpacing(4);

    // The positions are a contract with Wire: even entries buy and odd ones sell, 0 and 1 are the
    // passive limits, 2 and 3 the crossing limits, 4 and 5 the market orders. Reordering them here
    // alone would make a button send another order than its text says.
    trade_ = {
        MakeTradeButton(QStringLiteral("Buy BID"), PanelPalette::Buy, UpArrow,
                        QStringLiteral("Compra con una limitada en el bid (te pones a la cola)")),
        MakeTradeButton(QStringLiteral("Sell ASK"), PanelPalette::Sell, DownArrow,
                        QStringLiteral("Venta con una limitada en el ask (te pones a la cola)")),
        MakeTradeButton(QStringLiteral("Buy ASK"), PanelPalette::Buy, UpArrow,
                        QStringLiteral("Compra con una limitada en el ask: entra ya al precio de venta")),
        MakeTradeButton(QStringLiteral("Sell BID"), PanelPalette::Sell, DownArrow,
                        QStringLiteral("Venta con una limitada en el bid: entra ya al precio de compra")),
        MakeTradeButton(QStringLiteral("Buy MKT"), PanelPalette::Buy, UpArrow,
                        QStringLiteral("Compra a mercado: se ejecuta ya al precio disponible")),
        MakeTradeButton(QStringLiteral("Sell MKT"), PanelPalette::Sell, DownArrow,
                        QStringLiteral("Venta a mercado: se ejecuta ya al precio disponible")),
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    // Two columns, buys on the left and sells on the right: entry 3, Sell BID, lands in row 3 / 2
    // = 1, column 3 % 2 = 1.
    for (int i = 0; i < 6; ++i) grid->addWidget(trade_[static_cast<std::size_t>(i)], i / 2, i % 2);
    column->addLayout(grid);

    breakEven_ = new QPushButton(QStringLiteral("BE (break even)"));
    breakEven_->setStyleSheet(FilledButtonStyle(PanelPalette::BreakEven));
    ButtonIcons::WithIcon(breakEven_, BreakEvenIcon);
    column->addWidget(breakEven_);
    closeAll_ = new QPushButton(QStringLiteral("Close (cerrar todo)"));
    ButtonIcons::WithIcon(closeAll_, CloseAllIcon);
    column->addWidget(closeAll_);
    column->addSpacing(4);

    position_ = new QLabel(QStringLiteral("Posición: —"));
    // A copy group's divergence line names accounts: it wraps within the panel's width.
    position_->setWordWrap(true);
    column->addWidget(position_);
    result_ = new QLabel;
    column->addWidget(result_);
    // Left empty here: ShowView fills it with order rows, or with a placeholder when there are no
    // orders.
    orderList_ = new QWidget;
    orderRows_ = new QVBoxLayout(orderList_);
    orderRows_->setContentsMargins(0, 0, 0, 0);
    orderRows_->setSpacing(4);
    column->addWidget(orderList_);
    message_ = new QLabel;
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #808080;"));
    column->addWidget(message_);
    column->addStretch(1);

    // The timers are only set up here; Wire starts them once the model they call exists.
    second_ = new QTimer(this);
    second_->setInterval(1000);
    quoteTimer_ = new QTimer(this);
    quoteTimer_->setInterval(250);
}

void TradingPanel::Wire() {
    model_->ViewChanged.connect([this] { ShowView(); });
    model_->ChoicesChanged.connect([this] { ShowChoices(); });

    // While ShowInputs fills the boxes one at a time, each change would otherwise push a mix of
    // new and old values. After the offset alone was set, for example, the stale trigger, stop and
    // target would overwrite the model's.
    const auto inputsChanged = [this] {
        if (!showingInputs_) PushInputs();
    };
    connect(offset_, &QSpinBox::valueChanged, this, inputsChanged);
    connect(trigger_, &QSpinBox::valueChanged, this, inputsChanged);
    connect(contracts_, &QSpinBox::valueChanged, this, inputsChanged);
    connect(stop_, &QSpinBox::valueChanged, this, inputsChanged);
    connect(target_, &QSpinBox::valueChanged, this, inputsChanged);
    // The model gets its inputs before others hear of the change. BracketEnabledChanged stays
    // silent while preferences are being applied, so that a setting just loaded is not announced
    // as a choice of the user.
    connect(bracket_, &QCheckBox::toggled, this, [this, inputsChanged](bool checked) {
        inputsChanged();
        if (!applyingPreferences_) Q_EMIT BracketEnabledChanged(checked);
        stopTargetRows_->setVisible(checked);
    });
    connect(selector_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A negative index means that the list has no current entry, so there is nothing to
        // choose.
        if (suppressSelection_ || index < 0) return;
        if (!destinationGuard_ || index >= static_cast<int>(model_->Choices().size())) {
            model_->ChooseDestination(index);
            return;
        }
        // The entry is found again by its label: the list may have been made anew meanwhile.
        const QPointer<TradingPanel> self(this);
        // The guard receives two continuations, one to go ahead and one to give up, and may call
        // them later, hence the QPointer. The selector already shows the new entry by then, so
        // giving up calls ShowChoices to put back the model's own selection.
        destinationGuard_(
            index,
            [self, label = model_->Choices()[static_cast<std::size_t>(index)].Label] {
                if (!self) return;
                const auto& choices = self->model_->Choices();
                // The first entry with the label wins. If none is left, the selector is redrawn
                // and the destination stays as the model has it.
                for (std::size_t i = 0; i < choices.size(); ++i)
                    if (choices[i].Label == label) return self->model_->ChooseDestination(static_cast<int>(i));
                self->ShowChoices();
            },
            [self] {
                if (self) self->ShowChoices();
            });
    });
    // Uses clicked, not toggled: setChecked in ShowView emits toggled but not clicked, so
    // redrawing the button cannot arm or disarm by itself.
    connect(toggle_, &QPushButton::clicked, this, [this](bool checked) { model_->ToggleArmed(checked); });
    // Matches the first four entries of trade_. For i = 0, Buy BID sends Buy with cross false; for
    // i = 2, Buy ASK sends Buy with cross true, since 2 >= 2.
    const Side sides[] = {Side::Buy, Side::Sell, Side::Buy, Side::Sell};
    for (int i = 0; i < 4; ++i)
        connect(trade_[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
                [this, side = sides[i], cross = i >= 2] { model_->SendLimit(side, cross); });
    connect(trade_[4], &QPushButton::clicked, this, [this] { model_->SendMarket(Side::Buy); });
    connect(trade_[5], &QPushButton::clicked, this, [this] { model_->SendMarket(Side::Sell); });
    connect(breakEven_, &QPushButton::clicked, this, [this] { model_->BreakEven(std::nullopt); });
    connect(closeAll_, &QPushButton::clicked, this, [this] { model_->CloseAll(true); });
    connect(second_, &QTimer::timeout, this, [this] { model_->Tick(); });
    connect(quoteTimer_, &QTimer::timeout, this, [this] { model_->FeedSimulatedQuote(); });
    second_->start();
    quoteTimer_->start();
}

// Sends the values of all the input boxes at once, so the model always gets a complete set and not
// a single changed field.
void TradingPanel::PushInputs() {
    core::panel::PanelInputs in;
    in.Contracts = contracts_->value();
    in.OffsetTicks = offset_->value();
    in.TriggerTicks = trigger_->value();
    in.Bracket = bracket_->isChecked();
    in.StopTicks = stop_->value();
    in.TargetTicks = target_->value();
    model_->SetInputs(in);
}

// Copies the model's inputs into the boxes without echoing them back. The contract count is not
// among them, so its box keeps what it shows.
void TradingPanel::ShowInputs() {
    const core::panel::PanelInputs& in = model_->Inputs();
    showingInputs_ = true;
    offset_->setValue(in.OffsetTicks);
    trigger_->setValue(in.TriggerTicks);
    stop_->setValue(in.StopTicks);
    target_->setValue(in.TargetTicks);
    bracket_->setChecked(in.Bracket);
    // Set explicitly because setChecked emits nothing when the state is unchanged, and the toggled
    // handler would then not update the rows.
    stopTargetRows_->setVisible(in.Bracket);
    showingInputs_ = false;
}

// The model takes the preferences first, the boxes then follow it, and a single push at the end
// returns the complete set, contract count included. Pushing before ShowInputs would overwrite the
// new preferences with the old box values.
void TradingPanel::ApplyPreferences(const core::settings::Preferences& preferences) {
    applyingPreferences_ = true;
    model_->ApplyPreferences(preferences);
    ShowInputs();
    applyingPreferences_ = false;
    PushInputs();
}

// Not a coroutine itself, so the timers stop at the call, even if the returned awaitable is
// awaited later. No further tick or simulated quote then comes from this panel while the model
// shuts down.
boost::asio::awaitable<void> TradingPanel::ShutDownAsync() {
    second_->stop();
    quoteTimer_->stop();
    return model_->ShutDownAsync();
}

// For callers that cannot await: the shutdown is started on the panel's executor, and because it
// is detached its end is not reported back.
void TradingPanel::ShutDown() {
    second_->stop();
    quoteTimer_->stop();
    boost::asio::co_spawn(executor_, model_->ShutDownAsync(), boost::asio::detached);
}

void TradingPanel::ShowChoices() {
    // clear() and the first addItem() both change the current index. Without the flag, merely
    // rebuilding the list would select its first entry as the destination.
    suppressSelection_ = true;
    selector_->clear();
    for (const core::panel::DestinationChoice& choice : model_->Choices()) selector_->addItem(Q(choice.Label));
    selector_->setCurrentIndex(model_->SelectedIndex());
    suppressSelection_ = false;
}

// Redraws from the model's view, comparing it with the copy last shown. On the first call there is
// nothing to compare with, so first forces each of the compared properties to be set.
void TradingPanel::ShowView() {
    const core::panel::PanelView& view = model_->View();
    // Style sheets are costly to apply: each is set only when its value changes.
    const bool first = !shown_;
    const core::panel::PanelView before = shown_.value_or(core::panel::PanelView{});
    // Stored before the widgets are touched, so a refresh set off by one of the changes below
    // compares with this view and not with an older one.
    shown_ = view;
    if (first || view.ChipColor != before.ChipColor)
        chip_->setStyleSheet(QStringLiteral("QFrame { background-color: %1; border-radius: 4px; }").arg(Q(view.ChipColor)));
    if (first) title_->setStyleSheet(QStringLiteral("color: white; font-weight: 700; background: transparent;"));
    if (first || view.Title != before.Title) title_->setText(Q(view.Title));

    toggle_->setEnabled(view.ToggleEnabled);
    toggle_->setChecked(view.ToggleChecked);
    if (first || view.ToggleText != before.ToggleText) ButtonIcons::SetText(toggle_, Q(view.ToggleText));
    // Narrower sides than other buttons, so that "DESACTIVADO" is read whole in the panel's width.
    if (first || view.ToggleBackground != before.ToggleBackground)
        toggle_->setStyleSheet(view.ToggleBackground
                                   ? QStringLiteral("QPushButton { padding: 6px 8px; background-color: %1; color: white; }")
                                         .arg(Q(*view.ToggleBackground))
                                   : QStringLiteral("QPushButton { padding: 6px 8px; }"));
    // If the new maximum is below the box's value, QSpinBox clamps it and emits valueChanged,
    // which pushes the inputs to the model from inside this method. With 3 in the box and a
    // maximum of 1, the model is sent 1 contract.
    contracts_->setMaximum(view.ContractsMaximum);
    for (QPushButton* button : trade_) button->setEnabled(view.TradeEnabled);
    breakEven_->setEnabled(view.BreakEvenEnabled);
    closeAll_->setEnabled(view.BreakEvenEnabled);
    // One error flag colours both break-even boxes, offset and trigger; an empty style sheet gives
    // them back their normal look.
    if (first || view.OffsetError != before.OffsetError) {
        const QString boxColour =
            view.OffsetError ? QStringLiteral("QSpinBox { color: %1; }").arg(Q(PanelPalette::Negative)) : QString();
        offset_->setStyleSheet(boxColour);
        trigger_->setStyleSheet(boxColour);
    }
    if (first || view.Position != before.Position) position_->setText(Q(view.Position));
    if (first || view.Result != before.Result) result_->setText(Q(view.Result));
    if (first || view.ResultColor != before.ResultColor)
        result_->setStyleSheet(QStringLiteral("color: %1;").arg(Q(view.ResultColor)));
    if (first || view.Message != before.Message) message_->setText(Q(view.Message));

    // ordersShown_ tells "nothing drawn yet" from "an empty list drawn". Without it a first view
    // with no orders would equal the empty shownOrders_, and the placeholder would never appear.
    if (ordersShown_ && view.Orders == shownOrders_) return;
    // Rows of the same shape are kept and only their texts change; otherwise they are made anew.
    const auto sameShape = [](const std::vector<core::panel::OrderRowView>& a,
                              const std::vector<core::panel::OrderRowView>& b) {
        // The shape is the number of rows and which of them have a ✕. Two orders whose cancelable
        // flags change from yes, no to no, yes therefore force new rows, even though the count is
        // the same.
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].Cancelable != b[i].Cancelable) return false;
        return true;
    };
    // An empty list is left out because the placeholder label is not in orderWidgets_, so there
    // would be no row to update.
    if (ordersShown_ && !view.Orders.empty() && sameShape(view.Orders, shownOrders_)) {
        shownOrders_ = view.Orders;
        for (std::size_t i = 0; i < orderWidgets_.size(); ++i) {
            const core::panel::OrderRowView& order = view.Orders[i];
            orderWidgets_[i].Text->setText(Q(order.Description));
            if (orderWidgets_[i].Cancel) orderWidgets_[i].Cancel->setEnabled(order.CancelEnabled);
        }
        return;
    }
    ordersShown_ = true;
    shownOrders_ = view.Orders;
    // Cleared before the rows go, so that no pointer to a widget about to be deleted stays behind.
    orderWidgets_.clear();
    while (QLayoutItem* item = orderRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Its ✕ may be the sender of the click that brought this refresh.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete the widget,
        // which deleteLater handles separately.
        delete item;
    }
    if (view.Orders.empty()) {
        auto* none = new QLabel(QStringLiteral("Sin órdenes pendientes"));
        none->setStyleSheet(QStringLiteral("color: #808080;"));
        orderRows_->addWidget(none);
        return;
    }
    for (std::size_t i = 0; i < view.Orders.size(); ++i) {
        const core::panel::OrderRowView& order = view.Orders[i];
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* text = new QLabel(Q(order.Description));
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        QPushButton* cancel = nullptr;
        if (order.Cancelable) {
            cancel = new QPushButton(QStringLiteral("✕"));
            cancel->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 8px; }"));
            cancel->setEnabled(order.CancelEnabled);
            // The row's order as shown now (a kept row may show another order later).
            connect(cancel, &QPushButton::clicked, this, [this, i] {
                if (i < shownOrders_.size()) model_->CancelOrder(shownOrders_[i].OrderId);
            });
            layout->addWidget(cancel, 0);
        }
        // Added in the view's order, so entry i here belongs to shownOrders_[i], as the in-place
        // update relies on. Cancel stays null for an order that cannot be cancelled, which is why
        // that update tests it.
        orderWidgets_.push_back({text, cancel});
        orderRows_->addWidget(row);
    }
}

}  // namespace vc::app::trading
