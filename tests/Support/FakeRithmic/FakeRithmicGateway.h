#pragma once
// A stand-in for a Rithmic gateway on 127.0.0.1: a TLS WebSocket server (the test's certificate)
// that speaks R|Protocol frames. Each connection is a plant, known by the infra_type of its login;
// the script below says how logins and requests are answered, and the test pushes streamed
// messages, forced logouts, fragmented or raw frames, closes and drops to the sessions of a
// plant. Everything received is recorded in order. All calls are thread-safe; the server runs on
// its own thread.
//
// The order plant keeps the account's working orders (the script's Book): accepted new limit and
// stop orders join it with basket ids "B1", "B2", … (a market order only takes a basket id, unless
// the script lets market orders work), modifies change them, cancels remove them, fills shrink
// them, and a show-orders request replays them as RithmicOrderNotification messages (marked
// is_snapshot) before its final reply, followed by the orders that ended (filled "complete", "cancelled", "rejected", with
// their filled size and average fill price), as the gateway replays the day's orders. A
// position-snapshot request on the PnL plant sends the script's Positions (marked is_snapshot)
// before its final reply, and, when the fake keeps the position, the contract's position as its
// fills made it.
//
// A plant's logins can be held (the link is down and comes back when they are released); a plant
// that is not logged in refuses every request, and what is sent to it meanwhile is lost.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Rithmic/Rti/exchange_order_notification.pb.h"
#include "Rithmic/Rti/instrument_pnl_position_update.pb.h"
#include "Rithmic/Rti/rithmic_order_notification.pb.h"
#include "Support/FakeRithmic/TestCertificates.h"

namespace google::protobuf {
class Message;
}
namespace rti {
class RequestTimeBarReplay;
class ResponseTimeBarReplay;
}  // namespace rti

namespace vc::test {

class FakeRithmicGateway {
public:
    using MessagePtr = std::shared_ptr<const google::protobuf::Message>;

    enum class Login {
        Normal,   // accepted when the system name is one of ValidSystems, else refused listing them
        Error,    // refused with rp_code "3" and "permission denied"
        Silence,  // never answered
    };

    struct Route {
        std::string Exchange;
        std::string Name;
        std::string Status;
        bool IsDefault = false;
    };

    struct Script {
        std::vector<std::string> ValidSystems{"Rithmic Test", "Rithmic 01"};
        std::map<int, Login> Logins;          // by infra type; Normal when absent
        double HeartbeatInterval = 0;         // announced when above 0
        bool AnswerHeartbeats = true;
        // Root symbol → the trading symbols of the front-month reply (parts, then the final one);
        // an empty list or an unknown root answers "7".
        std::map<std::string, std::vector<std::string>> FrontMonths{{"ES", {"ESZ5"}}, {"NQ", {"NQZ5"}}};
        // The bars of a replay request, sent one message per bar and then the final "0"; none
        // (or no function) answers "7".
        std::function<std::vector<rti::ResponseTimeBarReplay>(const rti::RequestTimeBarReplay&)> Bars;
        std::string FcmId = "FCM1";
        std::string IbId = "IB1";
        int UserType = 3;
        std::vector<std::string> Accounts{"ACC-1"};
        std::vector<Route> Routes{{"CME", "Rithmic Paper", "enabled", true}};
        std::set<int> Rejected;               // request templates answered with a Reject
        std::set<int> Silent;                 // request templates never answered
        std::map<int, std::vector<std::string>> Errors;  // request template → rp_code of its error
        std::map<int, std::chrono::milliseconds> Delays;  // request template → how long its answer takes
        // The account's working orders, replayed in this order on show orders.
        std::vector<rti::RithmicOrderNotification> Book;
        // Whether accepted new limit and stop orders join the Book.
        bool KeepsOrders = true;
        // Sent (as InstrumentPnLPositionUpdate) before the final reply to a position snapshot.
        std::vector<rti::InstrumentPnLPositionUpdate> Positions;
        // Called on the server's thread with each keyed request (and its plant) before it is
        // answered; what it returns is sent to that connection first.
        std::function<std::vector<MessagePtr>(int infraType, const google::protobuf::Message& request)> Interject;
        // Accepted market orders work in the Book (price type MARKET, no price) until they fill or
        // are cancelled, as they do while the market is closed or halted.
        bool MarketOrdersWork = false;
        // Otherwise an accepted market order fills whole at this price during its placement: its
        // FILL (and the position update) go out before the reply, as an exchange may send them.
        std::optional<double> MarketFillPrice;
        // A modify or cancel of an order that no longer works is answered with an error ("5").
        bool RefusesEndedOrders = false;
        // Accepted new orders, modifies and cancels are also told to every logged-in order-plant
        // connection as exchange notifications (STATUS, MODIFY, CANCEL), as the order updates the
        // account subscribed to.
        bool NotifiesOrders = false;
        // Fills move the contract's position (one position update to the PnL plant per fill); the
        // position snapshot reports it.
        bool KeepsPosition = false;
        // The position updates the fake sends (the snapshot's, the fills', the day's start) carry no
        // day fill counts, as a gateway that leaves them out.
        bool LeavesFillCountsOut = false;
        // A cancel of a market order that works in the Book finds the market open: the order fills
        // whole at this price first (its FILL, and the position update when the fake keeps the
        // position, go out before the cancel's answer), and the cancel is then answered as that of
        // an order that no longer works.
        std::optional<double> WaitingMarketFillsAtCancel;
        double PointValue = 50;  // of the contract, for the closed profit of the position
    };

    // The contract's position as the fake's fills made it (KeepsPosition).
    struct PositionState {
        int Net = 0;  // long positive
        int Bought = 0;
        int Sold = 0;
        double Average = 0;
        double ClosedPnl = 0;
        bool operator==(const PositionState&) const = default;
    };

