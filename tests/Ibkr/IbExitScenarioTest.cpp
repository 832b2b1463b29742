// Seeded scenarios of the money paths of an Interactive Brokers session against the loopback
// gateway: entries with brackets (placed as the trading panel places them once the entry has
// filled), partial and whole fills in each wire order, moves, break-even, cancels, close-all (the
// close filling, waiting or refused), refusals at placement and after acceptance, repeated
// executions, a price jump through the stops, another client's fills, and a link drop with fills
// during it and a new session after it. After every step, once the session and the gateway agree,
// the position, its average and the exits at the gateway are checked. VC_SCENARIO_SEEDS=N runs N seeds,
// VC_SCENARIO_SEED=S replays one; a failing seed prints its steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/Brokers/Bracket.h"
#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/FakeTws/IbLoopbackRouting.h"
#include "Support/RunAwaitable.h"
#include "Support/ScenarioSeeds.h"

namespace ib_exit_scenario_test {

using namespace vc::test::ib_loopback;
using vc::core::brokers::Bracket;
using vc::core::brokers::BracketHelpers;
using vc::core::brokers::IbOrderRouter;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::test::Eventually;
using vc::test::FakeOrder;
using vc::test::RunAwaitable;
using Desk = vc::test::FakeTwsOrderDesk;
using Wire = Desk::Wire;

// Every price in a run is 4500 plus whole multiples of this tick. A quarter is exact in binary, so
// prices built by adding ticks carry no rounding error.
constexpr double Tick = 0.25;
// The exits are sized for the whole position and each must fit in one order, so a position at this
// size takes no further entry.
constexpr int MaxPosition = IbOrderRouter::DefaultMaxQuantity;

// An exit is known by its order reference or by its one-cancels-other group; only the reference
// makes it protective. An order that carries just the group still has to obey the side and size
// rules in Broken, but it does not count towards the stop cover.
bool IsExit(const FakeOrder& o) { return o.OrderRef.starts_with("QZV-BE") || o.OcaGroup.starts_with("QZV-"); }
bool IsProtective(const FakeOrder& o) { return o.OrderRef.starts_with("QZV-BE"); }
const char* WireName(Wire w) {
    switch (w) {
        case Wire::PositionFirst: return "posición primero";
        case Wire::ExecutionFirst: return "ejecución primero";
        case Wire::GroupFirst: return "grupo primero";
        case Wire::ExecutionLate: return "ejecución tras la lista del día";
        case Wire::StatusFirst: break;
    }
    return "estado primero";
}

// Drives one seeded run. The session, the gateway's desk and the price change only through the
// steps, and the fields at the end carry what a step did over to the next Check. The ScenarioSteps
// object is held by reference and must outlive the scenario.
class Scenario {
public:
    explicit Scenario(vc::test::ScenarioSteps& steps) : steps_(steps) { NewSession(); }

    // One random step, and what the panel does after it.
    void Step() {
        // Between includes both ends, so the thresholds are weights out of 100: entries 22, single
        // fills 20, jumps 8, moves 6, break-even 5, cancels 5, close-all 10, later refusals 4,
        // repeats 3, other client 4, market toggle 5, link drop 8. A pick of 70 is past 66 and
        // below 76, so it closes all. A step that finds nothing to act on returns without a log
        // line but still counts.
        const int pick = steps_.Between(0, 99);
        if (pick < 22) Entry();
        else if (pick < 42) FillOne();
        else if (pick < 50) Jump();
        else if (pick < 56) Move();
        else if (pick < 61) BreakEven();
        else if (pick < 66) Cancel();
        else if (pick < 76) CloseAll();
        else if (pick < 80) RefuseWorking();
        else if (pick < 83) r_.desk.RepeatLastExecution(), Log("la pasarela repite la última ejecución");
        else if (pick < 87) External();
        else if (pick < 92) ToggleMarket();
        else LinkDrop();
        // Runs after every kind of step, since a fill, a jump or a market opening can each
        // complete an entry that has a plan waiting.
        Panel();
    }

