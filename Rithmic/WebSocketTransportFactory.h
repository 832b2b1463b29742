#pragma once
// The plants' default transport factory: TLS WebSocket transports on an I/O executor (the
// program's worker pool unless given), trusting the system's store and a trusted set (the
// application's bundle unless given).

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "Rithmic/IRithmicTransportFactory.h"
#include "Rithmic/RithmicTrustedCertificates.h"
#include "Rithmic/WebSocketTransport.h"

namespace vc::rithmic {

class WebSocketTransportFactory final : public IRithmicTransportFactory {
public:
    explicit WebSocketTransportFactory(std::shared_ptr<const RithmicTrustedCertificates> trusted = nullptr,
                                       std::optional<boost::asio::any_io_executor> executor = std::nullopt);

    std::shared_ptr<IRithmicTransport> Create() override;

private:
    boost::asio::any_io_executor executor_;
    std::shared_ptr<const WebSocketTransport::Tls> tls_;
};

}  // namespace vc::rithmic
