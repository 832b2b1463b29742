/*
 * Sends single option and combo orders to TWS over a connection with its own reader thread, and
 * turns the gateway's callbacks into awaited answers and Updated events. Submit takes the gate,
 * connects when needed, resolves each leg to a contract id, places a limit order and waits for its
 * answer. Waiting coroutines and the reader thread meet in maps keyed by request or order id: an
 * entry goes in before its request is sent, and a callback looks it up to complete it. A
 * generation number keeps a replaced connection's handshake and close callbacks from touching the
 * current one.
 */
#include "Ibkr/TwsOptionOrders.h"

#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/AsyncResult.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Common/ThreadName.h"
#include "Ibkr/DefaultTwsHandler.h"
#include "Ibkr/TwsClient.h"
#include "Ibkr/TwsOrder.h"
#include "Ibkr/TwsOrderCancel.h"
#include "Ibkr/TwsProtocol.h"
#include "Ibkr/TwsReadFailures.h"

namespace vc::ibkr {

namespace {

using core::common::AppLog;
using core::common::AsyncResult;
using core::common::FormatNumber;
using core::options::OptionOrderPlan;
using core::options::OptionRight;
using core::options::StrategyLeg;

using Ready = AsyncResult<std::monostate>;

// One submission at a time: the waiters are served in their order.
class SendGate {
public:
    // Takes the slot at once when it is free; otherwise queues a result and waits until Release
    // completes it. The queue holds a copy of the result awaited here, so this relies on copies of
    // an AsyncResult sharing one state.
    boost::asio::awaitable<void> Acquire() {
        std::optional<Ready> turn;
        {
            std::lock_guard lock(mutex_);
            if (!busy_) {
                busy_ = true;
                co_return;
            }
            turn = Ready();
            waiters_.push_back(*turn);
        }
        // Waits with the mutex released; on waking the slot already belongs to this caller, so
        // busy_ is not set again.
        co_await turn->Wait();
    }

    // Hands the slot to the next waiter, or frees it.
    void Release() {
        std::optional<Ready> next;
        {
            std::lock_guard lock(mutex_);
            if (waiters_.empty()) {
                busy_ = false;
                return;
            }
            // busy_ stays true while the slot passes on, so a newcomer in Acquire cannot overtake
            // the waiters.
            next = waiters_.front();
            waiters_.pop_front();
        }
        // Completed outside the lock, so nothing that runs as a consequence finds mutex_ held.
        next->SetValue({});
    }

private:
    std::mutex mutex_;
    bool busy_ = false;
    std::deque<Ready> waiters_;
};

// Frees the gate when the owning coroutine's frame unwinds, by return or by exception. Create it
// only after Acquire has finished, or it would release a slot held by someone else.
struct GateRelease {
    SendGate& gate;
    ~GateRelease() { gate.Release(); }
};

// Tells a real figure from a placeholder: zero, negatives, NaN and the huge double that TWS sends
// for "no value" all fail. For example 1.3 passes, while 1.797e308 does not.
bool BrokerNumber(double value) noexcept { return value > 0 && value < 1e300; }

std::string TrimmedText(std::string_view text) { return std::string(core::common::Text::Trim(text)); }

}  // namespace

// The shared state behind TwsOptionOrders. It is held by shared_ptr so that running coroutines,
// and a callback in progress, can outlive the public object.
class TwsOptionOrders::Link final : public std::enable_shared_from_this<Link> {
public:
    Link(TwsConnectionSettings settings, TwsOptionOrdersTimeouts timeouts)
        : settings_(std::move(settings)), timeouts_(timeouts) {}

    Event<void(const OptionOrderUpdate&)> updated{core::common::CatchingCombiner("TwsOptionOrders.Updated")};
    const TwsConnectionSettings settings_;
    const TwsOptionOrdersTimeouts timeouts_;
    // Held by a Submit from before it connects until its answer or timeout, so a second order is
    // not sent while the first is still unanswered.
    SendGate gate_;

    // The callbacks of one connection; those of a replaced or disposed connection do nothing.
    class Session final : public DefaultTwsHandler {
    public:
        // The link is held weakly because it owns the client, which in turn keeps this session; a
        // strong pointer would close a cycle and none of them would be freed.
        Session(std::weak_ptr<Link> link, int generation) : link_(std::move(link)), generation_(generation) {}

