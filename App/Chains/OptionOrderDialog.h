#pragma once
// The modal dialog that turns a validated option order plan into an Interactive Brokers order: the
// account and the legs, one limit price per share (the natural price snapped to the option tick at
// first), a what-if validation, the real day limit order, its status and its cancellation. It
// talks only through the option-order link it is given, never opening or closing it. Outcomes and
// updates reach it on the UI thread; after it closes, late ones are dropped.

#include <cstdint>
#include <memory>

#include <QDialog>

#include <boost/signals2/connection.hpp>

#include "Core/Options/OptionOrderPlan.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace vc::ibkr {
class TwsOptionOrders;
struct OptionOrderOutcome;
struct OptionOrderUpdate;
}  // namespace vc::ibkr

namespace vc::app::chains {

class OptionOrderDialog : public QDialog {
public:
    static constexpr const char* Amber = "#d29922";
    static constexpr const char* Grey = "#8b95a5";
    static constexpr const char* RealRed = "#a8433b";
    static constexpr const char* RiskNotAcceptedText =
        "Orden no enviada: para enviar órdenes reales hay que aceptar el aviso de riesgo.";
    static constexpr const char* NotConfirmedText = "Orden no enviada: no se confirmó el envío a la cuenta REAL.";

    OptionOrderDialog(core::options::OptionOrderPlan plan, std::shared_ptr<ibkr::TwsOptionOrders> orders,
                      QWidget* parent = nullptr);
    ~OptionOrderDialog() override;

    // The limit price as the box holds it.
    double OrderPrice() const;
    // The price check: a message, or empty.
    QString PriceProblem() const;
    // "Validar con IBKR" (what-if) and "Enviar orden real". A real order is sent only once the
    // order-risk notice is accepted and, for a REAL account, the user has confirmed it.
    void Submit(bool whatIf);
    void CancelSent();
    // An update of the link, on the UI thread: used only for the sent order.
    void OnUpdated(const ibkr::OptionOrderUpdate& update);
    // The link's answer to a submission, on the UI thread.
    void OnOutcome(bool whatIf, const ibkr::OptionOrderOutcome& outcome);
    void OnFailure(bool whatIf, const QString& message);

    QDoubleSpinBox* PriceBox() const noexcept { return price_; }
    QLabel* Caption() const noexcept { return caption_; }
    QLabel* AmountLine() const noexcept { return amount_; }
    QLabel* ResultLine() const noexcept { return result_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }
    QPushButton* ValidateButton() const noexcept { return validate_; }
    QPushButton* SendButton() const noexcept { return send_; }
    bool Sent() const noexcept { return sent_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RefreshAmount();
    // The submission itself, past the price check and the gate.
    void Send(bool whatIf);
    void SetBusy(bool busy, const QString& message = {});
    void Show(const QString& text, const char* colour = nullptr);

    const core::options::OptionOrderPlan plan_;
    const std::shared_ptr<ibkr::TwsOptionOrders> orders_;
    bool sent_ = false;
    bool busy_ = false;
    std::int32_t sentId_ = 0;
    QDoubleSpinBox* price_ = nullptr;
    QLabel* caption_ = nullptr;
    QLabel* amount_ = nullptr;
    QLabel* result_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* validate_ = nullptr;
    QPushButton* send_ = nullptr;
    boost::signals2::scoped_connection updated_;
};

}  // namespace vc::app::chains
