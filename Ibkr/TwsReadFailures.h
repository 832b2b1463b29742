#pragma once
// What a link's reader writes to the log about a message from the gateway that failed (it does not
// read, or handling it failed). A failure while handling an order, an execution or a position is
// always logged in full; any other failure goes through the log's repeat throttle, so that a
// gateway that sends one broken message without end cannot flood the log.

#include <exception>
#include <optional>
#include <string_view>

namespace vc::ibkr {

class TwsReadFailures {
public:
    // The throttled line of the failures of other messages.
    static constexpr std::string_view OtherMessageText = "Gateway: excepcion de la API";

    // What the message of this id carries when it is an order, an execution or a position ("una
    // ejecución"); none for any other message.
    static std::optional<std::string_view> TradingSubject(int messageId) noexcept;
    // Logs the failure of the message `messageId` (0 when unknown).
    static void Log(int messageId, const std::exception_ptr& error);
};

}  // namespace vc::ibkr