        void NextValidId(std::int32_t orderId) override {
            if (auto l = link_.lock()) l->OnNextValidId(generation_, orderId);
        }
        void ConnectionClosed() override {
            if (auto l = link_.lock()) l->OnConnectionClosed(generation_);
        }
        void ContractDetails(std::int32_t reqId, const TwsContractDetails& details) override {
            if (auto l = link_.lock()) l->OnContractDetails(reqId, details.Contract.ConId);
        }
        void OpenOrder(std::int32_t orderId, const TwsContract&, const TwsOrder&, const TwsOrderState& state) override {
            if (auto l = link_.lock()) l->OnOpenOrder(orderId, state);
        }
        void OrderStatus(std::int32_t orderId, std::string_view status, double filled, double, double avgFillPrice,
                         std::int64_t, std::int32_t, double, std::int32_t, std::string_view, double) override {
            if (auto l = link_.lock()) l->OnOrderStatus(orderId, status, filled, avgFillPrice);
        }
        void Error(std::int32_t id, std::int64_t, std::int32_t code, std::string_view message,
                   std::string_view) override {
            if (auto l = link_.lock()) l->OnError(id, code, message);
        }

    private:
        std::weak_ptr<Link> link_;
        const int generation_;
    };

    // An open socket is not enough: the handshake must also have completed ready_, since before
    // that no order id is known.
    bool IsConnected() const {
        std::lock_guard lock(mutex_);
        return client_ && client_->IsConnected() && ready_ && ready_->IsSet();
    }

    // Returns at once on a usable connection. Otherwise it closes the old client, installs a new
    // one under a new generation, starts its reader and waits for the next order id. It throws
    // when the link is disposed, the socket does not open or the handshake times out.
    boost::asio::awaitable<void> EnsureConnected() {
        if (IsConnected()) co_return;
        std::shared_ptr<TwsClient> old;
        {
            std::lock_guard lock(mutex_);
            old = client_;
        }
        // Called without mutex_, because a ConnectionClosed raised from inside Disconnect takes
        // that same non-recursive mutex in OnConnectionClosed.
        if (old) old->Disconnect();
        JoinFinishedReaders();
        Ready ready;
        std::shared_ptr<TwsClient> client;
        {
            std::lock_guard lock(mutex_);
            if (disposed_) throw core::common::ObjectDisposedError("TwsOptionOrders");
            // Generation, ready_ and client change together under one lock, and before Connect.
            // The first NextValidId therefore finds the result it must complete, and a late close
            // of the old connection no longer matches.
            ++generation_;
            ready_ = ready;
            // the client's handler goes with it: whoever holds the client holds its session
            auto connection = std::make_shared<Connection>();
            connection->session = std::make_shared<Session>(weak_from_this(), generation_);
            connection->client = std::make_unique<TwsClient>(*connection->session);
            // An aliasing pointer: it points at the client but owns the whole Connection, so the
            // reader thread's copy also keeps the session that receives its callbacks alive.
            client = std::shared_ptr<TwsClient>(connection, connection->client.get());
            client_ = client;
        }
        if (!client->Connect(settings_.Host, settings_.Port, settings_.ClientId))
            throw core::common::InvalidOperationError(std::string(ConnectFailedText));
        {
            // Set as the thread's last step, so that JoinFinishedReaders can tell which threads it
            // can join with almost no wait.
            auto done = std::make_shared<std::atomic<bool>>(false);
            std::thread reader([client, done] {
                core::common::SetCurrentThreadName(ReaderThreadName);
                while (client->IsConnected()) {
                    try {
                        client->ProcessMessages();
                    } catch (const std::exception&) {
                        // the message is dropped; the loop carries on
                        TwsReadFailures::Log(client->FailedMessageId(), std::current_exception());
                    }
                }
                *done = true;
            });
            std::lock_guard lock(readersMutex_);
            readers_.push_back({std::move(reader), std::move(done)});
        }
        // After a timeout the client stays in client_, but ready_ is unset, so IsConnected is
        // false and the next call disconnects it and starts afresh.
        if (!co_await ready.WaitFor(timeouts_.Connect))
            throw core::common::TimeoutError(std::string(ConnectTimeoutText));
    }