    // One execution at the exchange: the FILL notification for the order plant and, when the fake
    // keeps the position, the position update for the PnL plant.
    struct Execution {
        rti::ExchangeOrderNotification Fill;
        std::optional<rti::InstrumentPnLPositionUpdate> Position;
    };

    // The account, symbol and exchange of the orders the fake books and of the messages below.
    static constexpr const char* Account = "ACC-1";
    static constexpr const char* Symbol = "ESZ5";
    static constexpr const char* Exchange = "CME";

    // A server presenting `certificate` (with its key).
    explicit FakeRithmicGateway(TestCertificate certificate);
    ~FakeRithmicGateway();
    FakeRithmicGateway(const FakeRithmicGateway&) = delete;
    FakeRithmicGateway& operator=(const FakeRithmicGateway&) = delete;

    int Port() const noexcept;
    // "wss://<host>:<port>".
    std::string Url(const std::string& host = "localhost") const;

    // Changes the script (applies to the next message handled).
    void Edit(const std::function<void(Script&)>& edit);

    // Every message received from clients of a plant (0: of all plants), in order.
    std::vector<MessagePtr> Received(int infraType = 0) const;
    // Those of one template.
    std::vector<MessagePtr> Received(int infraType, int templateId) const;
    // Called on the server's thread with each received message and its plant, after it is recorded
    // and before it is answered.
    void OnReceived(std::function<void(int infraType, const MessagePtr&)> callback);

    int OpenSessions(int infraType) const;
    // Logins answered successfully, per plant, since the start.
    int Logins(int infraType) const;
    // The close status and reason of every connection a client closed with a handshake.
    std::vector<std::pair<int, std::string>> ClientCloses() const;

    // To every open, logged-in session of the plant:
    void Send(int infraType, const google::protobuf::Message& message);
    void SendRaw(int infraType, std::vector<std::uint8_t> bytes);
    // The frame of `message` as `parts` WebSocket fragments of one message.
    void SendFragmented(int infraType, const google::protobuf::Message& message, int parts);
    void SendForcedLogout(int infraType);
    // The closing handshake with status 1000.
    void CloseSessions(int infraType);
    // The TCP connection cut without any handshake.
    void DropSessions(int infraType);

    // Logins of the plant are left unanswered (a link that stays down) until released; the held
    // ones are then answered. HeldLogins counts those waiting.
    void HoldLogins(int infraType);
    void ReleaseLogins(int infraType);
    int HeldLogins(int infraType) const;
    // Requests of the template (on any plant) are recorded and left unanswered until released (a
    // gateway slow to answer); the held ones are then answered in the order they came.
    void HoldRequests(int templateId);
    void ReleaseRequests(int templateId);
    int HeldRequests(int templateId) const;
    // What the fake streams to the plant's sessions (Send, fills, order updates; not the answers
    // to requests) waits until released, as a plant that lags the other; it then goes out in order
    // to the plant's sessions logged in by then.
    void HoldMessages(int infraType);
    void ReleaseMessages(int infraType);

    // The gateway's trading day changes: the day's fill counts and closed profit start again at 0,
    // the position carries over, and (when the fake keeps the position) its update goes to the PnL
    // plant. Returns that update.
    rti::InstrumentPnLPositionUpdate StartDay();

    // The book as it stands.
    std::vector<rti::RithmicOrderNotification> Book() const;
    // The orders that ended, in the order they ended.
    std::vector<rti::RithmicOrderNotification> Ended() const;
    PositionState CurrentPosition() const;
    // A FILL exchange notification for a booked order (its tag and side), sent to the order plant;
    // the order's open quantity shrinks by `size` and it leaves the book at 0; with KeepsPosition
    // the position update follows on the PnL plant. Returns the notification, so that a test can
    // send it again.
    rti::ExchangeOrderNotification Fill(const std::string& basketId, int size, double price, const std::string& fillId,
                                        int ssboe = 1765000000, int usecs = 0);
    // The same execution without sending anything: the caller sends its two messages in the order
    // it wants, or loses one (its plant is down). An empty fill id takes "F1", "F2", ….
    Execution Execute(const std::string& basketId, int size, double price, const std::string& fillId = "",
                      int ssboe = 1765000000, int usecs = 0);
    // A REJECT exchange notification (status "rejected", the exchange's `text`) for an order the
    // gateway accepted (its tag and side), sent to the order plant; the order leaves the book.
    rti::ExchangeOrderNotification Reject(const std::string& basketId, const std::string& text);
    // The basket id of the last new order accepted ("" before any): a market order's too.
    std::string LastBasket() const;

    // Messages of the fake's account and symbol, for tests to send or to put into the script.
    // A working order notification (status "open", type OPEN) of a limit or a stop.
    static rti::RithmicOrderNotification OrderNotification(const std::string& basketId, const std::string& tag,
                                                           bool buy, bool stop, double price, int quantity);
    // An exchange notification of another type than a fill, with its reason texts.
    static rti::ExchangeOrderNotification ExchangeNotification(rti::ExchangeOrderNotification::NotifyType type,
                                                               const std::string& text = "",
                                                               const std::string& reportText = "",
                                                               const std::string& remarks = "");
    // A position update: net quantity, fills bought and sold, average price, closed profit.
    static rti::InstrumentPnLPositionUpdate Position(int net, int bought, int sold, double average,
                                                     double dayClosedPnl = 0);
    static rti::InstrumentPnLPositionUpdate Position(const PositionState& state);

    // The bars the fake makes for tests: `count` bars of `seconds` ending at marker times from
    // `firstMarker`, prices around `price`.
    static std::vector<rti::ResponseTimeBarReplay> MakeBars(int count, int firstMarker, int seconds, double price);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vc::test
