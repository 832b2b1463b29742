// Seeded scenarios of the money paths through RithmicTradingSession against the loopback gateway:
// entries with brackets, partial fills heard in either wire order, moves, break-even, cancels,
// close-all (filling, waiting or refused), refusals in equal words, order-plant and PnL-plant
// outages with fills during them, and link drops after which the panel opens a new session (or
// the program starts again). After every step, once the sessions and the gateway agree: the
// position is the gateway's; flat means no exit of the program working; no exit is larger than
// the position or on its entry side; a filled close-all leaves the account flat and empty; every
// fill a session could hear is reported once; every refusal is told; another platform's order is
// never touched. CI runs a few seeds; VC_SCENARIO_SEEDS=N runs N, VC_SCENARIO_SEED=S replays one.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/TradingSnapshot.h"
#include "Core/Market/Instrument.h"
#include "Rithmic/RithmicOrderTags.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicTradingAccount.h"
#include "Rithmic/RithmicTradingSession.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RunOnPool.h"
#include "Support/ScenarioSeeds.h"

namespace rithmic_scenario_test {

using vc::core::brokers::ExecutionReport;
using vc::core::brokers::Order;
using vc::core::brokers::OrderKind;
using vc::core::brokers::OrderRefusedException;
using vc::core::brokers::Side;
using vc::core::brokers::TradingSnapshotPtr;
using vc::rithmic::RithmicOrderTags;
using vc::rithmic::RithmicTradingAccount;
using vc::rithmic::RithmicTradingSession;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;
using vc::test::ScenarioSeeds;
using vc::test::ScenarioSteps;
using Notice = rti::RithmicOrderNotification;

namespace {

// The plant numbers by which the gateway's sending, login and drop calls, and Cut() and Restore(),
// choose a connection.
constexpr int OrderPlant = 2;
constexpr int PnlPlant = 4;
constexpr double Tick = 0.25;
constexpr const char* ExternalBasket = "X1";

vc::core::market::Instrument Es() {
    vc::core::market::Instrument es;
    es.Symbol = "ES";
    es.Exchange = "CME";
    es.TickSize = Tick;
    es.PointValue = 50;
    return es;
}

// For texts only. Default stream formatting keeps six significant digits, enough for 5000.25; the
// checks compare the doubles themselves.
std::string Price(double price) {
    std::ostringstream out;
    out << price;
    return out.str();
}

// What a session raised.
struct Heard {
    // Guards the three lists, which the session's handlers fill while the test thread reads them.
    // `Connections` is left to the test thread.
    std::mutex Mutex;
    std::vector<ExecutionReport> Executions;
    std::vector<std::string> Rejections;
    std::vector<std::string> Faults;
    // Declared last, so it is destroyed first and the handlers are disconnected before the lists
    // they write to are gone.
    std::vector<boost::signals2::scoped_connection> Connections;

    // The handlers capture `this`, so a Heard must keep its address while connected. That is why
    // the scenario holds them through unique_ptr and not by value in a vector.
    void Listen(RithmicTradingSession& session) {
        Connections.emplace_back(session.ExecutionReported([this](const ExecutionReport& report) {
            std::lock_guard lock(Mutex);
            Executions.push_back(report);
        }));
        Connections.emplace_back(session.OrderRejected([this](const std::string& text) {
            std::lock_guard lock(Mutex);
            Rejections.push_back(text);
        }));
        Connections.emplace_back(session.Faulted([this](const std::exception_ptr& failure) {
            std::string text = "?";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                text = e.what();
            }
            std::lock_guard lock(Mutex);
            Faults.push_back(text);
        }));
    }
    std::size_t RejectionCount() {
        std::lock_guard lock(Mutex);
        return Rejections.size();
    }
    // Returns a copy, so callers can walk the reports while new ones arrive.
    std::vector<ExecutionReport> Reports() {
        std::lock_guard lock(Mutex);
        return Executions;
    }
};

// An order of the gateway's book in the session's terms.
struct Shape {
    // The session's order and the gateway's notice are compared through this common form, which
    // has no basket id: two orders alike in these four fields are interchangeable. The defaulted
    // comparison supplies both the equality and the ordering that sorting needs.
    vc::core::brokers::Side Side;
    OrderKind Kind;
    double Price;
    int Quantity;
    auto operator<=>(const Shape&) const = default;
};

// A limit order takes its price, a stop its trigger price, and a market order zero. The quantity
// is what is still open, so 1 for an order of 2 with 1 unfilled; when the unfilled size reads
// zero, as an unset protobuf number does, the full quantity is used.
Shape ShapeOf(const Notice& order) {
    const OrderKind kind = order.price_type() == Notice::LIMIT    ? OrderKind::Limit
                           : order.price_type() == Notice::MARKET ? OrderKind::Market
                                                                  : OrderKind::Stop;
    return {order.transaction_type() == Notice::BUY ? Side::Buy : Side::Sell, kind,
            kind == OrderKind::Limit ? order.price() : kind == OrderKind::Stop ? order.trigger_price() : 0,
            order.total_unfilled_size() != 0 ? order.total_unfilled_size() : order.quantity()};
}

// A bracket the "panel" places once its entry has filled whole.
struct Plan {
    Side EntrySide;
    double EntryPrice;
    // Means that the plan has been dealt with, whether or not a bracket came of it.
    bool Placed = false;
};

// Plays one seed: opens an account with one or two sessions on the loopback gateway, then
// alternates a random step with a full check. The steps act through the session and on the
// gateway's book, and record what the session must report; Check() waits for both sides to agree
// before judging. The choices are drawn from `steps_` in order, so adding or removing a draw
// changes what a given seed plays.
class Scenario {
public:
    explicit Scenario(std::uint32_t seed) : steps_(seed) {
        // The script and the other platform's order are in place before Run() opens the account,
        // so the first session already meets them.
        loopback_.Gateway.Edit([](FakeRithmicGateway::Script& s) {
            s.KeepsPosition = true;
            s.MarketOrdersWork = true;
            s.RefusesEndedOrders = true;
            s.NotifiesOrders = true;
            // Another platform's order on the account: never touched.
            s.Book = {FakeRithmicGateway::OrderNotification(ExternalBasket, "OTRA", true, false, 4900, 1)};
        });
    }
    // Listeners go first so that nothing raised during the shutdown is recorded. The account is
    // disposed here, in the body, while the gateway member is still alive.
    ~Scenario() {
        for (auto& heard : heard_) heard->Connections.clear();
        if (account_) RunOnPool(account_->DisposeAsync());
    }

