/*
 * Keeps a vector of working orders beside a PositionBook and lets quotes move both. OnQuote walks
 * the orders, takes out each one that fills, applies it to the position and has FollowPosition
 * bring the remaining exits into step. Placing, cancelling and modifying leave the position alone,
 * while CloseAll empties the book and fills the position directly. Pointers and references to
 * orders point into the vector, so they must not be kept across an insertion or removal.
 */
#include "Core/Brokers/Sim/PaperBroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "Core/Brokers/BreakEvenPlanner.h"
#include "Core/Brokers/OrderChecks.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Common/Errors.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::brokers {

namespace {

std::optional<double> Finite(std::optional<double> side) noexcept {
    return side && std::isfinite(*side) ? side : std::nullopt;
}

std::int32_t AbsoluteSize(std::int32_t quantity) noexcept { return static_cast<std::int32_t>(std::llabs(quantity)); }

// The fill rule on a whole quote, in plain numbers: the quote walks every working order.
bool FillsAt(const Order& order, double bid, double ask, double& price) noexcept {
    // Set even when the order does not fill, so callers read it only after a true result. With a
    // quote of 99 / 100, a buy limit at 101 fills at 100, not at its own price.
    price = order.Side == Side::Sell ? bid : ask;
    switch (order.Kind) {
        case OrderKind::Market: return true;
        case OrderKind::Limit: return order.Side == Side::Sell ? price >= order.Price : price <= order.Price;
        case OrderKind::Stop: return order.Side == Side::Sell ? price <= order.Price : price >= order.Price;
    }
    return false;
}

}  // namespace

double PaperBroker::Snap(double price) const { return market::PriceMath::SnapToTick(price, tickSize_); }

Order* PaperBroker::Find(std::int32_t orderId) noexcept {
    const auto it = std::find_if(orders_.begin(), orders_.end(), [&](const Order& o) { return o.OrderId == orderId; });
    return it == orders_.end() ? nullptr : &*it;
}

Order& PaperBroker::PlaceOrder(Side side, OrderKind kind, double price, std::int32_t quantity) {
    if (quantity <= 0) throw common::ArgumentOutOfRangeError("La cantidad debe ser positiva");
    if (kind != OrderKind::Market && !std::isfinite(price))
        throw common::ArgumentOutOfRangeError(std::string(OrderChecks::PriceNotFinite));
    orders_.emplace_back(nextId_++, side, kind, Snap(price), quantity);
    // Judged against the position at the time of placement. The id is remembered because later
    // fills can change the position, and the exit rule needs to know which orders were meant to
    // turn it.
    if (TradingLogic::TurnsPosition(orders_.back(), position_.Quantity())) turning_.push_back(orders_.back().OrderId);
    return orders_.back();
}

void PaperBroker::CancelOrder(std::int32_t orderId) {
    // Find returns a pointer into the vector's own storage, so subtracting data() gives the index
    // to erase.
    if (const Order* order = Find(orderId)) orders_.erase(orders_.begin() + (order - orders_.data()));
}

void PaperBroker::ModifyOrder(std::int32_t orderId, double price) {
    if (Order* order = Find(orderId)) order->Price = Snap(price);
}

std::optional<double> PaperBroker::FillPrice(const Order& order, std::optional<double> bid, std::optional<double> ask) {
    bid = Finite(bid);
    ask = Finite(ask);
    if (!bid || !ask) return std::nullopt;
    double price = 0;
    return FillsAt(order, *bid, *ask, price) ? std::optional(price) : std::nullopt;
}

