#pragma once
// A stand-in for a Rithmic gateway on 127.0.0.1: a TLS WebSocket server (the test's certificate)
// that speaks R|Protocol frames. Each connection is a plant, known by the infra_type of its login;
// the script below says how logins and requests are answered, and the test pushes streamed
// messages, forced logouts, fragmented or raw frames, closes and drops to the sessions of a
// plant. Everything received is recorded in order. All calls are thread-safe; the server runs on
// its own thread.

#include <atomic>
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
    };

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

    // The bars the fake makes for tests: `count` bars of `seconds` ending at marker times from
    // `firstMarker`, prices around `price`.
    static std::vector<rti::ResponseTimeBarReplay> MakeBars(int count, int firstMarker, int seconds, double price);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vc::test
