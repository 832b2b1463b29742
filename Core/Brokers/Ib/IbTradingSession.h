#pragma once
// The Interactive Brokers trading session: one account and one contract on one TWS connection. It
// runs its order router on an actor registered with the connection's order fan-out, forwards the
// session's operations to it (in order: arming before a place asked after it) and the actor's and
// router's events to its subscribers, on the actor's thread. Execution reports raised while nobody
// listened (a fill, or the day's executions the router catches up with, while the caller still
// puts the session to work) go to the first listener, on the actor's thread before any later
// report. Operations are queued when called and never complete inline on the actor. Disposal
// disarms, leaves the fan-out and ends the actor once its queued items have run; working orders
// stay at the broker.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/ITradingSession.h"
#include "Core/Brokers/Ib/IIbGateway.h"
#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/Ib/IbTradingActor.h"
#include "Core/Common/MonotonicClock.h"

namespace vc::core::brokers {

class IbTradingSession final : public ITradingSession {
public:
    IbTradingSession(std::shared_ptr<IIbGateway> gateway, std::shared_ptr<IbOrderFanOut> fanOut, std::string account,
                     std::int32_t clientId, std::int32_t conId, market::Instrument tradeInstrument,
                     std::int32_t maxQuantity = IbOrderRouter::DefaultMaxQuantity,
                     std::shared_ptr<common::MonotonicClock> clock = common::MonotonicClock::Steady());
    // Disposes when that has not been done, or was begun and never ended.
    ~IbTradingSession() override;

    bool IsSimulated() const override { return false; }
    std::string Account() const override { return account_; }
    const market::Instrument& TradeInstrument() const override { return instrument_; }
    std::int32_t MaxQuantity() const override { return maxQuantity_; }
    std::int32_t ConId() const noexcept { return conId_; }
    bool Armed() const override { return armed_.load(); }
    TradingSnapshotPtr Latest() const override { return actor_->Latest(); }

    boost::signals2::connection SnapshotChanged(SnapshotHandler handler) override;
    boost::signals2::connection ExecutionReported(ExecutionHandler handler) override;
    boost::signals2::connection Faulted(FaultHandler handler) override;
    boost::signals2::connection OrderRejected(RejectionHandler handler) override;

    boost::asio::awaitable<void> SetArmedAsync(bool armed) override;
    boost::asio::awaitable<Order> PlaceAsync(Side side, OrderKind kind, double price, std::int32_t quantity,
                                             bool protective = false,
                                             std::optional<std::string> strategyKey = std::nullopt) override;
    boost::asio::awaitable<void> CancelAsync(std::int32_t orderId) override;
    boost::asio::awaitable<void> ModifyAsync(std::int32_t orderId, double price) override;
    boost::asio::awaitable<BreakEvenResult> BreakEvenAsync(std::optional<double> bid, std::optional<double> ask,
                                                           std::int32_t offsetTicks = 0) override;
    boost::asio::awaitable<void> CloseAllAsync() override;
    boost::asio::awaitable<void> DisposeAsync() override;

private:
    static boost::asio::awaitable<void> SetArmed(IbTradingSession* self, bool armed);
    void Leave();
    // On the actor's thread.
    void ForwardExecution(const ExecutionReport& report);
    void DeliverUnheard();

    const std::shared_ptr<IbOrderFanOut> fanOut_;
    const std::string account_;
    const std::int32_t conId_;
    const market::Instrument instrument_;
    const std::int32_t maxQuantity_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> disposed_{false};

    // Raised on the actor's thread; a subscriber's exception reaches Faulted.
    boost::signals2::signal<void(const TradingSnapshotPtr&), common::FirstErrorCombiner> snapshotChanged_;
    boost::signals2::signal<void(const ExecutionReport&), common::FirstErrorCombiner> executionReported_;
    boost::signals2::signal<void(const std::string&), common::FirstErrorCombiner> orderRejected_;
    boost::signals2::signal<void(const std::exception_ptr&), common::CatchingCombiner> faulted_{
        common::CatchingCombiner("IbTradingSession.Faulted")};

    std::vector<ExecutionReport> unheard_;  // the actor's thread's: raised while nobody listened

    std::shared_ptr<IbTradingActor> actor_;
};

}  // namespace vc::core::brokers
