/*
 * Puts a PaperBroker behind a mutex and turns its changes into events. An order operation checks
 * the arming flag, changes the broker under the lock, has PublishLocked store and queue a
 * snapshot, and ends in RaiseQueued, which gives up the lock before any handler runs. OnQuote
 * takes the same path without the arming check and adds one execution report per fill. Snapshots
 * carry copies of the orders, so later changes to the book do not reach a snapshot already
 * published.
 */
#include "Core/Brokers/Sim/SimulatedTradingSession.h"

#include <memory>

#include "Core/Brokers/OrderChecks.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::brokers {

// Members are initialised in declaration order, so instrument_ must stay declared before broker_,
// which reads its tick size. The parameter itself has been moved from by then.
SimulatedTradingSession::SimulatedTradingSession(market::Instrument tradeInstrument, std::int32_t maxQuantity,
                                                 std::string account)
    : instrument_(std::move(tradeInstrument)),
      maxQuantity_(maxQuantity),
      account_(std::move(account)),
      broker_(instrument_.TickSize),
      clock_([] { return std::chrono::system_clock::now(); }) {}

void SimulatedTradingSession::SetClock(Clock clock) {
    std::lock_guard lock(mutex_);
    // An empty function brings the system clock back, so clock_ is never empty and ReportLocked
    // can call it without a test.
    clock_ = clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); });
}

void SimulatedTradingSession::SetLastQuote(std::optional<double> bid, std::optional<double> ask) {
    std::lock_guard lock(mutex_);
    // Only stores the pair for a later close-all; orders are matched when OnQuote receives the
    // quote.
    lastQuote_ = {bid, ask};
}

SimulatedTradingSession::Quote SimulatedTradingSession::LastQuote() const {
    std::lock_guard lock(mutex_);
    return lastQuote_;
}

TradingSnapshotPtr SimulatedTradingSession::Latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

// Connecting does not replay the current state, so a late subscriber reads Latest for it. Handlers
// run on whichever thread is raising the events.
boost::signals2::connection SimulatedTradingSession::SnapshotChanged(SnapshotHandler handler) {
    return events_.SnapshotChanged.connect(std::move(handler));
}

boost::signals2::connection SimulatedTradingSession::ExecutionReported(ExecutionHandler handler) {
    return events_.ExecutionReported.connect(std::move(handler));
}

boost::signals2::connection SimulatedTradingSession::Faulted(FaultHandler handler) {
    return events_.Faulted.connect(std::move(handler));
}

void SimulatedTradingSession::OnQuote(std::optional<double> bid, std::optional<double> ask) {
    std::unique_lock lock(mutex_);
    const std::vector<Fill> fills = broker_.OnQuote(bid, ask);
    if (fills.empty()) return;
    // One snapshot covers the whole pass and is queued ahead of the reports: two fills give one
    // snapshot with the final position, then two executions in fill order.
    PublishLocked();
    for (const Fill& fill : fills) ReportLocked(fill);
    RaiseQueued(lock);
}

void SimulatedTradingSession::CheckArmed() const { OrderChecks::CheckArmed(armed_.load(), OrderChecks::SimulatedDisarmed); }

Order SimulatedTradingSession::Place(Side side, OrderKind kind, double price, std::int32_t quantity, bool protective,
                                     std::optional<std::string> strategyKey) {
    // The checks come before the lock because they need nothing from the broker, and a refusal
    // leaves the book and the event queue untouched.
    CheckArmed();
    OrderChecks::CheckQuantity(quantity, maxQuantity_);
    OrderChecks::CheckPrice(kind, price);
    std::unique_lock lock(mutex_);
    // One protective stop per position: a second one (a bracket's top-up) sizes the one that works.
    const std::int32_t position = broker_.PositionQuantity();
    // The side must be the closing one: a sell when long (true == true) or a buy when short (false
    // == false). When flat, the stop is placed as a new order.
    if (protective && kind == OrderKind::Stop && position != 0 && (side == Side::Sell) == (position > 0))
        for (const Order& working : broker_.Orders())
            if (working.IsProtective && working.Kind == OrderKind::Stop && working.Side == side) {
                Order& stop = *broker_.Find(working.OrderId);
                // Only the size of the working stop changes. The requested price and strategy key
                // are not used, and the caller gets back the existing order with its existing id.
                stop.Quantity = TradingLogic::KeptProtectiveQuantity(position, stop);
                Order kept = stop;
                PublishLocked();
                RaiseQueued(lock);
                return kept;
            }
    Order& order = broker_.PlaceOrder(side, kind, price, quantity);
    order.IsProtective = protective;
    order.StrategyKey = strategyKey;
    // ReportLocked looks the key up here by id after the filled order has left the book. The order
    // takes its copy first, because this line moves the string away.
    strategyKeys_[order.OrderId] = std::move(strategyKey);
    // Copied while the lock is held: the reference points into the broker's vector, which another
    // thread may change once RaiseQueued unlocks.
    Order placed = order;
    PublishLocked();
    RaiseQueued(lock);
    return placed;
}

void SimulatedTradingSession::Cancel(std::int32_t orderId) {
    CheckArmed();
    std::unique_lock lock(mutex_);
    // Returning here keeps an unknown id from publishing a snapshot in which nothing changed.
    if (!broker_.Find(orderId)) return;
    broker_.CancelOrder(orderId);
    PublishLocked();
    RaiseQueued(lock);
}

void SimulatedTradingSession::Modify(std::int32_t orderId, double price) {
    CheckArmed();
    std::unique_lock lock(mutex_);
    // Comes before the price check, so an unknown id is ignored even when the price is not finite.
    if (!broker_.Find(orderId)) return;
    OrderChecks::CheckNewPrice(price);
    broker_.ModifyOrder(orderId, price);
    PublishLocked();
    RaiseQueued(lock);
}

