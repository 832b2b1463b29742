#pragma once
// The trading session of a copy group: every request goes to the sessions of the group's
// accounts one after another, master first, each slave's quantity multiplied. Nothing is sent
// when an account is not ready or a multiplied quantity is too large; changes find each slave's
// copy of the master's order by side, kind and price; exits are sized from each member's own
// position. Failures of single accounts are collected and reported once, naming the group and the
// accounts; a member's later refusal is raised with its account in front. The member sessions
// belong to the caller (the trading panel), which keeps and closes them.
//
// Requests come from one thread at a time (the panel's); the accounts that refused since the
// members were last in step are kept under a lock, since refusals arrive on the members' threads.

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

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Brokers/ITradingSession.h"
#include "Core/Brokers/TradingSessionEvents.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Common/HandlerGate.h"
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
    // Every member's refusal, "<account>: <text>", the master's included.
    boost::signals2::connection OrderRejected(RejectionHandler handler) override;
    // A slave's new snapshot, or any member's refusal: what the divergence line reads may have
    // changed (the master's snapshots come as SnapshotChanged).
    boost::signals2::connection MembersChanged(std::function<void()> handler);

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
    // An exit leg on every member, each sized from that member's own position: |position| when
    // the leg closes it, less what its working orders of that side and kind and the exits still on
    // their way cover; a member that holds nothing there gets none. The master's order when it got
    // one; members' failures are collected and refused once, with the master's order.
    boost::asio::awaitable<std::optional<brokers::Order>> PlaceExitAsync(
        brokers::Side side, brokers::OrderKind kind, double price, bool protective,
        std::optional<std::string> strategyKey = std::nullopt);
    // A member that held less than its share of the master's position when the exits were placed
    // (its entry still working, or refused) gets the legs once its position is open on their side
    // and it holds no order of that leg, sized from its position; from then on its own broker
    // follows them. A leg whose order left while the position stayed where it was (a stop that
    // filled before the position was told, a leg taken off by hand) is not put back. Nothing to
    // follow once every member is flat. Members' failures are refused once.
    boost::asio::awaitable<void> FollowExitsAsync();
    // Some member may still need the legs (FollowExitsAsync has something to look at).
    bool FollowsExits() const noexcept { return !lagging_.empty(); }
    boost::asio::awaitable<void> CloseAllAsync() override;
    // Does nothing: the member sessions belong to the caller.
    boost::asio::awaitable<void> DisposeAsync() override { co_return; }

    // Applies a change to the master's order and then to each slave's copy of it (found before
    // anything changes); slaves without a copy are named in the refusal.
    boost::asio::awaitable<void> ChangeOrderAsync(std::int32_t masterOrderId, Change change);

    // "<account> tiene <actual> y debería tener <expected>" for each member whose position is not
    // what the group asked: measured against the master, or, when the master refused or failed
    // something since the members were last in step, against the first member that did not.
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
    // One exit leg of the group's position as last placed.
    struct ExitLeg {
        brokers::Side Side = brokers::Side::Sell;
        brokers::OrderKind Kind = brokers::OrderKind::Stop;
        double Price = 0;
        bool Protective = false;
        std::optional<std::string> StrategyKey;
    };
    // Every member's position, master first (0 without a snapshot).
    std::vector<std::int64_t> Positions() const;
    // Places the leg on one member, its contracts counted in flight meanwhile; a failure is added to
    // `failures`. The order when it went out.
    boost::asio::awaitable<std::optional<brokers::Order>> PlaceLegAsync(std::size_t member, const ExitLeg& leg,
                                                                        std::int32_t quantity,
                                                                        std::vector<std::string>& failures);
    // The member did not do what the group asked (a refusal, a failed request).
    void NoteRefusal(const std::string& account);
    // Once a position has moved since then and every member is in step with the master by its
    // multiplier, no earlier refusal counts any more. (Agreement with no position moved says
    // nothing: an entry refused on the master leaves both flat until the other member's fills.)
    void ForgetRefusalsOnceInStep();

    const CopyGroup group_;
    std::vector<std::pair<CopyLink, SessionPtr>> members_;
    brokers::TradingSessionEvents events_;
    boost::signals2::signal<void(const std::string&), common::CatchingCombiner> rejected_{
        common::CatchingCombiner("GroupTradingSession.OrderRejected")};
    boost::signals2::signal<void(), common::CatchingCombiner> membersChanged_{
        common::CatchingCombiner("GroupTradingSession.MembersChanged")};
    mutable std::mutex mutex_;
    std::set<std::string> refused_;    // accounts, since the members were last in step
    std::vector<std::int64_t> seen_;  // the positions when last looked at
    // Exit contracts placed on a member whose answers have not come, by account and kind. Like the legs and
    // the lagging members, touched by the caller's thread only.
    std::map<std::pair<std::string, brokers::OrderKind>, std::int32_t> exitsInFlight_;
    std::vector<ExitLeg> legs_;       // one per kind
    std::set<std::string> lagging_;  // members short of their share when the legs were placed
    // By member and kind: the member's position when its order of that leg was last seen working
    // or placed. Once that order left (filled before the position was told, taken off by hand),
    // the leg is placed again only after the position moved or went flat (`wentFlat_`: members
    // whose snapshot was flat since, under `mutex_`).
    std::map<std::pair<std::string, brokers::OrderKind>, std::int64_t> legHeldAt_;
    std::set<std::string> wentFlat_;
    // The members' events arrive on their threads and may still be on their way when the group
    // goes: the destructor closes the gate once none runs.
    common::HandlerGate gate_;
    template <class Handler>
    auto Gated(Handler handler) {
        return gate_.Wrap(std::move(handler));
    }
    std::vector<boost::signals2::scoped_connection> subscriptions_;
};

}  // namespace vc::core::copy