    // The steps, what broke, and the program's warnings about orders.
    std::string Text() const {
        std::string text = steps_.Text() + "\n" + failure_ + "\nregistro:";
        std::istringstream lines(log_.Text());
        for (std::string line; std::getline(lines, line);)
            if (line.find("RITHMIC") != std::string::npos || line.find("Salida") != std::string::npos ||
                line.find("salida") != std::string::npos || line.find("Stop de") != std::string::npos ||
                line.find("Posición") != std::string::npos || line.find("Ejecución") != std::string::npos)
                text += "\n    " + line;
        return text;
    }

    // False (and Text says why) when an invariant broke.
    bool Run(int count) {
        OpenAccount();
        OpenSessions(steps_.Between(0, 1) == 1);
        // Checked before the first step too, so a bad start is not blamed on a step.
        if (!Check("inicio")) return false;
        for (int i = 0; i < count; ++i) {
            Step();
            if (!Check("tras el paso")) return false;
        }
        return true;
    }

private:
    // ---- the account, its sessions -------------------------------------------------------------

    void OpenAccount() {
        vc::rithmic::RithmicSessionTiming timing;
        // Both delays are far below the eight seconds that Check() allows for agreement.
        timing.RefreshDelay = std::chrono::milliseconds(10);
        timing.FlattenConfirm = std::chrono::milliseconds(50);
        account_ = std::make_shared<RithmicTradingAccount>("Demo", loopback_.Credentials(), loopback_.Chooser(),
                                                          LoopbackRithmic::ShortTiming(), timing);
        RunOnPool(account_->OpenAsync());
    }

    std::shared_ptr<RithmicTradingSession> NewSession(Heard& heard) {
        auto session = RunOnPool(account_->CreateSessionAsync(Es(), FakeRithmicGateway::Symbol, 5));
        // Listening starts before the session is armed, so what it raises from that moment on is
        // recorded.
        heard.Listen(*session);
        RunOnPool(session->SetArmedAsync(true));
        return session;
    }

    // The panel's session and, when `window`, another window's on the same contract.
    void OpenSessions(bool window) {
        // A new Heard for each session; the earlier ones stay in the list, and Check() goes on
        // looking at their faults. `main_` remains valid when the vector grows because the objects
        // live behind unique_ptr.
        heard_.push_back(std::make_unique<Heard>());
        main_ = heard_.back().get();
        session_ = NewSession(*main_);
        // What filled or was refused before this session is not its to report.
        expected_.clear();
        // Only the per-session expectations are cleared. `plans_` and `fillBaskets_` stay, so an
        // entry placed under the former session can still get its bracket from this one.
        expectedNotional_.clear();
        refusals_ = 0;
        window_.reset();
        if (window) {
            heard_.push_back(std::make_unique<Heard>());
            windowHeard_ = heard_.back().get();
            window_ = NewSession(*windowHeard_);
        }
        steps_.Add(window ? "sesión nueva (y otra ventana en la misma cuenta y contrato)" : "sesión nueva");
    }

    void CloseSessions() {
        RunOnPool(account_->CloseSessionAsync(session_));
        if (window_) RunOnPool(account_->CloseSessionAsync(window_));
        // The null pointers matter: Execute() expects no reports while there is no session, and
        // AllAgree() has nothing to compare.
        session_.reset();
        window_.reset();
    }

    // ---- the gateway ---------------------------------------------------------------------------

    std::vector<Notice> OwnWorking() const {
        // Ownership is read from the user tag, which leaves out the external order. The result is
        // a copy of the book at this moment; ask again after anything that changes it.
        std::vector<Notice> own;
        for (const Notice& order : loopback_.Gateway.Book())
            if (RithmicOrderTags::IsOwn(order.user_tag())) own.push_back(order);
        return own;
    }

