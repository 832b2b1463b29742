/*
 * Turns each session call into an item on the actor's queue, and each actor or router event into a
 * raise of the session's own signals. A command carries its arguments by value and runs against
 * the router on the actor's thread; its result or exception comes back through the awaitable.
 * Execution reports pass through unheard_, which is touched on the actor's thread alone and so
 * needs no lock. The destructor and DisposeAsync share disposed_, so the disarming starts once.
 */
#include "Core/Brokers/Ib/IbTradingSession.h"

#include <utility>

#include "Core/Common/OneShotCompletion.h"

namespace vc::core::brokers {

namespace {

// Writes the flag only after the router has taken the value; if the awaited item throws, the flag
// keeps its old value. The pointer does not own the flag, so its holder must live until the
// coroutine ends.
boost::asio::awaitable<void> StoreAfter(boost::asio::awaitable<void> asked, std::atomic<bool>* flag, bool value) {
    co_await std::move(asked);
    flag->store(value);
}

// Waits twice: first for the item to run, rethrowing what it threw, in which case the second wait
// is never reached; then for the completion behind `sent`, which may come later.
boost::asio::awaitable<void> SentAfter(boost::asio::awaitable<void> asked,
                                       std::shared_ptr<common::OneShotCompletion<void>> sent) {
    co_await std::move(asked);
    co_await sent->WaitAsync();
}

}  // namespace

IbTradingSession::IbTradingSession(std::shared_ptr<IIbGateway> gateway, std::shared_ptr<IbOrderFanOut> fanOut,
                                   std::string account, std::int32_t clientId, std::int32_t conId,
                                   market::Instrument tradeInstrument, std::int32_t maxQuantity,
                                   std::shared_ptr<common::MonotonicClock> clock)
    : fanOut_(std::move(fanOut)),
      account_(std::move(account)),
      conId_(conId),
      instrument_(std::move(tradeInstrument)),
      maxQuantity_(maxQuantity) {
    actor_ = std::make_shared<IbTradingActor>(
        [this, gateway = std::move(gateway), clientId, clock](IbOrderRouter::Publish publish) {
            auto router = std::make_unique<IbOrderRouter>(gateway, account_, clientId, conId_, instrument_.PointValue,
                                                          instrument_.TickSize, std::move(publish), maxQuantity_, 0, 0,
                                                          instrument_.Symbol, instrument_.Exchange, clock,
                                                          fanOut_->ExitClaims());
            router->OrderRejected.connect([this](const std::string& text) { orderRejected_(text); });
            return router;
        },
        true, clock);
    actor_->SnapshotPublished.connect([this](const TradingSnapshotPtr& s) { snapshotChanged_(s); });
    actor_->ExecutionReported.connect([this](const ExecutionReport& r) { ForwardExecution(r); });
    actor_->Faulted.connect([this](const std::exception_ptr& e) { faulted_(e); });
    // Added after the handlers are connected, so that what the fan-out brings to the actor finds
    // them in place.
    fanOut_->Add(actor_);
}

IbTradingSession::~IbTradingSession() {
    if (!disposed_.exchange(true)) {
        actor_->Post([](IbOrderRouter& router) { router.Armed = false; });
        armed_.store(false);
    }
    // Also when a disposal began and its coroutine went before it ended (the executor it awaited
    // on dropped its continuation): the actor's handlers hold this session.
    fanOut_->Remove(actor_);
    actor_->Dispose();
}

boost::signals2::connection IbTradingSession::SnapshotChanged(SnapshotHandler handler) {
    return snapshotChanged_.connect(std::move(handler));
}

boost::signals2::connection IbTradingSession::ExecutionReported(ExecutionHandler handler) {
    boost::signals2::connection connection = executionReported_.connect(std::move(handler));
    // Posted because unheard_ belongs to the actor's thread. A report that gets in between the
    // connect and this item delivers the held ones itself, and the item then finds nothing to do.
    actor_->Post([this](IbOrderRouter&) { DeliverUnheard(); });
    return connection;
}

void IbTradingSession::ForwardExecution(const ExecutionReport& report) {
    // Held reports go first to keep the order: with reports 1 and 2 held and a listener just
    // connected, report 3 arriving here raises 1, 2, 3.
    DeliverUnheard();
    if (executionReported_.empty()) {
        unheard_.push_back(report);
        return;
    }
    executionReported_(report);
}

void IbTradingSession::DeliverUnheard() {
    if (unheard_.empty() || executionReported_.empty()) return;
    std::vector<ExecutionReport> held;
    // Emptied before raising, so that no report is raised twice when a listener throws.
    held.swap(unheard_);
    for (const ExecutionReport& report : held) executionReported_(report);
}

boost::signals2::connection IbTradingSession::Faulted(FaultHandler handler) {
    return faulted_.connect(std::move(handler));
}

boost::signals2::connection IbTradingSession::OrderRejected(RejectionHandler handler) {
    return orderRejected_.connect(std::move(handler));
}

// Not a coroutine itself: Ask runs while the arguments are evaluated, so the item is queued by the
// call. With a co_await in this body it would be queued only when awaited, and a later PlaceAsync
// could overtake it.
boost::asio::awaitable<void> IbTradingSession::SetArmedAsync(bool armed) {
    return StoreAfter(actor_->Ask([armed](IbOrderRouter& router) { router.Armed = armed; }), &armed_, armed);
}

boost::asio::awaitable<Order> IbTradingSession::PlaceAsync(Side side, OrderKind kind, double price,
                                                           std::int32_t quantity, bool protective,
                                                           std::optional<std::string> strategyKey) {
    return actor_->Ask([=, key = std::move(strategyKey)](IbOrderRouter& router) {
        return router.Place(side, kind, price, quantity, protective, key);
    });
}

boost::asio::awaitable<void> IbTradingSession::CancelAsync(std::int32_t orderId) {
    return actor_->Ask([orderId](IbOrderRouter& router) { router.Cancel(orderId); });
}

boost::asio::awaitable<void> IbTradingSession::ModifyAsync(std::int32_t orderId, double price) {
    return actor_->Ask([orderId, price](IbOrderRouter& router) { router.Modify(orderId, price); });
}

boost::asio::awaitable<BreakEvenResult> IbTradingSession::BreakEvenAsync(std::optional<double> bid,
                                                                         std::optional<double> ask,
                                                                         std::int32_t offsetTicks) {
    return actor_->Ask(
        [bid, ask, offsetTicks](IbOrderRouter& router) { return router.BreakEven(bid, ask, offsetTicks); });
}

boost::asio::awaitable<void> IbTradingSession::CloseAllAsync() {
    // Done once the close went: the router may wait for the answers to its market orders' cancels.
    auto sent = std::make_shared<common::OneShotCompletion<void>>();
    return SentAfter(actor_->Ask([sent](IbOrderRouter& router) {
                         router.CloseAll([sent](const std::exception_ptr& failure) {
                             if (failure)
                                 sent->TrySetException(failure);
                             else
                                 sent->TrySetResult();
                         });
                     }),
                     sent);
}

// A coroutine, unlike the commands above: nothing happens until it is awaited. A second call
// returns at once, without waiting for the first to finish.
boost::asio::awaitable<void> IbTradingSession::DisposeAsync() {
    if (disposed_.exchange(true)) co_return;
    try {
        // Runs behind the items already queued; a failure is swallowed so that the steps below
        // still run.
        co_await actor_->Ask([](IbOrderRouter& router) { router.Armed = false; });
    } catch (...) {
    }
    armed_.store(false);
    fanOut_->Remove(actor_);
    co_await actor_->DisposeAsync();
}

}  // namespace vc::core::brokers
