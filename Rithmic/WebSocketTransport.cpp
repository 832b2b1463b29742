/*
 * Runs one WebSocket connection over TLS, from address parsing to disposal. The public methods
 * hand connecting, sending and closing to coroutines on Impl's strand, which therefore guards the
 * socket and the phase without a lock. A successful connect starts a read-ahead loop that passes
 * each message through a Mailbox; receiving touches only that mailbox, which has its own mutex
 * because callers reach it from outside the strand. Cancelling a connect or a send closes the
 * socket, while cancelling a receive only withdraws the waiter. An instance connects once: after a
 * failed attempt or a disposal a new one is needed.
 */
#include "Rithmic/WebSocketTransport.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/OneShotCompletion.h"
#include "Core/Common/Text.h"
#include "Rithmic/RithmicCertificates.h"
#include "Rithmic/RithmicException.h"

namespace vc::rithmic {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using core::common::ObjectDisposedError;
using core::common::OneShotCompletion;
using core::common::OperationCanceledError;

namespace {

// Bounds the WebSocket upgrade only; name lookup, TCP connect and TLS handshake have finished
// before it is applied.
constexpr std::chrono::seconds OpenHandshakeLimit{30};
constexpr std::chrono::seconds CloseWait{5};
// Beast pings after half the idle time without incoming data: a ping every 60 s of silence.
constexpr std::chrono::seconds IdleTimeout{120};
// The most one read may append, and so the most a message can overshoot MaxMessageBytes before the
// check sees it.
constexpr std::size_t ReadPieceBytes = 64 * 1024;

struct Address {
    std::string Host;  // without brackets
    std::string Port;
    std::string Target;
    std::string HostHeader;
    bool IsIp = false;
};

Address ParseAddress(std::string_view url) {
    constexpr std::string_view Scheme = "wss://";
    const std::string_view trimmed = core::common::Text::Trim(url);
    const std::size_t schemeEnd = trimmed.find("://");
    if (schemeEnd == std::string_view::npos || !core::common::Text::EqualsIgnoreCase(trimmed.substr(0, schemeEnd + 3), Scheme)) {
        if (schemeEnd != std::string_view::npos)
            throw RithmicException("La dirección del servidor de Rithmic debe empezar por wss://");
        throw RithmicException("La dirección del servidor de Rithmic no es válida: " + std::string(trimmed));
    }
    const std::string_view rest = trimmed.substr(schemeEnd + 3);
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view target = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    // A fragment is never sent to a server, so it is cut from the request target.
    if (const std::size_t fragment = target.find('#'); fragment != std::string_view::npos) target = target.substr(0, fragment);

    Address address;
    std::string_view host = authority;
    std::string_view port;
    if (authority.find('@') != std::string_view::npos) throw RithmicException("La dirección del servidor de Rithmic no es válida: " + std::string(trimmed));
    // An IPv6 literal contains colons itself, so the brackets decide where the host ends and only
    // a colon right after them starts a port.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) throw RithmicException("La dirección del servidor de Rithmic no es válida: " + std::string(trimmed));
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw RithmicException("La dirección del servidor de Rithmic no es válida: " + std::string(trimmed));
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    int portNumber = 443;
    // An empty port, as in "host:", keeps 443. Requiring the parse to reach the end of the text
    // rejects "443x", and the range check rejects 0 and 65536.
    if (!port.empty()) {
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), portNumber);
        if (error != std::errc{} || end != port.data() + port.size() || portNumber < 1 || portNumber > 65535)
            throw RithmicException("La dirección del servidor de Rithmic no es válida: " + std::string(trimmed));
    }
    if (host.empty()) throw RithmicException("La dirección del servidor de Rithmic no es válida: " + std::string(trimmed));

    address.Host = std::string(host);
    address.Port = std::to_string(portNumber);
    address.Target = target.empty() ? "/" : (target.front() == '?' ? "/" + std::string(target) : std::string(target));
    boost::system::error_code ipError;
    asio::ip::make_address(address.Host, ipError);
    address.IsIp = !ipError;
    // Host is stored bare for the resolver and the IP check, but the Host header needs the
    // brackets back, or the address's colons would run into the port's.
    const std::string shownHost = address.Host.find(':') != std::string::npos ? "[" + address.Host + "]" : address.Host;
    address.HostHeader = portNumber == 443 ? shownHost : shownHost + ":" + address.Port;
    return address;
}