    // Empty when every check holds once the session and the gateway agree; else what failed.
    std::string Check() {
        // Settling comes first so that the checks are not made against requests the gateway has
        // yet to answer.
        if (!Settle()) return "el enlace no contestó";
        std::string why;
        // The lambda overwrites the reason on each poll, so after a timeout it holds the last rule
        // that failed, not the first one seen.
        const bool held = Eventually([&] { return (why = Broken()).empty(); }, std::chrono::seconds(10));
        if (held) {
            // What a close or a refusal must lead to is asked only at the check after its own
            // step. Later steps may rightly fill or cancel the same stops, and would break these
            // expectations if they were kept.
            close_.reset();
            refusedAt_.clear();
        }
        return held ? std::string() : why + "\n" + Dump();
    }

private:
    // ---- steps ----

    void Entry() {
        const int position = r_.desk.Position();
        // Within the session's largest order, so that the bracket's exits can go.
        if (std::abs(position) >= MaxPosition) return;
        // An entry adds to the position that is there: long buys, short sells, and only a flat
        // account draws the side. Reductions come from exits, closes and the other client.
        const Side side = position > 0 ? Side::Buy : position < 0 ? Side::Sell : steps_.Between(0, 1) ? Side::Buy : Side::Sell;
        // With one contract of room left, std::min gives 1 and the draw can only be 1. The early
        // return above keeps the upper bound from falling under 1.
        const int quantity = steps_.Between(1, std::min(3, MaxPosition - std::abs(position)));
        const bool market = steps_.Between(0, 2) == 0;
        // One to six ticks on the passive side of the price, so the order can wait. At 4500 with 4
        // ticks a buy goes at 4499 and a sell at 4501.
        const double limit = price_ + (side == Side::Buy ? -1 : 1) * Tick * steps_.Between(1, 6);
        const bool bracket = steps_.Between(0, 9) < 7;
        const bool refused = steps_.Between(0, 9) == 0;
        // Must be set before the order goes, because the desk applies it to the next order that
        // arrives.
        if (refused)
            r_.desk.RefuseNext([](const FakeOrder&) { return true; }, {201, "Order rejected - reason:Insufficient margin"});
        Log(fmt::format("entrada {} {} {}{}{}{}", side == Side::Buy ? "compra" : "venta", quantity,
                        market ? "a mercado" : fmt::format("limitada a {}", limit), bracket ? " con SL y TP" : "",
                        refused ? ", rechazada al colocarla" : "", market && marketOpen_ ? " (mercado abierto)" : ""));
        const std::optional<Order> order =
            Place(side, market ? OrderKind::Market : OrderKind::Limit, market ? 0 : limit, quantity, false);
        // Done even when the session itself turned the order down; the refusal would otherwise hit
        // an order of a later step.
        if (refused) Disarm();
        if (!order) return;
        // Broken will now ask for a refusal text that names this order.
        if (refused) refusedAt_.insert(order->OrderId);
        if (bracket) {
            // A market order has no price of its own, so its bracket is measured from the current
            // price. For a buy at 4500 the exits lie at 4498 (8 ticks, losing side) and 4504 (16
            // ticks, winning side); for a sell at 4502 and 4496.
            const double at = market ? price_ : limit;
            const double way = side == Side::Buy ? 1 : -1;
            // Nothing is sent for the exits here. The plan waits under the entry's id until Panel
            // finds that the entry has stopped working.
            plans_.emplace(order->OrderId,
                           std::make_shared<Bracket>(side, quantity, at - way * 8 * Tick, at + way * 16 * Tick,
                                                     order->Kind, order->Price, std::nullopt, 0));
        }
    }

    void FillOne() {
        const std::vector<FakeOrder> working = r_.desk.Working();
        if (working.empty()) return;
        const FakeOrder& o = working[steps_.Between(0, static_cast<int>(working.size()) - 1)];
        // From one share to all that remain, so partial and whole fills both occur. The order is
        // read from a local copy of the list, which the fill does not alter.
        const int shares = steps_.Between(1, Desk::Remaining(o));
        const Wire wire = RandomWire();
        Log(fmt::format("se ejecutan {} de la orden #{} ({} {} {}) a {}, {}", shares, o.OrderId, o.Action, o.OrderType,
                        o.TotalQuantity, price_, WireName(wire)));
        // The fill is made at the scenario's price and not at the order's own, so a limit can fill
        // away from its limit.
        r_.desk.Execute(o.OrderId, shares, price_, wire);
    }

