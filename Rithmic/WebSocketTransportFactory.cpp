/*
 * The constructor settles the executor and the TLS settings once, and Create passes the same two
 * to each transport, so the transports of one factory share a single Tls object while each remains
 * its own instance.
 */
#include "Rithmic/WebSocketTransportFactory.h"

#include "Core/Common/WorkerPool.h"
#include "Rithmic/RithmicCertificates.h"

namespace vc::rithmic {

WebSocketTransportFactory::WebSocketTransportFactory(std::shared_ptr<const RithmicTrustedCertificates> trusted,
                                                     std::optional<boost::asio::any_io_executor> executor)
    : executor_(executor ? *executor : core::common::WorkerPool::Shared().get_executor()),
      tls_(WebSocketTransport::MakeTls(trusted ? std::move(trusted) : RithmicCertificates::Trusted())) {}

std::shared_ptr<IRithmicTransport> WebSocketTransportFactory::Create() {
    return std::make_shared<WebSocketTransport>(executor_, tls_);
}

}  // namespace vc::rithmic
