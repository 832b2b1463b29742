/*
 * A real loopback socket serves scripted answers through blocking calls: one thread accepts, and a
 * thread per connection reads requests in a loop, so a kept-alive client can ask several times. A
 * request is recorded first, then passed to the current handler, whose reply decides delay, drop
 * or form of answer. The handler, the recorded requests, the connection lists and the stop flag
 * are shared under one mutex. Stopping sets the flag, wakes delayed answers and the accept call,
 * then joins the threads, so the server can be destroyed with none of them running.
 */
#pragma once
// An HTTP/1.1 server on 127.0.0.1 (a free port) for tests of the program's HTTP callers: it records
// every request and answers each one as the test's handler says, after an optional delay, or drops
// the connection without an answer. Given a certificate it speaks HTTPS (see TestCertificates).

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Support/FakeRithmic/TestCertificates.h"

namespace vc::test {

struct LoopbackHttpRequest {
    std::string Method;
    std::string Target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;

    // The first header of that name (letter case ignored), or "".
    std::string Header(const std::string& name) const {
        for (const auto& [n, v] : Headers)
            if (boost::beast::iequals(n, name)) return v;
        return {};
    }
};

// The fields apply in a fixed order: Delay passes first, then Drop wins over what follows, then
// OmitLength or CutAfter selects the hand-written answer; otherwise Beast writes a normal one.
struct LoopbackHttpReply {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/json";
    std::chrono::milliseconds Delay{0};  // before answering; cut short when the server stops
    bool Drop = false;                    // close the connection without an answer
    bool OmitLength = false;              // no Content-Length: the body ends when the connection closes
    std::optional<std::size_t> CutAfter;  // announce the whole body, send this many bytes, then close
};

class LoopbackHttpServer {
public:
    using Request = LoopbackHttpRequest;
    using Reply = LoopbackHttpReply;
    using Handler = std::function<Reply(const Request&)>;

    // The port is bound and listening before the constructor returns, so a client may connect at
    // once. The default handler answers 200 with an empty body.
    explicit LoopbackHttpServer(Handler handler = [](const Request&) { return Reply{}; },
                                std::optional<TestCertificate> certificate = std::nullopt)
        : handler_(std::move(handler)),
          acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}),
          port_(acceptor_.local_endpoint().port()) {
        // The TLS context is filled before the accept thread starts and not changed afterwards,
        // which is why the threads read it without the lock.
        if (certificate) {
            tls_.emplace(boost::asio::ssl::context::tls_server);
            tls_->use_certificate_chain(boost::asio::buffer(certificate->CertificatePem));
            tls_->use_private_key(boost::asio::buffer(certificate->KeyPem), boost::asio::ssl::context::pem);
        }
        acceptThread_ = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackHttpServer() { Stop(); }

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    unsigned short Port() const { return port_; }
    std::string Url(const std::string& path = "") const {
        // The path is appended as given, so it needs its leading slash. The host is the literal
        // address, which a certificate must cover if the client checks names.
        return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(Port()) + path;
    }

    // Counts for requests recorded from now on; one already taken up keeps the handler it copied.
    void SetHandler(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    // A copy, so a test can inspect it while further requests arrive.
    std::vector<Request> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Stops answering: held answers are dropped, connections closed. Stopping again does nothing.
    void Stop() {
        const unsigned short port = Port();
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            stopped_ = true;
            boost::system::error_code ignored;
            for (auto& socket : sockets_) socket->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        }
        // The flag is set before this and before the knock below; a knock accepted earlier would
        // be served as an ordinary connection and the loop would block in accept again.
        wake_.notify_all();
        {
            // A blocking accept does not return when the acceptor is closed: a last connection wakes it.
            boost::asio::ip::tcp::socket knock(io_);
            boost::system::error_code ignored;
            knock.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ignored);
        }
        // Joined without the mutex, which the accept loop needs in order to see the flag. Once it
        // has ended nothing adds to connections_, so the list can be walked unlocked. A handler
        // must not call Stop, because its own thread is among those joined.
        if (acceptThread_.joinable()) acceptThread_.join();
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        for (std::thread& t : connections_) t.join();
    }