    void Jump() {
        // Up to 24 ticks, or 6 points, either way. From 4500 a full drop reaches 4494, past a stop
        // at 4498; a draw of 0 leaves the price as it was.
        price_ += Tick * steps_.Between(-24, 24);
        const Wire wire = RandomWire();
        r_.desk.SetMarket(marketOpen_, price_);
        const std::vector<int> filled = r_.desk.TradeAt(price_, wire);
        std::string ids;
        for (int id : filled) ids += " #" + std::to_string(id);
        // Logged after the trade, unlike the other steps, because the ids of the filled orders are
        // only known then.
        Log(fmt::format("el precio salta a {}: se ejecutan{}, {}", price_, filled.empty() ? " ninguna" : ids,
                        WireName(wire)));
    }

    void Move() {
        const auto own = OwnPriced();
        if (own.empty()) return;
        const Order& o = own[steps_.Between(0, static_cast<int>(own.size()) - 1)];
        // At most 4 ticks, one point, either way. The target may be the same price or lie across
        // the market; a refusal by the session is a valid result and is only logged.
        const double to = o.Price + Tick * steps_.Between(-4, 4);
        Log(fmt::format("se mueve la orden #{} de {} a {}", o.OrderId, o.Price, to));
        Try([&] { RunAwaitable(session_->ModifyAsync(o.OrderId, to)); });
    }

    void BreakEven() {
        Log(fmt::format("break-even con bid {} ask {}", price_ - Tick, price_));
        Try([&] { RunAwaitable(session_->BreakEvenAsync(price_ - Tick, price_, steps_.Between(0, 2))); });
    }

    void Cancel() {
        const auto latest = session_->Latest();
        if (!latest || latest->Orders->empty()) return;
        const Order& o = latest->Orders->at(steps_.Between(0, static_cast<int>(latest->Orders->size()) - 1));
        // When the draw lands on another client's order the step does nothing.
        if (o.External) return;
        Log(fmt::format("se cancela la orden #{}", o.OrderId));
        Try([&] { RunAwaitable(session_->CancelAsync(o.OrderId)); });
    }

    void CloseAll() {
        const int outcome = steps_.Between(0, 3);  // fills, waits, refused at once, refused after acceptance
        static constexpr const char* Outcomes[] = {"se ejecuta", "espera", "rechazado al colocarlo",
                                                   "rechazado tras aceptarlo"};
        Log(fmt::format("cerrar todo con posición {}: el cierre {}", r_.desk.Position(), Outcomes[outcome]));
        // An open market lets the close fill at once. A closed one keeps it working, which both
        // the waiting outcome and the refusal after acceptance need.
        if (outcome == 0) r_.desk.SetMarket(true, price_);
        if (outcome == 1 || outcome == 3) r_.desk.SetMarket(false, price_);
        // Only a market order takes the refusal, so other orders sent meanwhile do not use it up.
        if (outcome == 2 && r_.desk.Position() != 0)
            r_.desk.RefuseNext([](const FakeOrder& o) { return o.OrderType == "MKT"; },
                               {201, "Order rejected - reason:The market is closed"});
        // Taken before the close goes. The stops are those a refused close must leave alive; the
        // market orders already waiting are noted so that the close can be told apart from them.
        std::set<int> stops, markets;
        for (const FakeOrder& o : r_.desk.Working()) {
            if (IsProtective(o) && IsExitSideOf(o, r_.desk.Position())) stops.insert(o.OrderId);
            if (o.OrderType == "MKT") markets.insert(o.OrderId);
        }
        const int before = r_.desk.Position();
        // Only refusals said from this index on can count as the news of this close.
        const std::size_t told = said_->Texts().size();
        const bool sent = Try([&] { RunAwaitable(session_->CloseAllAsync()); });
        if (outcome == 2) Disarm();
        if (!sent) return;
        // On a flat account the drawn outcome has no meaning, so it is stored as 0: the position
        // must stay 0 and none of the session's own orders may remain.
        close_ = CloseCheck{before == 0 ? 0 : outcome, stops, told, before == 0};
        if ((outcome == 1 || outcome == 3) && before != 0) {
            int close = 0;
            // The command does not hand back the close's id, so the desk is polled until a market
            // order appears that was not there before.
            Eventually([&] {
                for (const FakeOrder& o : r_.desk.Working())
                    if (o.OrderType == "MKT" && !markets.contains(o.OrderId)) close = o.OrderId;
                return close != 0;
            });
            if (outcome == 3)
                r_.desk.Refuse(close, 201, "Order rejected - reason:Exchange closed");
            else
                waitingClose_ = close;
        }
        marketOpen_ = outcome == 0;
    }

