/*
 * Runs one option order from price entry to broker status. Submit checks the price and, for a real
 * order, passes the risk notice and any confirmation before Send starts the request on the worker
 * pool. The answer is posted back to the UI thread as OnOutcome or OnFailure, and later status
 * changes arrive through a signal and end in OnUpdated. Two flags steer the controls: busy_ blocks
 * a second submission while one is under way, and sent_ keeps the price and send button locked
 * once an order is accepted. sentId_ ties updates and cancellation to that order.
 */
#include "App/Chains/OptionOrderDialog.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <boost/asio/co_spawn.hpp>

#include "App/Dialogs/ConfirmDialog.h"
#include "App/Dialogs/DialogKit.h"
#include "App/Legal/LegalGate.h"
#include "App/Utf8.h"
#include "Core/Common/AmountPrivacy.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/WorkerPool.h"
#include "Core/Options/OptionOrderPlanner.h"
#include "Ibkr/TwsOptionOrders.h"
#include "Core/Common/Errors.h"

namespace vc::app::chains {

namespace {

using core::common::FormatNumber;
using core::common::NumberCulture;

constexpr const char* PlaneIcon = "M2.5,8 L13.5,2.5 L10,13.5 L7.5,9 Z M7.5,9 L13.5,2.5";
constexpr const char* ShieldIcon =
    "M8,1.8 L13,3.8 V8 C13,11 10.8,13.2 8,14.2 C5.2,13.2 3,11 3,8 V3.8 Z M5.6,8.2 L7.3,9.9 L10.5,6.4";
constexpr const char* SquareIcon = "M4,4 H12 V12 H4 Z";
constexpr const char* CrossIcon = "M3.5,3.5 L12.5,12.5 M12.5,3.5 L3.5,12.5";
constexpr const char* PersonIcon = "M8,2.5 A2.5,2.5 0 1 0 8,7.5 A2.5,2.5 0 1 0 8,2.5 Z M3,14 C3,10.5 13,10.5 13,14";
constexpr const char* ArrowsIcon = "M2.5,5.5 H12.5 M10,3 L12.5,5.5 L10,8 M13.5,10.5 H3.5 M6,8 L3.5,10.5 L6,13";

// A null colour sets no style sheet, so the label keeps its inherited text colour. The label has
// no parent yet; the caller must place it where something will own it.
QLabel* Text(const QString& text, int size, const char* colour, bool wrap) {
    auto* label = new QLabel(text);
    label->setWordWrap(wrap);
    QFont font = label->font();
    font.setPixelSize(size);
    label->setFont(font);
    if (colour) label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

// Exact, case-sensitive match on the status text. Any other status counts as still open, so
// OnUpdated leaves the cancel button visible.
bool IsFinal(const std::string& status) {
    return status == "Filled" || status == "Cancelled" || status == "ApiCancelled" || status == "Rejected" ||
           status == "Inactive";
}

// Margins arrive as text and are pasted in unchanged, while the commission is a number and gets
// formatted. A missing initial margin is stated as such; a missing maintenance margin or
// commission is just left out.
QString WhatIfText(const ibkr::OptionOrderOutcome& o) {
    const std::string currency = o.MarginCurrency.value_or("");
    std::string text = "IBKR acepta la orden · ";
    if (o.InitMarginChange && !o.InitMarginChange->empty())
        text += "margen inicial " + *o.InitMarginChange + " " + currency;
    else
        text += "margen sin dato";
    if (o.MaintMarginChange && !o.MaintMarginChange->empty())
        text += " · mantenimiento " + *o.MaintMarginChange + " " + currency;
    if (o.Commission) text += " · comisión " + FormatNumber(*o.Commission, "0.00", NumberCulture::Spanish);
    return Q(text);
}

}  // namespace

// orders must not be null, since its settings are read straight away. The shared pointer keeps the
// link object alive for as long as the dialog exists.
OptionOrderDialog::OptionOrderDialog(core::options::OptionOrderPlan plan,
                                     std::shared_ptr<ibkr::TwsOptionOrders> orders, QWidget* parent)
    : QDialog(parent), plan_(std::move(plan)), orders_(std::move(orders)) {
    setWindowTitle(QStringLiteral("Enviar orden de opciones"));
    setModal(true);
    // Paper or real is decided by the configured port, the same test Submit uses before asking for
    // confirmation, so the label and the gate agree.
    const bool paper = !orders_->Settings().IsLivePort();
    const std::string contracts = std::to_string(plan_.Contracts);
    const QString subtitle =
        plan_.IsCombo()
            ? Q("Combinado de " + std::to_string(plan_.Legs.size()) + " patas · " + contracts + " contrato(s)")
            : Q("Opción suelta · " + contracts + " contrato(s)");

    // account and legs
    QLabel* account =
        Text(Q("Cuenta " + orders_->Settings().Account + (paper ? " · paper" : " · REAL")), 13, paper ? Grey : RealRed,
             false);
    QFont bold = account->font();
    bold.setWeight(QFont::DemiBold);
    account->setFont(bold);
    std::vector<QWidget*> legs{account};
    for (const auto& leg : plan_.Legs) {
        const auto& l = leg.Leg;
        // The quantity shown is ratio times contracts: ratio 2 with 3 contracts reads 6. Widening
        // to long long before multiplying avoids int overflow. A leg without a price shows 0.00.
        legs.push_back(Text(
            Q((leg.Action == "BUY" ? "Compra" : "Vende") + std::string(" ") +
              std::to_string(static_cast<long long>(leg.Ratio) * plan_.Contracts) + " · " + l.Underlying + " " +
              l.Expiry + " " + FormatNumber(l.Strike, "0.####") +
              (l.Right == core::options::OptionRight::Call ? " C" : " P") + " · precio " +
              FormatNumber(l.Price.value_or(0), "0.00")),
            13, nullptr, false));
    }

    // limit price
    const QString captionText =
        plan_.IsCombo() ? QStringLiteral("Límite neto por acción (negativo = crédito, positivo = débito)")
        : plan_.Action() == "BUY" ? QStringLiteral("Límite por acción (máximo que pagas)")
                                  : QStringLiteral("Límite por acción (mínimo que cobras)");
    caption_ = Text(captionText, 12, Grey, false);
    price_ = new QDoubleSpinBox;
    // The C locale keeps the decimal separator a point whatever the system language is.
    price_->setLocale(QLocale::c());
    price_->setFixedWidth(140);
    price_->setDecimals(2);
    price_->setSingleStep(0.01);
    // The range must come before setValue, because the box clamps to its current range and the
    // default starts at 0: a combo credit of -1.25 would become 0. Negative prices for single
    // options are refused later by PriceProblem.
    price_->setRange(-100000, 100000);
    price_->setValue(core::options::OptionOrderPlanner::Snap(plan_.OrderPrice(plan_.NaturalNetPerShare)));
    amount_ = Text({}, 12, Grey, true);
    QLabel* help = Text(QStringLiteral("Validar pregunta a IBKR cuánto margen y comisión costaría sin enviar nada. La "
                                       "orden real es un límite válido por el día y sale al pulsar \"Enviar orden "
                                       "real\"."),
                        12, Grey, true);
    result_ = Text({}, 13, nullptr, true);
    auto* priceBlock = new QWidget;
    auto* priceLayout = new QVBoxLayout(priceBlock);
    priceLayout->setContentsMargins(0, 0, 0, 0);
    priceLayout->setSpacing(4);
    priceLayout->addWidget(caption_);
    priceLayout->addWidget(price_);

    QWidget* content = DialogKit::Page(
        {DialogKit::Section(PersonIcon, QStringLiteral("Cuenta y patas"), DialogKit::Blue, legs),
         DialogKit::Section(ArrowsIcon, QStringLiteral("Precio límite"), DialogKit::Amber,
                            {priceBlock, amount_, help, result_})});

    auto* close = DialogKit::Action(QStringLiteral("Cerrar"), CrossIcon, false, 112);
    cancel_ = DialogKit::Action(QStringLiteral("Cancelar orden"), SquareIcon, false, 160);
    // There is nothing to cancel until OnOutcome records an accepted real order.
    cancel_->setVisible(false);
    validate_ = DialogKit::Action(QStringLiteral("Validar con IBKR"), ShieldIcon, false, 180);
    send_ = DialogKit::Action(QStringLiteral("Enviar orden real"), PlaneIcon, true, 190);
    DialogKit::MakeDangerous(send_);
    DialogKit::Frame(this, PlaneIcon, QStringLiteral("Enviar orden de opciones"), subtitle,
                     paper ? DialogKit::Blue : DialogKit::Red, content, nullptr, {close, cancel_, validate_, send_});
    setFixedWidth(680);

    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelSent(); });
    connect(validate_, &QPushButton::clicked, this, [this] { Submit(true); });
    connect(send_, &QPushButton::clicked, this, [this] { Submit(false); });
    connect(price_, &QDoubleSpinBox::valueChanged, this, [this] { RefreshAmount(); });

