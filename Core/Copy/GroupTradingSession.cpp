/*
 * Fans each trading request out to the member sessions one after another, master at index 0, and
 * gathers the failures of single accounts into one refusal thrown at the end. Entries carry
 * multiplied quantities, while PlaceExitAsync sizes exits per member and remembers the legs and
 * the members short of their share; FollowExitsAsync later gives those members the legs as their
 * positions open. Member events flow the other way, through gated handlers that update the refusal
 * bookkeeping before the group's listeners hear of them. That bookkeeping is shared with the
 * request side under mutex_, and OutOfSyncAccounts reads it to choose the member the others are
 * measured against.
 */
#include "Core/Copy/GroupTradingSession.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/BreakEvenMessages.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Common/Errors.h"
#include "Core/Copy/CopyFanOut.h"

namespace vc::core::copy {

using brokers::Order;


GroupTradingSession::GroupTradingSession(CopyGroup group, const std::map<std::string, SessionPtr>& sessions)
    : group_(std::move(group)) {
    // All sessions are looked up before the first subscription, so a missing or null one throws
    // with no handler attached yet.
    for (const CopyLink& member : group_.Members()) {
        const auto it = sessions.find(member.Account);
        if (it == sessions.end() || !it->second)
            throw common::ArgumentOutOfRangeError("Falta la sesión de la cuenta " + member.Account + " del grupo " +
                                                  group_.Name);
        members_.emplace_back(member, it->second);
    }
    // The refusals are brought up to date before the event goes out, so a listener that calls
    // OutOfSyncAccounts from it reads the current set.
    subscriptions_.emplace_back(Master().SnapshotChanged(Gated([this](const brokers::TradingSnapshotPtr& s) {
        ForgetRefusalsOnceInStep();
        events_.SnapshotChanged(s);
    })));
    for (std::size_t i = 1; i < members_.size(); ++i)
        subscriptions_.emplace_back(members_[i].second->SnapshotChanged(
            Gated([this, account = members_[i].first.Account](const brokers::TradingSnapshotPtr& snapshot) {
                // A flat snapshot has to be noted as it arrives, because FollowExitsAsync sees
                // only the latest one: a slave that went 2, 0, 2 between two calls would look
                // unmoved, and legHeldAt_ would keep its new position from getting the leg.
                if (snapshot && snapshot->PositionQuantity == 0) {
                    std::lock_guard lock(mutex_);
                    wentFlat_.insert(account);
                }
                ForgetRefusalsOnceInStep();
                membersChanged_();
            })));
    for (const auto& [link, session] : members_) {
        subscriptions_.emplace_back(
            session->Faulted(Gated([this](const std::exception_ptr& e) { events_.Faulted(e); })));
        subscriptions_.emplace_back(
            session->OrderRejected(Gated([this, account = link.Account](const std::string& text) {
                // Noted before the signals are raised, so that handlers already find the account
                // among the refused ones.
                NoteRefusal(account);
                rejected_(account + ": " + text);
                membersChanged_();
            })));
    }
}

GroupTradingSession::~GroupTradingSession() {
    // The handlers capture this and use the mutex and the sets, so the gate is closed while all of
    // these still exist; only then are the connections dropped.
    gate_.Close();
    subscriptions_.clear();
}

bool GroupTradingSession::IsSimulated() const {
    return std::all_of(members_.begin(), members_.end(), [](const auto& m) { return m.second->IsSimulated(); });
}

std::int32_t GroupTradingSession::MaxQuantity() const {
    // The tightest account limits the whole group: limits of 10, 4 and 8 give 4.
    std::int32_t smallest = std::numeric_limits<std::int32_t>::max();
    for (const auto& [link, session] : members_) smallest = std::min(smallest, session->MaxQuantity());
    return smallest;
}

bool GroupTradingSession::Armed() const {
    return std::all_of(members_.begin(), members_.end(), [](const auto& m) { return m.second->Armed(); });
}

boost::signals2::connection GroupTradingSession::SnapshotChanged(SnapshotHandler handler) {
    return events_.SnapshotChanged.connect(std::move(handler));
}

// Straight to the master, so that the reports it holds until its first listener (those raised
// while the group was being put together) reach the group's.
boost::signals2::connection GroupTradingSession::ExecutionReported(ExecutionHandler handler) {
    return Master().ExecutionReported(std::move(handler));
}

boost::signals2::connection GroupTradingSession::Faulted(FaultHandler handler) {
    return events_.Faulted.connect(std::move(handler));
}

boost::signals2::connection GroupTradingSession::OrderRejected(RejectionHandler handler) {
    return rejected_.connect(std::move(handler));
}

boost::signals2::connection GroupTradingSession::MembersChanged(std::function<void()> handler) {
    return membersChanged_.connect(std::move(handler));
}

// Index i here is index i in members_, which callers rely on to pair a position with its
// multiplier. The sessions are read one after another, so a fill arriving in between may show in
// one entry and not yet in another.
std::vector<std::int64_t> GroupTradingSession::Positions() const {
    std::vector<std::int64_t> positions;
    for (const auto& [link, session] : members_) {
        const brokers::TradingSnapshotPtr latest = session->Latest();
        positions.push_back(latest ? latest->PositionQuantity : 0);
    }
    return positions;
}

// The positions are read before the lock is taken, so no member session is called with mutex_
// held. Storing them in seen_ sets the baseline that ForgetRefusalsOnceInStep needs to see change
// before it drops this refusal.
void GroupTradingSession::NoteRefusal(const std::string& account) {
    std::vector<std::int64_t> positions = Positions();
    std::lock_guard lock(mutex_);
    refused_.insert(account);
    seen_ = std::move(positions);
}

// Example with a slave of multiplier 2: the master refuses an entry at positions 0 and 0, which
// are in step but equal to seen_, so the refusal stays. The slave fills and 0 and 2 become the new
// seen_, out of step. When the slave is closed, 0 and 0 differ from seen_ and agree again, and the
// refusals are cleared.
void GroupTradingSession::ForgetRefusalsOnceInStep() {
    std::vector<std::int64_t> positions = Positions();
    bool inStep = true;
    for (std::size_t i = 1; i < members_.size(); ++i)
        inStep = inStep && positions[i] == positions[0] * members_[i].first.Multiplier;
    std::lock_guard lock(mutex_);
    if (positions == seen_) return;
    // Updated even when out of step; otherwise a return to the earlier positions would not count
    // as a move.
    seen_ = std::move(positions);
    if (inStep) refused_.clear();
}

// The reference holds for the life of the group: members_ shares ownership of the session and is
// not changed after the constructor.
brokers::ITradingSession& GroupTradingSession::SessionOf(const std::string& account) const {
    for (const auto& [link, session] : members_)
        if (link.Account == account) return *session;
    throw common::KeyNotFoundError("La cuenta " + account + " no está en el grupo " + group_.Name);
}

void GroupTradingSession::ThrowIfAny(const std::vector<std::string>& failures, const std::string& summary,
                                     std::optional<Order> placedOrder) const {
    // With no failures this simply returns, so callers run it unconditionally after their loop.
    if (failures.empty()) return;
    std::string joined;
    for (const std::string& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
    throw brokers::OrderRefusedException("Grupo " + group_.Name + ": " + summary + " (" + joined + ")",
                                         std::move(placedOrder));
}

boost::asio::awaitable<void> GroupTradingSession::SetArmedAsync(bool armed) {
    // Every member is asked, past a failing one: disarming must reach all that can be reached.
    std::vector<std::string> failures;
    for (const auto& [link, session] : members_) {
        std::exception_ptr error;
        try {
            co_await session->SetArmedAsync(armed);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) failures.push_back(link.Account + ": " + common::ExceptionMessage(error));
    }
    ThrowIfAny(failures, armed ? "no se pudo activar el envío en todas las cuentas"
                               : "no se pudo desactivar el envío en todas las cuentas");
}

boost::asio::awaitable<Order> GroupTradingSession::PlaceAsync(brokers::Side side, brokers::OrderKind kind,
                                                              double price, std::int32_t quantity, bool protective,
                                                              std::optional<std::string> strategyKey) {
    // The plan for all members is settled before the first send, so a refusal here leaves every
    // account without an order.
    const FanOutPlan plan = CopyFanOut::PlanPlace(group_, quantity, MaxQuantity(),
                                                  [this](const std::string& account) { return IsArmed(account); });
    if (!plan.IsAllowed()) throw brokers::OrderRefusedException("Grupo " + group_.Name + ": " + *plan.Refusal);

    std::optional<Order> masterOrder;
    std::vector<std::string> failures;
    for (const auto& [account, memberQuantity] : plan.Orders) {
        std::exception_ptr error;
        try {
            Order placed = co_await SessionOf(account).PlaceAsync(side, kind, price, memberQuantity, protective,
                                                                  strategyKey);
            if (!masterOrder) masterOrder = std::move(placed);
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) continue;
        // The plan lists the master first, so an empty masterOrder means that the master itself
        // failed: its own exception goes up unchanged and no slave is asked.
        if (!masterOrder) std::rethrow_exception(error);
        // From here on the master's order is out, so a failing slave is marked as refused and the
        // loop goes on to the others.
        NoteRefusal(account);
        failures.push_back(account + ": " + common::ExceptionMessage(error));
    }
    ThrowIfAny(failures, "no se pudo enviar a todas las cuentas", masterOrder);
    co_return *masterOrder;
}

boost::asio::awaitable<std::optional<Order>> GroupTradingSession::PlaceLegAsync(std::size_t member, const ExitLeg& leg,
                                                                               std::int32_t quantity,
                                                                               std::vector<std::string>& failures) {
    const auto& [link, session] = members_[member];
    const std::pair<std::string, brokers::OrderKind> key{link.Account, leg.Kind};
    // Counted before the coroutine suspends, so that an exit call running during the wait sees
    // these contracts and does not send them twice. They are taken off again on success and on
    // failure alike; a count left behind would block later exits of this kind for the account.
    exitsInFlight_[key] += quantity;
    std::optional<Order> placed;
    std::exception_ptr error;
    try {
        placed = co_await session->PlaceAsync(leg.Side, leg.Kind, leg.Price, quantity, leg.Protective, leg.StrategyKey);
    } catch (...) {
        error = std::current_exception();
    }
    exitsInFlight_[key] -= quantity;
    // An exit that did not go out moves no position: the divergence line does not count it.
    if (error) failures.push_back(link.Account + ": " + common::ExceptionMessage(error));
    co_return placed;
}

boost::asio::awaitable<std::optional<Order>> GroupTradingSession::PlaceExitAsync(brokers::Side side,
                                                                                 brokers::OrderKind kind, double price,
                                                                                 bool protective,
                                                                                 std::optional<std::string> strategyKey) {
    // Checked for all members before anything is recorded, so a refusal here leaves the remembered
    // legs as they were.
    for (const auto& [link, session] : members_)
        if (!session->Armed())
            throw brokers::OrderRefusedException("Grupo " + group_.Name + ": " + link.Account +
                                                 " no está lista; no se envía nada");
    const ExitLeg leg{side, kind, price, protective, strategyKey};
    // A new leg replaces the earlier one of its kind. The held positions of that kind go with it
    // below, since they describe orders of the replaced leg and would keep FollowExitsAsync from
    // placing the new one.
    std::erase_if(legs_, [&](const ExitLeg& l) { return l.Kind == kind; });
    legs_.push_back(leg);
    std::erase_if(legHeldAt_, [&](const auto& held) { return held.first.second == kind; });
    const std::vector<std::int64_t> positions = Positions();
    // Positive when this side closes the position: a sell against a long 3 gives 3, a buy against
    // a short 3 (-3) also gives 3, and a sell against a short 3 gives -3.
    const auto closing = [&](std::int64_t position) { return side == brokers::Side::Sell ? position : -position; };
    std::optional<Order> masterOrder;
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const auto& [link, session] = members_[i];
        // With the master long 2 and a slave of multiplier 3 long 4, a sell leg compares 4 with 6
        // and marks the slave as lagging. The max with 0 keeps a master on the other side from
        // producing a negative share.
        if (i > 0 && closing(positions[i]) < std::max<std::int64_t>(closing(positions[0]), 0) * link.Multiplier)
            lagging_.insert(link.Account);
        // Read afresh for each member, because placements on earlier members were awaited since
        // positions was taken.
        const brokers::TradingSnapshotPtr latest = session->Latest();
        if (!latest) continue;
        // A member long 5 with 2 contracts covered by working orders and 1 still in flight gets an
        // exit for 2.
        const std::int32_t quantity =
            brokers::BracketHelpers::UncoveredExitQuantity(latest->PositionQuantity, side, kind, *latest->Orders) -
            exitsInFlight_[{link.Account, kind}];
        if (quantity <= 0) continue;
        // Unlike in PlaceAsync, a failing master does not end the loop: each slave's exit closes
        // that slave's own position and is needed whatever happened on the master. masterOrder
        // then stays empty.
        std::optional<Order> placed = co_await PlaceLegAsync(i, leg, quantity, failures);
        // Remembers the position this order was sized for, so FollowExitsAsync does not place the
        // leg again if the order leaves while the position still reads the same.
        if (placed) legHeldAt_[{link.Account, kind}] = latest->PositionQuantity;
        if (i == 0) masterOrder = std::move(placed);
    }
    ThrowIfAny(failures, "no se pudo enviar a todas las cuentas", masterOrder);
    co_return masterOrder;
}

boost::asio::awaitable<void> GroupTradingSession::FollowExitsAsync() {
    const std::vector<std::int64_t> positions = Positions();
    // Once all are flat the legs belong to a finished position; kept, they could be placed on the
    // next one.
    if (std::all_of(positions.begin(), positions.end(), [](std::int64_t p) { return p == 0; })) {
        legs_.clear();
        lagging_.clear();
        legHeldAt_.clear();
        co_return;
    }
    // Returns quietly instead of refusing: lagging_ is kept, so a later call picks the work up
    // when all members are armed again.
    if (!Armed()) co_return;
    std::vector<std::string> failures;
    // Works on a copy because the loop suspends at each placement, and a PlaceExitAsync running
    // meanwhile may erase from legs_ and add to it.
    const std::vector<ExitLeg> legs = legs_;
    for (std::size_t i = 1; i < members_.size(); ++i) {
        const auto& [link, session] = members_[i];
        if (!lagging_.contains(link.Account)) continue;
        {
            std::lock_guard lock(mutex_);
            // A flat snapshot since the last pass means that what the member holds now is a new
            // position, so the held quantities of the old one no longer keep its legs back.
            if (wentFlat_.erase(link.Account))
                std::erase_if(legHeldAt_, [&](const auto& held) { return held.first.first == link.Account; });
        }
        const brokers::TradingSnapshotPtr latest = session->Latest();
        if (!latest || latest->PositionQuantity == 0) continue;
        for (const ExitLeg& leg : legs) {
            const std::pair<std::string, brokers::OrderKind> key{link.Account, leg.Kind};
            // While an earlier placement is unanswered its order may not show in the snapshot yet,
            // and the leg would look missing.
            if (exitsInFlight_[key] > 0) continue;
            // One of the leg's orders already works: the member's broker sizes it.
            if (std::any_of(latest->Orders->begin(), latest->Orders->end(), [&](const Order& o) {
                    return !o.External && o.Side == leg.Side && o.Kind == leg.Kind;
                })) {
                // Refreshed on each pass while the order works, so that the check below compares
                // with the last position seen alongside it.
                legHeldAt_[key] = latest->PositionQuantity;
                continue;
            }
            // A stop working at position 2 leaves 2 here. If it fills and disappears while the
            // snapshot still says 2, the equal values stop a second stop from going out; once the
            // position reads 3, or a flat snapshot came in between, the leg may be placed again.
            if (const auto held = legHeldAt_.find(key); held != legHeldAt_.end() && held->second == latest->PositionQuantity)
                continue;
            const std::int32_t quantity =
                brokers::BracketHelpers::UncoveredExitQuantity(latest->PositionQuantity, leg.Side, leg.Kind, *latest->Orders);
            if (quantity > 0 && co_await PlaceLegAsync(i, leg, quantity, failures))
                legHeldAt_[key] = latest->PositionQuantity;
        }
        // With the master at 2 and a multiplier of 3 the share is 6: a slave at 4 stays on the
        // list for the next pass, one at 6 or more leaves it. Both figures come from the start of
        // this call, so a fill during the awaits counts only next time.
        const std::int64_t share = std::abs(positions[0]) * link.Multiplier;
        if (std::abs(positions[i]) >= share) lagging_.erase(link.Account);
    }
    ThrowIfAny(failures, "no se pudieron colocar las salidas en todas las cuentas");
}

boost::asio::awaitable<void> GroupTradingSession::CancelAsync(std::int32_t orderId) {
    co_await ChangeOrderAsync(orderId, [](brokers::ITradingSession& session, std::int32_t id) {
        return session.CancelAsync(id);
    });
}

// The id is the master's. ChangeOrderAsync swaps in each slave's own order id, while the price is
// the same for all.
boost::asio::awaitable<void> GroupTradingSession::ModifyAsync(std::int32_t orderId, double price) {
    co_await ChangeOrderAsync(orderId, [price](brokers::ITradingSession& session, std::int32_t id) {
        return session.ModifyAsync(id, price);
    });
}

boost::asio::awaitable<void> GroupTradingSession::ChangeOrderAsync(std::int32_t masterOrderId, Change change) {
    struct Twin {
        std::string Account;
        brokers::ITradingSession* Session;
        std::int32_t OrderId;
    };
    std::optional<Order> masterOrder;
    if (const brokers::TradingSnapshotPtr latest = Master().Latest()) {
        for (const Order& order : *latest->Orders)
            if (order.OrderId == masterOrderId) {
                masterOrder = order;
                break;
            }
    }
    // The twins are matched by the master order's side, kind and price, so they are looked up
    // while it still has its old price. After a move from 100 to 101 the master's order would no
    // longer match slaves still working at 100.
    std::vector<Twin> twins;
    std::vector<std::string> missing;
    // When the master's snapshot lacks the order there is nothing to match, so no slave is touched
    // or reported, and the master's session alone answers for the id.
    if (masterOrder) {
        for (std::size_t i = 1; i < members_.size(); ++i) {
            const auto& [link, session] = members_[i];
            const brokers::TradingSnapshotPtr slaveLatest = session->Latest();
            const std::optional<Order> twin =
                slaveLatest ? CopyFanOut::FindTwin(*masterOrder, *slaveLatest->Orders) : std::nullopt;
            if (twin)
                twins.push_back({link.Account, session.get(), twin->OrderId});
            else
                missing.push_back(link.Account);
        }
    }

    // Not caught: if the master's change fails, its exception leaves here and the slaves keep
    // their orders as they are.
    co_await change(Master(), masterOrderId);

    std::vector<std::string> failures;
    for (const Twin& twin : twins) {
        std::exception_ptr error;
        try {
            co_await change(*twin.Session, twin.OrderId);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) failures.push_back(twin.Account + ": " + common::ExceptionMessage(error));
    }
    // Added even when all the twins succeeded, so one slave without a copy is enough to raise the
    // refusal after the master's order has changed.
    for (const std::string& account : missing)
        failures.push_back(account + " no tiene esa orden; el cambio solo se hizo en la maestra");
    ThrowIfAny(failures, "el cambio no llegó a todas las cuentas");
}

boost::asio::awaitable<brokers::BreakEvenResult> GroupTradingSession::BreakEvenAsync(std::optional<double> bid,
                                                                                     std::optional<double> ask,
                                                                                     std::int32_t offsetTicks) {
    // Every member is asked, past a failing one; unless all came to the same result (or all are
    // protected: applied or already at break-even), the refusal tells each account's outcome.
    std::vector<std::string> outcomes;
    std::vector<std::optional<brokers::BreakEvenResult>> results;
    bool failed = false;
    for (const auto& [link, session] : members_) {
        std::exception_ptr error;
        std::optional<brokers::BreakEvenResult> result;
        try {
            result = co_await session->BreakEvenAsync(bid, ask, offsetTicks);
        } catch (...) {
            error = std::current_exception();
        }
        failed = failed || error;
        results.push_back(result);
        outcomes.push_back(link.Account + ": " +
                           (error ? common::ExceptionMessage(error)
                                  : std::string(brokers::BreakEvenMessages::ByResult(*result))));
    }
    // The fallback only stands in when the master's call threw. It is not returned then, because
    // failed is set and outcomes, with a line per member, makes ThrowIfAny throw.
    const brokers::BreakEvenResult master = results.front().value_or(brokers::BreakEvenResult::NoPosition);
    const auto same = [&](const std::optional<brokers::BreakEvenResult>& r) { return r == master; };
    const auto protectedNow = [](const std::optional<brokers::BreakEvenResult>& r) {
        return r == brokers::BreakEvenResult::Applied || r == brokers::BreakEvenResult::AlreadyProtected;
    };
    // Applied on the master and AlreadyProtected on a slave pass and return Applied; Applied next
    // to NoPosition is refused with both outcomes listed.
    if (!failed && (std::all_of(results.begin(), results.end(), same) ||
                    std::all_of(results.begin(), results.end(), protectedNow)))
        co_return master;
    ThrowIfAny(outcomes, "el break even no quedó igual en todas las cuentas");
    co_return master;
}

boost::asio::awaitable<void> GroupTradingSession::CloseAllAsync() {
    std::vector<std::string> failures;
    for (const auto& [link, session] : members_) {
        std::exception_ptr error;
        try {
            co_await session->CloseAllAsync();
        } catch (...) {
            error = std::current_exception();
        }
        if (!error) continue;
        // Marks the master too when it fails. If it stays at 1 while a slave of multiplier 2
        // closes to 0, OutOfSyncAccounts then measures from the slave and reports that the master
        // should have 0.
        NoteRefusal(link.Account);
        failures.push_back(link.Account + ": " + common::ExceptionMessage(error));
    }
    ThrowIfAny(failures, "no se pudo cerrar todo en todas las cuentas");
}

std::vector<std::string> GroupTradingSession::OutOfSyncAccounts() const {
    const std::vector<std::int64_t> positions = Positions();
    // What the group asked is read from the master, unless it refused since the members were last
    // in step: then from the first member that did not (a whole number of the group's units). When
    // every member refused, the refusals tell nothing apart: the master again.
    std::size_t reference = 0;
    {
        std::lock_guard lock(mutex_);
        const auto refused = [&](std::size_t i) { return refused_.contains(members_[i].first.Account); };
        // A slave is taken as reference only at a whole multiple of its multiplier: one with
        // multiplier 2 holding 3 is partly filled and does not tell what the group asked.
        if (refused(0))
            for (std::size_t i = 1; i < members_.size(); ++i)
                if (!refused(i) && positions[i] % members_[i].first.Multiplier == 0) {
                    reference = i;
                    break;
                }
    }
    // Converts the reference position to group units. If the master refused an entry and a slave
    // of multiplier 2 holds 2, the base is 1, so the master at 0 is reported as due 1.
    const std::int64_t base = positions[reference] / members_[reference].first.Multiplier;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const std::int64_t expected = base * members_[i].first.Multiplier;
        if (i == reference || positions[i] == expected) continue;
        lines.push_back(members_[i].first.Account + " tiene " + std::to_string(positions[i]) + " y debería tener " +
                        std::to_string(expected));
    }
    return lines;
}

}  // namespace vc::core::copy
