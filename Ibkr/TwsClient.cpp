/*
 * Runs one connection to the IB Gateway over a blocking socket. Connect opens it and sends the
 * handshake; after that the owner calls ProcessMessages repeatedly, which reads bytes, cuts them
 * into messages and passes them to the handler. The first message must carry the server version,
 * and until it is accepted every request throws. Requests share one path, Send, which encodes a
 * frame and writes it under a lock. The atomic connected_ flag decides who reports the end,
 * whether that is Disconnect, a read error or a refused version.
 */
#include "Ibkr/TwsClient.h"

#include <sys/socket.h>

#include <fmt/format.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "Core/Common/Errors.h"
#include "Ibkr/TwsDecoder.h"
#include "Ibkr/TwsEncoder.h"
#include "Ibkr/TwsFieldReader.h"
#include "Ibkr/TwsFrameWriter.h"
#include "Ibkr/TwsProtocol.h"
#include "Ibkr/TwsReadError.h"

namespace vc::ibkr {

namespace asio = boost::asio;
using asio::ip::tcp;
using core::common::InvalidOperationError;

// The socket is declared after the io_context it refers to, so it is destroyed first.
struct TwsClient::Socket {
    asio::io_context io;
    tcp::socket socket{io};
};

namespace {

constexpr std::size_t ReadChunk = 64 * 1024;
constexpr std::int32_t ConnectFailCode = 502;

std::string ConnectFailure(const std::string& host, int port, const boost::system::error_code& ec) {
    std::string reason;
    if (ec == asio::error::connection_refused)
        reason = "nadie escucha en ese puerto (¿está abierto el Gateway o TWS con el API activado?)";
    else if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again)
        reason = "no se encuentra ese equipo";
    else if (ec == asio::error::timed_out)
        reason = "el equipo no responde";
    else if (ec == asio::error::network_unreachable || ec == asio::error::host_unreachable)
        reason = "no hay ruta hasta ese equipo";
    else
        reason = ec.message();
    return fmt::format("No se pudo conectar con el IB Gateway en {}:{}: {}", host, port, reason);
}

}  // namespace

TwsClient::TwsClient(ITwsHandler& handler) : handler_(handler), socket_(std::make_unique<Socket>()) {}

TwsClient::~TwsClient() {
    // The error code overload keeps a failing close from throwing out of the destructor.
    boost::system::error_code ignored;
    socket_->socket.close(ignored);
}

bool TwsClient::Connect(const std::string& host, int port, std::int32_t clientId) {
    if (used_) throw InvalidOperationError("Este cliente del API ya se usó para una conexión");
    // Set before anything is tried, so a failed attempt also uses the client up and a retry needs
    // a new one.
    used_ = true;
    clientId_ = clientId;
    boost::system::error_code ec;
    tcp::resolver resolver(socket_->io);
    const auto endpoints = resolver.resolve(host, std::to_string(port), ec);
    if (!ec) asio::connect(socket_->socket, endpoints, ec);
    // Catches a failed name lookup as well as a failed connect, since the connect is skipped when
    // ec is already set. The handler gets an Error but no ConnectionClosed, because connected_ was
    // never true.
    if (ec) {
        boost::system::error_code ignored;
        socket_->socket.close(ignored);
        handler_.Error(-1, 0, ConnectFailCode, ConnectFailure(host, port, ec), "");
        return false;
    }
    // Small request frames go out at once instead of being held back to be merged with later ones.
    socket_->socket.set_option(tcp::no_delay(true), ec);
    lastReceived_ = std::chrono::steady_clock::now().time_since_epoch().count();
    // Set before the handshake is written: Closed does nothing while the flag is false, so a
    // failed write would otherwise go unreported.
    connected_ = true;
    if (!Write(TwsFrameWriter::Handshake(TwsProtocol::MinClientVersion, TwsProtocol::MaxClientVersion))) {
        Closed();
        return false;
    }
    return true;
}

void TwsClient::Disconnect() {
    // The exchange lets one caller through. Whichever of Disconnect and Closed comes first shuts
    // the socket down and raises ConnectionClosed; the other returns without effect.
    if (!connected_.exchange(false)) return;
    ShutdownSocket();
    handler_.ConnectionClosed();
}

std::string TwsClient::ConnectionTime() const {
    std::lock_guard lock(infoMutex_);
    return connectionTime_;
}

void TwsClient::ShutdownSocket() noexcept {
    // Shutting down (not closing) wakes a blocked reader while the descriptor stays valid; it is
    // closed when the client goes.
    ::shutdown(socket_->socket.native_handle(), SHUT_RDWR);
}

void TwsClient::Closed() {
    if (!connected_.exchange(false)) return;
    ShutdownSocket();
    handler_.ConnectionClosed();
}