    const QPointer<OptionOrderDialog> self(this);
    // The signal may fire off the UI thread, so the handler only copies the update and queues it.
    // The target is the application object because the dialog may be gone by then; self is tested
    // inside the queued call, on the UI thread.
    updated_ = orders_->Updated.connect([self](const ibkr::OptionOrderUpdate& update) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, update] {
                if (self) self->OnUpdated(update);
            },
            Qt::QueuedConnection);
    });
    // The starting price was set before valueChanged was connected, so the amount line needs this
    // first fill.
    RefreshAmount();
}

// Also covers a dialog destroyed without a close event; disconnecting twice is harmless.
OptionOrderDialog::~OptionOrderDialog() { updated_.disconnect(); }

// Closing ends the status updates but does not cancel an order already sent.
void OptionOrderDialog::closeEvent(QCloseEvent* event) {
    updated_.disconnect();
    QDialog::closeEvent(event);
}

double OptionOrderDialog::OrderPrice() const { return price_->value(); }

// The sign of the plan's dollar figure picks debit or credit, zero counting as debit, and the
// amount is printed without sign. With privacy on, the mask replaces the figure. A price worse
// than the natural one only turns the line amber; it does not stop Submit.
void OptionOrderDialog::RefreshAmount() {
    const double p = OrderPrice();
    const double dollars = plan_.Dollars(p);
    const bool worse = plan_.IsWorseThanNatural(p);
    std::string text = dollars >= 0 ? "Débito " : "Crédito ";
    text += core::common::AmountPrivacy::Hidden() ? std::string(core::common::AmountPrivacy::Mask)
                                           : FormatNumber(std::fabs(dollars), "#,##0.00");
    if (worse)
        text += " · precio peor que el natural del mercado: pagarías más (o cobrarías menos) de lo necesario";
    amount_->setText(Q(text));
    amount_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(worse ? Amber : Grey)));
}