// One received message, the end of the stream (neither data nor failure), or a failure.
struct Received {
    std::optional<std::vector<std::uint8_t>> Data;
    std::exception_ptr Failure;
};

// Hands messages from the read-ahead to the receiver, one at a time: the reader waits until its
// message was taken; a receiver may stop waiting without losing a message.
class Mailbox {
public:
    // False when the mailbox was closed (nobody will take it).
    asio::awaitable<bool> PutAsync(Received item) {
        for (;;) {
            std::shared_ptr<OneShotCompletion<Received>> taker;
            std::shared_ptr<OneShotCompletion<void>> space;
            {
                // One look under the lock: a taker that arrives after it finds the item.
                std::lock_guard lock(mutex_);
                if (closed_) co_return false;
                // A waiting receiver gets the message directly; otherwise it is parked in item_,
                // with space_ as the signal that it was taken.
                if (taker_) {
                    taker = std::move(taker_);
                } else {
                    item_ = std::move(item);
                    space = std::make_shared<OneShotCompletion<void>>();
                    space_ = space;
                }
            }
            if (taker) {
                // The item is passed without being moved from, because a refused hand-over goes
                // round the loop and needs it again, either for a newer taker or to be parked.
                if (taker->TrySetResult(item)) co_return true;
                continue;  // that taker stopped waiting
            }
            try {
                co_await space->WaitAsync();
            } catch (...) {
                // Close cancels the space signal, so a reader whose message was still parked ends
                // here with false.
                co_return false;
            }
            co_return true;
        }
    }

    // Returns a parked message at once or registers a taker and waits. There is a single taker
    // slot, so receives must not overlap.
    asio::awaitable<Received> TakeAsync(std::stop_token cancellation) {
        std::shared_ptr<OneShotCompletion<Received>> taker;
        {
            std::lock_guard lock(mutex_);
            // The parked item is looked at before the stop token, so a message already here is
            // delivered even when cancellation was requested.
            if (item_) {
                Received item = std::move(*item_);
                item_.reset();
                if (space_) std::exchange(space_, nullptr)->TrySetResult();
                co_return item;
            }
            if (closed_) throw ObjectDisposedError("WebSocketTransport");
            if (cancellation.stop_requested()) throw OperationCanceledError();
            taker = std::make_shared<OneShotCompletion<Received>>();
            taker_ = taker;
        }
        // Created after the lock is released: if the stop was already requested, the callback runs
        // right here and completes the taker, and the wait below then throws.
        const std::stop_callback cancel(cancellation, [taker] { taker->TrySetCanceled(); });
        try {
            co_return co_await taker->WaitAsync();
        } catch (const OperationCanceledError&) {
            std::lock_guard lock(mutex_);
            // PutAsync may already have removed this taker, and a later receive may have
            // registered another; only our own may be cleared.
            if (taker_ == taker) taker_.reset();
            throw;
        }
    }

    // Drops a parked message and wakes both sides. The completions are moved out under the lock
    // and finished after it, so that nothing they resume runs while the mutex is held.
    void Close() {
        std::shared_ptr<OneShotCompletion<Received>> taker;
        std::shared_ptr<OneShotCompletion<void>> space;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            taker = std::move(taker_);
            space = std::move(space_);
            item_.reset();
        }
        if (taker) taker->TrySetException(std::make_exception_ptr(ObjectDisposedError("WebSocketTransport")));
        if (space) space->TrySetCanceled();
    }

private:
    std::mutex mutex_;
    bool closed_ = false;
    std::optional<Received> item_;
    std::shared_ptr<OneShotCompletion<Received>> taker_;
    std::shared_ptr<OneShotCompletion<void>> space_;
};

}  // namespace

