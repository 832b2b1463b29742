#pragma once
// The trading session of a copy group: every request goes to the sessions of the group's
// accounts one after another, master first, each slave's quantity multiplied. Nothing is sent
// when an account is not ready or a multiplied quantity is too large; changes find each slave's
// copy of the master's order by side, kind and price. Failures of single accounts are collected
// and reported once, naming the group and the accounts. The member sessions belong to the caller
// (the trading panel), which keeps and closes them; the group holds no lock and no mutable state.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "Core/Brokers/ITradingSession.h"
#include "Core/Brokers/TradingSessionEvents.h"
#include "Core/Copy/CopyGroup.h"

namespace vc::core::copy {

class GroupTradingSession final : public brokers::ITradingSession {
public:
    using SessionPtr = std::shared_ptr<brokers::ITradingSession>;
    // An asynchronous change of one order (cancel, move) on one session.
    using Change = std::function<boost::asio::awaitable<void>(brokers::ITradingSession&, std::int32_t orderId)>;

    // Pairs each member with its account's session; an ArgumentOutOfRangeError when one is missing.
    GroupTradingSession(CopyGroup group, const std::map<std::string, SessionPtr>& sessions);
    ~GroupTradingSession() override;

    bool IsSimulated() const override;
    // "grupo " and the group's name.
    std::string Account() const override { return "grupo " + group_.Name; }
    const market::Instrument& TradeInstrument() const override { return Master().TradeInstrument(); }
    // The smallest of the members'.
    std::int32_t MaxQuantity() const override;
    // Every member is armed.
    bool Armed() const override;
    brokers::TradingSnapshotPtr Latest() const override { return Master().Latest(); }

    // The master's snapshots and executions; every member's faults.
    boost::signals2::connection SnapshotChanged(SnapshotHandler handler) override;
    boost::signals2::connection ExecutionReported(ExecutionHandler handler) override;
    boost::signals2::connection Faulted(FaultHandler handler) override;

    // Every member is asked, past a failing one, whose failure the refusal names.
    boost::asio::awaitable<void> SetArmedAsync(bool armed) override;
    // The master's order. When a slave fails, what was placed stays working and the refusal carries
    // the master's order.
    boost::asio::awaitable<brokers::Order> PlaceAsync(brokers::Side side, brokers::OrderKind kind, double price,
                                                      std::int32_t quantity, bool protective = false,
                                                      std::optional<std::string> strategyKey = std::nullopt) override;
    boost::asio::awaitable<void> CancelAsync(std::int32_t orderId) override;
    boost::asio::awaitable<void> ModifyAsync(std::int32_t orderId, double price) override;
    // Every member is asked. The master's result when all members came to it, or all are protected
    // (applied or already at break-even); otherwise a refusal with each account's outcome.
    boost::asio::awaitable<brokers::BreakEvenResult> BreakEvenAsync(std::optional<double> bid, std::optional<double> ask,
                                                                    std::int32_t offsetTicks = 0) override;
    boost::asio::awaitable<void> CloseAllAsync() override;
    // Does nothing: the member sessions belong to the caller.
    boost::asio::awaitable<void> DisposeAsync() override { co_return; }

    // Applies a change to the master's order and then to each slave's copy of it (found before
    // anything changes); slaves without a copy are named in the refusal.
    boost::asio::awaitable<void> ChangeOrderAsync(std::int32_t masterOrderId, Change change);

    // "<account> tiene <actual> y debería tener <expected>" for each slave whose position is not the
    // master's times its multiplier.
    std::vector<std::string> OutOfSyncAccounts() const;

    bool IsArmed(const std::string& account) const { return SessionOf(account).Armed(); }
    // The session of the first member with that account; a KeyNotFoundError when none.
    brokers::ITradingSession& SessionOf(const std::string& account) const;

    // An OrderRefusedException "Grupo <name>: <summary> (<failures>)" when there are failures.
    void ThrowIfAny(const std::vector<std::string>& failures, const std::string& summary,
                    std::optional<brokers::Order> placedOrder = std::nullopt) const;

    const CopyGroup& Group() const noexcept { return group_; }

private:
    brokers::ITradingSession& Master() const { return *members_.front().second; }

    const CopyGroup group_;
    std::vector<std::pair<CopyLink, SessionPtr>> members_;
    brokers::TradingSessionEvents events_;
    std::vector<boost::signals2::scoped_connection> subscriptions_;
};

}  // namespace vc::core::copy