private:
    void AcceptLoop() {
        for (;;) {
            auto socket = std::make_shared<boost::asio::ip::tcp::socket>(io_);
            boost::system::error_code ec;
            acceptor_.accept(*socket, ec);
            // Checking the flag and registering the connection happen under one lock: either Stop
            // finds the socket in the list and shuts it down, or this loop sees the flag and
            // leaves.
            std::lock_guard lock(mutex_);
            if (ec || stopped_) return;
            sockets_.push_back(socket);
            connections_.emplace_back([this, socket] {
                if (!tls_) return Serve(*socket, *socket);
                boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> stream(*socket, *tls_);
                boost::system::error_code handshake;
                stream.handshake(boost::asio::ssl::stream_base::server, handshake);
                // A client that rejects the certificate ends here, so it leaves no recorded
                // request.
                if (!handshake) Serve(stream, *socket);
            });
        }
    }

    template <class Stream>
    void Serve(Stream& stream, boost::asio::ip::tcp::socket& socket) {
        namespace http = boost::beast::http;
        // Outlives the single request, since a read may already have taken in bytes of the next
        // one.
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> in;
            boost::system::error_code ec;
            http::read(stream, buffer, in, ec);
            if (ec) return;
            Request recorded{std::string(in.method_string()), std::string(in.target()), {}, in.body()};
            for (const auto& field : in) recorded.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(recorded);
                // Copied so that it runs outside the lock: a handler may itself call Requests or
                // SetHandler, and a slow one doesn't hold up other connections. Handlers can
                // therefore run at the same time on several threads.
                handler = handler_;
            }
            const Reply reply = handler(recorded);
            {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, reply.Delay, [this] { return stopped_; });
                if (stopped_) return;
            }
            if (reply.Drop) {
                // Shuts down the TCP socket itself, so under HTTPS the client gets no TLS closing
                // message either.
                socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
                return;
            }
            if (reply.OmitLength || reply.CutAfter) {
                WriteRaw(stream, socket, reply);
                return;
            }
            http::response<http::string_body> out{static_cast<http::status>(reply.Status), in.version()};
            out.set(http::field::content_type, reply.ContentType);
            out.keep_alive(in.keep_alive());
            out.body() = reply.Body;
            // Derives Content-Length from the body, so it must come after the body is set.
            out.prepare_payload();
            http::write(stream, out, ec);
            if (ec || !in.keep_alive()) return;
        }
    }

    // An answer that Beast would refuse to write: no length, or a body shorter than announced.
    template <class Stream>
    static void WriteRaw(Stream& stream, boost::asio::ip::tcp::socket& socket, const Reply& reply) {
        std::string head = "HTTP/1.1 " + std::to_string(reply.Status) + " X\r\nContent-Type: " + reply.ContentType +
                           "\r\nConnection: close\r\n";
        if (!reply.OmitLength) head += "Content-Length: " + std::to_string(reply.Body.size()) + "\r\n";
        head += "\r\n";
        // With a 10-byte body and CutAfter 4, the head announces 10 and 4 bytes follow; CutAfter
        // 50 is capped at 10. If OmitLength is set too, the 4 bytes go out with no length
        // announced.
        const std::size_t bodyBytes = reply.CutAfter ? std::min(*reply.CutAfter, reply.Body.size()) : reply.Body.size();
        boost::system::error_code ec;
        boost::asio::write(stream, boost::asio::buffer(head), ec);
        if (!ec) boost::asio::write(stream, boost::asio::buffer(reply.Body.data(), bodyBytes), ec);
        // The explicit shutdown is what ends the body for the client: sockets_ still holds the
        // socket, so returning from here would not close it.
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    }

    Handler handler_;
    std::optional<boost::asio::ssl::context> tls_;
    // Declared before the acceptor and the sockets, which use it and must be destroyed first.
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_;
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> sockets_;
    std::vector<std::thread> connections_;
    std::vector<Request> requests_;
};

}  // namespace vc::test