// The TLS context with its verification rule. Transports share it as const, so it is set up
// completely in the constructor.
struct WebSocketTransport::Tls {
    explicit Tls(std::shared_ptr<const RithmicTrustedCertificates> trusted)
        : Context(ssl::context::tls_client), Trusted(std::move(trusted)) {
        Context.set_verify_mode(ssl::verify_peer);
        Context.set_default_verify_paths();
        // This callback replaces OpenSSL's built-in chain verification, so Validate alone decides:
        // 1 accepts the certificate, 0 fails the handshake. It receives a raw pointer to the set,
        // which the Trusted member keeps alive.
        SSL_CTX_set_cert_verify_callback(
            Context.native_handle(),
            [](X509_STORE_CTX* store, void* trusted) {
                return RithmicCertificates::Validate(store, *static_cast<const RithmicTrustedCertificates*>(trusted)) ? 1 : 0;
            },
            const_cast<RithmicTrustedCertificates*>(Trusted.get()));
    }

    ssl::context Context;
    std::shared_ptr<const RithmicTrustedCertificates> Trusted;
};

// The state behind the transport, held by shared_ptr so that running coroutines and queued strand
// work can outlive the WebSocketTransport object.
struct WebSocketTransport::Impl : std::enable_shared_from_this<WebSocketTransport::Impl> {
    using StrandType = asio::strand<asio::any_io_executor>;
    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    Impl(asio::any_io_executor executor, std::shared_ptr<const Tls> tls)
        : Strand(asio::make_strand(executor)), TlsSettings(std::move(tls)),
          Socket(Strand, const_cast<ssl::context&>(TlsSettings->Context)), Resolver(Strand) {}

    // Moves only forward. A failed connect goes from Connecting straight to Done, so it cannot be
    // retried; an address that does not parse is rejected earlier and leaves Idle.
    enum class Phase { Idle, Connecting, Open, Done };

    // Members are initialised in this order: Socket needs the strand and the TLS context, and
    // Resolver needs the strand. Keep both ahead of them.
    StrandType Strand;
    std::shared_ptr<const Tls> TlsSettings;
    Stream Socket;
    asio::ip::tcp::resolver Resolver;
    Mailbox Inbox;
    // Atomic because Dispose sets it and ReceiveAsync reads it on the caller's thread, outside the
    // strand.
    std::atomic<bool> Disposed{false};
    // On the strand only:
    Phase State = Phase::Idle;
    std::uint64_t WriteId = 0;
    std::uint64_t Writing = 0;

    // On the strand: ends every operation under way.
    void Abort() {
        Resolver.cancel();
        // The socket may be closed already or never have been opened, so the result does not
        // matter; pending operations finish with an error of their own.
        boost::system::error_code ignored;
        beast::get_lowest_layer(Socket).socket().close(ignored);
    }

    // Stop callbacks run on whichever thread requests the stop, so the abort is posted to the
    // strand. The condition is tested there again, since the operation may have finished
    // meanwhile, and the weak pointer keeps a queued abort from prolonging Impl's life.
    void PostAbortIf(std::function<bool(Impl&)> still) {
        asio::post(Strand, [weak = weak_from_this(), still = std::move(still)] {
            if (const auto self = weak.lock(); self && still(*self)) self->Abort();
        });
    }