// Handles what is already buffered, then does one blocking read and handles the messages it
// completed. The first pass matters after an exception: a message that threw leaves those behind
// it in the buffer, and the next call takes them up before it waits for new bytes.
void TwsClient::ProcessMessages() {
    const auto handleBuffered = [this] {
        // Checked again before each message, so a handler that disconnects gets none of the
        // messages still buffered.
        while (connected_) {
            std::optional<std::string_view> message;
            try {
                message = input_.Next();
            } catch (const TwsReadError&) {
                // When the framing itself is broken there is no message to name, hence id 0. The
                // start of the next message is no longer known, so the connection ends before the
                // error is passed on.
                failedMessageId_ = 0;
                Closed();
                throw;
            }
            // The buffer holds no complete message; the rest has to come from a later read.
            if (!message) return;
            HandleMessage(*message);
        }
    };
    handleBuffered();
    if (!connected_) return;
    const std::span<char> room = input_.Writable(ReadChunk);
    boost::system::error_code ec;
    // Blocks until some bytes arrive. The peer's close and a local shutdown both end it with an
    // error; after Disconnect the Closed call below finds the flag already cleared and reports
    // nothing twice.
    const std::size_t count = socket_->socket.read_some(asio::buffer(room.data(), room.size()), ec);
    if (ec) {
        Closed();
        return;
    }
    input_.Commit(count);
    if (count > 0) lastReceived_ = std::chrono::steady_clock::now().time_since_epoch().count();
    handleBuffered();
}

void TwsClient::HandleMessage(std::string_view message) {
    // Zero means the handshake is still unanswered, so this message is read as the server's
    // greeting and not dispatched.
    if (serverVersion_ == 0) {
        AcceptServerVersion(message);
        return;
    }
    try {
        TwsDecoder::Dispatch(message, serverVersion_, handler_);
    } catch (...) {
        // Reads the message's first field again to record which id failed; it stays 0 when even
        // that is unreadable. Unlike a framing error, this leaves the connection open, so the
        // caller may go on with the next message.
        failedMessageId_ = 0;
        try {
            failedMessageId_ = TwsFieldReader(message).ReadInt();
        } catch (const TwsReadError&) {
        }
        throw;
    }
}

std::string TwsClient::IncompatibleVersionText(int version) {
    return fmt::format("El IB Gateway habla la versión {} del API y esta aplicación necesita de la {} a la {}: "
                       "actualiza TWS o IB Gateway",
                       version, TwsProtocol::MinServerVersion, TwsProtocol::MaxClientVersion);
}

// Takes the greeting, checks the version range, keeps the connection time and sends StartApi. A
// version outside the range is reported through Error and ends the connection.
void TwsClient::AcceptServerVersion(std::string_view message) {
    TwsFieldReader reader(message);
    int version = 0;
    std::string time;
    try {
        version = reader.ReadInt();
        time = reader.ReadString();
    } catch (const TwsReadError&) {
        // Needed when the version was read but the time was not: the greeting then counts as
        // illegible as a whole.
        version = 0;
    }
    if (version < TwsProtocol::MinServerVersion || version > TwsProtocol::MaxClientVersion) {
        if (version != 0) refusedServerVersion_ = version;
        handler_.Error(-1, 0, ConnectFailCode,
                       version == 0 ? std::string("El IB Gateway no respondió al saludo del API con una versión legible")
                                    : IncompatibleVersionText(version),
                       "");
        Closed();
        return;
    }
    {
        // ConnectionTime can be called from another thread while the reader stores the text here.
        std::lock_guard lock(infoMutex_);
        connectionTime_ = std::move(time);
    }
    TwsFrameWriter w;
    TwsEncoder::StartApi(w, clientId_, "");
    if (!Write(w.Finish())) {
        Closed();
        return;
    }
    // Published last, after StartApi has been written. Send refuses while it is 0, so no request
    // can get ahead of StartApi on the wire.
    serverVersion_ = version;
}

// The lock covers the whole frame, because asio::write may need several partial sends and frames
// from two threads would otherwise mix. On failure it only shuts the socket down: the blocked
// reader wakes and raises ConnectionClosed from its own thread, not from the sender's.
bool TwsClient::Write(std::string_view bytes) {
    std::lock_guard lock(sendMutex_);
    boost::system::error_code ec;
    asio::write(socket_->socket, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) {
        ShutdownSocket();
        return false;
    }
    return true;
}

// The common path of the requests below. Throws before the greeting is accepted, after the
// connection ends and when the write fails, with the same text each time. The encoder runs before
// Send returns, which is why the callers' lambdas can capture string views and other arguments by
// reference.
template <class Encode>
void TwsClient::Send(Encode&& encode) {
    const int version = serverVersion_;
    if (!connected_ || version == 0) throw InvalidOperationError(std::string(NotConnectedText));
    TwsFrameWriter w;
    encode(w, version);
    if (!Write(w.Finish())) throw InvalidOperationError(std::string(NotConnectedText));
}

void TwsClient::ReqPositions() {
    Send([](TwsFrameWriter& w, int) { TwsEncoder::ReqPositions(w); });
}

void TwsClient::CancelPositions() {
    Send([](TwsFrameWriter& w, int) { TwsEncoder::CancelPositions(w); });
}

