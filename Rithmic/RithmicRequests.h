#pragma once
// The request machinery of a plant: each request gets a fresh key in `user_msg` and waits in a
// table for the messages that echo it; the read loop hands every keyed message to the waiting
// request's completion rule; the end of a session fails every waiting request; frames are written
// one at a time through the current transport.

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <unordered_map>

#include <boost/asio/awaitable.hpp>

#include "Core/Common/AsyncLock.h"
#include "Rithmic/RithmicReplies.h"
#include "Rithmic/RithmicTiming.h"

namespace google::protobuf {
class Message;
}

namespace vc::rithmic {

class IRithmicTransport;
struct PendingRequest;

class RithmicRequests {
public:
    explicit RithmicRequests(RithmicTiming timing = {});
    ~RithmicRequests();
    RithmicRequests(const RithmicRequests&) = delete;
    RithmicRequests& operator=(const RithmicRequests&) = delete;

    // The transport that frames go through; none before a login and after a close.
    std::shared_ptr<IRithmicTransport> CurrentTransport() const;
    // Replaces the current transport and returns the one it had, in one atomic exchange.
    std::shared_ptr<IRithmicTransport> ExchangeCurrentTransport(std::shared_ptr<IRithmicTransport> transport);

    // Sends `request` (built without `user_msg`; the key is appended to it) and returns its
    // replies, failing with RithmicException "Rithmic no respondio a tiempo (plantilla N)" when no
    // final reply comes within RequestTimeout. The caller's cancellation raises
    // OperationCanceledError. `request` must stay alive until it completes.
    boost::asio::awaitable<RithmicReplies> RequestAsync(google::protobuf::Message& request, int replyTemplateId,
                                                        std::stop_token cancellation);

    // The same without the time-out (the login path sets its own limit).
    boost::asio::awaitable<RithmicReplies> RequestCoreAsync(google::protobuf::Message& request, int replyTemplateId,
                                                            std::stop_token cancellation);

    // Writes one frame as one message under the send lock; RithmicException "No hay conexion con
    // Rithmic" when there is no current transport. `frame` must stay alive until it completes.
    boost::asio::awaitable<void> SendFrameAsync(std::span<const std::uint8_t> frame,
                                                std::stop_token cancellation);

    // When `message` carries the key of a waiting request, applies the completion rule to it and
    // returns true; false otherwise (the plant raises the message to its listeners). Called by the
    // read loop; never runs the waiting caller's code.
    bool TryComplete(const std::shared_ptr<const google::protobuf::Message>& message, int templateId);

    // Fails every waiting request with `failure` and empties the table.
    void FailAll(std::exception_ptr failure);

private:
    void Remove(const std::string& key, const std::shared_ptr<PendingRequest>& pending);

    const RithmicTiming timing_;
    mutable std::mutex pendingMutex_;
    std::unordered_map<std::string, std::shared_ptr<PendingRequest>> pending_;
    core::common::AsyncLock sendLock_;
    std::shared_ptr<IRithmicTransport> transport_;  // under transportMutex_
    mutable std::mutex transportMutex_;
};

}  // namespace vc::rithmic