// The exact comparison with zero works because the box rounds to two decimals: 0.004 is held as
// 0.00 and refused. A combo may be negative, so -1.25 passes there but fails for a single option.
QString OptionOrderDialog::PriceProblem() const {
    const double p = OrderPrice();
    if (!plan_.IsCombo() && p <= 0) return QStringLiteral("El precio de una opción suelta debe ser mayor que cero");
    if (plan_.IsCombo() && p == 0) return QStringLiteral("El precio del combinado no puede ser cero");
    return {};
}

void OptionOrderDialog::Show(const QString& text, const char* colour) {
    result_->setText(text);
    result_->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour ? colour : "white")));
}

// Validation becomes available again after each request, but the price and send button also depend
// on sent_, so set that flag before calling this. An empty message leaves the result line as it
// was.
void OptionOrderDialog::SetBusy(bool busy, const QString& message) {
    busy_ = busy;
    validate_->setEnabled(!busy);
    send_->setEnabled(!busy && !sent_);
    price_->setEnabled(!busy && !sent_);
    if (!message.isEmpty()) Show(message, Grey);
}

void OptionOrderDialog::Submit(bool whatIf) {
    // busy_ stays set through the notice, the confirmation and the request, so repeated clicks
    // cannot start a second order meanwhile.
    if (busy_) return;
    if (const QString problem = PriceProblem(); !problem.isEmpty()) {
        Show(problem, Amber);
        return;
    }
    if (whatIf) {
        Send(true);
        return;
    }
    // A real order passes the same gate as a trading panel's order sending: the order-risk notice
    // accepted, and for a REAL account a confirmation. No answer, no order.
    SetBusy(true);
    // The notice and the confirmation answer later, when the dialog may already be destroyed,
    // hence the guarded pointer in each callback. Each path that stops short of Send must call
    // SetBusy(false), or the buttons stay disabled.
    const QPointer<OptionOrderDialog> self(this);
    const std::string account = orders_->Settings().Account;
    legal::LegalGate::EnsureOrderRiskAsync(
        this, Q(account + " (opciones en IBKR)"),
        [self, account](bool accepted) {
            if (!self) return;
            if (!accepted) {
                self->SetBusy(false);
                self->Show(QString::fromUtf8(RiskNotAcceptedText), Amber);
                return;
            }
            if (!self->orders_->Settings().IsLivePort()) {
                self->Send(false);
                return;
            }
            // The price box has been disabled since SetBusy(true), so the user confirms the same
            // price that Send reads from it afterwards.
            const std::string price = FormatNumber(self->OrderPrice(), "0.00");
            ConfirmDialog::AskAsync(
                self, QStringLiteral("Enviar orden REAL de opciones"),
                Q("Vas a enviar una orden REAL a la cuenta " + account + ": " + self->plan_.Action() + " " +
                  std::to_string(self->plan_.Contracts) + " · límite " + price +
                  " por acción. Llegará al broker y puede ejecutarse al momento."),
                QStringLiteral("Enviar orden real"), true, [self](bool confirmed) {
                    if (!self) return;
                    if (confirmed) {
                        self->Send(false);
                        return;
                    }
                    self->SetBusy(false);
                    self->Show(QString::fromUtf8(NotConfirmedText), Amber);
                });
        },
        [self](std::exception_ptr error) {
            // Failing to store the acceptance counts as a refusal: the order is not sent and the
            // controls are released.
            if (!self) return;
            self->SetBusy(false);
            self->Show(QStringLiteral("Orden no enviada: no se pudo guardar la aceptación del aviso de riesgo: ") +
                           Q(core::common::ExceptionMessage(error)),
                       Amber);
        });
}