    static bool IsExit(const Notice& order) {
        return RithmicOrderTags::IsProtective(order.user_tag()) || RithmicOrderTags::IsExit(order.user_tag());
    }

    // An execution at the exchange, heard in the wire order the seed picks; a plant that is down
    // loses its message.
    void Execute(const Notice& order, int size, double price) {
        // The gateway's book and position change here, whatever the plants are doing. The two
        // messages that tell of it are sent or withheld further down, and that gap is what the
        // session has to close.
        const FakeRithmicGateway::Execution execution = loopback_.Gateway.Execute(order.basket_id(), size, price);
        // Reports name the fill and not the order, so this is the way back from a report to its
        // basket.
        fillBaskets_[execution.Fill.fill_id()] = order.basket_id();
        // A fill with no session open is not expected from the next one, which finds it only in
        // the position.
        if (session_) {
            expected_[order.basket_id()] += size;
            expectedNotional_[order.basket_id()] += size * price;
        }
        // Both draws are made up front, needed or not, so that an outage does not change how many
        // numbers this method consumes.
        const bool fillFirst = steps_.Between(0, 1) == 0;
        const bool waitBetween = steps_.Between(0, 1) == 0;
        const auto fill = [&] {
            if (!orderDown_) loopback_.Gateway.Send(OrderPlant, execution.Fill);
        };
        const auto position = [&] {
            if (!pnlDown_) loopback_.Gateway.Send(PnlPlant, *execution.Position);
        };
        std::string wire = orderDown_ && pnlDown_ ? "ambos avisos perdidos"
                           : orderDown_       ? "aviso de ejecución perdido"
                           : pnlDown_         ? "posición perdida"
                           : fillFirst        ? "aviso de ejecución primero"
                                              : "posición primero";
        if (waitBetween && !orderDown_ && !pnlDown_) wire += ", oído antes que el otro";
        steps_.Add("  ejecución " + order.basket_id() + " " + std::to_string(size) + " a " + Price(price) + " (" + wire +
                   ") → posición " + std::to_string(loopback_.Gateway.CurrentPosition().Net));
        // Waiting in between makes the session take in the first message before the second exists;
        // without the wait the two travel on separate plants and may overlap. The result of the
        // wait is ignored, since Check() judges the outcome.
        if (fillFirst) {
            fill();
            if (waitBetween && session_ && !orderDown_) Eventually([&] { return Reported(order.basket_id()) >= expected_[order.basket_id()]; }, std::chrono::seconds(5));
            position();
        } else {
            position();
            // Waiting on the position makes sense only if that message was really sent, hence the
            // test of the plant; the branch above does the same for the fill.
            if (waitBetween && session_ && !pnlDown_)
                Eventually([&] { return session_->Latest() && session_->Latest()->PositionQuantity == loopback_.Gateway.CurrentPosition().Net; },
                           std::chrono::seconds(5));
            fill();
        }
    }

    double FillPrice(const Notice& order) const {
        // Priced orders fill exactly at their own level, without slippage; a market order takes
        // the current `last_`.
        switch (ShapeOf(order).Kind) {
            case OrderKind::Limit: return order.price();
            case OrderKind::Stop: return order.trigger_price();
            case OrderKind::Market: break;
        }
        return last_;
    }

    // The market reaches one working order of the program, which fills in part or whole.
    void FillSomething(const char* why) {
        const std::vector<Notice> own = OwnWorking();
        if (own.empty()) return;
        // Refers into the local copy, so it stays valid while Execute() changes the gateway's
        // book.
        const Notice& order = own[static_cast<std::size_t>(steps_.Between(0, static_cast<int>(own.size()) - 1))];
        const int open = ShapeOf(order).Quantity;
        // From one contract up to all that is open: an order with 2 open fills 1 or 2, and the
        // rest stays working for a later step.
        const int size = steps_.Between(1, open);
        steps_.Add(std::string(why) + ": " + order.basket_id() + " " + order.user_tag() + " " +
                   std::to_string(size) + " de " + std::to_string(open));
        Execute(order, size, FillPrice(order));
    }

    // ---- what the sessions report --------------------------------------------------------------

    // Contracts the main session reported for a basket (fills by id, replayed parts by "-hasta-").
    int Reported(const std::string& basket) {
        int total = 0;
        for (const ExecutionReport& report : main_->Reports())
            if (ReportBasket(report) == basket) total += report.Quantity;
        return total;
    }
    // Quantity times price, summed. It shows a wrong price where the contract count is right: 1 at
    // 5000 and 1 at 5000.25 must give 10000.25.
    double ReportedNotional(const std::string& basket) {
        double total = 0;
        for (const ExecutionReport& report : main_->Reports())
            if (ReportBasket(report) == basket) total += report.Quantity * report.Price;
        return total;
    }
    // An execution id comes in two forms: a basket followed by "-hasta-", cut at that mark, or a
    // fill id looked up in the map. An unknown id gives "?" and so counts towards no basket.
    std::string ReportBasket(const ExecutionReport& report) const {
        const auto at = report.ExecId.find("-hasta-");
        if (at != std::string::npos) return report.ExecId.substr(0, at);
        const auto id = fillBaskets_.find(report.ExecId);
        return id == fillBaskets_.end() ? "?" : id->second;
    }

