/*
 * Computes the break-even stop, checks it against the quote and then against the working stops, so
 * an earlier obstacle hides a later one.
 */
#include "Core/Brokers/BreakEvenPlanner.h"

#include <cmath>

#include "Core/Market/PriceMath.h"

namespace vc::core::brokers {

using market::PriceMath;

BreakEvenPlan BreakEvenPlanner::PlanBreakEven(std::int32_t positionQuantity, double averagePrice,
                                              const std::vector<Order>& orders, std::optional<double> bid,
                                              std::optional<double> ask, double tickSize, std::int32_t offsetTicks) {
    if (positionQuantity == 0) return {BreakEvenResult::NoPosition, 0, std::nullopt};
    if (!bid || !ask || !std::isfinite(*bid) || !std::isfinite(*ask)) return {BreakEvenResult::NoQuote, 0, std::nullopt};

    const bool isLong = positionQuantity > 0;
    const double entry = PriceMath::SnapToTick(averagePrice, tickSize);
    const double offset = offsetTicks * tickSize;
    // A long entry at 100 with a tick of 0.25 and an offset of 2 puts the stop at 100.50, a short
    // one at 99.50. The bid must then be above 100.50, or the ask below 99.50, because a stop at
    // the quote would trigger at once.
    const double stop = PriceMath::SnapToTick(isLong ? entry + offset : entry - offset, tickSize);
    if (isLong ? *bid <= stop : *ask >= stop) return {BreakEvenResult::PriceBeyondEntry, 0, std::nullopt};

    const Side exitSide = isLong ? Side::Sell : Side::Buy;
    bool anyStop = false;
    bool anyOwn = false;
    std::vector<Order> toMove;
    for (const Order& order : orders) {
        if (order.Side != exitSide || order.Kind != OrderKind::Stop) continue;
        anyStop = true;
        if (order.External) continue;
        anyOwn = true;
        if (isLong ? order.Price < stop : order.Price > stop) toMove.push_back(order);
    }
    // No stop at all falls through to Applied with an empty list; only external stops, or own
    // stops already at or past the price, end here.
    if (anyStop && !anyOwn) return {BreakEvenResult::ExternalStop, 0, std::nullopt};
    if (anyOwn && toMove.empty()) return {BreakEvenResult::AlreadyProtected, 0, std::nullopt};
    return {BreakEvenResult::Applied, stop, std::move(toMove)};
}

}  // namespace vc::core::brokers