std::vector<Fill> PaperBroker::OnQuote(std::optional<double> bid, std::optional<double> ask) {
    std::vector<Fill> fills;
    bid = Finite(bid);
    ask = Finite(ask);
    if (!bid || !ask) return fills;
    // The quantity the exits were last matched to, which is not always the one before the latest
    // fill: opening, adding and reducing fills leave it as it is until the next follow-up.
    std::int32_t previous = position_.Quantity();
    bool followed = true;
    // Only the order under the cursor leaves the book while walking it, so the walk in place sees
    // the orders of the pass in placement order.
    for (std::size_t i = 0; i < orders_.size();) {
        double price = 0;
        if (!FillsAt(orders_[i], *bid, *ask, price)) {
            ++i;
            continue;
        }
        // A protective stop reached after a fill of the pass holds the position that fill left
        // (a top-up filled ahead of it), as it would between two quotes.
        if (orders_[i].IsProtective && position_.Quantity() != previous) {
            // The walk restarts because the follow-up may resize or cancel orders, this one
            // included, and shift the indexes. With previous brought up to date, this branch
            // cannot be taken again until another order fills, so the restarts come to an end.
            FollowPosition(previous);
            previous = position_.Quantity();
            followed = true;
            i = 0;
            continue;
        }
        // Moved out before the erase destroys it. The index stays where it is, since the next
        // order slides into the freed slot.
        Order filled = std::move(orders_[i]);
        orders_.erase(orders_.begin() + static_cast<std::ptrdiff_t>(i));
        ApplyFill(filled.Side, filled.Quantity, price);
        fills.push_back({std::move(filled), price});
        followed = false;
        // A fill that closes or turns the position takes its exits before the next fill of the
        // pass opens another; the walk starts again (the orders before the cursor do not fill at
        // this quote).
        const std::int32_t now = position_.Quantity();
        // From long 2, a sell of 3 leaves now at -1, so the signs differ and the exits follow at
        // once. A sell of 1 leaves 1, and the follow-up waits.
        if (previous != 0 && (now == 0 || (now > 0) != (previous > 0))) {
            FollowPosition(previous);
            previous = now;
            followed = true;
            i = 0;
        }
    }
    // Covers fills that opened, added to or reduced the position with no follow-up after them
    // inside the loop.
    if (!followed) FollowPosition(previous);
    return fills;
}

void PaperBroker::FollowPosition(std::int32_t previousQuantity) {
    // CancelOrder, CloseAll and the fill pass leave ids in this list, so those no longer working
    // are dropped before the exit rule reads it.
    std::erase_if(turning_, [&](std::int32_t id) { return !Find(id); });
    const TradingLogic::ExitChanges changes =
        TradingLogic::ExitChangesFor(previousQuantity, position_.Quantity(), orders_, {}, {}, turning_);
    for (const auto& [order, quantity] : changes.Resizes)
        if (Order* working = Find(order.OrderId)) working->Quantity = quantity;
    for (const Order& order : changes.Cancels) CancelOrder(order.OrderId);
}

BreakEvenResult PaperBroker::BreakEven(std::optional<double> bid, std::optional<double> ask, std::int32_t offsetTicks) {
    const std::int32_t position = position_.Quantity();
    const BreakEvenPlan plan = BreakEvenPlanner::PlanBreakEven(position, position_.AveragePrice(), orders_, Finite(bid),
                                                               Finite(ask), tickSize_, offsetTicks);
    if (plan.Result != BreakEvenResult::Applied) return plan.Result;
    if (plan.StopsToMoveOrEmpty().empty()) {
        // With no stop to move, one is placed on the closing side at full size: long 3 gets a sell
        // stop of 3.
        Order& stop = PlaceOrder(position > 0 ? Side::Sell : Side::Buy, OrderKind::Stop, plan.StopPrice, AbsoluteSize(position));
        stop.IsProtective = true;
    } else {
        for (const Order& listed : plan.StopsToMoveOrEmpty()) {
            if (Order* stop = Find(listed.OrderId)) {
                stop->Price = Snap(plan.StopPrice);
                stop->Quantity = AbsoluteSize(position);
            }
        }
    }
    return BreakEvenResult::Applied;
}

bool PaperBroker::CloseAll(std::optional<double> bid, std::optional<double> ask, std::optional<Fill>* closing) {
    bid = Finite(bid);
    ask = Finite(ask);
    const std::int32_t position = position_.Quantity();
    // Tested before the book is cleared, so a refusal leaves the orders working. A flat account
    // needs no quote and only loses its orders.
    if (position != 0 && (!bid || !ask)) return false;
    orders_.clear();
    if (position == 0) return true;
    const Side side = position > 0 ? Side::Sell : Side::Buy;
    const double price = position > 0 ? *bid : *ask;
    ApplyFill(side, AbsoluteSize(position), price);
    // The local position still holds the size from before the fill, while position_ is already
    // flat here.
    if (closing) *closing = Fill{Order(0, side, OrderKind::Market, price, AbsoluteSize(position)), price};
    return true;
}

std::optional<double> PaperBroker::OpenPoints(std::optional<double> bid, std::optional<double> ask) const {
    bid = Finite(bid);
    ask = Finite(ask);
    const std::int32_t position = position_.Quantity();
    if (position == 0 || !bid || !ask) return std::nullopt;
    // Short 2 from 100 with the ask at 97 gives (97 - 100) × -1 × 2 = 6 points.
    return ((position > 0 ? *bid : *ask) - position_.AveragePrice()) * (position > 0 ? 1 : -1) * AbsoluteSize(position);
}

}  // namespace vc::core::brokers