void TwsClient::ReqAccountSummary(std::int32_t reqId, std::string_view group, std::string_view tags) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::ReqAccountSummary(w, reqId, group, tags); });
}

void TwsClient::ReqPnl(std::int32_t reqId, std::string_view account, std::string_view modelCode) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::ReqPnl(w, reqId, account, modelCode); });
}

void TwsClient::CancelPnl(std::int32_t reqId) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::CancelPnl(w, reqId); });
}

void TwsClient::ReqAccountUpdates(bool subscribe, std::string_view account) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::ReqAccountUpdates(w, subscribe, account); });
}

// Like PlaceOrder, passes the server version on to the encoder; the other requests are encoded
// without it.
void TwsClient::ReqExecutions(std::int32_t reqId, const TwsExecutionFilter& filter) {
    Send([&](TwsFrameWriter& w, int v) { TwsEncoder::ReqExecutions(w, v, reqId, filter); });
}

void TwsClient::ReqAllOpenOrders() {
    Send([](TwsFrameWriter& w, int) { TwsEncoder::ReqAllOpenOrders(w); });
}

// Returning means that the frame was written, not that the order was accepted. The broker's answer
// arrives later through the handler, from ProcessMessages.
void TwsClient::PlaceOrder(std::int32_t orderId, const TwsContract& contract, const TwsOrder& order) {
    Send([&](TwsFrameWriter& w, int v) { TwsEncoder::PlaceOrder(w, v, orderId, contract, order); });
}

void TwsClient::CancelOrder(std::int32_t orderId, const TwsOrderCancel& cancel) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::CancelOrder(w, orderId, cancel); });
}

void TwsClient::ReqContractDetails(std::int32_t reqId, const TwsContract& contract) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::ReqContractDetails(w, reqId, contract); });
}

void TwsClient::ReqMatchingSymbols(std::int32_t reqId, std::string_view pattern) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::ReqMatchingSymbols(w, reqId, pattern); });
}

void TwsClient::ReqHistoricalData(std::int32_t reqId, const TwsContract& contract, std::string_view endDateTime,
                                  std::string_view duration, std::string_view barSize, std::string_view whatToShow,
                                  std::int32_t useRth, std::int32_t formatDate, bool keepUpToDate) {
    Send([&](TwsFrameWriter& w, int) {
        TwsEncoder::ReqHistoricalData(w, reqId, contract, endDateTime, duration, barSize, whatToShow, useRth,
                                      formatDate, keepUpToDate);
    });
}

void TwsClient::ReqHistoricalTicks(std::int32_t reqId, const TwsContract& contract, std::string_view startDateTime,
                                   std::string_view endDateTime, std::int32_t numberOfTicks,
                                   std::string_view whatToShow, std::int32_t useRth, bool ignoreSize) {
    Send([&](TwsFrameWriter& w, int) {
        TwsEncoder::ReqHistoricalTicks(w, reqId, contract, startDateTime, endDateTime, numberOfTicks, whatToShow,
                                       useRth, ignoreSize);
    });
}

void TwsClient::ReqTickByTickData(std::int32_t reqId, const TwsContract& contract, std::string_view tickType,
                                  std::int32_t numberOfTicks, bool ignoreSize) {
    Send([&](TwsFrameWriter& w, int) {
        TwsEncoder::ReqTickByTickData(w, reqId, contract, tickType, numberOfTicks, ignoreSize);
    });
}

// The id must be the one given to ReqTickByTickData, as it is all that names the subscription.
void TwsClient::CancelTickByTickData(std::int32_t reqId) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::CancelTickByTickData(w, reqId); });
}

void TwsClient::ReqMktData(std::int32_t reqId, const TwsContract& contract, std::string_view genericTickList,
                           bool snapshot, bool regulatorySnapshot) {
    Send([&](TwsFrameWriter& w, int) {
        TwsEncoder::ReqMktData(w, reqId, contract, genericTickList, snapshot, regulatorySnapshot);
    });
}

void TwsClient::CancelMktData(std::int32_t reqId) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::CancelMktData(w, reqId); });
}

// Carries no request id: the type is set for the connection and not for a single subscription.
void TwsClient::ReqMarketDataType(std::int32_t marketDataType) {
    Send([&](TwsFrameWriter& w, int) { TwsEncoder::ReqMarketDataType(w, marketDataType); });
}

void TwsClient::ReqSecDefOptParams(std::int32_t reqId, std::string_view underlyingSymbol,
                                   std::string_view futFopExchange, std::string_view underlyingSecType,
                                   std::int32_t underlyingConId) {
    Send([&](TwsFrameWriter& w, int) {
        TwsEncoder::ReqSecDefOptParams(w, reqId, underlyingSymbol, futFopExchange, underlyingSecType, underlyingConId);
    });
}

void TwsClient::ReqCurrentTimeInMillis() {
    Send([](TwsFrameWriter& w, int) { TwsEncoder::ReqCurrentTimeInMillis(w); });
}

}  // namespace vc::ibkr
