#pragma once
// The program's main link to Trader Workstation or IB Gateway, for the whole process: its settings
// (kept in "connection.json"), connecting and disconnecting, reconnection after a drop (checked
// every ReconnectPeriod while the last connect succeeded), the link's round trip and clock offset
// (measured every LatencyPeriod), the account figures, positions and the last gateway messages. A
// gateway that goes silent (SilentProbesForStall latency probes in a row unanswered, and no byte
// since) is a lost link: it is said (LastError, RecentMessages, the log), dropped and rebuilt.
// Before that, from SilentProbesToTell such probes on, the link is told the silence (its feeds send
// again what may have been lost once it answers) and Silent says it.
// One lock guards everything; Changed is raised after every change, on the thread where it
// happened, never under the lock. Other links of the program take this connection's client id
// plus a fixed offset.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "App/Connections/IbkrConnectionOptions.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Panel/IbContractLookups.h"
#include "Ibkr/TwsConnectionSettings.h"
#include "Ibkr/TwsConnectionState.h"
#include "Ibkr/TwsGateway.h"
#include "Ibkr/TwsPosition.h"

namespace vc::core::brokers {
class IbOrderFanOut;
}

namespace vc::core::market {
class FeedClock;
}

namespace vc::app::connections {

class IbkrConnection {
public:
    static constexpr std::string_view SettingsFileName = "connection.json";
    static constexpr std::size_t MaxMessages = 30;
    // A client id of older versions that collided between installations; replaced on reading.
    static constexpr std::int32_t LegacyClientId = 17;
    // Fixed offsets from the base client id of the program's other links.
    static constexpr std::int32_t AssetSearchOffset = 1;
    static constexpr std::int32_t QuotesOffset = 2;
    static constexpr std::int32_t GreeksOffset = 3;
    static constexpr std::int32_t OptionChainOffset = 4;
    static constexpr std::int32_t OptionOrdersOffset = 5;

    using Options = IbkrConnectionOptions;

    using Event = ibkr::TwsGateway::Event<void()>;

    // Loads the settings (nothing read or written without a path) and starts both timers; does
    // not connect.
    explicit IbkrConnection(std::optional<std::filesystem::path> settingsPath = std::nullopt, Options options = {});
    // Waits for the settings' saves as a store that goes (at most BackgroundSaves::EndWait).
    ~IbkrConnection();
    IbkrConnection(const IbkrConnection&) = delete;
    IbkrConnection& operator=(const IbkrConnection&) = delete;

    // 1000 + 10 × k for a uniform k in [0, 98900): a multiple of 10 from 1000 to 989990.
    static std::int32_t NewClientId();
    // This machine's gateway (TwsConnectionSettings::DefaultHost), port 4001, a new client id, no
    // account, "CME".
    static ibkr::TwsConnectionSettings DefaultSettings();
    // The file's settings; the defaults when there is no path, no file, or a file that does not
    // read (a bad JSON text or type, an empty "Host", a "Port" outside 1 … 65535). A save of the
    // file not written yet is read in its place. A client id of LegacyClientId is replaced by a new
    // one and handed to the file's writer.
    static ibkr::TwsConnectionSettings LoadSettings(const std::optional<std::filesystem::path>& path);
    // One compact JSON object: "Host", "Port", "ClientId", "Account", "Exchange", "IsLivePort".
    static std::string SettingsText(const ibkr::TwsConnectionSettings& settings);

    ibkr::TwsConnectionSettings Settings() const;
    // While an attempt runs and the link is absent or not connected: Connecting; else the link's.
    ibkr::TwsConnectionState State() const;
    // The current link: none, or possibly one in state Disconnected after a failed attempt.
    std::shared_ptr<ibkr::TwsGateway> Gateway() const;
    // The connection's order fan-out: every link it opens posts its order callbacks there, and every
    // Interactive Brokers trading session on the connection registers with it.
    std::shared_ptr<core::brokers::IbOrderFanOut> OrderFanOut() const;
    std::string Account() const;
    std::vector<std::string> Accounts() const;
    bool LinkToBrokerUp() const;
    std::optional<double> LatencyMs() const;  // only while connected
    // The time of this connection's feed (its gateway's time, learned at every link), for its
    // streams' trades; it outlives the links.
    std::shared_ptr<core::market::FeedClock> FeedTime() const;
    double GatewayArrivalShiftSeconds() const;
    std::string LastError() const;
    // The version of the API the gateway of the last attempt speaks, when this program does not
    // speak it (LastError then says so and what to do); none otherwise.
    std::optional<int> IncompatibleVersion() const;
    // The link was dropped for the gateway's silence, until a new link is up.
    bool Stalled() const;
    // The connected link's gateway has left SilentProbesToTell probes in a row unanswered with
    // nothing received since, until it answers again.
    bool Silent() const;
    // (currency of the net liquidation, net liquidation)
    std::pair<std::string, std::optional<double>> Balance() const;
    std::optional<double> AvailableFundsDollars() const;
    std::optional<double> ClosedPnl() const;
    std::optional<double> OpenPnl() const;
    std::string PnlCurrency() const;
    std::vector<std::string> RecentMessages() const;
    std::vector<ibkr::TwsPosition> Positions() const;
    bool NeedsAccountChoice() const;
    bool AccountAsked() const;
    void SetAccountAsked(bool asked);

    // Hands the settings to the file's writer thread (BackgroundSaves: the connect never waits for
    // the write, whose failure is told there), replaces the link and waits for the gateway (at most
    // AttemptTimeout);
    // completes with the Spanish reason of a failure, none on success. "Ya hay una conexión en
    // curso" at once while another attempt runs.
    boost::asio::awaitable<std::optional<std::string>> ConnectAsync(ibkr::TwsConnectionSettings settings);
    // The link's own account: only saved when no account was; another account: a new connection.
    boost::asio::awaitable<std::optional<std::string>> SelectAccountAsync(std::string account);
    // Closes the link; nothing reconnects afterwards.
    void Disconnect();
    // Stops the timers and closes the link (raises nothing).
    void Dispose();
    // The contract look-ups of the trading panels on this connection (UI thread).
    const std::shared_ptr<core::panel::IbContractLookups>& ContractLookups() const noexcept { return lookups_; }

private:
    class Impl;
    std::shared_ptr<Impl> impl_;
    std::shared_ptr<core::panel::IbContractLookups> lookups_ = std::make_shared<core::panel::IbContractLookups>();

public:
    Event& Changed;
};

}  // namespace vc::app::connections