    // ---- steps ---------------------------------------------------------------------------------

    void Step() {
        // Up to four ticks either way, one point, before each step.
        last_ += Tick * steps_.Between(-4, 4);
        // The limits are cumulative percentages: 22 entry, 25 fill, 7 move, 6 break-even, 5
        // cancel, 11 close-all, 6 refused entry, 6 order outage, 5 PnL outage and 7 link drop.
        const int pick = steps_.Between(0, 99);
        if (pick < 22) return Entry();
        if (pick < 47) return FillSomething("el mercado llega");
        if (pick < 54) return Move();
        if (pick < 60) return BreakEven();
        if (pick < 65) return Cancel();
        if (pick < 76) return CloseAll();
        if (pick < 82) return Refused();
        if (pick < 88) return Outage(OrderPlant);
        if (pick < 93) return Outage(PnlPlant);
        return LinkDrop();
    }

    template <class Operation>
    std::optional<std::string> Try(Operation&& operation) {
        // A refusal by the session is a legitimate outcome and comes back as text, which each
        // caller writes among the steps. Other exceptions pass through and end the scenario.
        try {
            operation();
            return std::nullopt;
        } catch (const OrderRefusedException& e) {
            return std::string(e.what());
        }
    }

    void Entry() {
        const int position = loopback_.Gateway.CurrentPosition().Net;
        // Checked only when an entry is placed, against the filled position, so entries already
        // working can still carry it past three.
        if (std::abs(position) >= 3) return FillSomething("el mercado llega");
        const Side side = steps_.Between(0, 1) == 0 ? Side::Buy : Side::Sell;
        const bool market = steps_.Between(0, 3) == 0;
        const int quantity = steps_.Between(1, 2);
        // The limit rests away from the market so it does not fill by itself: with `last_` at 5000
        // and a draw of 3, a buy goes to 4999.25 and a sell to 5000.75.
        const double price = market ? 0 : last_ + (side == Side::Buy ? -Tick : Tick) * steps_.Between(1, 6);
        const bool bracket = steps_.Between(0, 3) != 0;
        steps_.Add(std::string("entrada ") + (side == Side::Buy ? "compra " : "venta ") + (market ? "a mercado " : "limitada ") +
                   std::to_string(quantity) + (market ? "" : " @ " + Price(price)) + (bracket ? " con SL y TP" : " sin bracket"));
        const std::optional<std::string> refusal =
            Try([&] { RunOnPool(session_->PlaceAsync(side, market ? OrderKind::Market : OrderKind::Limit, price, quantity)); });
        if (refusal) {
            steps_.Add("  rechazada por la sesión: " + *refusal);
            return;
        }
        // Read straight after the placement returned, while this order is still the newest one at
        // the gateway.
        const std::string basket = loopback_.Gateway.LastBasket();
        // A market order has price 0, so the bracket distances are measured from `last_` instead.
        if (bracket) plans_[basket] = Plan{side, market ? last_ : price};
        // Two times in three the market order fills now; otherwise it stays in the book until a
        // later step fills it or clears it.
        if (market && steps_.Between(0, 2) != 0) {
            // The market is open: it fills at once (in parts sometimes).
            for (const Notice& order : OwnWorking())
                if (order.basket_id() == basket) {
                    // With a quantity of 2 the first part is 1 or 2. A remaining contract fills
                    // one tick higher, so the notional check can tell the two parts apart.
                    const int first = steps_.Between(1, quantity);
                    Execute(order, first, last_);
                    if (first < quantity) Execute(order, quantity - first, last_ + Tick);
                }
        }
    }

    // The panel's bracket: once an entry filled whole and the position shows it, the stop
    // (protective) and the target for the whole position.
    void PlaceFilledBrackets() {
        // Called by Check() once the session and the gateway agree, because the bracket is sized
        // from the session's own position.
        for (auto& [basket, plan] : plans_) {
            if (plan.Placed) continue;
            const auto working = OwnWorking();
            if (std::any_of(working.begin(), working.end(), [&](const Notice& o) { return o.basket_id() == basket; })) continue;
            // Set before the conditions below, so each plan gets a single attempt as soon as its
            // entry leaves the book. A cancelled or refused entry is not looked at again.
            plan.Placed = true;
            const int position = session_ ? session_->Latest()->PositionQuantity : 0;
            const std::vector<Notice> ended = loopback_.Gateway.Ended();
            const bool filled = std::any_of(ended.begin(), ended.end(), [&](const Notice& o) {
                return o.basket_id() == basket && o.total_fill_size() > 0;
            });
            // No bracket if the entry ended without a fill, or if the position is flat or on the
            // other side, as when the entry only reduced an opposite position.
            if (!filled || position == 0 || (position > 0) != (plan.EntrySide == Side::Buy)) continue;
            const Side exit = plan.EntrySide == Side::Buy ? Side::Sell : Side::Buy;
            const double direction = plan.EntrySide == Side::Buy ? 1 : -1;
            // Eight ticks are two points: a buy at 5000 gets its stop at 4998 and its target at
            // 5002, a sell the reverse.
            const double stop = plan.EntryPrice - direction * 8 * Tick;
            const double target = plan.EntryPrice + direction * 8 * Tick;
            // The size is the whole current position, not the quantity of this entry.
            const int size = std::abs(position);
            steps_.Add("  el panel coloca SL " + Price(stop) + " y TP " + Price(target) + " de " + std::to_string(size) +
                       " (entrada " + basket + ")");
            for (const auto& [kind, price, protective] :
                 {std::tuple{OrderKind::Stop, stop, true}, std::tuple{OrderKind::Limit, target, false}}) {
                // The stop is sent first, and each order is tried on its own, so a refused stop
                // does not hold back the target.
                const auto refusal = Try([&] { RunOnPool(session_->PlaceAsync(exit, kind, price, size, protective)); });
                if (refusal) steps_.Add("  rechazada por la sesión: " + *refusal);
            }
        }
    }

