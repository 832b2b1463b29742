#pragma once
// A stand-in for Trader Workstation / IB Gateway on 127.0.0.1 (a free port), for tests and
// benchmarks: it speaks the TWS API text protocol, answers the handshake as scripted, records every
// request of every client, answers the requests its script covers and lets the test push any
// message, drop the clients or refuse connections. Several clients may connect at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsRecords.h"

namespace vc::test {

// One request as the fake read it.
struct FakeRequest {
    int Connection = 0;  // 1, 2, … in the order the clients connected
    int ClientId = -1;   // from the client's startApi; -1 before it
    FakeFields Fields;

    int Id() const { return Fields.empty() ? -1 : std::stoi(Fields[0]); }
};

class FakeTwsGateway {
public:
    struct Script {
        int ServerVersion = 200;  // answered to every handshake, whatever it is
        bool Silent = false;      // never answer the handshake
        std::string ConnectionTime = "20240301 10:00:00 EST";
        int NextValidId = 1;                // announced after startApi, above every order id used; 0: never
        std::map<int, int> NextValidIdFor;  // by client id: announced to that client instead, as given
        std::string Accounts = "DU111111";  // managedAccounts after startApi; empty: not sent
        bool StartupNotices = true;         // notices 2104, 2106 and 2158 after startApi
        int ReceiveBufferBytes = 0;         // a small socket receive buffer makes large sends arrive in parts
        int Port = 0;                       // 0: a free port
        std::string Address = "127.0.0.1";  // any loopback address (a fixed port there is rarely taken)
    };

    class Connection;
    using Hook = std::function<void(Connection&, const FakeRequest&)>;

    explicit FakeTwsGateway(Script script);
    FakeTwsGateway() : FakeTwsGateway(Script{}) {}
    ~FakeTwsGateway();
    FakeTwsGateway(const FakeTwsGateway&) = delete;
    FakeTwsGateway& operator=(const FakeTwsGateway&) = delete;

    int Port() const noexcept { return port_; }
    // A port on 127.0.0.1 where nothing listens.
    static int RefusedPort();

    // Scripted answers (each may be changed at any time).
    // reqContractDetails: by symbol (and security type when the request names one), else conId.
    void SetContractDetails(std::vector<FakeContractDetails> details);
    void SetBars(std::vector<FakeBar> bars);  // reqHistoricalData, then its end
    // reqHistoricalData of one contract id and bar size ("1 day"): these bars instead.
    void SetBarsFor(int conId, const std::string& barSize, std::vector<FakeBar> bars);
    // reqMktData of a contract named by its id (or, without one, by its symbol): these
    // (field, price) ticks at once, such as the delayed fields 66, 67, 68 and 75.
    void SetPrices(const std::string& conIdOrSymbol, std::vector<std::pair<int, double>> ticks);
    // reqMatchingSymbols: these matches (contract and derivative security types); unanswered until set.
    void SetSymbolSamples(std::vector<std::pair<FakeContract, std::vector<std::string>>> matches);
    // Requests that match get no scripted answer (the hook still runs); a tick-by-tick
    // subscription among them streams nothing.
    void LeaveUnanswered(std::function<bool(const FakeRequest&)> predicate);
    void QueueTickReply(FakeTickReply reply);                           // the next reqHistoricalTicks
    void SetPositions(std::vector<FakePosition> positions);             // reqPositions, then positionEnd
    void SetOpenOrders(std::vector<FakeOrder> orders);                  // reqAllOpenOrders, then openOrderEnd
    void SetExecutions(std::vector<FakeExecution> executions);          // reqExecutions, then execDetailsEnd
    void SetGatewayTime(std::int64_t ms);                               // reqCurrentTimeInMillis
    // Runs after the scripted answer of every request, on the connection's thread. Returns once
    // the hook it replaces runs no more: its owner may go after replacing it.
    void OnRequest(Hook hook);
    // An order id in use (placed by a client, or put there by the test): the next valid id a
    // handshake announces is above it.
    void UseOrderId(int orderId);

