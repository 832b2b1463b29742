/*
 * Keeps one logged-in gateway connection alive and routes what arrives on it. ConnectAsync logs in
 * once and then starts Supervise, which waits for the read loop of the current connection to end
 * and logs in again until the plant is closed, forced out or refused. Each login starts its own
 * ReadLoop and HeartbeatLoop, both bound to the transport they were given, and the current
 * transport held by requests_ tells them whether they are still the live ones. Received frames go
 * to a waiting request first and otherwise to MessageReceived. DisconnectAsync ends all of it for
 * good.
 */
#include "Rithmic/RithmicPlant.h"

#include <algorithm>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <google/protobuf/message.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/LinkedCancellation.h"
#include "Core/Common/RepeatedLogLines.h"
#include "Core/Common/WorkerPool.h"
#include "Rithmic/IRithmicTransport.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFailures.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/RithmicTemplates.h"
#include "Rithmic/Rti/request_heartbeat.pb.h"
#include "Rithmic/Rti/request_login.pb.h"
#include "Rithmic/Rti/request_logout.pb.h"
#include "Rithmic/Rti/response_login.pb.h"
#include "Rithmic/WebSocketTransportFactory.h"

namespace vc::rithmic {

namespace asio = boost::asio;
using core::common::AppLog;
using core::common::LinkedCancellation;
using core::common::OneShotCompletion;
using core::common::OperationCanceledError;

namespace {

constexpr std::string_view DiscardedText = "Error procesando un mensaje de Rithmic; se descarta";

// The template id a received frame names, even a malformed one; 0 when it names none.
int TemplateIdOf(std::span<const std::uint8_t> frame) noexcept {
    // The first 4 bytes of a frame are its header and the message follows them; the size check
    // keeps subspan within the frame.
    return frame.size() < 4 ? 0 : RithmicTemplates::SeenTemplateId(frame.subspan(4));
}

constexpr int LoginTemplate = 10;
constexpr int LoginReplyTemplate = 11;
constexpr int LogoutReplyTemplate = 13;
constexpr int HeartbeatReplyTemplate = 19;
constexpr int RejectTemplate = 75;
constexpr int ForcedLogoutTemplate = 77;

// Waits `delay`; OperationCanceledError as soon as `cancellation` fires.
asio::awaitable<void> DelayAsync(std::chrono::milliseconds delay, std::stop_token cancellation) {
    if (cancellation.stop_requested()) throw OperationCanceledError();
    // The timer and the stop callback race to complete this one object, and the first to do so
    // decides the outcome. It is shared because the timer's handler can still run after this
    // coroutine has ended.
    auto elapsed = std::make_shared<OneShotCompletion<void>>();
    auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, delay);
    timer->async_wait([elapsed](const boost::system::error_code& error) {
        if (!error) elapsed->TrySetResult();
    });
    // The failure is kept and rethrown outside the inner block, so the stop callback is already
    // unregistered by then and the timer can be cancelled instead of running to its end.
    std::exception_ptr failure;
    {
        const std::stop_callback cancel(cancellation, [elapsed] { elapsed->TrySetCanceled(); });
        try {
            co_await elapsed->WaitAsync();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        timer->cancel();
        std::rethrow_exception(failure);
    }
}

// Waits for `signal` at most `limit`; true when it completed in time.
asio::awaitable<bool> WaitAtMostAsync(std::shared_ptr<OneShotCompletion<void>> signal, std::chrono::milliseconds limit) {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    auto either = std::make_shared<OneShotCompletion<bool>>();
    // A separate coroutine waits for the signal, so the time limit can win without cancelling that
    // wait. After a timeout it stays suspended until the signal completes, keeping both objects
    // alive through its captures. A signal that ends in an error also counts as completed.
    asio::co_spawn(
        executor,
        [signal, either]() -> asio::awaitable<void> {
            try {
                co_await signal->WaitAsync();
            } catch (...) {
            }
            either->TrySetResult(true);
        },
        asio::detached);
    auto timer = std::make_shared<asio::steady_timer>(executor, limit);
    timer->async_wait([either](const boost::system::error_code& error) {
        if (!error) either->TrySetResult(false);
    });
    const bool completed = co_await either->WaitAsync();
    timer->cancel();
    co_return completed;
}

std::vector<std::uint8_t> EmptyRequestFrame(int templateId) {
    // Creates the message type registered for the template and sets only its id by reflection,
    // which is enough for requests without other content such as the heartbeat and the logout.
    std::unique_ptr<google::protobuf::Message> message(RithmicTemplates::Prototype(templateId)->New());
    message->GetReflection()->SetInt32(message.get(), message->GetDescriptor()->FindFieldByName("template_id"),
                                       templateId);
    return RithmicFraming::Encode(*message);
}

}  // namespace

std::shared_ptr<RithmicPlant> RithmicPlant::Create(int infraType, RithmicCredentials credentials,
                                                   std::shared_ptr<IRithmicTransportFactory> factory,
                                                   RithmicTiming timing,
                                                   std::optional<asio::any_io_executor> executor) {
    asio::any_io_executor chosen = executor ? *executor : core::common::WorkerPool::Shared().get_executor();
    if (!factory) factory = std::make_shared<WebSocketTransportFactory>(nullptr, chosen);
    return std::shared_ptr<RithmicPlant>(
        new RithmicPlant(infraType, std::move(credentials), std::move(factory), timing, std::move(chosen)));
}

RithmicPlant::RithmicPlant(int infraType, RithmicCredentials credentials,
                           std::shared_ptr<IRithmicTransportFactory> factory, RithmicTiming timing,
                           asio::any_io_executor executor)
    : infraType_(infraType),
      credentials_(std::move(credentials)),
      factory_(std::move(factory)),
      timing_(timing),
      executor_(std::move(executor)),
      requests_(timing),
      heartbeatMs_(timing.DefaultHeartbeat.count()) {}

// The read, heartbeat and supervision loops each hold a shared_ptr to the plant, so this cannot
// run while one of them is alive. An owner ends a connected plant with DisconnectAsync or
// DisposeAsync, not by dropping its pointer.
RithmicPlant::~RithmicPlant() { lifetime_.request_stop(); }

// Sends one second ahead of the announced interval, but never more often than once a second: 30 s
// gives 29 s, and 1.5 s gives 1 s.
std::chrono::milliseconds RithmicPlant::HeartbeatPeriod(std::chrono::milliseconds interval) noexcept {
    return std::max(interval - std::chrono::seconds(1), std::chrono::milliseconds(std::chrono::seconds(1)));
}

// Grows linearly up to the limit. With a step of 2 s and a limit of 30 s, attempt 3 waits 6 s and
// attempt 15 waits 30 s, while attempt 16 exceeds 30 / 2 and returns the limit before any
// multiplication.
std::chrono::milliseconds RithmicPlant::ReconnectDelay(int attempt, const RithmicTiming& timing) noexcept {
    const auto step = timing.ReconnectStep.count();
    const auto limit = timing.ReconnectMaxDelay.count();
    // n × step without overflowing for any attempt number.
    if (step > 0 && attempt > limit / step) return timing.ReconnectMaxDelay;
    return std::chrono::milliseconds(std::min<std::int64_t>(static_cast<std::int64_t>(attempt) * step, limit));
}

void RithmicPlant::SetLoggedIn(LoggedInHook hook) {
    std::lock_guard lock(mutex_);
    loggedInHook_ = std::move(hook);
}

// Returns a copy, so LoginAsync can await the hook without holding the mutex.
RithmicPlant::LoggedInHook RithmicPlant::LoggedIn() const {
    std::lock_guard lock(mutex_);
    return loggedInHook_;
}

asio::awaitable<RithmicReplies> RithmicPlant::RequestAsync(google::protobuf::Message& request, int replyTemplateId,
                                                           std::stop_token cancellation) {
    co_return co_await requests_.RequestAsync(request, replyTemplateId, std::move(cancellation));
}

asio::awaitable<void> RithmicPlant::SendFrameAsync(std::span<const std::uint8_t> frame, std::stop_token cancellation) {
    co_await requests_.SendFrameAsync(frame, std::move(cancellation));
}

// A failed first login is thrown to the caller and starts no supervision, so retries happen only
// after one login has succeeded.
asio::awaitable<void> RithmicPlant::ConnectAsync(std::stop_token cancellation) {
    co_await LoginAsync(std::move(cancellation));
    auto done = std::make_shared<Signal>();
    {
        std::lock_guard lock(mutex_);
        supervisionDone_ = done;
    }
    asio::co_spawn(executor_, Supervise(shared_from_this(), done), asio::detached);
}

// Connects a new transport, logs in over it and runs the logged-in hook; a failure at any step
// closes the transport and is rethrown. `refused`, when given, is set only if the gateway answered
// the login request itself with codes. Failures are stored and handled after the catch blocks
// because co_await is not allowed inside one.
asio::awaitable<void> RithmicPlant::LoginAsync(std::stop_token cancellation, bool* refused) {
    const std::shared_ptr<IRithmicTransport> transport = factory_->Create();
    std::exception_ptr failure;
    try {
        co_await transport->ConnectAsync(credentials_.Url, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    // Not yet the current transport at this point, so CloseTransportAsync would not find it and it
    // is disposed of directly.
    if (failure) {
        co_await transport->DisposeAsync();
        std::rethrow_exception(failure);
    }

    auto signal = std::make_shared<Signal>();
    // The transport becomes current before its read loop starts, since the loop compares itself
    // with the current one when it ends. The previous transport must already be closed, because
    // the one returned here is dropped; Supervise and the failure path below see to that.
    requests_.ExchangeCurrentTransport(transport);
    {
        std::lock_guard lock(mutex_);
        // One signal per connection; Supervise picks up the newest one on each round to learn when
        // this connection's reading ends.
        readSignal_ = signal;
    }
    asio::co_spawn(executor_, ReadLoop(shared_from_this(), transport, signal), asio::detached);

    try {
        // Joins the caller's token with the login time limit. It covers the login request only:
        // the first heartbeat and the hook below run without it.
        LinkedCancellation login(cancellation);
        login.CancelAfter(executor_, timing_.LoginTimeout);
        rti::RequestLogin request;
        request.set_template_id(LoginTemplate);
        request.set_template_version("3.9");
        request.set_user(credentials_.User);
        request.set_password(credentials_.Password);
        request.set_app_name(credentials_.AppName);
        request.set_app_version(credentials_.AppVersion);
        request.set_system_name(credentials_.SystemName);
        request.set_infra_type(static_cast<rti::RequestLogin::SysInfraType>(infraType_));
        RithmicReplies replies;
        try {
            replies = co_await requests_.RequestCoreAsync(request, LoginReplyTemplate, login.Token());
        } catch (const RithmicException& e) {
            // An answer with codes is the gateway's refusal; a lost connection carries none.
            if (refused && !e.Codes().empty()) *refused = true;
            throw;
        }
        request.clear_password();
        // The interval arrives in seconds and is kept in milliseconds, so 30.0 becomes 30000. One
        // at or below the minimum leaves the earlier value in place. This must come before
        // HeartbeatLoop starts, as the loop works out its period once.
        if (!replies.empty())
            if (const auto* reply = dynamic_cast<const rti::ResponseLogin*>(replies.front().get());
                reply && reply->heartbeat_interval() > MinimumAnnouncedHeartbeat)
                heartbeatMs_ = static_cast<std::int64_t>(reply->heartbeat_interval() * 1000.0);
        // Cleared only after a successful login, so that a later ordinary loss is not taken for
        // the old forced logout and still leads to a reconnect.
        forcedOut_ = false;
        loggedIn_ = true;
        asio::co_spawn(executor_, HeartbeatLoop(shared_from_this(), transport), asio::detached);
        // HeartbeatLoop waits a full period before its first send, so one heartbeat goes out here
        // at once.
        co_await SendHeartbeatAsync({});
        // The hook is part of the login: if it throws, the connection is closed and the login
        // fails. During a reconnect that counts as a failed attempt and is tried again, without
        // being marked as refused.
        if (const LoggedInHook hook = LoggedIn()) co_await hook(*this);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        loggedIn_ = false;
        co_await CloseTransportAsync();
        std::rethrow_exception(failure);
    }
}

asio::awaitable<void> RithmicPlant::SendHeartbeatAsync(std::stop_token cancellation) {
    // Encoded once and reused, since a heartbeat carries nothing but its template id.
    static const std::vector<std::uint8_t> heartbeat = EmptyRequestFrame(18);
    co_await requests_.SendFrameAsync(heartbeat, std::move(cancellation));
}

void RithmicPlant::HandleFrame(std::span<const std::uint8_t> frame) {
    if (frame.size() < 4) return;
    int templateId = 0;
    std::shared_ptr<google::protobuf::Message> message;
    if (!RithmicTemplates::TryParse(frame.subspan(4), templateId, message)) return;
    Dispatch(message, templateId);
}

void RithmicPlant::LogDiscarded(int templateId, const std::exception_ptr& error) {
    // An error on a trading message is logged every time with its subject and template, so that
    // none disappears into the repeat count used for the rest.
    if (const std::optional<std::string_view> subject = RithmicTemplates::TradingSubject(templateId)) {
        AppLog::Error(fmt::format("Error procesando {} de Rithmic (plantilla {}); se descarta", *subject, templateId),
                      error);
        return;
    }
    // A gateway can send such frames without end: repeats of one error are counted, not each logged.
    core::common::RepeatedLogLines::Write(core::common::LogLevel::Error, DiscardedText, error);
}

void RithmicPlant::Dispatch(const MessagePtr& message, int templateId) {
    switch (templateId) {
        case LogoutReplyTemplate:
        case HeartbeatReplyTemplate:
            return;
        case ForcedLogoutTemplate:
            AppLog::Warning(
                "Rithmic cerro la sesion (ForcedLogout): puede que se haya alcanzado el maximo de sesiones simultaneas");
            // Only noted here; the session is given up by Supervise once reading has ended, which
            // then finds this flag and does not reconnect.
            forcedOut_ = true;
            ForcedLogoutReceived();
            return;
        case RejectTemplate:
            // A reject is logged and still passed on below, so a request waiting for it or a
            // listener of MessageReceived can act on it.
            AppLog::Warning(fmt::format("Rithmic rechazo un mensaje: {}", fmt::join(RithmicFields::ResponseCodes(*message), ", ")));
            break;
        default:
            break;
    }
    // Waiting requests come first, and a message that one of them takes is not raised as an event.
    if (requests_.TryComplete(message, templateId)) return;
    MessageReceived(message);
}

asio::awaitable<void> RithmicPlant::ReadLoop(std::shared_ptr<RithmicPlant> self,
                                             std::shared_ptr<IRithmicTransport> transport,
                                             std::shared_ptr<Signal> signal) {
    const std::stop_token lifetime = self->lifetime_.get_token();
    try {
        while (!lifetime.stop_requested()) {
            std::optional<std::vector<std::uint8_t>> frame = co_await transport->ReceiveAsync(lifetime);
            if (!frame) break;
            // The inner try keeps the connection going when one frame cannot be handled: that
            // frame is logged and the next one is read. Only a cancellation leaves the loop from
            // here.
            try {
                self->HandleFrame(*frame);
            } catch (const OperationCanceledError&) {
                throw;
            } catch (...) {
                LogDiscarded(TemplateIdOf(*frame), std::current_exception());
            }
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!RithmicFailures::IsCancellation(failure) && !RithmicFailures::IsConnectionFailure(failure))
            AppLog::Warning("Lectura de Rithmic interrumpida", failure);
    }
    // An old loop may end after a newer transport has taken over, and it must not mark that one as
    // logged out.
    if (self->requests_.CurrentTransport() == transport) self->loggedIn_ = false;
    self->requests_.FailAll(std::make_exception_ptr(RithmicException("Se perdio la conexion con Rithmic")));
    // Signalled last, because Supervise wakes on it and may log in again; sent earlier, the
    // FailAll above could hit the new login request.
    signal->TrySetResult();
}

asio::awaitable<void> RithmicPlant::HeartbeatLoop(std::shared_ptr<RithmicPlant> self,
                                                  std::shared_ptr<IRithmicTransport> transport) {
    const std::stop_token lifetime = self->lifetime_.get_token();
    const std::chrono::milliseconds period = HeartbeatPeriod(self->HeartbeatInterval());
    try {
        while (!lifetime.stop_requested() && self->requests_.CurrentTransport() == transport) {
            co_await DelayAsync(period, lifetime);
            // Checked again because the transport can be replaced during the wait, and the new
            // connection has a heartbeat loop of its own.
            if (self->requests_.CurrentTransport() != transport) break;
            co_await self->SendHeartbeatAsync(lifetime);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!RithmicFailures::IsCancellation(failure) && !RithmicFailures::IsRithmic(failure) &&
            !RithmicFailures::IsConnectionFailure(failure))
            AppLog::Warning("Latido de Rithmic interrumpido", failure);
    }
}

asio::awaitable<void> RithmicPlant::Supervise(std::shared_ptr<RithmicPlant> self, std::shared_ptr<Signal> done) {
    const std::stop_token lifetime = self->lifetime_.get_token();
    while (!lifetime.stop_requested()) {
        std::shared_ptr<Signal> signal;
        {
            std::lock_guard lock(self->mutex_);
            signal = self->readSignal_;
        }
        if (signal) co_await signal->WaitAsync();
        // Tells a wanted end from a loss: DisconnectAsync sets closing_ before it touches the
        // transport, so the end of reading that it causes does not start a reconnect.
        if (self->closing_ || lifetime.stop_requested()) break;
        self->loggedIn_ = false;
        if (self->forcedOut_) {
            co_await self->CloseTransportAsync();
            AppLog::Warning(std::string(ForcedLogoutText));
            self->Stopped(std::string(ForcedLogoutText));
            break;
        }
        // Listeners hear of the loss before the old transport is closed and before the first
        // reconnect delay begins.
        self->ConnectionLost();
        co_await self->CloseTransportAsync();
        if (!co_await self->ReconnectAsync()) break;
    }
    done->TrySetResult();
}

// Tries without a limit on attempts, waiting before each one, the first included. True once logged
// in; false when the plant is stopping or the gateway refused the login, after which Supervise
// ends.
asio::awaitable<bool> RithmicPlant::ReconnectAsync() {
    const std::stop_token lifetime = lifetime_.get_token();
    for (int attempt = 1;; ++attempt) {
        if (lifetime.stop_requested()) co_return false;
        try {
            co_await DelayAsync(ReconnectDelay(attempt, timing_), lifetime);
        } catch (const OperationCanceledError&) {
            co_return false;
        }
        std::exception_ptr failure;
        bool refused = false;
        try {
            co_await LoginAsync(lifetime, &refused);
            co_return true;
        } catch (...) {
            failure = std::current_exception();
        }
        // A login that runs into its time limit can also surface as a cancellation, so only a
        // stopped lifetime ends the loop here and a timeout goes on to the next attempt.
        if (RithmicFailures::IsCancellation(failure) && lifetime.stop_requested()) co_return false;
        AppLog::Warning("Reconexion " + std::to_string(attempt) + " con Rithmic fallida: " +
                        RithmicFailures::MessageOf(failure));
        if (refused) {
            const std::string text = std::string(RefusedLoginText) + RithmicFailures::MessageOf(failure) +
                                     std::string(RefusedLoginAdvice);
            AppLog::Warning(text);
            Stopped(text);
            co_return false;
        }
    }
}

asio::awaitable<void> RithmicPlant::CloseTransportAsync() {
    // Taking the transport out first means a second caller finds null and returns, and it also
    // tells the heartbeat loop that its connection is over.
    const std::shared_ptr<IRithmicTransport> transport = requests_.ExchangeCurrentTransport(nullptr);
    if (!transport) co_return;
    std::exception_ptr failure;
    try {
        co_await transport->CloseAsync();
    } catch (...) {
        failure = std::current_exception();
    }
    // Failures to close are not thrown to the caller. Connection failures and
    // InvalidOperationError are dropped and others logged, and the transport is disposed of in
    // each case.
    if (failure && !RithmicFailures::IsConnectionFailure(failure)) {
        try {
            std::rethrow_exception(failure);
        } catch (const core::common::InvalidOperationError&) {
        } catch (...) {
            AppLog::Warning("Cierre de la conexión con Rithmic fallido", std::current_exception());
        }
    }
    co_await transport->DisposeAsync();
}

// Closing is final: a stop_source cannot be reset once stopped, so a later connection needs a new
// plant.
asio::awaitable<void> RithmicPlant::DisconnectAsync() {
    closing_ = true;
    loggedIn_ = false;
    if (requests_.CurrentTransport()) {
        static const std::vector<std::uint8_t> logout = EmptyRequestFrame(12);
        LinkedCancellation limit;
        // Bounds the logout send, so an unresponsive connection cannot hold up the closing for
        // longer than LogoutWait.
        limit.CancelAfter(executor_, LogoutWait);
        std::exception_ptr failure;
        try {
            co_await requests_.SendFrameAsync(logout, limit.Token());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !RithmicFailures::IsCancellation(failure) && !RithmicFailures::IsRithmic(failure) &&
            !RithmicFailures::IsConnectionFailure(failure))
            std::rethrow_exception(failure);
    }
    lifetime_.request_stop();
    co_await CloseTransportAsync();
    std::shared_ptr<Signal> supervision;
    {
        std::lock_guard lock(mutex_);
        supervision = supervisionDone_;
    }
    // Closing the transport ends the read loop, whose signal lets Supervise finish; the wait for
    // that is bounded. There is nothing to wait for if ConnectAsync never succeeded.
    if (supervision) co_await WaitAtMostAsync(supervision, SupervisionWait);
    requests_.FailAll(std::make_exception_ptr(RithmicException("Conexion con Rithmic cerrada")));
}

asio::awaitable<void> RithmicPlant::DisposeAsync() {
    // Does nothing once a disconnect has begun, and does not wait for one still under way.
    if (!closing_) co_await DisconnectAsync();
}

}  // namespace vc::rithmic
