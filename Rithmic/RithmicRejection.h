#pragma once
// The Spanish sentence for an order, change or cancellation that Rithmic or the exchange refused
// after accepting the request: what was refused, for which symbol and why, with a plain cause when
// the broker's text matches a known pattern.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rti {
class ExchangeOrderNotification;
class RithmicOrderNotification;
}  // namespace rti

namespace vc::rithmic {

class RithmicRejection {
public:
    // Reported when the order plant signals that Rithmic closed the session.
    static constexpr std::string_view ForcedLogoutText =
        "Rithmic ha cerrado la sesión de órdenes: hay otra sesión abierta con el mismo usuario (otro equipo o "
        "instancia de VeltranoCharts, otra plataforma...). Ciérrala o las órdenes no llegarán";

    // The sentence of a REJECT, NOT_MODIFIED or NOT_CANCELLED notification; none for other types.
    static std::optional<std::string> From(const rti::ExchangeOrderNotification& notification);
    // The sentence of a failed modification, cancellation or order link, or of any notification
    // whose status holds "reject" in any letter case; none otherwise.
    static std::optional<std::string> From(const rti::RithmicOrderNotification& notification);

    // "Rithmic rechazó <action>[ en <symbol>]: " and the cause with the broker's words, the words
    // alone, or " sin indicar el motivo (estado: <status>)" when no reason is given.
    static std::string Describe(std::string_view action, std::string_view symbol, std::string_view status,
                                const std::vector<std::string>& reasons);

    // The cause of the first table entry whose keywords all occur in the lower-cased text.
    static std::optional<std::string> CauseOf(std::string_view text);
};

}  // namespace vc::rithmic
