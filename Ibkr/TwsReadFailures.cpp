/*
 * Chooses how a failed gateway message is logged: a message id with a trading subject gives an
 * error line of its own, and any other id falls through to a shared warning line.
 */
#include "Ibkr/TwsReadFailures.h"

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/RepeatedLogLines.h"
#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

std::optional<std::string_view> TwsReadFailures::TradingSubject(int messageId) noexcept {
    using In = TwsProtocol::In;
    switch (messageId) {
        case In::OrderStatus: return "el estado de una orden";
        case In::OpenOrder: return "una orden abierta";
        case In::OpenOrderEnd: return "el fin de las órdenes abiertas";
        case In::ExecutionData: return "una ejecución";
        case In::ExecutionDataEnd: return "el fin de las ejecuciones";
        case In::Position: return "una posición";
        case In::PositionEnd: return "el fin de las posiciones";
        default: return std::nullopt;
    }
}

void TwsReadFailures::Log(int messageId, const std::exception_ptr& error) {
    // Id 11 is logged as "una ejecución (mensaje 11)"; the unknown id 0 matches no case and takes
    // the throttled path.
    if (const std::optional<std::string_view> subject = TradingSubject(messageId)) {
        core::common::AppLog::Error(
            fmt::format("Gateway: error tratando {} (mensaje {}); se descarta", *subject, messageId), error);
        return;
    }
    // The text is constant, so the message id does not appear in it.
    core::common::RepeatedLogLines::Write(core::common::LogLevel::Warning, OtherMessageText, error);
}

}  // namespace vc::ibkr