    void RefuseWorking() {
        const std::vector<FakeOrder> working = r_.desk.Working();
        if (working.empty()) return;
        const FakeOrder& o = working[steps_.Between(0, static_cast<int>(working.size()) - 1)];
        Log(fmt::format("la bolsa rechaza la orden #{} ({} {}) ya aceptada", o.OrderId, o.Action, o.OrderType));
        r_.desk.Refuse(o.OrderId, 201, "Order rejected - reason:Insufficient margin");
        // The order had been accepted, so no exception tells of this refusal; the next check looks
        // for it among the session's refusal texts.
        refusedAt_.insert(o.OrderId);
    }

    void External() {
        const bool buy = steps_.Between(0, 1) == 1;
        Log(fmt::format("otro cliente de la cuenta {} 1 a {}", buy ? "compra" : "vende", price_));
        // Changes the position with no order of the session behind it. If the account was long 1
        // and the other client sells 1, it is flat and no exit may stay alive.
        r_.desk.ExternalFill(buy ? "BOT" : "SLD", 1, price_);
    }

    void ToggleMarket() {
        marketOpen_ = !marketOpen_;
        r_.desk.SetMarket(marketOpen_, price_);
        Log(marketOpen_ ? "el mercado abre" : "el mercado cierra");
        // Orders that waited for the opening trade now, at the price just given to the desk.
        if (marketOpen_) r_.desk.TradeAt(price_, RandomWire());
    }

    // The socket drops; the gateway fills meanwhile; the panel's session goes and a new one opens
    // on the new link.
    void LinkDrop() {
        const int fills = steps_.Between(0, 2);
        Log(fmt::format("se cae el enlace; {} ejecuciones mientras; sesión nueva en el enlace nuevo", fills));
        r_.fake.DropClients();
        // The fills below must come after the link is seen to be down, or the old session could
        // still hear of them.
        Eventually([&] { return r_.link->State() == TwsConnectionState::Disconnected; });
        // A close that waited fills while no session is there: the gateway alone must leave no
        // stop working on the flat account.
        const std::vector<FakeOrder> before = r_.desk.Working();
        // The id is looked up among the working orders, so one left from a close that has since
        // filled or been cancelled matches nothing. A waiting close fills in about half the drops.
        const bool closeFills =
            std::any_of(before.begin(), before.end(), [&](const FakeOrder& o) { return o.OrderId == waitingClose_; }) &&
            steps_.Between(0, 1) == 1;
        if (closeFills) {
            Log(fmt::format("  durante la caída se ejecuta el cierre #{} que esperaba", waitingClose_));
            r_.desk.Execute(waitingClose_, 1000, price_, Wire::StatusFirst, false);
            // Recorded here and not left to Broken, because the new session could cancel the stop
            // before the next check and hide that the gateway alone had left it working.
            if (r_.desk.Position() == 0)
                for (const FakeOrder& o : r_.desk.Working())
                    if (IsProtective(o))
                        outage_ = fmt::format("el cierre se ejecutó sin sesión y el stop #{} siguió vivo", o.OrderId);
        }
        for (int i = 0; i < fills; ++i) {
            // Read again on each turn, since the fill before may have completed this order or
            // cancelled others of its group.
            const std::vector<FakeOrder> working = r_.desk.Working();
            if (working.empty()) break;
            const FakeOrder& o = working[steps_.Between(0, static_cast<int>(working.size()) - 1)];
            const int shares = steps_.Between(1, Desk::Remaining(o));
            Log(fmt::format("  durante la caída se ejecutan {} de la orden #{} ({} {})", shares, o.OrderId, o.Action,
                            o.OrderType));
            r_.desk.Execute(o.OrderId, shares, price_, Wire::StatusFirst, false);
        }
        // The old session is shut down and released before the link is remade, so two sessions
        // never share it. The plans go with it: an entry that fills later gets no exits from the
        // panel.
        RunAwaitable(session_->DisposeAsync());
        session_.reset();
        plans_.clear();
        r_.Reconnect();
        NewSession();
    }

