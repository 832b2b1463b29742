#pragma once
// Our client of the TWS API socket protocol: one TCP connection to Trader Workstation or IB Gateway.
// Connect opens the socket and sends the handshake; the thread that then calls ProcessMessages in
// a loop reads the gateway's answer (a server version from TwsProtocol::MinServerVersion to
// TwsProtocol::MaxClientVersion, anything else ends the connection like a refused connect), starts
// the API and turns every later message into a callback of the handler. Requests may come from any
// thread: each frame goes out whole under one send lock. A client connects once; a new connection
// takes a new client.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "Ibkr/ITwsHandler.h"
#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsExecutionFilter.h"
#include "Ibkr/TwsFrameBuffer.h"
#include "Ibkr/TwsOrder.h"
#include "Ibkr/TwsOrderCancel.h"

namespace vc::ibkr {

class TwsFrameWriter;

class TwsClient {
public:
    // "Sin conexión con el IB Gateway": what every request raises while the client is not connected
    // and started.
    static constexpr std::string_view NotConnectedText = "Sin conexión con el IB Gateway";

    explicit TwsClient(ITwsHandler& handler);
    ~TwsClient();
    TwsClient(const TwsClient&) = delete;
    TwsClient& operator=(const TwsClient&) = delete;

    // Opens the socket and sends the handshake, without waiting for the answer. When the socket
    // does not open, Error(-1, 0, 502, Spanish reason) goes to the handler on this thread and the
    // result is false. An InvalidOperationError when called a second time.
    bool Connect(const std::string& host, int port, std::int32_t clientId);

    // The socket is open (the handshake may still be under way).
    bool IsConnected() const noexcept { return connected_.load(); }

    // Closes the socket; the handler's ConnectionClosed runs on this thread, once. Nothing when not
    // connected.
    void Disconnect();

    // When bytes last came from the gateway (the connect before any); the epoch before Connect.
    std::chrono::steady_clock::time_point LastReceived() const noexcept {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastReceived_.load()));
    }

    // The version the gateway answered, 0 until then.
    int ServerVersion() const noexcept { return serverVersion_.load(); }
    // The version the gateway answered when this client does not speak it (the connection then
    // ended); 0 otherwise.
    int RefusedServerVersion() const noexcept { return refusedServerVersion_.load(); }
    // What to tell of a gateway that speaks `version` of the API: the versions this client speaks
    // and that TWS or IB Gateway must be updated.
    static std::string IncompatibleVersionText(int version);
    // The gateway's connection time text, empty until the handshake is answered.
    std::string ConnectionTime() const;

    // On the reading thread: handles the messages already received, then waits for more bytes and
    // handles those. Returns at once when not connected. A message that does not read raises a
    // TwsReadError after the messages before it were handled; the ones after it stay buffered for
    // the next call. A corrupt length ends the connection (ConnectionClosed) and raises a
    // TwsReadError.
    void ProcessMessages();
    // The id of the message whose reading or handling raised the last error of ProcessMessages;
    // 0 when no message's id could be read (a corrupt length, a message without an id).
    int FailedMessageId() const noexcept { return failedMessageId_; }

    // Requests (TWS API names). Each raises an InvalidOperationError with NotConnectedText while
    // the client is not connected and started, or when the frame cannot be sent.
    void ReqPositions();
    void CancelPositions();
    void ReqAccountSummary(std::int32_t reqId, std::string_view group, std::string_view tags);
    void ReqPnl(std::int32_t reqId, std::string_view account, std::string_view modelCode);
    void CancelPnl(std::int32_t reqId);
    void ReqAccountUpdates(bool subscribe, std::string_view account);
    void ReqExecutions(std::int32_t reqId, const TwsExecutionFilter& filter);
    void ReqAllOpenOrders();
    void PlaceOrder(std::int32_t orderId, const TwsContract& contract, const TwsOrder& order);
    void CancelOrder(std::int32_t orderId, const TwsOrderCancel& cancel);
    void ReqContractDetails(std::int32_t reqId, const TwsContract& contract);
    void ReqMatchingSymbols(std::int32_t reqId, std::string_view pattern);
    void ReqHistoricalData(std::int32_t reqId, const TwsContract& contract, std::string_view endDateTime,
                           std::string_view duration, std::string_view barSize, std::string_view whatToShow,
                           std::int32_t useRth, std::int32_t formatDate, bool keepUpToDate);
    void ReqHistoricalTicks(std::int32_t reqId, const TwsContract& contract, std::string_view startDateTime,
                            std::string_view endDateTime, std::int32_t numberOfTicks, std::string_view whatToShow,
                            std::int32_t useRth, bool ignoreSize);
    void ReqTickByTickData(std::int32_t reqId, const TwsContract& contract, std::string_view tickType,
                           std::int32_t numberOfTicks, bool ignoreSize);
    void CancelTickByTickData(std::int32_t reqId);
    void ReqMktData(std::int32_t reqId, const TwsContract& contract, std::string_view genericTickList, bool snapshot,
                    bool regulatorySnapshot);
    void CancelMktData(std::int32_t reqId);
    // 1 live, 2 frozen, 3 delayed, 4 delayed-frozen.
    void ReqMarketDataType(std::int32_t marketDataType);
    void ReqSecDefOptParams(std::int32_t reqId, std::string_view underlyingSymbol, std::string_view futFopExchange,
                            std::string_view underlyingSecType, std::int32_t underlyingConId);
    void ReqCurrentTimeInMillis();

private:
    struct Socket;

    // Encodes with the answered version and sends the frame whole.
    template <class Encode>
    void Send(Encode&& encode);
    // Writes under the send lock; false when the socket failed (it is then shut down).
    bool Write(std::string_view bytes);
    void HandleMessage(std::string_view message);
    void AcceptServerVersion(std::string_view message);
    // The reading side found the connection gone: close once and tell the handler.
    void Closed();
    void ShutdownSocket() noexcept;

    ITwsHandler& handler_;
    std::unique_ptr<Socket> socket_;
    std::atomic<bool> connected_{false};
    std::atomic<int> serverVersion_{0};
    std::atomic<int> refusedServerVersion_{0};
    std::atomic<std::chrono::steady_clock::rep> lastReceived_{0};
    bool used_ = false;
    std::int32_t clientId_ = 0;
    std::mutex sendMutex_;
    mutable std::mutex infoMutex_;
    std::string connectionTime_;
    TwsFrameBuffer input_;  // the reading thread's alone
    int failedMessageId_ = 0;  // the reading thread's alone
};

}  // namespace vc::ibkr
