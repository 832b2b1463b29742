// The Spanish sentences of refusals that the order plant reports as notifications: the action by
// notification, the reasons, the cause table and its order.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Rithmic/RithmicRejection.h"
#include "Rithmic/Rti/exchange_order_notification.pb.h"
#include "Rithmic/Rti/rithmic_order_notification.pb.h"

namespace rithmic_rejection_test {

using vc::rithmic::RithmicRejection;
using Exchange = rti::ExchangeOrderNotification;
using Notice = rti::RithmicOrderNotification;

namespace {

// The tests feed refusal notices to RithmicRejection::From and compare whole sentences, with
// CauseOf and Describe also called directly. From decides whether a notice is a refusal and which
// action it concerns, and the reason texts then yield a known cause, the raw words or, failing
// both, the status. The two builders leave empty texts unset, so absent fields are tested and not
// just blank ones. Exchange notices here carry the status "rejected" whatever their type, which
// lets the tests show that a fill is not taken for a refusal because of its status.
Exchange ExchangeNotice(Exchange::NotifyType type, const std::string& text, const std::string& reportText = "",
                        const std::string& remarks = "") {
    Exchange n;
    n.set_notify_type(type);
    n.set_symbol("ESZ5");
    n.set_status("rejected");
    if (!text.empty()) n.set_text(text);
    if (!reportText.empty()) n.set_report_text(reportText);
    if (!remarks.empty()) n.set_remarks(remarks);
    return n;
}

// An empty status is left unset, which is how the tests reach the "desconocido" wording.
Notice OrderNotice(Notice::NotifyType type, const std::string& status) {
    Notice n;
    n.set_notify_type(type);
    n.set_symbol("ESZ5");
    if (!status.empty()) n.set_status(status);
    return n;
}

TEST(RithmicRejectionTest, CausesInTableOrder) {
    // Matching ignores case and looks for words inside the reason, and the first row of the cause
    // table that matches wins. So "Max position margin" fits both the margin and the position rows
    // and gives the margin cause. A reason that fits no row gives no value, as does an empty one;
    // moving rows in the table can change the last mixed cases.
    const struct {
        const char* Reason;
        std::optional<std::string> Cause;
    } cases[] = {
        {"Not enough buying power", "saldo o margen insuficiente"},
        {"Margin call", "saldo o margen insuficiente"},
        {"INSUFFICIENT funds", "saldo o margen insuficiente"},
        {"Market is closed", "mercado cerrado"},
        {"Trading session closed", "mercado cerrado"},
        {"Daily loss limit reached", "limite de perdida de la cuenta alcanzado"},
        {"Account is liquidating", "la cuenta esta en modo solo liquidar"},
        {"Trading disabled for account", "el trading esta deshabilitado en la cuenta"},
        {"Order not allowed", "operacion no permitida por las reglas de riesgo de la cuenta"},
        {"Risk check failed", "bloqueada por las reglas de riesgo de la cuenta"},
        {"Position exceeds max position", "supera la posicion maxima permitida"},
        {"Max order size exceeded", "supera el tamano maximo permitido"},
        {"Outside price band", "precio fuera del rango permitido"},
        {"Price exceeds limit", "precio fuera del rango permitido"},
        {"Price out of range", "precio fuera del rango permitido"},
        {"Invalid tick", "precio que no es multiplo del tick"},
        {"Risk limit: max position", "bloqueada por las reglas de riesgo de la cuenta"},  // 10 before 11
        {"Max position margin", "saldo o margen insuficiente"},                            // 2 before 11
        {"Duplicate order", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(RithmicRejection::CauseOf(c.Reason), c.Cause) << c.Reason;
}

TEST(RithmicRejectionTest, SentenceWithCauseWordsAloneOrNoReason) {
    // With a known cause the sentence gives the cause first and then the gateway's own words after
    // "Rithmic dice".
    EXPECT_EQ(RithmicRejection::From(ExchangeNotice(Exchange::REJECT, "Insufficient margin")),
              "Rithmic rechazó la orden en ESZ5: saldo o margen insuficiente. Rithmic dice: Insufficient margin");
    // The same text twice is given once; blanks are trimmed and empty reasons dropped.
    EXPECT_EQ(RithmicRejection::From(ExchangeNotice(Exchange::REJECT, "Insufficient margin", " Insufficient margin ", "  ")),
              "Rithmic rechazó la orden en ESZ5: saldo o margen insuficiente. Rithmic dice: Insufficient margin");
    // Neither text matches a cause, so the words stand alone, with the distinct reasons joined by
    // a dot: text first, remarks after. The notice type selects "modificar".
    EXPECT_EQ(RithmicRejection::From(ExchangeNotice(Exchange::NOT_MODIFIED, "Order gone", "", "Too late")),
              "Rithmic rechazó modificar la orden en ESZ5: Order gone · Too late");
    // With no reason at all, the sentence falls back on the status, the only thing left that may
    // help the reader.
    EXPECT_EQ(RithmicRejection::From(ExchangeNotice(Exchange::NOT_CANCELLED, "")),
              "Rithmic rechazó cancelar la orden en ESZ5 sin indicar el motivo (estado: rejected)");
    EXPECT_EQ(RithmicRejection::From(OrderNotice(Notice::CANCELLATION_FAILED, "open")),
              "Rithmic rechazó cancelar la orden en ESZ5 sin indicar el motivo (estado: open)");
    EXPECT_EQ(RithmicRejection::From(OrderNotice(Notice::CANCELLATION_FAILED, "")),
              "Rithmic rechazó cancelar la orden en ESZ5 sin indicar el motivo (estado: desconocido)");
    // An empty symbol drops the "en ..." part altogether, and the status "open" goes unused
    // because there is a reason.
    EXPECT_EQ(RithmicRejection::Describe("la orden", "", "open", {"Invalid tick"}),
              "Rithmic rechazó la orden: precio que no es multiplo del tick. Rithmic dice: Invalid tick");
}

TEST(RithmicRejectionTest, WhichNotificationsAreRejections) {
    // Both notices have a text and the status "rejected", yet give nothing: for these exchange
    // types neither is enough to make a refusal.
    EXPECT_EQ(RithmicRejection::From(ExchangeNotice(Exchange::FILL, "x")), std::nullopt);
    EXPECT_EQ(RithmicRejection::From(ExchangeNotice(Exchange::STATUS, "x")), std::nullopt);
    EXPECT_EQ(RithmicRejection::From(OrderNotice(Notice::OPEN, "open")), std::nullopt);

    // For the order plant's own notices the status does count: an OPEN notice is a refusal when
    // its status reads "rejected" in any mix of case. The reason comes from the completion reason
    // field.
    Notice rejected = OrderNotice(Notice::OPEN, "ReJeCtEd");
    rejected.set_completion_reason("Market closed");
    EXPECT_EQ(RithmicRejection::From(rejected),
              "Rithmic rechazó la orden en ESZ5: mercado cerrado. Rithmic dice: Market closed");
    // Here the type alone is enough, although the status is "open"; the remarks supply the reason.
    Notice modify = OrderNotice(Notice::MODIFICATION_FAILED, "open");
    modify.set_remarks("Late");
    EXPECT_EQ(RithmicRejection::From(modify), "Rithmic rechazó modificar la orden en ESZ5: Late");
    EXPECT_EQ(RithmicRejection::From(OrderNotice(Notice::LINK_ORDERS_FAILED, "open")),
              "Rithmic rechazó enlazar las ordenes en ESZ5 sin indicar el motivo (estado: open)");
}

}  // namespace

}  // namespace rithmic_rejection_test