    // Gives the leg's contract id, from the cache or by asking the gateway. It does not connect by
    // itself: without a connection, Client throws. A refusal by the gateway arrives as an
    // exception out of the wait, and silence becomes a TimeoutError.
    boost::asio::awaitable<std::int32_t> Resolve(StrategyLeg leg) {
        const std::string key = leg.Key();
        {
            std::lock_guard lock(mutex_);
            if (const auto cached = resolved_.find(key); cached != resolved_.end()) co_return cached->second;
        }
        const std::int32_t id = ++nextRequestId_;
        // Registered before the request goes out, because the answer arrives on the reader thread
        // and could otherwise come before there is an entry to complete.
        AsyncResult<std::int32_t> answer;
        {
            std::lock_guard lock(mutex_);
            pendingContracts_.insert_or_assign(id, answer);
        }
        TwsContract contract;
        contract.Symbol = leg.Underlying;
        contract.SecType = leg.SecType;
        contract.LastTradeDateOrContractMonth = leg.Expiry;
        contract.Strike = leg.Strike;
        contract.Right = leg.Right == OptionRight::Call ? "C" : "P";
        contract.Multiplier = FormatNumber(leg.Multiplier, "0.####");
        contract.Exchange = leg.Exchange;
        contract.Currency = leg.Currency;
        contract.TradingClass = leg.TradingClass;
        try {
            Client()->ReqContractDetails(id, contract);
        } catch (...) {
            ForgetContract(id);
            throw;
        }
        const std::optional<std::int32_t> conId = co_await answer.WaitFor(timeouts_.Contract);
        // The entry is dropped so that a late answer finds nothing. After an answer or an error
        // the callback has already removed it.
        if (!conId) {
            ForgetContract(id);
            throw core::common::TimeoutError(fmt::format("IBKR no encontró el contrato {} {} {}", leg.Underlying,
                                                         leg.Expiry, FormatNumber(leg.Strike, "0.####")));
        }
        {
            std::lock_guard lock(mutex_);
            // Kept for the life of the link, across reconnections, so the same leg is asked for
            // once it has been answered no more.
            resolved_[key] = *conId;
        }
        co_return *conId;
    }

    // Runs one order from the gate to its outcome. Failures before or during sending come out as
    // exceptions; a refusal by the gateway or a missing answer comes back as an outcome.
    boost::asio::awaitable<OptionOrderOutcome> Submit(OptionOrderPlan plan, bool whatIf, double limitPrice) {
        co_await gate_.Acquire();
        const GateRelease release{gate_};
        co_await EnsureConnected();
        std::vector<std::int32_t> conIds;
        // Legs are resolved one after another in plan order, because ContractFor pairs conIds[i]
        // with Legs[i].
        for (const auto& leg : plan.Legs) conIds.push_back(co_await Resolve(leg.Leg));
        const TwsContract contract = ContractFor(plan, conIds);
        TwsOrder order;
        order.Action = plan.Action();
        order.OrderType = "LMT";
        order.TotalQuantity = plan.Contracts;
        order.LmtPrice = limitPrice;
        order.Tif = "DAY";
        order.OrderRef = std::string(OrderReference);
        order.WhatIf = whatIf;
        order.Transmit = true;
        if (!settings_.Account.empty()) order.Account = settings_.Account;
        // Taken after EnsureConnected, when the gateway has announced its next id. If it announced
        // 57, this order gets 57 and the following one 58.
        const std::int32_t orderId = nextOrderId_.fetch_add(1);
        AsyncResult<OptionOrderOutcome> answer;
        {
            std::lock_guard lock(mutex_);
            // Stored before PlaceOrder, so that even an immediate callback finds the entry. If
            // sending throws, the entry is removed again.
            orders_.insert_or_assign(orderId, Entry{answer, whatIf});
        }
        AppLog::Info(fmt::format("ORDEN OPCIONES {}: id {} {} {} {} lmt {}", whatIf ? "what-if" : "REAL", orderId,
                                 plan.Describe(), order.Action, plan.Contracts, FormatNumber(limitPrice, "R")));
        try {
            Client()->PlaceOrder(orderId, contract, order);
        } catch (...) {
            std::lock_guard lock(mutex_);
            orders_.erase(orderId);
            throw;
        }
        if (std::optional<OptionOrderOutcome> outcome = co_await answer.WaitFor(timeouts_.Answer))
            co_return std::move(*outcome);
        OptionOrderOutcome unanswered;
        unanswered.OrderId = orderId;
        // An unanswered real order may still be working at the gateway, so it counts as accepted;
        // an unanswered what-if does not. The real order's entry stays in orders_, and a later
        // status still raises Updated.
        unanswered.Accepted = !whatIf;
        unanswered.Status = "Sin respuesta";
        unanswered.Message = std::string(whatIf ? WhatIfUnansweredText : UnconfirmedText);
        co_return unanswered;
    }

