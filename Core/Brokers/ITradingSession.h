#pragma once
// The broker-neutral trading session: one account and one instrument, its position and working
// orders published as immutable snapshots. Every place that trades talks to this interface.
//
// Operations are asynchronous (run on the program's I/O context); a refusal by the session itself
// is an OrderRefusedException raised by the operation and leaves the session exactly as it was.
// Events may be raised on any thread; subscribers that touch the user interface marshal themselves.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include "Core/Brokers/BreakEvenResult.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/Order.h"
#include "Core/Brokers/TradingSnapshot.h"
#include "Core/Market/Instrument.h"

namespace vc::core::brokers {

class ITradingSession {
public:
    using SnapshotHandler = std::function<void(const TradingSnapshotPtr&)>;
    using ExecutionHandler = std::function<void(const ExecutionReport&)>;
    using FaultHandler = std::function<void(const std::exception_ptr&)>;
    using RejectionHandler = std::function<void(const std::string&)>;

    virtual ~ITradingSession() = default;

    // A number given to the session when it is made, unique within the run: a session made later
    // never has the number of an earlier one, even at the same address.
    std::uint64_t Serial() const noexcept { return serial_; }

    // No order reaches a broker.
    virtual bool IsSimulated() const = 0;
    // The account shown to the user.
    virtual std::string Account() const = 0;
    // The instrument whose contracts are traded.
    virtual const market::Instrument& TradeInstrument() const = 0;
    // The largest quantity of one order.
    virtual std::int32_t MaxQuantity() const = 0;
    // Whether the session accepts orders.
    virtual bool Armed() const = 0;
    // The last published snapshot; null before the first publication (flat, no orders).
    virtual TradingSnapshotPtr Latest() const = 0;

    // A newly published snapshot, raised after Latest has been set to it.
    virtual boost::signals2::connection SnapshotChanged(SnapshotHandler handler) = 0;
    // One execution of the session's orders.
    virtual boost::signals2::connection ExecutionReported(ExecutionHandler handler) = 0;
    // Work that no caller awaits has failed.
    virtual boost::signals2::connection Faulted(FaultHandler handler) = 0;
    // The broker rejected an order, a change or a cancellation (Spanish text). Sessions that never
    // learn of rejections keep this default, which ignores the subscription.
    virtual boost::signals2::connection OrderRejected(RejectionHandler /*handler*/) { return {}; }

    virtual boost::asio::awaitable<void> SetArmedAsync(bool armed) = 0;
    // The accepted order, with the session's id and the price snapped to the tick grid.
    virtual boost::asio::awaitable<Order> PlaceAsync(Side side, OrderKind kind, double price, std::int32_t quantity,
                                                     bool protective = false,
                                                     std::optional<std::string> strategyKey = std::nullopt) = 0;
    virtual boost::asio::awaitable<void> CancelAsync(std::int32_t orderId) = 0;
    virtual boost::asio::awaitable<void> ModifyAsync(std::int32_t orderId, double price) = 0;
    virtual boost::asio::awaitable<BreakEvenResult> BreakEvenAsync(std::optional<double> bid, std::optional<double> ask,
                                                                   std::int32_t offsetTicks = 0) = 0;
    // Cancels every working order and closes the position at market.
    virtual boost::asio::awaitable<void> CloseAllAsync() = 0;
    // Ends the session.
    virtual boost::asio::awaitable<void> DisposeAsync() = 0;

protected:
    ITradingSession() noexcept : serial_(NextSerial()) {}
    ITradingSession(const ITradingSession&) noexcept : serial_(NextSerial()) {}
    ITradingSession& operator=(const ITradingSession&) noexcept { return *this; }

private:
    static std::uint64_t NextSerial() noexcept {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    const std::uint64_t serial_;
};

}  // namespace vc::core::brokers
