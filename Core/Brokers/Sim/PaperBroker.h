#pragma once
// The order book and position of the simulated account: working orders in placement order,
// filled against the quotes it is fed (always completely, at the quote), exits kept in step with
// the position, the break-even stop and the close-all. Not thread-safe: its session calls it under
// one lock. A quote side that is not a finite number counts as absent.

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Brokers/BreakEvenResult.h"
#include "Core/Brokers/Fill.h"
#include "Core/Brokers/Order.h"
#include "Core/Brokers/PositionBook.h"

namespace vc::core::brokers {

class PaperBroker {
public:
    explicit PaperBroker(double tickSize) : tickSize_(tickSize) {}

    double TickSize() const noexcept { return tickSize_; }
    std::int32_t PositionQuantity() const noexcept { return position_.Quantity(); }
    double AveragePrice() const noexcept { return position_.AveragePrice(); }
    double RealizedPoints() const noexcept { return position_.RealizedPoints(); }
    bool IsFlat() const noexcept { return position_.Quantity() == 0; }
    const std::vector<Order>& Orders() const noexcept { return orders_; }

    // The first working order with that id; null when none.
    Order* Find(std::int32_t orderId) noexcept;

    // A new working order with the next id and the price snapped to the tick grid (market orders
    // too); one larger than the position on its closing side turns it and keeps its size through
    // the exit rule. The caller may then set its protective flag and strategy key. The reference
    // holds until the book next changes. An ArgumentOutOfRangeError for a quantity below 1 or a
    // limit or stop price that is not a finite number.
    Order& PlaceOrder(Side side, OrderKind kind, double price, std::int32_t quantity);
    // Removes the order (nothing when it is not working).
    void CancelOrder(std::int32_t orderId);
    // Moves the order to the price snapped to the grid (nothing when it is not working).
    void ModifyOrder(std::int32_t orderId, double price);

    // The fill pass: every order whose rule gives a price is removed and applied, in placement
    // order; then the exits are kept in step. Nothing happens without both sides of the quote.
    std::vector<Fill> OnQuote(std::optional<double> bid, std::optional<double> ask);

    // Moves the own exit stops to the planned break-even (each at the size of the position), or
    // places a new protective stop when none works; the planner's refusals change nothing.
    BreakEvenResult BreakEven(std::optional<double> bid, std::optional<double> ask, std::int32_t offsetTicks = 0);

    // Removes every working order and closes the position at the bid (long) or the ask (short).
    // False, and nothing changes, when a position is open and the quote is incomplete. The closing
    // fill goes to `closing` when given: a market order on the closing side with id 0, which never
    // worked in the book.
    bool CloseAll(std::optional<double> bid, std::optional<double> ask, std::optional<Fill>* closing = nullptr);

    // The open result in points times contracts, a long valued at the bid and a short at the ask;
    // none when flat or without a complete quote.
    std::optional<double> OpenPoints(std::optional<double> bid, std::optional<double> ask) const;

    // The fill rule of one order: a sell against the bid, a buy against the ask; market always,
    // a limit at or through its price, a stop at or past its trigger; the fill is at the quote.
    static std::optional<double> FillPrice(const Order& order, std::optional<double> bid, std::optional<double> ask);

    void ApplyFill(Side side, std::int32_t quantity, double price) { position_.Apply(side, quantity, price); }
    // Brings the own exits to the position after fills (the trading core's exit rule).
    void FollowPosition(std::int32_t previousQuantity);

private:
    double Snap(double price) const;

    double tickSize_;
    PositionBook position_;
    std::vector<Order> orders_;
    std::vector<std::int32_t> turning_;  // the orders placed larger than the position they turn
    std::int32_t nextId_ = 1;
};

}  // namespace vc::core::brokers