void OptionOrderDialog::Send(bool whatIf) {
    SetBusy(true, whatIf ? QStringLiteral("Consultando a IBKR…") : QStringLiteral("Enviando la orden a IBKR…"));
    const QPointer<OptionOrderDialog> self(this);
    // The price is read here, on the UI thread, before the coroutine starts. The completion
    // handler runs on the pool and must not touch widgets.
    boost::asio::co_spawn(
        core::common::WorkerPool::Shared(), orders_->SubmitAsync(plan_, whatIf, OrderPrice()),
        [self, whatIf](std::exception_ptr failure, ibkr::OptionOrderOutcome outcome) {
            const QString message = QString::fromStdString(core::common::ExceptionMessage(failure));
            // If the dialog is gone the answer is dropped, which does not undo a submission
            // already made.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self, whatIf, failure, message, outcome = std::move(outcome)] {
                    if (!self) return;
                    if (failure)
                        self->OnFailure(whatIf, message);
                    else
                        self->OnOutcome(whatIf, outcome);
                },
                Qt::QueuedConnection);
        });
}

void OptionOrderDialog::OnOutcome(bool whatIf, const ibkr::OptionOrderOutcome& outcome) {
    if (!outcome.Accepted) {
        Show(Q("IBKR la rechaza: " + outcome.Message), Amber);
    } else if (whatIf) {
        Show(WhatIfText(outcome));
    } else {
        // Must be set before the SetBusy(false) below, which would otherwise re-enable the send
        // button. A rejected order or a what-if leaves it unchanged, so the user can adjust the
        // price and try again.
        sent_ = true;
        sentId_ = outcome.OrderId;
        cancel_->setVisible(true);
        const std::string line = "Orden #" + std::to_string(outcome.OrderId) + " enviada · estado " + outcome.Status;
        // an order the broker has not confirmed stays cancellable but reads as unconfirmed
        if (outcome.Status == "Sin respuesta")
            Show(Q(line + " · " + std::string(ibkr::TwsOptionOrders::UnconfirmedText)), Amber);
        else
            Show(Q(line));
    }
    SetBusy(false);
}

void OptionOrderDialog::OnFailure(bool whatIf, const QString& message) {
    // Both values go into a single arg call, so a "%1" inside the error text is not taken for a
    // placeholder.
    Show(QStringLiteral("No se pudo %1: %2").arg(whatIf ? QStringLiteral("validar") : QStringLiteral("enviar"), message),
         Amber);
    SetBusy(false);
}

void OptionOrderDialog::CancelSent() {
    if (!sent_) return;
    // This only asks for cancellation. The button stays until OnUpdated receives a final status.
    orders_->Cancel(sentId_);
    Show(Q("Cancelación de la orden #" + std::to_string(sentId_) + " pedida a IBKR"));
}

void OptionOrderDialog::OnUpdated(const ibkr::OptionOrderUpdate& update) {
    // The link's signal can carry updates for other orders, so anything but the sent id is
    // ignored.
    if (!sent_ || update.OrderId != sentId_) return;
    std::string fill;
    if (update.Filled > 0)
        fill = " · ejecutadas " + FormatNumber(update.Filled, "0.##", NumberCulture::Spanish) + " a " +
               FormatNumber(update.AverageFillPrice, "0.00", NumberCulture::Spanish);
    const bool bad = update.Status == "Rejected" || update.Status == "Inactive";
    Show(Q("Orden #" + std::to_string(update.OrderId) + " · " + update.Status + fill), bad ? Amber : nullptr);
    // sent_ stays true even after a final status, so another real order needs a new dialog.
    if (IsFinal(update.Status)) cancel_->setVisible(false);
}

}  // namespace vc::app::chains