    asio::awaitable<void> Connect(std::string url, std::stop_token cancellation) {
        const auto self = shared_from_this();
        const Address address = ParseAddress(url);
        if (Disposed) throw ObjectDisposedError("WebSocketTransport");
        if (State != Phase::Idle) throw core::common::InvalidOperationError("La conexión con Rithmic ya se abrió");
        if (cancellation.stop_requested()) throw OperationCanceledError();
        State = Phase::Connecting;
        const std::stop_callback cancel(cancellation, [this] {
            PostAbortIf([](Impl& impl) { return impl.State == Phase::Connecting; });
        });
        try {
            const auto endpoints = co_await Resolver.async_resolve(address.Host, address.Port, asio::use_awaitable);
            co_await beast::get_lowest_layer(Socket).async_connect(endpoints, asio::use_awaitable);
            // Small frames (requests, heartbeats) go out at once.
            beast::get_lowest_layer(Socket).socket().set_option(asio::ip::tcp::no_delay(true));
            SSL* connection = Socket.next_layer().native_handle();
            // The expected identity must be set before the handshake. An IP address is recorded as
            // such and gets no SNI, which carries only DNS names; a host name is used for both SNI
            // and the name check.
            if (address.IsIp) {
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(connection), address.Host.c_str());
            } else {
                SSL_set_tlsext_host_name(connection, address.Host.c_str());
                SSL_set1_host(connection, address.Host.c_str());
            }
            co_await Socket.next_layer().async_handshake(ssl::stream_base::client, asio::use_awaitable);
            // From here the WebSocket stream runs its own timers, and Beast requires the TCP
            // stream's timeout to be off alongside them.
            beast::get_lowest_layer(Socket).expires_never();
            websocket::stream_base::timeout limits{};
            limits.handshake_timeout = OpenHandshakeLimit;
            limits.idle_timeout = IdleTimeout;
            limits.keep_alive_pings = true;
            Socket.set_option(limits);
            Socket.read_message_max(0);  // the read-ahead enforces MaxMessageBytes itself
            Socket.binary(true);
            co_await Socket.async_handshake(address.HostHeader, address.Target, asio::use_awaitable);
        } catch (const boost::system::system_error&) {
            // An abort surfaces as an ordinary system error, so the cause is recovered from the
            // flags: cancellation first, then disposal, otherwise the network or TLS error itself.
            State = Phase::Done;
            if (cancellation.stop_requested()) throw OperationCanceledError();
            if (Disposed) throw ObjectDisposedError("WebSocketTransport");
            throw;
        }
        // Disposal can happen just as the handshake succeeds. Without this check the phase would
        // become Open on a disposed transport.
        if (Disposed) {
            State = Phase::Done;
            throw ObjectDisposedError("WebSocketTransport");
        }
        State = Phase::Open;
        asio::co_spawn(Strand, ReadAhead(self), asio::detached);
    }

    // Holds its own shared_ptr, so Impl lives as long as the loop does; Dispose ends it by closing
    // both the mailbox and the socket.
    static asio::awaitable<void> ReadAhead(std::shared_ptr<Impl> self) {
        for (;;) {
            std::vector<std::uint8_t> bytes;
            auto buffer = asio::dynamic_buffer(bytes);
            boost::system::error_code error;
            // Piece by piece, so that a message above the limit is noticed before it is all held.
            do {
                co_await self->Socket.async_read_some(buffer, ReadPieceBytes, asio::redirect_error(asio::use_awaitable, error));
                // A message of exactly 16 MiB (16,777,216 bytes) still passes; one byte more
                // closes the socket and reaches the receiver as a message_too_big failure.
                if (!error && bytes.size() > MaxMessageBytes) {
                    core::common::AppLog::Warning("Rithmic envió un mensaje de más de " + std::to_string(MaxMessageBytes >> 20) +
                                                  " MiB: se cierra la conexión");
                    self->Abort();
                    error = websocket::error::message_too_big;
                }
            } while (!error && !self->Socket.is_message_done());
            Received item;
            if (!error) item.Data = std::move(bytes);
            else if (error != websocket::error::closed) item.Failure = std::make_exception_ptr(boost::system::system_error(error));
            // An end or a failure is delivered like a message and is the last item. Otherwise the
            // next read starts only once this item was taken, so unread messages do not pile up.
            const bool last = !item.Data;
            if (!co_await self->Inbox.PutAsync(std::move(item)) || last) co_return;
        }
    }

    // Sends one frame as a whole message. The span is not copied, so its bytes must stay valid
    // until the send completes, and sends must not overlap because nothing queues them here.
    asio::awaitable<void> Send(std::span<const std::uint8_t> frame, std::stop_token cancellation) {
        const auto self = shared_from_this();
        if (Disposed) throw ObjectDisposedError("WebSocketTransport");
        if (cancellation.stop_requested()) throw OperationCanceledError();
        const std::uint64_t id = ++WriteId;
        Writing = id;
        // A message cut short would corrupt the stream: a cancelled send ends the connection.
        const std::stop_callback cancel(cancellation, [this, id] {
            // The number ties a late cancellation to its own send: if send 7 has finished and 8 is
            // being written, the abort posted for 7 compares 8 with 7 and does nothing. Numbers
            // start at 1, so 0 means no write.
            PostAbortIf([id](Impl& impl) { return impl.Writing == id; });
        });
        boost::system::error_code error;
        co_await Socket.async_write(asio::buffer(frame.data(), frame.size()), asio::redirect_error(asio::use_awaitable, error));
        Writing = 0;
        if (error) {
            if (cancellation.stop_requested()) throw OperationCanceledError();
            if (Disposed) throw ObjectDisposedError("WebSocketTransport");
            throw boost::system::system_error(error);
        }
    }

    // Does nothing unless the connection is open. A failed or timed-out close handshake is thrown
    // as a system error.
    asio::awaitable<void> Close() {
        const auto self = shared_from_this();
        if (Disposed || State != Phase::Open || !Socket.is_open()) co_return;
        websocket::stream_base::timeout limits{};
        // Beast applies handshake_timeout to the closing handshake too, so the opening limit is
        // replaced by the shorter wait.
        limits.handshake_timeout = CloseWait;
        limits.idle_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        Socket.set_option(limits);
        co_await Socket.async_close(websocket::close_reason(websocket::close_code::normal, "Closing Connection"),
                                    asio::use_awaitable);
    }

    // Only the first call acts. The mailbox is closed at once, which releases a waiting receiver
    // without needing the strand; the socket is closed on the strand, without a closing handshake,
    // and the captured pointer keeps Impl alive until then.
    void Dispose() {
        if (Disposed.exchange(true)) return;
        Inbox.Close();
        asio::dispatch(Strand, [self = shared_from_this()] {
            self->State = Phase::Done;
            self->Abort();
        });
    }
};

