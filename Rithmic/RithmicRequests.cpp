/*
 * Sends requests over the current transport and pairs each with its replies through a random key
 * placed in the user message. RequestAsync puts a time limit around RequestCoreAsync, which
 * registers a PendingRequest, sends the frame and waits for its completion. That completion comes
 * from TryComplete when a reply carries the key, from FailAll, or from cancellation, and the first
 * of them decides the outcome. One mutex guards the table of pending requests and another the
 * transport pointer, while an asynchronous lock lets one frame at a time be written.
 */
#include "Rithmic/RithmicRequests.h"

#include <utility>
#include <vector>

#include <boost/asio/this_coro.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>
#include <google/protobuf/message.h>

#include "Core/Common/LinkedCancellation.h"
#include "Core/Common/Errors.h"
#include "Rithmic/IRithmicTransport.h"
#include "Rithmic/PendingRequest.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/RithmicTemplates.h"

namespace vc::rithmic {

using core::common::LinkedCancellation;
using core::common::OperationCanceledError;

namespace {

constexpr int RejectTemplateId = 75;

// A random UUID: 36 characters, lower-case hexadecimal in groups of 8-4-4-4-12.
std::string NewKey() {
    // The generator is not safe to share between threads, so each thread has its own and no lock
    // is needed.
    thread_local boost::uuids::random_generator generate;
    return boost::uuids::to_string(generate());
}

// Decides from the template and the response codes whether a message adds to the replies, ends the
// request or is ignored.
void ApplyCompletionRule(PendingRequest& request, const std::shared_ptr<const google::protobuf::Message>& message,
                         int templateId) {
    std::vector<std::string> codes = RithmicFields::ResponseCodes(*message);
    // A reject ends the request whatever template it expected, so this test comes before the codes
    // are interpreted.
    if (templateId == RejectTemplateId) {
        // The text is formatted first because the codes are moved into the exception on the next
        // line.
        std::string text = fmt::format("Rithmic rechazo la peticion: {}", fmt::join(codes, ", "));
        request.Completion.TrySetException(std::make_exception_ptr(RithmicException(text, std::move(codes))));
        return;
    }
    if (codes.empty()) {  // a part of the reply
        // A message without codes leaves the request waiting; one of another template is dropped
        // here, though TryComplete still reports it as claimed.
        if (templateId == request.ExpectedTemplate) request.Replies.push_back(message);
        return;
    }
    if (codes.front() == "0") {
        // The closing message joins the result only if its template is one that carries data. Two
        // parts followed by a bare "0" give two replies; with a data-carrying final message they
        // give three.
        if (templateId == request.ExpectedTemplate && RithmicTemplates::FinalReplyCarriesData(templateId))
            request.Replies.push_back(message);
        request.Completion.TrySetResult(std::move(request.Replies));
        request.Replies.clear();
    } else if (codes.front() == "7") {
        // This code is a success with an empty result, not an error, and parts gathered earlier
        // are not returned.
        request.Completion.TrySetResult(RithmicReplies{});
    } else {
        // Any other first code fails the request with all its codes: "5" and "no data" read
        // "Rithmic devolvio un error: 5 | no data".
        std::string text = fmt::format("Rithmic devolvio un error: {}", fmt::join(codes, " | "));
        request.Completion.TrySetException(std::make_exception_ptr(RithmicException(text, std::move(codes))));
    }
}

}  // namespace

RithmicRequests::RithmicRequests(RithmicTiming timing) : timing_(timing) {}

RithmicRequests::~RithmicRequests() = default;

std::shared_ptr<IRithmicTransport> RithmicRequests::CurrentTransport() const {
    std::lock_guard lock(transportMutex_);
    return transport_;
}

std::shared_ptr<IRithmicTransport> RithmicRequests::ExchangeCurrentTransport(
    std::shared_ptr<IRithmicTransport> transport) {
    std::lock_guard lock(transportMutex_);
    // The previous transport is handed back in the same locked step, so the caller can close it
    // and no two callers receive the same one.
    return std::exchange(transport_, std::move(transport));
}

boost::asio::awaitable<RithmicReplies> RithmicRequests::RequestAsync(google::protobuf::Message& request,
                                                                     int replyTemplateId,
                                                                     std::stop_token cancellation) {
    // The linked token fires on the caller's cancellation or on the timeout, which covers the wait
    // for the send lock as well as the wait for the replies.
    LinkedCancellation limited(cancellation);
    limited.CancelAfter(co_await boost::asio::this_coro::executor, timing_.RequestTimeout);
    try {
        co_return co_await RequestCoreAsync(request, replyTemplateId, limited.Token());
    } catch (const OperationCanceledError&) {
        // Both causes arrive as the same exception, and the caller's own token tells them apart:
        // if it was stopped the cancellation goes on unchanged, otherwise the time limit ran out
        // and the error below is raised.
        if (cancellation.stop_requested()) throw;
    }
    throw RithmicException("Rithmic no respondio a tiempo (plantilla " + std::to_string(replyTemplateId) + ")");
}

boost::asio::awaitable<RithmicReplies> RithmicRequests::RequestCoreAsync(google::protobuf::Message& request,
                                                                         int replyTemplateId,
                                                                         std::stop_token cancellation) {
    const std::string key = NewKey();
    RithmicFields::SetUserMessage(request, key);
    auto pending = std::make_shared<PendingRequest>(replyTemplateId);
    {
        // Registration comes before sending, because the reply can arrive on the read loop before
        // SendAsync has returned here.
        std::lock_guard lock(pendingMutex_);
        pending_.insert_or_assign(key, pending);
    }
    std::exception_ptr failure;
    RithmicReplies replies;
    {
        // If the token is already stopped, the callback runs at once in this constructor. The
        // inner block destroys it before the entry is removed.
        const std::stop_callback cancel(cancellation, [pending] { pending->Completion.TrySetCanceled(); });
        try {
            const std::vector<std::uint8_t> frame = RithmicFraming::Encode(request);
            // The cancellation ends the wait for the send lock and for the replies, never a write
            // under way: the transport ends its connection when a write is cut short, and with it
            // every other request and subscription of the plant.
            const std::shared_ptr<IRithmicTransport> transport = CurrentTransport();
            if (!transport) throw RithmicException("No hay conexion con Rithmic");
            {
                // The guard is released as soon as the frame is written, so other requests can be
                // sent while this one waits for its replies.
                core::common::AsyncLock::Guard guard = co_await sendLock_.LockAsync(cancellation);
                co_await transport->SendAsync(frame, std::stop_token());
            }
            replies = co_await pending->Completion.WaitAsync();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Reached on success, failure and cancellation alike, because the catch above stores the
    // exception; without it a finished request would stay in the table.
    Remove(key, pending);
    if (failure) std::rethrow_exception(failure);
    co_return replies;
}

boost::asio::awaitable<void> RithmicRequests::SendFrameAsync(std::span<const std::uint8_t> frame,
                                                             std::stop_token cancellation) {
    // The transport is taken before waiting for the lock, so the frame goes to the connection that
    // was current at the call, even if it is replaced meanwhile. `frame` is a view whose bytes
    // must stay alive until this completes.
    const std::shared_ptr<IRithmicTransport> transport = CurrentTransport();
    if (!transport) throw RithmicException("No hay conexion con Rithmic");
    core::common::AsyncLock::Guard guard = co_await sendLock_.LockAsync(cancellation);
    co_await transport->SendAsync(frame, cancellation);
}

// False means that no pending request owns the message, as with a streamed update or a reply that
// arrives after its request was removed. True means it was claimed, even if the request still
// waits for more.
bool RithmicRequests::TryComplete(const std::shared_ptr<const google::protobuf::Message>& message, int templateId) {
    const std::optional<std::string> key = RithmicFields::UserMessage(*message);
    if (!key) return false;
    std::shared_ptr<PendingRequest> pending;
    {
        std::lock_guard lock(pendingMutex_);
        const auto it = pending_.find(*key);
        if (it == pending_.end()) return false;
        pending = it->second;
    }
    // Applied outside the lock; the shared pointer keeps the request alive if its waiter removes
    // the entry meanwhile.
    ApplyCompletionRule(*pending, message, templateId);
    return true;
}

void RithmicRequests::FailAll(std::exception_ptr failure) {
    std::unordered_map<std::string, std::shared_ptr<PendingRequest>> all;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapping empties the table in one step, so the completions run without the lock and a
        // request registered afterwards is not failed by this call.
        all.swap(pending_);
    }
    for (auto& [key, pending] : all) pending->Completion.TrySetException(failure);
}

void RithmicRequests::Remove(const std::string& key, const std::shared_ptr<PendingRequest>& pending) {
    std::lock_guard lock(pendingMutex_);
    const auto it = pending_.find(key);
    // FailAll may already have taken the entry, so a missing key is normal; comparing the pointer
    // ensures that a request erases just its own entry.
    if (it != pending_.end() && it->second == pending) pending_.erase(it);
}

}  // namespace vc::rithmic
