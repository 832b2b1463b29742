#pragma once
// The trading session of the simulated account: nothing leaves the program. One paper broker
// behind one lock; every change publishes a snapshot, every fill is reported as an execution
// ("SIM-1", "SIM-2", … per session), the close-all fill included. Operations complete at once on
// the caller's thread. Events are raised after the lock is released, in publication order: a
// thread that publishes while another is raising leaves its events to that thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Brokers/ITradingSession.h"
#include "Core/Brokers/Sim/PaperBroker.h"
#include "Core/Brokers/TradingSessionEvents.h"

namespace vc::core::brokers {

class SimulatedTradingSession final : public ITradingSession {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Quote = std::pair<std::optional<double>, std::optional<double>>;  // bid, ask

    static constexpr std::int32_t DefaultMaxQuantity = 50;
    static constexpr std::string_view DefaultAccount = "SIMULADO";
    static constexpr std::string_view NoQuoteToClose = "Sin cotización: no se puede cerrar la posición";

    // Armed, flat, no orders, nothing published yet.
    explicit SimulatedTradingSession(market::Instrument tradeInstrument, std::int32_t maxQuantity = DefaultMaxQuantity,
                                     std::string account = std::string(DefaultAccount));

    // The time stamp of executions; the current UTC time unless replaced (a replay's clock).
    void SetClock(Clock clock);

    // The feeder's entry point: the fill pass; publishes and reports only when something filled.
    void OnQuote(std::optional<double> bid, std::optional<double> ask);
    // The last quote the feeder stored (just before each OnQuote); read by the close-all.
    void SetLastQuote(std::optional<double> bid, std::optional<double> ask);
    Quote LastQuote() const;

    // The close-all against the given quote.
    boost::asio::awaitable<void> CloseAllAsync(std::optional<double> bid, std::optional<double> ask);

    bool IsSimulated() const override { return true; }
    std::string Account() const override { return account_; }
    const market::Instrument& TradeInstrument() const override { return instrument_; }
    std::int32_t MaxQuantity() const override { return maxQuantity_; }
    bool Armed() const override { return armed_.load(); }
    TradingSnapshotPtr Latest() const override;

    boost::signals2::connection SnapshotChanged(SnapshotHandler handler) override;
    boost::signals2::connection ExecutionReported(ExecutionHandler handler) override;
    // Accepts the subscription; the simulated account never faults.
    boost::signals2::connection Faulted(FaultHandler handler) override;

    boost::asio::awaitable<void> SetArmedAsync(bool armed) override;
    boost::asio::awaitable<Order> PlaceAsync(Side side, OrderKind kind, double price, std::int32_t quantity,
                                             bool protective = false,
                                             std::optional<std::string> strategyKey = std::nullopt) override;
    // An id that is not working is ignored.
    boost::asio::awaitable<void> CancelAsync(std::int32_t orderId) override;
    // An id that is not working is ignored; a price that is not a finite number is refused.
    boost::asio::awaitable<void> ModifyAsync(std::int32_t orderId, double price) override;
    boost::asio::awaitable<BreakEvenResult> BreakEvenAsync(std::optional<double> bid, std::optional<double> ask,
                                                           std::int32_t offsetTicks = 0) override;
    boost::asio::awaitable<void> CloseAllAsync() override;
    // Disarms the session; its orders and position are abandoned with it.
    boost::asio::awaitable<void> DisposeAsync() override;

private:
    // A published snapshot or an execution, waiting to be raised.
    struct Event {
        TradingSnapshotPtr Snapshot;
        std::optional<ExecutionReport> Report;
    };

    Order Place(Side side, OrderKind kind, double price, std::int32_t quantity, bool protective,
                std::optional<std::string> strategyKey);
    void Cancel(std::int32_t orderId);
    void Modify(std::int32_t orderId, double price);
    BreakEvenResult BreakEven(std::optional<double> bid, std::optional<double> ask, std::int32_t offsetTicks);
    void CloseAll(std::optional<double> bid, std::optional<double> ask);
    void CheckArmed() const;

    // Under the lock: the snapshot of the book, made Latest and queued.
    void PublishLocked();
    // Under the lock: the execution of a fill, queued.
    void ReportLocked(const Fill& fill);
    // Raises the queued events with the lock released, unless another thread is raising them;
    // returns with the lock released.
    void RaiseQueued(std::unique_lock<std::mutex>& lock);

    const market::Instrument instrument_;
    const std::int32_t maxQuantity_;
    const std::string account_;
    std::atomic<bool> armed_{true};

    mutable std::mutex mutex_;
    PaperBroker broker_;
    std::unordered_map<std::int32_t, std::optional<std::string>> strategyKeys_;
    std::int32_t executions_ = 0;
    Clock clock_;
    Quote lastQuote_;
    TradingSnapshotPtr latest_;
    std::vector<Event> queued_;
    bool raising_ = false;

    TradingSessionEvents events_;
};

}  // namespace vc::core::brokers