    // Does not take the gate, so an order can be cancelled while Submit still waits for its
    // answer. Nothing is thrown for a failed send, which is only logged; the result shows up later
    // through OnOrderStatus or OnError.
    void Cancel(std::int32_t orderId) {
        AppLog::Info(fmt::format("ORDEN OPCIONES cancelada: id {}", orderId));
        std::shared_ptr<TwsClient> client;
        {
            std::lock_guard lock(mutex_);
            client = client_;
        }
        if (!client) return;
        try {
            client->CancelOrder(orderId, TwsOrderCancel{});
        } catch (const std::exception& e) {
            AppLog::Warning(fmt::format("ORDEN OPCIONES: la cancelación de la orden {} no salió: {}", orderId,
                                        e.what()));
        }
    }

    // Bars new connections and further Updated events, closes the socket and waits for the
    // readers. Answers still pending are not completed here; their coroutines end by their own
    // timeouts.
    void Shutdown() {
        std::shared_ptr<TwsClient> client;
        {
            std::lock_guard lock(mutex_);
            disposed_ = true;
            client = client_;
        }
        if (client) client->Disconnect();
        std::vector<Reader> readers;
        {
            std::lock_guard lock(readersMutex_);
            // Taken out under the lock and joined outside it, so readersMutex_ is not held during
            // a wait that may be long.
            readers.swap(readers_);
        }
        for (Reader& r : readers) {
            // True when a subscriber destroys the TwsOptionOrders from within a callback. A thread
            // cannot join itself, so it is detached, and its own client pointer keeps what it
            // still uses alive.
            if (r.thread.get_id() == std::this_thread::get_id())
                r.thread.detach();
            else if (r.thread.joinable())
                r.thread.join();
        }
    }

private:
    // Members are destroyed in reverse order, so the client goes first and its handler reference
    // stays valid to the end. Keep this order.
    struct Connection {
        std::shared_ptr<Session> session;
        std::unique_ptr<TwsClient> client;  // destroyed before its session
    };
    // What a placed order waits on. A what-if entry is removed by its first answer; a real one
    // stays, so that later statuses and errors are still recognised.
    struct Entry {
        AsyncResult<OptionOrderOutcome> Answer;
        bool WhatIf = false;
    };
    struct Reader {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // The current client for sending, or an InvalidOperationError when there is none or its socket
    // is closed. The returned pointer keeps it alive even if another connection replaces it
    // meanwhile.
    std::shared_ptr<TwsClient> Client() const {
        std::lock_guard lock(mutex_);
        if (!client_ || !client_->IsConnected())
            throw core::common::InvalidOperationError(std::string(TwsClient::NotConnectedText));
        return client_;
    }

    void ForgetContract(std::int32_t id) {
        std::lock_guard lock(mutex_);
        pendingContracts_.erase(id);
    }

