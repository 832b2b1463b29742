#pragma once
// One session with one plant of a Rithmic gateway (ticker, order, history or PnL) over one
// transport at a time: it logs in, sends a heartbeat at once and then every heartbeat period,
// matches requests with their replies, hands every other message to its listeners, and when the
// connection is lost reconnects (attempt n after min(n × step, maximum)) until it is
// disconnected. It gives up for good, and says why through Stopped, when the gateway refuses a
// login again (retrying could lock the account) or when it lost a session the gateway logged out
// (reconnecting would log out the user's other session in turn). A disconnected plant is not
// connected again.
//
// Its loops (one read loop and one heartbeat loop per transport, one supervision task) run on
// its executor (the program's worker pool unless given) and keep the plant alive while they run,
// so a plant is always owned through a shared_ptr (Create). Events are raised synchronously on
// the task that raises them: MessageReceived and ForcedLogoutReceived on the read loop,
// ConnectionLost on the supervision task. Waiting callers never resume on the read loop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"
#include "Core/Common/OneShotCompletion.h"
#include "Rithmic/IRithmicTransportFactory.h"
#include "Rithmic/RithmicCredentials.h"
#include "Rithmic/RithmicReplies.h"
#include "Rithmic/RithmicRequests.h"
#include "Rithmic/RithmicTiming.h"

namespace google::protobuf {
class Message;
}

namespace vc::rithmic {

class RithmicPlant final : public std::enable_shared_from_this<RithmicPlant> {
public:
    template <class Signature>
    using Event = boost::signals2::signal<Signature, core::common::CatchingCombiner>;
    using MessagePtr = std::shared_ptr<const google::protobuf::Message>;
    // Awaited at the end of every successful login with the plant; a failure fails that login.
    using LoggedInHook = std::function<boost::asio::awaitable<void>(RithmicPlant&)>;

    static constexpr double MinimumAnnouncedHeartbeat = 1.0;
    static constexpr std::string_view RefusedLoginText = "Rithmic rechazó el inicio de sesión (";
    static constexpr std::string_view RefusedLoginAdvice =
        "): no se reintenta para no bloquear la cuenta. Revisa el usuario y la contraseña y vuelve a conectar";
    static constexpr std::string_view ForcedLogoutText =
        "Rithmic cerró la sesión porque hay otra abierta con el mismo usuario: no se reconecta para no cerrar la "
        "otra. Vuelve a conectar cuando quieras";
    static constexpr std::chrono::seconds LogoutWait{2};
    static constexpr std::chrono::seconds SupervisionWait{5};

    // infraType: 1 ticker, 2 order, 3 history, 4 PnL. No factory: TLS WebSocket transports.
    // Nothing is connected yet.
    static std::shared_ptr<RithmicPlant> Create(int infraType, RithmicCredentials credentials,
                                                std::shared_ptr<IRithmicTransportFactory> factory = nullptr,
                                                RithmicTiming timing = {},
                                                std::optional<boost::asio::any_io_executor> executor = std::nullopt);
    ~RithmicPlant();
    RithmicPlant(const RithmicPlant&) = delete;
    RithmicPlant& operator=(const RithmicPlant&) = delete;

    int InfraType() const noexcept { return infraType_; }
    const RithmicCredentials& Credentials() const noexcept { return credentials_; }
    const RithmicTiming& Timing() const noexcept { return timing_; }
    const boost::asio::any_io_executor& Executor() const noexcept { return executor_; }

    // Logs in with the caller's cancellation and then supervises the connection. A failure reaches
    // the caller unchanged, with no transport left open and no supervision running.
    boost::asio::awaitable<void> ConnectAsync(std::stop_token cancellation = {});

    // Request correlation (RithmicRequests): `request` without user_msg, alive until it completes.
    boost::asio::awaitable<RithmicReplies> RequestAsync(google::protobuf::Message& request, int replyTemplateId,
                                                        std::stop_token cancellation = {});
    boost::asio::awaitable<void> SendFrameAsync(std::span<const std::uint8_t> frame, std::stop_token cancellation = {});

    // Logs out (at most LogoutWait), stops every loop and closes the transport; requests still
    // waiting fail with "Conexion con Rithmic cerrada".
    boost::asio::awaitable<void> DisconnectAsync();
    // Disconnects unless that was done.
    boost::asio::awaitable<void> DisposeAsync();

