/*
 * Turns an order notification into one Spanish sentence, or into nothing when it reports no
 * refusal. Both From overloads map the notification type to the refused action and hand it to
 * Describe with the symbol, the status and the free-text fields. Describe merges those texts and
 * asks CauseOf for a plain cause, which is found by keyword in the ordered Causes table. There is
 * no mutable shared state, so the result depends on the arguments alone.
 */
#include "Rithmic/RithmicRejection.h"

#include <algorithm>

#include "Core/Common/Text.h"
#include "Rithmic/Rti/exchange_order_notification.pb.h"
#include "Rithmic/Rti/rithmic_order_notification.pb.h"

namespace vc::rithmic {

using core::common::Text;

namespace {

// A row matches when both keywords occur anywhere in the text, in any order and not necessarily
// side by side. Keywords must be written in lower case, because CauseOf lower-cases just the text
// it searches.
struct CauseEntry {
    std::string_view Keywords[2];  // an empty second keyword occurs in every text
    std::string_view Cause;
};

constexpr std::string_view NoFunds = "saldo o margen insuficiente";
constexpr std::string_view MarketClosed = "mercado cerrado";
constexpr std::string_view PriceOutOfRange = "precio fuera del rango permitido";

// Tried in order: "risk" before the maximum position and size, "margin" right after "buying power".
const CauseEntry Causes[] = {
    {{"buying power"}, NoFunds},
    {{"margin"}, NoFunds},
    {{"insufficient"}, NoFunds},
    {{"market", "closed"}, MarketClosed},
    {{"session", "closed"}, MarketClosed},
    {{"loss limit"}, "limite de perdida de la cuenta alcanzado"},
    {{"liquidat"}, "la cuenta esta en modo solo liquidar"},
    {{"trading", "disabled"}, "el trading esta deshabilitado en la cuenta"},
    {{"not allowed"}, "operacion no permitida por las reglas de riesgo de la cuenta"},
    {{"risk"}, "bloqueada por las reglas de riesgo de la cuenta"},
    {{"max", "position"}, "supera la posicion maxima permitida"},
    {{"max", "size"}, "supera el tamano maximo permitido"},
    {{"price", "band"}, PriceOutOfRange},
    {{"price", "limit"}, PriceOutOfRange},
    {{"price", "range"}, PriceOutOfRange},
    {{"tick"}, "precio que no es multiplo del tick"},
};

}  // namespace

std::optional<std::string> RithmicRejection::From(const rti::ExchangeOrderNotification& notification) {
    std::string_view action;
    switch (notification.notify_type()) {
        case rti::ExchangeOrderNotification::REJECT: action = "la orden"; break;
        case rti::ExchangeOrderNotification::NOT_MODIFIED: action = "modificar la orden"; break;
        case rti::ExchangeOrderNotification::NOT_CANCELLED: action = "cancelar la orden"; break;
        default: return std::nullopt;
    }
    return Describe(action, notification.symbol(), notification.status(),
                    {notification.text(), notification.report_text(), notification.remarks()});
}

std::optional<std::string> RithmicRejection::From(const rti::RithmicOrderNotification& notification) {
    std::string_view action;
    switch (notification.notify_type()) {
        case rti::RithmicOrderNotification::MODIFICATION_FAILED: action = "modificar la orden"; break;
        case rti::RithmicOrderNotification::CANCELLATION_FAILED: action = "cancelar la orden"; break;
        case rti::RithmicOrderNotification::LINK_ORDERS_FAILED: action = "enlazar las ordenes"; break;
        default:
            // The types named above count as failures whatever their status says; for the others
            // the status decides, so "Rejected by risk" passes as a refused order while "open"
            // gives nothing.
            if (Text::ToLowerAscii(notification.status()).find("reject") == std::string::npos) return std::nullopt;
            action = "la orden";
            break;
    }
    // The order of this list is the order in which the reasons appear in the sentence, so the
    // completion reason comes last.
    return Describe(action, notification.symbol(), notification.status(),
                    {notification.text(), notification.report_text(), notification.remarks(),
                     notification.completion_reason()});
}

std::string RithmicRejection::Describe(std::string_view action, std::string_view symbol, std::string_view status,
                                       const std::vector<std::string>& reasons) {
    // These are views into the strings of `reasons`, which must stay unchanged until `joined` is
    // built.
    std::vector<std::string_view> kept;
    for (const std::string& reason : reasons) {
        const std::string_view trimmed = Text::Trim(reason);
        // Blank fields are skipped and a repeated text is kept once, at its first place: "Risk", "
        // Risk " and "" leave just "Risk". The comparison is case-sensitive.
        if (!trimmed.empty() && std::find(kept.begin(), kept.end(), trimmed) == kept.end()) kept.push_back(trimmed);
    }
    std::string joined;
    for (const std::string_view reason : kept) {
        if (!joined.empty()) joined += " · ";
        joined += reason;
    }
    std::string text = "Rithmic rechazó " + std::string(action);
    if (!symbol.empty()) text += " en " + std::string(symbol);
    // With no usable reason the status is the only clue left: action "la orden", symbol "ES" and
    // an empty status give "Rithmic rechazó la orden en ES sin indicar el motivo (estado:
    // desconocido)".
    if (joined.empty())
        return text + " sin indicar el motivo (estado: " + (status.empty() ? "desconocido" : std::string(status)) + ")";
    // The cause is looked up in the joined text, so its two keywords may come from different
    // fields. The broker's own words are kept after it, since the cause is just a keyword match.
    if (const std::optional<std::string> cause = CauseOf(joined)) return text + ": " + *cause + ". Rithmic dice: " + joined;
    return text + ": " + joined;
}

std::optional<std::string> RithmicRejection::CauseOf(std::string_view text) {
    const std::string lower = Text::ToLowerAscii(text);
    // The first matching row wins, so moving rows can change the answer: "Max position exceeded
    // (risk)" matches "risk" before it reaches "max" and "position", and is reported as blocked by
    // the risk rules.
    for (const CauseEntry& entry : Causes)
        if (std::all_of(std::begin(entry.Keywords), std::end(entry.Keywords),
                        [&](std::string_view keyword) { return lower.find(keyword) != std::string::npos; }))
            return std::string(entry.Cause);
    return std::nullopt;
}

}  // namespace vc::rithmic