    // The trading panel: once an entry with a bracket has filled whole and the position is on its
    // side, its stop and target go for the whole position.
    void Panel() {
        for (auto it = plans_.begin(); it != plans_.end();) {
            const int entry = it->first;
            const Bracket& plan = *it->second;
            const std::vector<FakeOrder> desk = r_.desk.Working();
            const bool working =
                std::any_of(desk.begin(), desk.end(), [&](const FakeOrder& o) { return o.OrderId == entry; });
            // An entry still working, even if partly filled, keeps its plan for a later step.
            if (working) {
                ++it;
                continue;
            }
            // An entry that was refused or cancelled ends with fewer contracts than planned, and
            // its plan is dropped without exits.
            const bool filled = r_.desk.Filled(entry) == plan.Quantity;
            // Waits for the session to learn of the fill before exits are sent through it. If it
            // never agrees, 0 stands in and no exits go.
            const int position = Eventually([&] { return session_->Latest()->PositionQuantity == r_.desk.Position(); })
                                     ? session_->Latest()->PositionQuantity
                                     : 0;
            // The test against 0 is needed for sells: with a flat account both comparisons are
            // false and therefore equal.
            const bool agrees = (plan.EntrySide == Side::Buy) == (position > 0) && position != 0;
            if (filled && agrees) {
                Log(fmt::format("el panel coloca el SL y el TP de la entrada #{} para la posición {}", entry, position));
                for (const auto& exit : BracketHelpers::ExitOrdersFor(plan, position))
                    Place(exit.Side, exit.Kind, exit.Price, exit.Quantity, exit.Kind == OrderKind::Stop);
            }
            // The plan goes whether or not the exits were accepted; they are not tried a second
            // time.
            it = plans_.erase(it);
        }
    }

    // ---- checks ----

    static bool IsExitSideOf(const FakeOrder& o, int position) {
        // A long is left by selling and a short by buying: for position -2 a BUY gives false ==
        // false, which is true. A flat account has no exit side.
        return position != 0 && (o.Action == "SELL") == (position > 0);
    }