    // Joins the threads of earlier connections that have ended. One still running, or the calling
    // thread itself, stays in the list for a later call or for Shutdown.
    void JoinFinishedReaders() {
        std::vector<Reader> finished;
        {
            std::lock_guard lock(readersMutex_);
            for (auto it = readers_.begin(); it != readers_.end();) {
                if (*it->done && it->thread.get_id() != std::this_thread::get_id()) {
                    finished.push_back(std::move(*it));
                    it = readers_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Reader& r : finished) r.thread.join();
    }

    // The event is raised after unlocking, so a subscriber may call back into this object, for
    // instance Cancel, without deadlocking on mutex_.
    void RaiseUpdated(const OptionOrderUpdate& update) {
        {
            std::lock_guard lock(mutex_);
            if (disposed_) return;
        }
        updated(update);
    }

    // ---- callbacks (reader thread) ----

    void OnNextValidId(int generation, std::int32_t orderId) {
        std::optional<Ready> ready;
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
            // Stored before ready is completed: a Submit woken by it draws its order id from here.
            nextOrderId_ = orderId;
            ready = ready_;
        }
        if (ready) ready->SetValue({});
    }

    void OnConnectionClosed(int generation) {
        std::lock_guard lock(mutex_);
        // Without the generation check, a late close of the old connection would wipe the ready_
        // of the new one. Orders and pending contracts are left as they are.
        if (generation == generation_) ready_.reset();
    }

    void OnContractDetails(std::int32_t reqId, std::int32_t conId) {
        std::optional<AsyncResult<std::int32_t>> answer;
        {
            std::lock_guard lock(mutex_);
            const auto pending = pendingContracts_.find(reqId);
            if (pending == pendingContracts_.end()) return;
            answer = pending->second;
            // The first match wins. Further details for the same request find no entry and are
            // ignored.
            pendingContracts_.erase(pending);
        }
        answer->SetValue(conId);
    }

    // The full answer to a what-if, with commission and margins, and a first confirmation for a
    // real order. Real orders can get several of these callbacks, so their AsyncResult has to
    // accept repeated SetValue calls.
    void OnOpenOrder(std::int32_t orderId, const TwsOrderState& state) {
        std::optional<Entry> entry;
        {
            std::lock_guard lock(mutex_);
            const auto found = orders_.find(orderId);
            if (found == orders_.end()) return;
            entry = found->second;
            if (entry->WhatIf) orders_.erase(found);
        }
        OptionOrderOutcome outcome;
        outcome.OrderId = orderId;
        outcome.Accepted = true;
        outcome.Status = state.Status;
        if (!entry->WhatIf) {
            outcome.Message = std::string(SentText);
        } else {
            outcome.Message = TrimmedText(state.WarningText).empty() ? std::string(WhatIfAcceptedText) : state.WarningText;
            // A commission that is not a real figure leaves the field at its default, while the
            // margin fields are passed on as they came.
            if (BrokerNumber(state.CommissionAndFees)) outcome.Commission = state.CommissionAndFees;
            outcome.InitMarginChange = state.InitMarginChange;
            outcome.MaintMarginChange = state.MaintMarginChange;
            outcome.MarginCurrency = state.MarginCurrency;
        }
        entry->Answer.SetValue(std::move(outcome));
    }

    void OnOrderStatus(std::int32_t orderId, std::string_view status, double filled, double avgFillPrice) {
        std::optional<Entry> entry;
        {
            std::lock_guard lock(mutex_);
            const auto found = orders_.find(orderId);
            // A what-if is skipped because its answer needs the margin and commission data that
            // only OnOpenOrder has; completing it here would lose them.
            if (found == orders_.end() || found->second.WhatIf) return;
            entry = found->second;
        }
        entry->Answer.SetValue({orderId, true, std::string(status), std::string(SentText), {}, {}, {}, {}});
        // An unset filled quantity is reported as 0, so subscribers do not see the placeholder
        // double.
        RaiseUpdated({orderId, std::string(status), TwsProtocol::IsUnset(filled) ? 0 : filled, avgFillPrice});
    }

    void OnError(std::int32_t id, std::int32_t code, std::string_view message) {
        AppLog::Warning(fmt::format("Gateway opciones id {} codigo {}: {}", id, code, message));
        // Logged only: these codes must not fail the request they name, and an id of 0 or below
        // names none. Code 2104 with id -1 stops here on both counts, while 201 with id 57 goes
        // on.
        if (code == 399 || (code >= 2100 && code <= 2199) || id <= 0) return;
        std::optional<AsyncResult<std::int32_t>> contract;
        std::optional<Entry> entry;
        {
            std::lock_guard lock(mutex_);
            if (const auto pending = pendingContracts_.find(id); pending != pendingContracts_.end()) {
                contract = pending->second;
                pendingContracts_.erase(pending);
            }
            if (const auto found = orders_.find(id); found != orders_.end()) {
                entry = found->second;
                // A real order keeps its entry, so an error that comes after its acceptance, such
                // as 202, still reaches Updated.
                if (entry->WhatIf) orders_.erase(found);
            }
        }
        if (contract)
            contract->SetError(std::make_exception_ptr(
                core::common::InvalidOperationError(fmt::format("IBKR no encontró el contrato: {}", message))));
        if (entry) {
            entry->Answer.SetValue({id, false, "Rechazada", std::string(message), {}, {}, {}, {}});
            if (!entry->WhatIf) RaiseUpdated({id, code == 202 ? "Cancelled" : "Rejected", 0, 0});
        }
    }

    // Guards the members from here to resolved_. It is not recursive, so results are completed,
    // events raised and the client called only after it is released.
    mutable std::mutex mutex_;
    std::shared_ptr<TwsClient> client_;
    std::optional<Ready> ready_;
    int generation_ = 0;
    bool disposed_ = false;
    std::map<std::int32_t, AsyncResult<std::int32_t>> pendingContracts_;
    std::map<std::int32_t, Entry> orders_;
    std::map<std::string, std::int32_t> resolved_;
    std::atomic<std::int32_t> nextOrderId_{0};
    std::atomic<std::int32_t> nextRequestId_{FirstRequestIdBase};
    std::mutex readersMutex_;
    std::vector<Reader> readers_;
};

// Updated refers to the event inside the Link, so link_ has to be initialised before it.
TwsOptionOrders::TwsOptionOrders(TwsConnectionSettings settings, TwsOptionOrdersTimeouts timeouts)
    : link_(std::make_shared<Link>(std::move(settings), timeouts)), Updated(link_->updated) {}

TwsOptionOrders::~TwsOptionOrders() { link_->Shutdown(); }

const TwsConnectionSettings& TwsOptionOrders::Settings() const noexcept { return link_->settings_; }
bool TwsOptionOrders::IsConnected() const { return link_->IsConnected(); }

boost::asio::awaitable<void> TwsOptionOrders::EnsureConnectedAsync() {
    const std::shared_ptr<Link> link = link_;
    co_await link->EnsureConnected();
}

boost::asio::awaitable<OptionOrderOutcome> TwsOptionOrders::SubmitAsync(core::options::OptionOrderPlan plan,
                                                                        bool whatIf, double limitPrice) {
    // This copy keeps the Link alive through every suspension, even if the TwsOptionOrders is
    // destroyed meanwhile. The body starts only when awaited, so the object itself must live until
    // then.
    const std::shared_ptr<Link> link = link_;
    co_return co_await link->Submit(std::move(plan), whatIf, limitPrice);
}

void TwsOptionOrders::Cancel(std::int32_t orderId) { link_->Cancel(orderId); }

boost::asio::awaitable<std::int32_t> TwsOptionOrders::ResolveAsync(core::options::StrategyLeg leg) {
    const std::shared_ptr<Link> link = link_;
    co_return co_await link->Resolve(std::move(leg));
}

// Builds the contract to order from the legs and their ids, given in the same order. One leg gives
// a plain contract by id; two or more give a combo.
TwsContract TwsOptionOrders::ContractFor(const core::options::OptionOrderPlan& plan,
                                         const std::vector<std::int32_t>& conIds) {
    TwsContract c;
    // With no legs, or fewer ids than legs (say 3 ids for 4 legs), the result is a default
    // contract rather than a partial combo.
    if (plan.Legs.empty() || conIds.size() < plan.Legs.size()) return c;
    const StrategyLeg& first = plan.Legs.front().Leg;
    if (plan.Legs.size() < 2) {
        c.ConId = conIds.front();
        c.Exchange = first.Exchange;
        return c;
    }
    c.Symbol = first.Underlying;
    c.SecType = "BAG";
    c.Currency = first.Currency;
    c.Exchange = first.Exchange;
    for (std::size_t i = 0; i < plan.Legs.size(); ++i)
        c.ComboLegs.push_back({conIds[i], plan.Legs[i].Ratio, plan.Legs[i].Action, plan.Legs[i].Leg.Exchange});
    return c;
}

}  // namespace vc::ibkr