    // Streamed updates and replies that no waiting request claims.
    Event<void(const MessagePtr&)> MessageReceived{core::common::CatchingCombiner("RithmicPlant.MessageReceived")};
    // The connection dropped while not closing; reconnection follows.
    Event<void()> ConnectionLost{core::common::CatchingCombiner("RithmicPlant.ConnectionLost")};
    Event<void()> ForcedLogoutReceived{core::common::CatchingCombiner("RithmicPlant.ForcedLogoutReceived")};
    // Reconnection gave up for good (a refused login, a session the gateway logged out); the text
    // says why and what to do. Raised once, on the supervision task; the plant is then idle.
    Event<void(const std::string&)> Stopped{core::common::CatchingCombiner("RithmicPlant.Stopped")};

    // Replaces the after-login hook; one that adds behaviour keeps the previous one (LoggedIn) and
    // awaits it from its own.
    void SetLoggedIn(LoggedInHook hook);
    LoggedInHook LoggedIn() const;

    bool IsLoggedIn() const noexcept { return loggedIn_.load(); }
    // The interval a gateway announced (above 1 s), else DefaultHeartbeat.
    std::chrono::milliseconds HeartbeatInterval() const noexcept {
        return std::chrono::milliseconds(heartbeatMs_.load());
    }

    // What the read loop does with one received frame: decode it and dispatch the message (to a
    // waiting request, the forced-logout event or MessageReceived). Malformed bytes raise
    // RithmicException; an unknown template is dropped.
    void HandleFrame(std::span<const std::uint8_t> frame);

    // Logs a received message that was dropped because decoding or handling it failed: in full
    // when it is about the account's orders, fills or positions (RithmicTemplates::TradingSubject),
    // else through the log's repeat throttle. `templateId` 0: not known.
    static void LogDiscarded(int templateId, const std::exception_ptr& error);

    // The wait between two heartbeats for an interval: the interval less 1 s, at least 1 s.
    static std::chrono::milliseconds HeartbeatPeriod(std::chrono::milliseconds interval) noexcept;
    // The wait before reconnection attempt n (1, 2, …): min(n × ReconnectStep, ReconnectMaxDelay).
    static std::chrono::milliseconds ReconnectDelay(int attempt, const RithmicTiming& timing) noexcept;

private:
    using Signal = core::common::OneShotCompletion<void>;

    RithmicPlant(int infraType, RithmicCredentials credentials, std::shared_ptr<IRithmicTransportFactory> factory,
                 RithmicTiming timing, boost::asio::any_io_executor executor);

    // `refused` (when given) is set when the gateway answered the login with an error or a reject.
    boost::asio::awaitable<void> LoginAsync(std::stop_token cancellation, bool* refused = nullptr);
    boost::asio::awaitable<void> SendHeartbeatAsync(std::stop_token cancellation);
    boost::asio::awaitable<bool> ReconnectAsync();
    boost::asio::awaitable<void> CloseTransportAsync();
    void Dispatch(const MessagePtr& message, int templateId);

    static boost::asio::awaitable<void> ReadLoop(std::shared_ptr<RithmicPlant> self,
                                                 std::shared_ptr<IRithmicTransport> transport,
                                                 std::shared_ptr<Signal> signal);
    static boost::asio::awaitable<void> HeartbeatLoop(std::shared_ptr<RithmicPlant> self,
                                                      std::shared_ptr<IRithmicTransport> transport);
    static boost::asio::awaitable<void> Supervise(std::shared_ptr<RithmicPlant> self,
                                                  std::shared_ptr<Signal> done);

    const int infraType_;
    const RithmicCredentials credentials_;
    const std::shared_ptr<IRithmicTransportFactory> factory_;
    const RithmicTiming timing_;
    const boost::asio::any_io_executor executor_;

    RithmicRequests requests_;
    std::stop_source lifetime_;
    std::atomic<bool> closing_{false};
    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> forcedOut_{false};  // the gateway logged the current session out
    std::atomic<std::int64_t> heartbeatMs_;

    mutable std::mutex mutex_;
    std::shared_ptr<Signal> readSignal_;       // of the current transport
    std::shared_ptr<Signal> supervisionDone_;  // none until supervision starts
    LoggedInHook loggedInHook_;
};

}  // namespace vc::rithmic