    // A working own order that is not a market order.
    std::optional<std::pair<Order, Notice>> PickPriced() {
        if (!session_) return std::nullopt;
        std::vector<std::pair<Order, Notice>> candidates;
        const TradingSnapshotPtr snapshot = session_->Latest();
        const std::vector<Notice> own = OwnWorking();
        // The session's order id and the gateway's basket are not linked here, so they are paired
        // by shape. With two orders of the same shape the first notice is taken, which is
        // harmless: the operations use the session's id and the basket appears only in the text.
        for (const Order& order : *snapshot->Orders) {
            if (order.External || order.Kind == OrderKind::Market) continue;
            for (const Notice& n : own)
                if (ShapeOf(n) == Shape{order.Side, order.Kind, order.Price, order.Quantity}) {
                    candidates.emplace_back(order, n);
                    break;
                }
        }
        if (candidates.empty()) return std::nullopt;
        return candidates[static_cast<std::size_t>(steps_.Between(0, static_cast<int>(candidates.size()) - 1))];
    }

    void Move() {
        const auto picked = PickPriced();
        if (!picked) return FillSomething("el mercado llega");
        // Up to three ticks either way. Zero is among the draws, so a move to the same price is
        // tried too.
        const double price = picked->first.Price + Tick * steps_.Between(-3, 3);
        steps_.Add("mueve " + picked->second.basket_id() + " a " + Price(price));
        if (const auto refusal = Try([&] { RunOnPool(session_->ModifyAsync(picked->first.OrderId, price)); }))
            steps_.Add("  rechazado: " + *refusal);
    }

    void Cancel() {
        const auto picked = PickPriced();
        if (!picked) return FillSomething("el mercado llega");
        steps_.Add("cancela " + picked->second.basket_id() + " " + picked->second.user_tag());
        if (const auto refusal = Try([&] { RunOnPool(session_->CancelAsync(picked->first.OrderId)); }))
            steps_.Add("  rechazado: " + *refusal);
    }

    void BreakEven() {
        const auto snapshot = session_->Latest();
        if (snapshot->PositionQuantity == 0) return FillSomething("el mercado llega");
        const double favour = snapshot->PositionQuantity > 0 ? 1 : -1;
        // Puts the market four ticks on the winning side of the average price: for a long from
        // 5000 a bid of 5001 and an ask of 5001.25, for a short a bid of 4999.
        const double bid = snapshot->AveragePrice + favour * 4 * Tick;
        steps_.Add("break even con bid " + Price(bid));
        const auto refusal = Try([&] { RunOnPool(session_->BreakEvenAsync(bid, bid + Tick, 1)); });
        if (refusal) steps_.Add("  rechazado: " + *refusal);
    }