    // Returns the first broken rule, or an empty string. It is polled while messages still arrive,
    // so a mismatch can be a passing state. The position is compared first, as the later rules are
    // measured against it.
    std::string Broken() {
        const auto latest = session_->Latest();
        const int position = r_.desk.Position();
        if (!latest || !latest->PositionLoaded) return "la sesión aún no conoce la posición";
        if (latest->PositionQuantity != position)
            return fmt::format("la sesión lee {} y la pasarela tiene {}", latest->PositionQuantity, position);
        // A flat account has no average to compare.
        if (position != 0 && std::abs(latest->AveragePrice - r_.desk.AveragePrice()) > 1e-9)
            return fmt::format("la sesión da el precio medio {} y la pasarela {}", latest->AveragePrice,
                               r_.desk.AveragePrice());
        const std::vector<FakeOrder> working = r_.desk.Working();
        std::set<int> atDesk, inSession;
        // The session's orders carry client id 7 at the desk. Both sides are compared as sets of
        // ids, so the order in which they are listed does not matter.
        for (const FakeOrder& o : working)
            if (o.ClientId == 7) atDesk.insert(o.OrderId);
        for (const Order& o : *latest->Orders)
            if (!o.External) inSession.insert(o.OrderId);
        if (atDesk != inSession) return "la sesión y la pasarela no listan las mismas órdenes";
        int cover = 0, stops = 0;
        for (const FakeOrder& o : working) {
            if (!IsExit(o)) continue;
            // What is left to fill is what could overshoot: an exit of 3 with 1 filled is right
            // for a position of 2.
            const int remaining = Desk::Remaining(o);
            if (position == 0) return fmt::format("plana con la salida #{} aún viva", o.OrderId);
            if (!IsExitSideOf(o, position))
                return fmt::format("la salida #{} ({}) está del lado de la entrada de la posición {}", o.OrderId,
                                   o.Action, position);
            if (remaining > std::abs(position))
                return fmt::format("la salida #{} de {} es mayor que la posición {}", o.OrderId, remaining, position);
            if (IsProtective(o) && o.OrderType == "STP") {
                cover += remaining;
                ++stops;
            }
        }
        // These are upper limits; a position with less cover, or none, passes. Two stops of 2 and
        // 1 on a position of 3 cover exactly 3 and still fail, because there may be only one.
        if (cover > std::abs(position) || stops > 1)
            return fmt::format("{} stops de protección cubren {} contratos de una posición de {}", stops, cover, position);
        if (!r_.desk.Faults().empty()) return "la pasarela vio: " + r_.desk.Faults().front();
        if (!outage_.empty()) return outage_;
        const std::vector<std::string> texts = said_->Texts();
        for (int id : refusedAt_) {
            // The trailing space keeps #12 from being found inside #123.
            const std::string tag = "#" + std::to_string(id) + " ";
            if (std::none_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(tag) != std::string::npos; }))
                return fmt::format("el rechazo de la orden #{} no se dijo", id);
        }
        if (close_) {
            // A close that merely waits (outcome 1) has no rule of its own here and answers only
            // to the general ones above.
            if (close_->Outcome == 0 && position != 0) return "cerrar todo se ejecutó y la posición no es 0";
            if (close_->Outcome == 0 || close_->Flat)
                for (const FakeOrder& o : working)
                    if (o.ClientId == 7) return fmt::format("cerrar todo dejó la orden #{} viva", o.OrderId);
            if (close_->Outcome >= 2) {
                // The size test keeps the start of the search inside the list; with no text since
                // the close there is nothing to find.
                if (texts.size() <= close_->Told ||
                    std::none_of(texts.begin() + static_cast<long>(close_->Told), texts.end(),
                                 [](const std::string& t) { return t.find("el cierre") != std::string::npos; }))
                    return "el cierre rechazado no se dijo";
                // Looked up by id, so a stop cancelled and placed anew under another number counts
                // as lost.
                for (int stop : close_->Stops)
                    if (std::none_of(working.begin(), working.end(), [&](const FakeOrder& o) { return o.OrderId == stop; }))
                        return fmt::format("el cierre rechazado se llevó el stop #{}", stop);
            }
        }
        return {};
    }

    // Shows the gateway's view beside the session's, so that a failure tells which of the two is
    // behind.
    std::string Dump() const {
        std::string text = fmt::format("posición en la pasarela {}; órdenes en la pasarela:", r_.desk.Position());
        for (const FakeOrder& o : r_.desk.Working())
            text += fmt::format("\n  #{} {} {} total {} ejecutadas {} ref {} grupo {} cliente {}", o.OrderId, o.Action,
                                o.OrderType, o.TotalQuantity, o.Filled, o.OrderRef, o.OcaGroup, o.ClientId);
        if (const auto latest = session_->Latest()) {
            text += fmt::format("\nla sesión: posición {}, órdenes:", latest->PositionQuantity);
            for (const Order& o : *latest->Orders) text += "\n  #" + std::to_string(o.OrderId) + " " + o.Description();
        }
        for (const std::string& t : said_->Texts()) text += "\nrechazo dicho: " + t;
        return text;
    }

    // ---- helpers ----

    void NewSession() {
        session_ = r_.Open();
        // Attached before the session is armed, so that refusals are collected from the first
        // order on.
        said_ = std::make_unique<Refusals>(*session_);
        // The result is not tested here: if the position never loads, Broken reports it at the
        // next check.
        Eventually([&] { return session_->Latest() && session_->Latest()->PositionLoaded; });
        RunAwaitable(session_->SetArmedAsync(true));
    }

    // Empty when the session refuses the order. An order that the gateway refuses later can still
    // come back with its id.
    std::optional<Order> Place(Side side, OrderKind kind, double price, int quantity, bool protective) {
        std::optional<Order> placed;
        Try([&] { placed = RunAwaitable(session_->PlaceAsync(side, kind, price, quantity, protective)); });
        return placed;
    }

    // The session's refusals are the trader's to read (the panel shows them); anything else fails.
    bool Try(const std::function<void()>& command) {
        try {
            command();
            return true;
        } catch (const vc::core::brokers::OrderRefusedException& e) {
            // Becomes part of the printed steps, so a replay shows which commands had no effect.
            Log(std::string("  la sesión lo rechaza: ") + e.what());
        }
        return false;
    }

    // Market orders have no price to move. The orders are copied, so the caller's choice does not
    // depend on the session's next snapshot.
    std::vector<Order> OwnPriced() const {
        std::vector<Order> own;
        if (const auto latest = session_->Latest())
            for (const Order& o : *latest->Orders)
                if (!o.External && o.Kind != OrderKind::Market) own.push_back(o);
        return own;
    }

    Wire RandomWire() { return static_cast<Wire>(steps_.Between(0, 3)); }

    // A refusal the desk was told to make and that found no order stays unmade.
    void Disarm() {
        // The flush makes sure the gateway has already handled the order meant to be refused;
        // disarming earlier could let it through.
        Flush(r_);
        r_.desk.RefuseNext(nullptr, {});
    }

    // Every request written so far has been answered, and what the answers gave the session has run.
    bool Settle() {
        // Two rounds, because handling the first answers can make the session write new requests,
        // such as changes to its exits, and these need answers too.
        for (int round = 0; round < 2; ++round) {
            if (!Flush(r_)) return false;
            // Shared with the posted callback, which may still run after a timeout has ended this
            // function.
            auto ran = std::make_shared<std::atomic<bool>>(false);
            r_.fanOut->Post([ran](IbOrderRouter&) { *ran = true; });
            if (!Eventually([&] { return ran->load(); })) return false;
        }
        return true;
    }

    void Log(std::string step) { steps_.Add(std::move(step)); }

    // What CloseAll leaves for the check that follows it. Outcome uses the numbers drawn there: 0
    // fills, 1 waits, 2 refused at once, 3 refused after acceptance.
    struct CloseCheck {
        int Outcome = 0;
        std::set<int> Stops;  // protective stops working when the close went
        // How many refusal texts there were before the close went.
        std::size_t Told = 0;
        bool Flat = false;  // nothing to close: every order goes
    };

    vc::test::ScenarioSteps& steps_;
    // Declared before the session and its listener: members are destroyed in reverse, so both are
    // gone before the routing they run on.
    Routing r_;
    std::unique_ptr<IbTradingSession> session_;
    std::unique_ptr<Refusals> said_;
    // By entry order id; an entry leaves the map once it no longer works, or at a link drop.
    std::map<int, std::shared_ptr<Bracket>> plans_;
    double price_ = 4500;
    bool marketOpen_ = false;
    std::optional<CloseCheck> close_;
    int waitingClose_ = 0;  // the last close that waited at the gateway
    std::string outage_;    // what the gateway alone left wrong while no session was there
    std::set<int> refusedAt_;
};

TEST(IbExitScenarioTest, TheExitsFollowThePositionWhateverHappens) {
    for (const std::uint32_t seed : vc::test::ScenarioSeeds(12)) {
        vc::test::ScenarioSteps steps(seed);
        // Drawn from the same seed as the steps, so the seed also fixes the length of the run.
        const int count = steps.Between(20, 60);
        Scenario scenario(steps);
        // The rules must already hold for a fresh session on a flat account, before any step.
        std::string failure = scenario.Check();
        for (int i = 0; i < count && failure.empty(); ++i) {
            scenario.Step();
            failure = scenario.Check();
        }
        // Ends the whole test at the first failing seed, so the printed steps belong to one run
        // only.
        ASSERT_TRUE(failure.empty()) << steps.Text() << "\n" << failure;
    }
}

}  // namespace ib_exit_scenario_test