std::shared_ptr<const WebSocketTransport::Tls> WebSocketTransport::MakeTls(
    std::shared_ptr<const RithmicTrustedCertificates> trusted) {
    // A null set becomes the empty one, so the verify callback can dereference its pointer
    // unconditionally.
    return std::make_shared<const Tls>(trusted ? std::move(trusted) : RithmicTrustedCertificates::Empty());
}

WebSocketTransport::WebSocketTransport(asio::any_io_executor executor, std::shared_ptr<const Tls> tls)
    : impl_(std::make_shared<Impl>(std::move(executor), std::move(tls))) {}

WebSocketTransport::~WebSocketTransport() { impl_->Dispose(); }

asio::awaitable<void> WebSocketTransport::ConnectAsync(std::string address, std::stop_token cancellation) {
    // The work runs on the strand, while the caller resumes on its own executor.
    co_await asio::co_spawn(impl_->Strand, impl_->Connect(std::move(address), std::move(cancellation)), asio::use_awaitable);
}

asio::awaitable<void> WebSocketTransport::SendAsync(std::span<const std::uint8_t> frame, std::stop_token cancellation) {
    co_await asio::co_spawn(impl_->Strand, impl_->Send(frame, std::move(cancellation)), asio::use_awaitable);
}

asio::awaitable<std::optional<std::vector<std::uint8_t>>> WebSocketTransport::ReceiveAsync(std::stop_token cancellation) {
    if (impl_->Disposed) throw ObjectDisposedError("WebSocketTransport");
    Received item = co_await impl_->Inbox.TakeAsync(std::move(cancellation));
    // A failure of the read-ahead is rethrown to the receiver; an empty optional means that the
    // connection was closed in the regular way.
    if (item.Failure) std::rethrow_exception(item.Failure);
    co_return std::move(item.Data);
}

asio::awaitable<void> WebSocketTransport::CloseAsync() {
    co_await asio::co_spawn(impl_->Strand, impl_->Close(), asio::use_awaitable);
}

asio::awaitable<void> WebSocketTransport::DisposeAsync() {
    // Does not wait for the socket to be closed: that may still be queued on the strand when this
    // returns.
    impl_->Dispose();
    co_return;
}

}  // namespace vc::rithmic