    void CloseAll() {
        const int position = loopback_.Gateway.CurrentPosition().Net;
        const int outcome = steps_.Between(0, 3);  // 0, 1 fills; 2 waits; 3 refused
        // Half of the refusals with an open position strike when the order is sent. The others are
        // accepted first and rejected by the exchange afterwards, which the session learns in a
        // different way.
        const bool refusedAtSend = outcome == 3 && position != 0 && steps_.Between(0, 1) == 0;
        steps_.Add("cerrar todo con posición " + std::to_string(position) +
                   (outcome <= 1 ? ": el cierre se ejecuta"
                    : outcome == 2 ? ": el cierre espera (mercado cerrado)"
                    : refusedAtSend ? ": Rithmic no acepta el cierre"
                                    : ": el mercado rechaza el cierre"));
        // The resting exits before the close, by basket. Market orders are left out, since an
        // earlier close that is still waiting is not protection to be kept.
        std::vector<std::string> exitsBefore;
        for (const Notice& order : OwnWorking())
            if (IsExit(order) && ShapeOf(order).Kind != OrderKind::Market) exitsBefore.push_back(order.basket_id());
        // Makes the gateway refuse new orders for this one call. The entry is erased right after
        // it, or the orders of later steps would be refused as well.
        if (refusedAtSend) loopback_.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors[312] = {"3", "market closed"}; });
        const std::string basketBefore = loopback_.Gateway.LastBasket();
        const auto refusal = Try([&] { RunOnPool(session_->CloseAllAsync()); });
        loopback_.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors.erase(312); });
        if (refusal) steps_.Add("  rechazado: " + *refusal);
        const std::string close = loopback_.Gateway.LastBasket();
        // An unchanged last basket means that no closing order was created. With a position open
        // that is acceptable only if the session said why; with none, the account has to end up
        // without own orders.
        if (position == 0 || close == basketBefore) {
            if (position != 0 && !refusal) return Fail("cerrar todo con posición no envió el cierre ni dijo por qué");
            if (refusedAtSend) exitsKept_ = exitsBefore;
            if (position == 0 && !refusal) closedFlat_ = true;
            return;
        }
        const auto working = OwnWorking();
        const auto it = std::find_if(working.begin(), working.end(), [&](const Notice& o) { return o.basket_id() == close; });
        // The close is no longer working, so there is nothing left to fill or reject.
        if (it == working.end()) return;
        if (outcome <= 1) {
            const int size = ShapeOf(*it).Quantity;
            // Outcome 1 splits the close when it can: for 3 contracts the first part is 1 or 2 and
            // the rest follows. A single contract fills whole.
            const int first = outcome == 1 && size > 1 ? steps_.Between(1, size - 1) : size;
            Execute(*it, first, last_);
            if (first < size) Execute(*it, size - first, last_);
            closedFlat_ = true;
        } else if (outcome == 3) {
            steps_.Add("  el mercado rechaza " + close);
            loopback_.Gateway.Reject(close, "Market closed");
            // Only a rejection after acceptance is counted, because it reaches the panel as an
            // event. A refusal at sending was already thrown to the caller.
            ++refusals_;
            exitsKept_ = exitsBefore;
        }
    }

    // An order accepted and then refused by the exchange, in the words of the one before.
    void Refused() {
        const Side side = steps_.Between(0, 1) == 0 ? Side::Buy : Side::Sell;
        // Ten ticks, 2.5 points, away from the market on the resting side.
        const double price = last_ + (side == Side::Buy ? -Tick : Tick) * 10;
        if (const auto refusal = Try([&] { RunOnPool(session_->PlaceAsync(side, OrderKind::Limit, price, 1)); })) {
            steps_.Add("entrada rechazada por la sesión: " + *refusal);
            return;
        }
        const std::string basket = loopback_.Gateway.LastBasket();
        // With just two texts the same words come back often. Each refusal must still be told, as
        // Check() compares the exact number of events with `refusals_`.
        const char* text = steps_.Between(0, 1) == 0 ? "Market closed" : "Insufficient margin";
        steps_.Add(std::string("el mercado rechaza la entrada ") + basket + ": " + text);
        loopback_.Gateway.Reject(basket, text);
        ++refusals_;
    }

    void Cut(int plant) {
        // Logins are held before the sessions are dropped; the other way round the plant could log
        // in again before the hold took effect.
        loopback_.Gateway.HoldLogins(plant);
        loopback_.Gateway.DropSessions(plant);
        (plant == OrderPlant ? orderDown_ : pnlDown_) = true;
        // A held login shows that the program noticed the drop and is trying to return, so what
        // happens next falls inside the outage.
        Eventually([&] { return loopback_.Gateway.HeldLogins(plant) >= 1; }, std::chrono::seconds(5));
    }
    // The plant logs in again; waits until every session has read again what it reads after a
    // login (the book, the position).
    void Restore(int plant) {
        const int reread = plant == OrderPlant ? 320 : 402;
        const std::size_t sessions = account_ ? account_->Sessions().size() : 0;
        // Counted before the logins are released, so a quick re-read is not mistaken for an old
        // one. With two sessions the wait is for two more requests; with none there is no wait.
        const std::size_t before = loopback_.Gateway.Received(plant, reread).size();
        loopback_.Gateway.ReleaseLogins(plant);
        (plant == OrderPlant ? orderDown_ : pnlDown_) = false;
        if (sessions && !Eventually([&] { return loopback_.Gateway.Received(plant, reread).size() >= before + sessions; },
                                    std::chrono::seconds(10)))
            Fail("la sesión de la planta " + std::to_string(plant) + " no volvió");
    }

    void Outage(int plant) {
        steps_.Add(plant == OrderPlant ? "corte de la sesión de órdenes" : "corte de la sesión de PnL");
        Cut(plant);
        // Up to two fills whose message on this plant is lost. They are still added to what the
        // session must report, so after an order outage it has to recover them from what it reads
        // again.
        for (int fills = steps_.Between(0, 2); fills > 0; --fills) FillSomething("  durante el corte");
        Restore(plant);
        steps_.Add("  vuelve");
    }

    void LinkDrop() {
        const int how = steps_.Between(0, 2);  // 0 the session stays, 1 a new one, 2 a restart
        steps_.Add(how == 0   ? "corte de la conexión, la sesión sigue"
                   : how == 1 ? "corte de la conexión: el panel cierra la sesión y abre otra al volver"
                              : "corte de la conexión y el programa se reinicia");
        Cut(OrderPlant);
        Cut(PnlPlant);
        // The sessions close while both plants are down, so the fills below happen with nobody
        // listening and are not expected from the next session.
        if (how >= 1) CloseSessions();
        if (how == 2) {
            // As in the destructor, listeners go before the disposal, which they would otherwise
            // hear.
            for (auto& heard : heard_) heard->Connections.clear();
            RunOnPool(account_->DisposeAsync());
            account_.reset();
        }
        for (int fills = steps_.Between(0, 2); fills > 0; --fills) FillSomething("  durante el corte");
        Restore(OrderPlant);
        Restore(PnlPlant);
        // Opened only after the plants accept logins again, because opening the account during the
        // hold would meet held logins.
        if (how == 2) OpenAccount();
        if (how >= 1) {
            // A new session is created only once both plants are back. If the wait runs out the
            // scenario goes on, and what follows shows the trouble.
            Eventually([&] { return account_->OrderPlant()->IsLoggedIn() && account_->PnlPlant()->IsLoggedIn(); },
                       std::chrono::seconds(10));
            OpenSessions(steps_.Between(0, 1) == 1);
        }
    }

    // ---- agreement and invariants --------------------------------------------------------------

    bool Agrees(const std::shared_ptr<RithmicTradingSession>& session, std::string& why) {
        // A session that is still reading or following its position is not compared yet. The comma
        // form used here stores the reason and returns false in one statement.
        if (session->Refreshing() || session->FollowingPosition()) return why = "ocupada", false;
        const TradingSnapshotPtr snapshot = session->Latest();
        const int net = loopback_.Gateway.CurrentPosition().Net;
        if (!snapshot || snapshot->PositionQuantity != net)
            return why = "posición " + std::to_string(snapshot ? snapshot->PositionQuantity : 0) + " frente a " +
                         std::to_string(net) + " de la pasarela",
                   false;
        // Both books are sorted, so only the content counts and not the order of the lists. The
        // external order is included on both sides: the session has to show it although it must
        // not touch it.
        std::vector<Shape> mine, theirs;
        for (const Order& order : *snapshot->Orders) mine.push_back({order.Side, order.Kind, order.Price, order.Quantity});
        for (const Notice& order : loopback_.Gateway.Book()) theirs.push_back(ShapeOf(order));
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        if (mine != theirs) return why = "el libro de la sesión no es el de la pasarela", false;
        return true;
    }

    // Polled until it holds, so `why` ends up with the reason of the last attempt. The second
    // window is compared on position and book only; reports are checked on the main session.
    bool AllAgree(std::string& why) {
        if (!session_) return true;
        if (!Agrees(session_, why)) return false;
        if (window_ && !Agrees(window_, why)) return why = "otra ventana: " + why, false;
        // Equality catches both a lost fill and one reported twice.
        for (const auto& [basket, quantity] : expected_)
            if (Reported(basket) != quantity)
                return why = "ejecuciones de " + basket + ": " + std::to_string(Reported(basket)) + " notificadas de " +
                             std::to_string(quantity),
                       false;
        // The small tolerance only absorbs rounding in the sums; one tick on a single contract is
        // already 0.25.
        for (const auto& [basket, notional] : expectedNotional_)
            if (std::abs(ReportedNotional(basket) - notional) > 1e-6)
                return why = "precio de las ejecuciones de " + basket + ": " + Price(ReportedNotional(basket)) +
                             " frente a " + Price(notional),
                       false;
        return true;
    }

    void Fail(const std::string& why) {
        // Keeps the first failure with the state at that moment; later ones are usually its
        // consequences. It returns nothing, which is why callers write it with a comma before
        // false.
        if (failure_.empty()) failure_ = "FALLO: " + why + "\n" + State();
    }

    std::string State() {
        std::string text = "pasarela: posición " + std::to_string(loopback_.Gateway.CurrentPosition().Net) + ", órdenes:";
        for (const Notice& order : loopback_.Gateway.Book()) {
            const Shape shape = ShapeOf(order);
            text += "\n    " + order.basket_id() + " " + order.user_tag() + " " + (shape.Side == Side::Buy ? "compra " : "venta ") +
                    (shape.Kind == OrderKind::Limit ? "limitada " : shape.Kind == OrderKind::Stop ? "stop " : "mercado ") +
                    std::to_string(shape.Quantity) + " @ " + Price(shape.Price);
        }
        if (session_ && session_->Latest()) {
            text += "\nsesión: posición " + std::to_string(session_->Latest()->PositionQuantity) + ", órdenes:";
            for (const Order& order : *session_->Latest()->Orders) text += "\n    " + order.Description();
        }
        // Takes the main listener's lock, which is not recursive, so neither this method nor
        // Fail() may be called while holding it.
        std::lock_guard lock(main_->Mutex);
        text += "\navisos:";
        for (const std::string& r : main_->Rejections) text += "\n    " + r;
        for (const std::string& f : main_->Faults) text += "\n    fallo: " + f;
        return text;
    }

    bool Check(const char* when) {
        // A step may already have failed by itself, in Restore() or CloseAll().
        if (!failure_.empty()) return false;
        std::string why;
        if (!Eventually([&] { return AllAgree(why); }, std::chrono::seconds(8))) {
            Fail(std::string(when) + ", la sesión y la pasarela no coinciden: " + why);
            return false;
        }
        PlaceFilledBrackets();
        // Placing the bracket changes the book, so agreement is awaited again before the rules
        // below are judged.
        if (!Eventually([&] { return AllAgree(why); }, std::chrono::seconds(8))) {
            Fail("tras colocar el bracket, la sesión y la pasarela no coinciden: " + why);
            return false;
        }
        const int net = loopback_.Gateway.CurrentPosition().Net;
        const std::vector<Notice> own = OwnWorking();
        int protective = 0;
        for (const Notice& order : own) {
            if (!IsExit(order)) continue;
            const Shape shape = ShapeOf(order);
            if (net == 0) return Fail("plana con la salida " + order.basket_id() + " activa"), false;
            // An exit must reduce the position: with a net of -1 it has to be a buy, with +2 a
            // sell.
            if ((shape.Side == Side::Sell) != (net > 0))
                return Fail("la salida " + order.basket_id() + " está del lado de la entrada"), false;
            if (shape.Quantity > std::abs(net))
                return Fail("la salida " + order.basket_id() + " es mayor que la posición"), false;
            // Each exit is limited on its own, but the protective ones also as a sum: for 2
            // contracts, stops of 1 and 1 pass while 2 and 1 do not. A target may be as large as
            // the stop, so it is left out of the sum.
            if (RithmicOrderTags::IsProtective(order.user_tag())) protective += shape.Quantity;
        }
        if (protective > std::abs(net)) return Fail("los stops protegen más contratos que la posición"), false;
        if (closedFlat_ && (net != 0 || !own.empty()))
            return Fail("cerrar todo no dejó la cuenta plana y sin órdenes"), false;
        // After a refused close each earlier exit must still be working under the same basket,
        // unless the position has meanwhile become flat.
        for (const std::string& basket : exitsKept_)
            if (std::none_of(own.begin(), own.end(), [&](const Notice& o) { return o.basket_id() == basket; }) &&
                net != 0)
                return Fail("un cierre rechazado no dejó la salida " + basket), false;
        // Both expectations belong to the step just checked; left set, they would condemn the next
        // entry or a lawful cancel.
        closedFlat_ = false;
        exitsKept_.clear();
        const auto book = loopback_.Gateway.Book();
        if (std::none_of(book.begin(), book.end(), [](const Notice& o) { return o.basket_id() == ExternalBasket; }))
            return Fail("se tocó la orden de otra plataforma"), false;
        // The event arrives some time after the gateway's rejection, so the number is first
        // awaited as a minimum; the line after it then rejects a surplus.
        if (!Eventually([&] { return main_->RejectionCount() >= refusals_; }, std::chrono::seconds(5)))
            return Fail("un rechazo no se dijo"), false;
        if (main_->RejectionCount() != refusals_) return Fail("se dijo un aviso de más"), false;
        for (const auto& heard : heard_) {
            std::lock_guard lock(heard->Mutex);
            // Writes `failure_` directly because Fail() would lock the main listener again, and
            // that mutex may be the one held here.
            if (!heard->Faults.empty()) return failure_ = "FALLO: la sesión falló: " + heard->Faults.front() + "\n", false;
        }
        return true;
    }

    ScenarioSteps steps_;
    vc::test::CapturedLog log_;
    // Declared before the account and the sessions, so it is destroyed after them and they never
    // outlive the gateway they talk to.
    LoopbackRithmic loopback_;
    std::shared_ptr<RithmicTradingAccount> account_;
    std::shared_ptr<RithmicTradingSession> session_;
    std::shared_ptr<RithmicTradingSession> window_;
    std::vector<std::unique_ptr<Heard>> heard_;
    Heard* main_ = nullptr;
    Heard* windowHeard_ = nullptr;
    // Entries are not removed when a session ends or a bracket is placed; `Placed` keeps a plan
    // from being used twice.
    std::map<std::string, Plan> plans_;
    std::map<std::string, int> expected_;  // basket → contracts the main session must report
    std::map<std::string, double> expectedNotional_;  // and their price times contracts
    std::map<std::string, std::string> fillBaskets_;  // fill id → basket
    std::size_t refusals_ = 0;  // orders refused after acceptance while the main session ran
    std::vector<std::string> exitsKept_;
    bool closedFlat_ = false;
    bool orderDown_ = false;
    bool pnlDown_ = false;
    // A multiple of the tick, changed only by whole ticks. Quarters are exact in binary, so prices
    // built from it can be compared with plain equality.
    double last_ = 5000;
    std::string failure_;
};

TEST(RithmicScenarioTest, MoneyPathsHoldTheirInvariantsInEveryScenario) {
    int failed = 0;
    for (const std::uint32_t seed : ScenarioSeeds(20)) {
        Scenario scenario(seed);
        if (!scenario.Run(30)) {
            ADD_FAILURE() << scenario.Text();
            // Stops after the third failing seed; each failure has already printed its full step
            // list.
            if (++failed >= 3) break;
        }
    }
}

}  // namespace

}  // namespace rithmic_scenario_test
