#pragma once
// One connection of a plant to its gateway, carrying whole binary messages (one frame each). A
// transport serves one session and is not reused after it is closed or disposed. One receive at a
// time; sends are serialised by the caller; no locking of its own. A cancelled operation raises
// OperationCanceledError.

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace vc::rithmic {

class IRithmicTransport {
public:
    virtual ~IRithmicTransport() = default;

    // Opens the connection to `address` (a wss:// address).
    virtual boost::asio::awaitable<void> ConnectAsync(std::string address, std::stop_token cancellation) = 0;

    // Sends `frame` as one complete binary message. The bytes must stay alive until it completes.
    virtual boost::asio::awaitable<void> SendAsync(std::span<const std::uint8_t> frame,
                                                   std::stop_token cancellation) = 0;

    // The next whole message, or none when the peer closed the connection.
    virtual boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> ReceiveAsync(
        std::stop_token cancellation) = 0;

    // The normal closing handshake when the connection is open; nothing otherwise.
    virtual boost::asio::awaitable<void> CloseAsync() = 0;

    // Releases the connection (an open one is aborted); a second call does nothing.
    virtual boost::asio::awaitable<void> DisposeAsync() = 0;
};

}  // namespace vc::rithmic