BreakEvenResult SimulatedTradingSession::BreakEven(std::optional<double> bid, std::optional<double> ask,
                                                   std::int32_t offsetTicks) {
    CheckArmed();
    std::unique_lock lock(mutex_);
    const BreakEvenResult result = broker_.BreakEven(bid, ask, offsetTicks);
    if (result != BreakEvenResult::Applied) return result;
    PublishLocked();
    RaiseQueued(lock);
    return result;
}

void SimulatedTradingSession::CloseAll(std::optional<double> bid, std::optional<double> ask) {
    CheckArmed();
    std::unique_lock lock(mutex_);
    std::optional<Fill> closing;
    // The throw happens before anything is queued, and the lock's destructor releases the mutex.
    if (!broker_.CloseAll(bid, ask, &closing)) throw OrderRefusedException(std::string(NoQuoteToClose));
    PublishLocked();
    // Empty when the account was already flat: the orders are gone and a snapshot goes out, but
    // there is no execution to report.
    if (closing) ReportLocked(*closing);
    RaiseQueued(lock);
}

void SimulatedTradingSession::PublishLocked() {
    auto orders = std::make_shared<std::vector<Order>>();
    orders->reserve(broker_.Orders().size());
    for (const Order& working : broker_.Orders()) {
        Order copy(working.OrderId, working.Side, working.Kind, working.Price, working.Quantity, working.IsProtective);
        copy.StrategyKey = working.StrategyKey;
        orders->push_back(std::move(copy));
    }
    auto snapshot = std::make_shared<const TradingSnapshot>(TradingSnapshot{
        broker_.PositionQuantity(), broker_.AveragePrice(), broker_.RealizedPoints(), std::move(orders)});
    // Shares the pointer before the next line moves it into the queue and leaves the local one
    // null.
    latest_ = snapshot;
    queued_.push_back({std::move(snapshot), std::nullopt});
}

void SimulatedTradingSession::ReportLocked(const Fill& fill) {
    // Broker ids start at 1, so the close-all fill with id 0 finds no key and is reported without
    // one.
    const auto key = strategyKeys_.find(fill.Order.OrderId);
    // The clock runs under the lock, so it must not call a session method that takes the same
    // mutex.
    ExecutionReport report{fill.Order.Side,
                           fill.Order.Quantity,
                           fill.Price,
                           clock_(),
                           "SIM-" + std::to_string(++executions_),
                           key == strategyKeys_.end() ? std::nullopt : key->second,
                           // The close-all fill is of no order of the session.
                           fill.Order.OrderId != 0 ? std::optional(fill.Order.OrderId) : std::nullopt};
    queued_.push_back({nullptr, std::move(report)});
}

void SimulatedTradingSession::RaiseQueued(std::unique_lock<std::mutex>& lock) {
    // Also true when a handler calls back into the session on the raising thread. Its events stay
    // queued for the outer loop, which keeps their order and avoids nested raising.
    if (raising_) {
        lock.unlock();
        return;
    }
    raising_ = true;
    std::vector<Event> batch;
    while (!queued_.empty()) {
        // Swapping with the empty batch takes the whole queue at once, and new events gather in
        // queued_ while the handlers run unlocked.
        batch.swap(queued_);
        lock.unlock();
        for (const Event& event : batch) {
            if (event.Snapshot)
                events_.SnapshotChanged(event.Snapshot);
            else if (event.Report)
                events_.ExecutionReported(*event.Report);
        }
        batch.clear();
        lock.lock();
    }
    // Cleared under the same hold of the lock that found the queue empty. Unlocking in between
    // would let another thread queue events, see raising_ still true and leave them with nobody to
    // raise them.
    raising_ = false;
    lock.unlock();
}

boost::asio::awaitable<void> SimulatedTradingSession::SetArmedAsync(bool armed) {
    // Only the flag changes: working orders stay in the book and can still fill on quotes while
    // the session is disarmed.
    armed_.store(armed);
    co_return;
}

boost::asio::awaitable<Order> SimulatedTradingSession::PlaceAsync(Side side, OrderKind kind, double price,
                                                                  std::int32_t quantity, bool protective,
                                                                  std::optional<std::string> strategyKey) {
    // An asio awaitable starts lazily, so no check runs and no order is placed until the result is
    // awaited or spawned.
    co_return Place(side, kind, price, quantity, protective, std::move(strategyKey));
}

boost::asio::awaitable<void> SimulatedTradingSession::CancelAsync(std::int32_t orderId) {
    Cancel(orderId);
    co_return;
}

boost::asio::awaitable<void> SimulatedTradingSession::ModifyAsync(std::int32_t orderId, double price) {
    Modify(orderId, price);
    co_return;
}

boost::asio::awaitable<BreakEvenResult> SimulatedTradingSession::BreakEvenAsync(std::optional<double> bid,
                                                                                std::optional<double> ask,
                                                                                std::int32_t offsetTicks) {
    co_return BreakEven(bid, ask, offsetTicks);
}

boost::asio::awaitable<void> SimulatedTradingSession::CloseAllAsync(std::optional<double> bid,
                                                                    std::optional<double> ask) {
    CloseAll(bid, ask);
    co_return;
}

boost::asio::awaitable<void> SimulatedTradingSession::CloseAllAsync() {
    // LastQuote releases the mutex before CloseAll takes it again, as it is not recursive. A quote
    // stored between the two calls is not used.
    const Quote quote = LastQuote();
    CloseAll(quote.first, quote.second);
    co_return;
}

boost::asio::awaitable<void> SimulatedTradingSession::DisposeAsync() {
    armed_.store(false);
    co_return;
}

}  // namespace vc::core::brokers