    // To every client whose API has started.
    void SendToAll(const FakeFields& fields);
    void SendRawToAll(const std::string& bytes);
    // One frame, one byte per write.
    void SendByteByByteToAll(const FakeFields& fields);
    // A trade / a quote to every tick-by-tick subscription of that kind.
    void SendTrade(std::int64_t time, double price, const std::string& size);
    void SendQuote(std::int64_t time, double bid, double ask, const std::string& bidSize = "5",
                   const std::string& askSize = "7");
    void SendError(int id, int code, const std::string& text);
    // Closes every client's socket.
    void DropClients();
    // The gateway loses the data subscriptions of every client (as its link to the broker does
    // before notice 1101): the tick-by-tick streams bring nothing more until asked again.
    void LoseDataSubscriptions();

    // The tick-by-tick subscriptions (request id, tick type) of the clients still connected.
    std::vector<std::pair<int, std::string>> TickSubscriptions() const;
    // Client ids of the clients still connected, in connection order.
    std::vector<int> ConnectedClientIds() const;

    std::vector<FakeRequest> Requests() const;
    std::vector<FakeRequest> RequestsWithId(int id) const;
    // The version texts of the handshakes received ("v100..200").
    std::vector<std::string> Handshakes() const;
    // Waits until the requests satisfy the predicate; false at the time-out.
    bool WaitFor(const std::function<bool(const std::vector<FakeRequest>&)>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    bool WaitForRequest(int id, std::size_t count = 1,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Waits until this many handshakes arrived.
    bool WaitForHandshakes(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    friend class Connection;
    void AcceptLoop();
    // The scripted answer to a request, after applying its effects on the script (a lost
    // subscription is not made).
    std::vector<FakeFields> Answer(Connection& c, const FakeRequest& r, bool lost);
    std::vector<std::shared_ptr<Connection>> Started() const;

    Script script_;
    int port_ = 0;
    int listenFd_ = -1;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<FakeRequest> requests_;
    std::vector<std::string> handshakes_;
    std::vector<FakeContractDetails> details_;
    std::vector<FakeBar> bars_;
    std::deque<FakeTickReply> tickReplies_;
    std::vector<FakePosition> positions_;
    std::vector<FakeOrder> openOrders_;
    std::vector<FakeExecution> executions_;
    std::int64_t gatewayTime_ = 1709283600123;
    int highestOrderId_ = 0;
    std::map<std::pair<int, std::string>, std::vector<FakeBar>> barsFor_;
    std::map<std::string, std::vector<std::pair<int, double>>> prices_;
    std::optional<std::vector<std::pair<FakeContract, std::vector<std::string>>>> symbolSamples_;
    std::function<bool(const FakeRequest&)> unanswered_;
    Hook hook_;
    std::shared_mutex hookRunning_;  // shared while a hook runs
};

// One client's socket at the fake.
class FakeTwsGateway::Connection {
public:
    Connection(FakeTwsGateway& owner, int fd, int number);
    ~Connection();

    int Number() const noexcept { return number_; }
    int Version() const noexcept { return owner_.script_.ServerVersion; }
    void Send(const FakeFields& fields) { SendRaw(FakeTwsFrames::Frame(fields)); }
    void SendRaw(const std::string& bytes);
    void SendByteByByte(const std::string& bytes);
    void Drop() noexcept;
    void Join();
    bool Started() const noexcept { return started_; }
    // The client closed the socket, or the fake dropped it.
    bool Closed() const noexcept { return closed_; }
    int ClientId() const noexcept { return clientId_; }

private:
    friend class FakeTwsGateway;
    void Run();
    bool ReadExactly(char* out, std::size_t count);

    FakeTwsGateway& owner_;
    int fd_;
    int number_;
    std::atomic<bool> started_{false};
    std::atomic<bool> closed_{false};
    std::atomic<int> clientId_{-1};
    // Held for every write, and while a request's answer is made and sent: the answer and what
    // the test sends meanwhile reach the client in the order they were made, as from the real
    // gateway.
    std::recursive_mutex writeMutex_;
    std::mutex subscriptionsMutex_;
    std::vector<std::pair<int, std::string>> subscriptions_;  // tick-by-tick request id and tick type
    std::thread thread_;
};

}  // namespace vc::test
