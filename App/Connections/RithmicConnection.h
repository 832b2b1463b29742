#pragma once
// The program's one Rithmic connection: it connects a saved profile, first the trading account
// (order and PnL plants), then the market-data hub (ticker and history plants), and publishes a
// small state (0 disconnected, 1 connecting, 2 connected, with or without market data), the
// account, the hub, the account figures, the last error and the latest 30 connection messages.
// Every change raises Changed, without arguments, on the thread where it happened; listeners read
// the properties themselves and move to their own thread. When a plant gives up reconnecting for
// good (the gateway refused the login, or logged the session out for another one), the whole
// connection is released and reads disconnected, with the reason as LastError and as a message.
//
// The password travels only inside the credentials given to the Rithmic client; it never reaches
// a message, a log line or LastError.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Common/CatchingCombiner.h"
#include "Core/Common/OneShotCompletion.h"
#include "Core/Connections/Connection.h"
#include "Rithmic/IRithmicTransportFactory.h"
#include "Rithmic/RithmicAccountSummary.h"
#include "Rithmic/RithmicCredentials.h"
#include "Rithmic/RithmicTiming.h"

namespace vc::rithmic {
class RithmicDataHub;
class RithmicTradingAccount;
}  // namespace vc::rithmic

namespace vc::app::connections {

class RithmicConnection final {
public:
    static constexpr std::size_t MaxMessages = 30;
    static constexpr std::string_view AppName = "VeltranoCharts";
    static constexpr std::string_view AppVersion = "1.0";
    static constexpr int Disconnected = 0;
    static constexpr int Connecting = 1;
    static constexpr int Connected = 2;

    // How the plants reach the gateway (tests: their own trust and short timings); the defaults
    // are the program's.
    struct Options {
        rithmic::RithmicTransportChooser Chooser;
        std::optional<rithmic::RithmicTiming> Timing;
    };

    explicit RithmicConnection(Options options = {});
    ~RithmicConnection();
    RithmicConnection(const RithmicConnection&) = delete;
    RithmicConnection& operator=(const RithmicConnection&) = delete;

    int State() const;
    std::string ConnectionName() const;
    std::string LastError() const;
    std::shared_ptr<rithmic::RithmicTradingAccount> Account() const;
    std::shared_ptr<rithmic::RithmicDataHub> DataHub() const;
    std::optional<rithmic::RithmicAccountSummary> Summary() const;
    // Oldest first, each "HH:mm:ss  text" in local time.
    std::vector<std::string> RecentMessages() const;

    // Connects the profile (after releasing a previous connection); none on success, else the
    // error text. Failures of the market data alone leave the connection up for trading.
    boost::asio::awaitable<std::optional<std::string>> ConnectAsync(core::connections::Connection profile);
    // Releases the hub and the account, then raises Changed.
    boost::asio::awaitable<void> DisconnectAsync();
    // Releases them without raising Changed, after cancelling a connect under way and waiting for
    // it to end; no connect starts afterwards.
    boost::asio::awaitable<void> DisposeAsync();

    void AddMessage(const std::string& text);

    // The credentials of a profile: address, system and user trimmed, the password as stored, the
    // program's name and version.
    static rithmic::RithmicCredentials CredentialsOf(const core::connections::Connection& profile);

    boost::signals2::signal<void(), core::common::CatchingCombiner> Changed{
        core::common::CatchingCombiner("RithmicConnection.Changed")};

private:
    boost::asio::awaitable<std::shared_ptr<rithmic::RithmicDataHub>> OpenDataHubAsync(
        const core::connections::Connection& profile, std::stop_token cancellation);
    boost::asio::awaitable<void> DisconnectCoreAsync();
    // A plant of `source` (the account or the hub in use) stopped for good.
    void OnStopped(const void* source, const std::string& text);
    boost::asio::awaitable<void> StopAsync(std::string text);
    // Waits for a release started by OnStopped.
    boost::asio::awaitable<void> AwaitStopAsync();

    const Options options_;
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    std::shared_ptr<rithmic::RithmicTradingAccount> account_;
    std::shared_ptr<rithmic::RithmicDataHub> dataHub_;
    std::string lastError_;
    std::string connectionName_;
    std::optional<rithmic::RithmicAccountSummary> summary_;
    bool connecting_ = false;
    // The connect under way: how to cancel it, and its end.
    std::stop_source connectStop_;
    std::shared_ptr<core::common::OneShotCompletion<void>> connectEnded_;
    std::shared_ptr<core::common::OneShotCompletion<void>> stopping_;
    bool disposing_ = false;
};

}  // namespace vc::app::connections
