#pragma once
// The trading side of one saved Rithmic connection: an order plant and then a PnL plant with the
// connection's credentials; it reads which account the user trades and its trade routes,
// subscribes to the account's order updates and profit-and-loss updates, reports the account's
// figures, renews both subscriptions after its plants log in again (its sessions then read what
// changed meanwhile: the orders and their fills, the position), and creates the trading
// sessions of its instruments, handing each every unsolicited message of both plants.
//
// SummaryChanged and ConnectionMessage are raised on the plants' tasks; subscribers move them to
// their thread. OpenAsync and DisposeAsync are called one at a time. Owned through a shared_ptr:
// the plants' hooks and handlers hold it weakly.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Brokers/ExitClaims.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Market/Instrument.h"
#include "Rithmic/IRithmicTransportFactory.h"
#include "Rithmic/RithmicAccountIdentity.h"
#include "Rithmic/RithmicAccountSummary.h"
#include "Rithmic/RithmicCredentials.h"
#include "Rithmic/RithmicOrdersPlacedWhileAway.h"
#include "Rithmic/RithmicPlantPair.h"
#include "Rithmic/RithmicSessionTiming.h"
#include "Rithmic/RithmicTiming.h"

namespace google::protobuf {
class Message;
}
namespace rti {
class AccountPnLPositionUpdate;
}

namespace vc::rithmic {

class RithmicPlant;
class RithmicTradingSession;

class RithmicTradingAccount final : public std::enable_shared_from_this<RithmicTradingAccount> {
public:
    template <class Signature>
    using Event = boost::signals2::signal<Signature, core::common::CatchingCombiner>;

    // Nothing is connected.
    RithmicTradingAccount(std::string name, RithmicCredentials credentials, RithmicTransportChooser chooser = {},
                          std::optional<RithmicTiming> timing = std::nullopt,
                          std::optional<RithmicSessionTiming> sessionTiming = std::nullopt);
    ~RithmicTradingAccount();
    RithmicTradingAccount(const RithmicTradingAccount&) = delete;
    RithmicTradingAccount& operator=(const RithmicTradingAccount&) = delete;

    const std::string& Name() const noexcept { return name_; }
    // The system name in use (corrected after a refused login).
    std::string SystemName() const { return plants_.SystemName(); }

    // Connects both plants (correcting the system name once), reads the identity, subscribes to
    // order and profit-and-loss updates and installs the renewals. A failure after the plants
    // connected disposes them and propagates unchanged.
    boost::asio::awaitable<void> OpenAsync(std::stop_token cancellation = {});

    // None before a successful open.
    std::optional<RithmicAccountIdentity> Identity() const;

    // A started session for `contract` (the instrument's Rithmic symbol) that receives the plants'
    // messages from now on. InvalidOperationError "La cuenta <name> de Rithmic no está conectada"
    // before a successful open; a session that fails to start is removed, disposed and its failure
    // raised.
    boost::asio::awaitable<std::shared_ptr<RithmicTradingSession>> CreateSessionAsync(
        core::market::Instrument instrument, std::string contract, std::int32_t maxQuantity,
        std::stop_token cancellation = {});
    // Removes the session and disposes it.
    boost::asio::awaitable<void> CloseSessionAsync(std::shared_ptr<RithmicTradingSession> session);
    // The open sessions, in creation order.
    std::vector<std::shared_ptr<RithmicTradingSession>> Sessions() const;

    // Silences the drop warnings, disposes the sessions, then the plants (the order plant first).
    boost::asio::awaitable<void> DisposeAsync();

    std::shared_ptr<RithmicPlant> OrderPlant() const { return plants_.First(); }
    std::shared_ptr<RithmicPlant> PnlPlant() const { return plants_.Second(); }

    Event<void(const RithmicAccountSummary&)> SummaryChanged{core::common::CatchingCombiner("RithmicTradingAccount.SummaryChanged")};
    Event<void(const std::string&)> ConnectionMessage{core::common::CatchingCombiner("RithmicTradingAccount.ConnectionMessage")};
    // A plant gave up reconnecting for good (RithmicPlant::Stopped), with its text; the account is
    // then useless until it is opened again.
    Event<void(const std::string&)> Stopped{core::common::CatchingCombiner("RithmicTradingAccount.Stopped")};

    // The figures of an account update of this account: nothing when the balance or the closed
    // profit does not parse; an open profit that does not parse keeps the last one that did.
    void ReportSummary(const rti::AccountPnLPositionUpdate& update);

private:
    boost::asio::awaitable<RithmicAccountIdentity> ReadIdentityAsync(RithmicPlant& orderPlant, std::stop_token cancellation);
    boost::asio::awaitable<void> SubscribeOrdersAsync(std::stop_token cancellation);
    boost::asio::awaitable<void> SubscribePnlAsync(std::stop_token cancellation);
    boost::asio::awaitable<void> OnOrderPlantLoggedInAsync();
    void OnOrderPlantMessage(const std::shared_ptr<const google::protobuf::Message>& message);
    void OnPnlPlantMessage(const std::shared_ptr<const google::protobuf::Message>& message);
    void RemoveSession(const std::shared_ptr<RithmicTradingSession>& session);
    void OnConnectionLost();

    const std::string name_;
    const std::optional<RithmicSessionTiming> sessionTiming_;
    RithmicPlantPair plants_;
    std::atomic<bool> disposing_{false};
    mutable std::mutex mutex_;
    std::optional<RithmicAccountIdentity> identity_;
    std::vector<boost::signals2::scoped_connection> connections_;
    // The sticky open profit, written only by the PnL plant's read loop.
    std::optional<double> lastOpenPnl_;
    mutable std::mutex sessionsMutex_;
    std::vector<std::shared_ptr<RithmicTradingSession>> sessions_;
    // Which session keeps each own order in line with the position.
    const std::shared_ptr<core::brokers::ExitClaims<std::string>> exitClaims_ =
        std::make_shared<core::brokers::ExitClaims<std::string>>();
    const std::shared_ptr<RithmicOrdersPlacedWhileAway> placedWhileAway_ =
        std::make_shared<RithmicOrdersPlacedWhileAway>();
};

}  // namespace vc::rithmic
