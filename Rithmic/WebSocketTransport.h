#pragma once
// The plants' transport: a TLS WebSocket client (wss:// only: the login carries the password).
// The server certificate goes through RithmicCertificates' rule against the given trusted set.
// Keep-alive pings every 60 s of silence; a message above MaxMessageBytes ends the connection
// (logged), so no buffer grows without limit. Messages are read ahead one at a time: cancelling
// a receive abandons the wait but not the connection, which still closes with its handshake.
// Every socket operation runs on the transport's own strand.

#include <cstddef>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>

#include "Rithmic/IRithmicTransport.h"
#include "Rithmic/RithmicTrustedCertificates.h"

namespace vc::rithmic {

class WebSocketTransport final : public IRithmicTransport {
public:
    static constexpr std::size_t MaxMessageBytes = 16u << 20;

    struct Tls;  // the TLS settings that transports of one factory share

    WebSocketTransport(boost::asio::any_io_executor executor, std::shared_ptr<const Tls> tls);
    ~WebSocketTransport() override;
    WebSocketTransport(const WebSocketTransport&) = delete;
    WebSocketTransport& operator=(const WebSocketTransport&) = delete;

    // The settings of a client that trusts the system's store and `trusted`.
    static std::shared_ptr<const Tls> MakeTls(std::shared_ptr<const RithmicTrustedCertificates> trusted);

    // RithmicException "La dirección del servidor de Rithmic debe empezar por wss://" for any other
    // scheme, "La dirección del servidor de Rithmic no es válida: …" for an address that does not
    // parse; system errors for refused connections and rejected certificates.
    boost::asio::awaitable<void> ConnectAsync(std::string address, std::stop_token cancellation) override;
    boost::asio::awaitable<void> SendAsync(std::span<const std::uint8_t> frame, std::stop_token cancellation) override;
    boost::asio::awaitable<std::optional<std::vector<std::uint8_t>>> ReceiveAsync(std::stop_token cancellation) override;
    // Status 1000 "Closing Connection" when open, waiting at most 5 s for the server's answer.
    boost::asio::awaitable<void> CloseAsync() override;
    boost::asio::awaitable<void> DisposeAsync() override;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace vc::rithmic
