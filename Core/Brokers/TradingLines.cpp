/*
 * Turns one snapshot of position, orders, plans and dragged prices into chart lines, keeping
 * nothing between calls. Build calls the other functions and joins their lines: position, orders,
 * plan legs, then the position's own legs. A dragged price stored under a line's key replaces the
 * real one, so the badge shows the result at the dragged place. Results are counted as points
 * times contracts, then multiplied by the point value for money, or divided by contracts and tick
 * size for ticks.
 */
#include "Core/Brokers/TradingLines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/BracketLegs.h"
#include "Core/Brokers/Money.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::brokers {

namespace {

std::optional<double> Dragged(const TradingLines::PriceOverrides* overrides, std::int32_t key) {
    if (!overrides) return std::nullopt;
    const auto it = overrides->find(key);
    return it == overrides->end() ? std::nullopt : std::optional<double>(it->second);
}

// Widened to 64 bits before taking the absolute value, so the lowest 32-bit number does not
// overflow.
double Size(std::int32_t quantity) noexcept { return static_cast<double>(std::llabs(quantity)); }

}  // namespace

std::vector<TradingLine> TradingLines::Build(std::int32_t positionQuantity, double averagePrice,
                                             const std::vector<Order>& orders, double pointValue,
                                             std::optional<double> bid, std::optional<double> ask,
                                             const PriceOverrides* priceOverrides, const BracketPlans::PlanMap* plans,
                                             const std::optional<BreakEvenWatch>& breakEvenWatch, double tickSize) {
    std::vector<TradingLine> lines;
    if (positionQuantity != 0) {
        TradingLine line = PositionLine(positionQuantity, averagePrice, pointValue, bid, ask, tickSize);
        std::vector<std::string> legs = BracketHelpers::MissingExitLegs(positionQuantity, orders);
        // Break even is offered as a chip while no watch runs; a running watch already has its own
        // line from PositionLegLines.
        if (!breakEvenWatch) legs.emplace_back(BracketLegs::BreakEven);
        line.Chips = ChipsFor(BracketHelpers::PositionOrderId, legs, priceOverrides);
        lines.push_back(std::move(line));
    }

    // No map, no entry and a null plan are the same case here. The pointer stays owned by the plan
    // map.
    const auto planOf = [&](const Order& order) -> const Bracket* {
        if (!plans) return nullptr;
        const auto it = plans->find(order.OrderId);
        return it == plans->end() || !it->second ? nullptr : it->second.get();
    };
    for (const Order& order : orders) {
        if (order.Kind == OrderKind::Market) continue;
        const std::optional<double> dragged = Dragged(priceOverrides, order.OrderId);
        TradingLine line = OrderLine(order, dragged.value_or(order.Price), dragged.has_value(), orders,
                                     positionQuantity, averagePrice, pointValue, tickSize);
        // Legs the plan has no price for become chips on the entry's line; the priced ones get
        // lines of their own below.
        if (const Bracket* plan = planOf(order)) {
            std::vector<std::string> legs;
            for (const std::string_view leg : BracketLegs::PlanLegs)
                if (!plan->PriceOf(leg)) legs.emplace_back(leg);
            line.Chips = ChipsFor(order.OrderId, legs, priceOverrides);
        }
        lines.push_back(std::move(line));
    }

    if (plans) {
        for (const Order& order : orders) {
            if (order.Kind == OrderKind::Market) continue;
            if (const Bracket* plan = planOf(order)) {
                std::vector<TradingLine> legs = PlanLegLines(order, *plan, pointValue, priceOverrides, tickSize);
                std::move(legs.begin(), legs.end(), std::back_inserter(lines));
            }
        }
    }

    if (positionQuantity != 0) {
        std::vector<TradingLine> legs = PositionLegLines(positionQuantity, averagePrice, orders, pointValue,
                                                         priceOverrides, breakEvenWatch, tickSize);
        std::move(legs.begin(), legs.end(), std::back_inserter(lines));
    }
    return lines;
}

TradingLine TradingLines::PositionLine(std::int32_t positionQuantity, double averagePrice, double pointValue,
                                       std::optional<double> bid, std::optional<double> ask, double tickSize) {
    std::string quantity(positionQuantity > 0 ? "+" : "");
    quantity += std::to_string(positionQuantity);
    TradingLine line;
    line.Price = averagePrice;
    line.Label = "Posición";
    line.Closable = true;
    if (const std::optional<double> perContract = TradingLogic::OpenPoints(positionQuantity, averagePrice, bid, ask)) {
        const double size = Size(positionQuantity);
        // OpenPoints gives the result per contract, and the money needs the whole position. With 2
        // contracts 3.5 points up, a point value of 50 and a tick of 0.25, points is 7, the money
        // 350 and the ticks 7 / 2 / 0.25 = 14. Without a tick size the badge shows the 7 points.
        const double points = *perContract * size;
        const std::string money = Money::Signed(points * pointValue, "USD", 0);
        if (tickSize > 0)
            line.Badge = quantity + "  PnL " + money + " (" + SignedTicks(points / size / tickSize) + ")";
        else
            line.Badge = quantity + "  PnL " + money + " (" + std::string(points < 0 ? "-" : "+") +
                         common::FormatNumber(std::fabs(points), "0.##") + " pts)";
        line.Color = std::string(points < 0   ? PositionColorLoss
                                 : points > 0 ? PositionColorProfit
                                              : PositionColorFlat);
    } else {
        line.Badge = quantity + "  PnL —";
        line.Color = std::string(PositionColorFlat);
    }
    return line;
}

TradingLine TradingLines::OrderLine(const Order& order, double price, bool overridden,
                                    const std::vector<Order>& orders, std::int32_t positionQuantity,
                                    double averagePrice, double pointValue, double tickSize) {
    TradingLine line;
    line.Price = price;
    const std::optional<ExitRole> role = TradingLogic::ExitRoleOf(order, positionQuantity);
    // The exit role decides the colour first; an order without one falls back to the colour of its
    // side.
    line.Color = std::string(role == ExitRole::Stop     ? StopColor
                             : role == ExitRole::Target ? TargetColor
                             : order.Side == Side::Buy  ? BuyColor
                                                        : SellColor);
    // Description is given no price, so a dragged line builds its label here from the dragged one.
    // Whatever is not a limit reads as a stop, which fits because Build skips market orders.
    if (overridden)
        line.Label = std::string(SideName(order.Side)) + (order.Kind == OrderKind::Limit ? " limit " : " stop ") +
                     std::to_string(order.Quantity) + " @ " + common::FormatNumber(price, "G");
    else
        line.Label = order.Description();
    if (const std::optional<double> points =
            TradingLogic::OrderOutcomePoints(order, price, orders, positionQuantity, averagePrice)) {
        // A stop cannot close more than the position: 3 contracts against a position of 2 count as
        // 2, the same size its points were summed over, so the ticks come out per contract.
        const double contracts = positionQuantity != 0 ? std::min(Size(positionQuantity), static_cast<double>(order.Quantity))
                                                       : static_cast<double>(order.Quantity);
        line.Badge = OutcomeBadge(*points * pointValue, *points, contracts, tickSize);
    }
    line.Dashed = true;
    line.Closable = !order.External;
    line.CancelOrderId = order.OrderId;
    return line;
}

std::vector<TradingLine> TradingLines::PlanLegLines(const Order& entry, const Bracket& bracket, double pointValue,
                                                    const PriceOverrides* priceOverrides, double tickSize) {
    std::vector<TradingLine> lines;
    const int direction = DirectionOf(entry.Side);
    const double contracts = bracket.Quantity;
    for (const std::string_view leg : BracketLegs::PlanLegs) {
        // The drag is looked up before the plan, so a leg pulled off a chip gets a line though the
        // bracket has no price for it yet.
        std::optional<double> price = Dragged(priceOverrides, BracketHelpers::LegLineId(entry.OrderId, leg));
        if (!price) price = bracket.PriceOf(leg);
        if (!price) continue;
        TradingLine line;
        line.Price = *price;
        line.Label = std::string(leg);
        line.Color = std::string(ColorOfLeg(leg));
        line.Dashed = true;
        line.Closable = true;
        // Entry id and leg together make Key return the line id looked up above, so a drag of this
        // line is found again on the next build.
        line.PlanOrderId = entry.OrderId;
        line.PlanLeg = std::string(leg);
        if (leg == BracketLegs::BreakEven) {
            line.Badge = BreakEvenOutcome(*price, entry.Price, direction, contracts, pointValue, tickSize);
        } else {
            // The direction turns a price move into a gain or loss: from an entry at 100, a leg at
            // 98 for 2 contracts is -4 points for a buy and +4 for a sell.
            const double points = (*price - entry.Price) * direction * contracts;
            line.Badge = OutcomeBadge(points * pointValue, points, contracts, tickSize);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<TradingLine> TradingLines::PositionLegLines(std::int32_t positionQuantity, double averagePrice,
                                                        const std::vector<Order>& orders, double pointValue,
                                                        const PriceOverrides* priceOverrides,
                                                        const std::optional<BreakEvenWatch>& breakEvenWatch,
                                                        double tickSize) {
    std::vector<TradingLine> lines;
    // Expects an open position, as Build makes sure; 0 would count as short.
    const int direction = positionQuantity > 0 ? 1 : -1;
    const double size = Size(positionQuantity);
    const auto legLine = [&](std::string_view leg, double price, bool closable) {
        TradingLine line;
        line.Price = price;
        line.Label = std::string(leg);
        line.Color = std::string(ColorOfLeg(leg));
        line.Dashed = true;
        line.Closable = closable;
        line.PlanOrderId = BracketHelpers::PositionOrderId;
        line.PlanLeg = std::string(leg);
        return line;
    };

    if (priceOverrides) {
        // A missing exit leg has a line just while it is dragged; otherwise ChipsFor shows it as a
        // chip. The line has no close box, as the leg exists as a dragged price alone.
        for (const std::string& leg : BracketHelpers::MissingExitLegs(positionQuantity, orders)) {
            const std::optional<double> dragged =
                Dragged(priceOverrides, BracketHelpers::LegLineId(BracketHelpers::PositionOrderId, leg));
            if (!dragged) continue;
            TradingLine line = legLine(leg, *dragged, false);
            const double points = (*dragged - averagePrice) * direction * size;
            line.Badge = OutcomeBadge(points * pointValue, points, size, tickSize);
            lines.push_back(std::move(line));
        }
    }

    const std::optional<double> dragged = Dragged(
        priceOverrides, BracketHelpers::LegLineId(BracketHelpers::PositionOrderId, BracketLegs::BreakEven));
    if (!breakEvenWatch) {
        if (dragged) {
            TradingLine line = legLine(BracketLegs::BreakEven, *dragged, false);
            line.Badge = "Stop a BE · " +
                         BreakEvenOutcome(*dragged, averagePrice, direction, size, pointValue, tickSize);
            lines.push_back(std::move(line));
        }
    } else {
        // A running watch is drawn at its trigger price, and a drag moves the line without
        // touching the watch. The badge gives the result at the price where the line is drawn.
        const double price = dragged.value_or(breakEvenWatch->TriggerPrice);
        TradingLine line = legLine(BracketLegs::BreakEven, price, true);
        line.Badge = "Stop a BE +" + std::to_string(breakEvenWatch->OffsetTicks) + " ticks · " +
                     BreakEvenOutcome(price, averagePrice, direction, size, pointValue, tickSize);
        lines.push_back(std::move(line));
    }
    return lines;
}

TradingLine::ChipList TradingLines::ChipsFor(std::int32_t orderId, const std::vector<std::string>& legs,
                                             const PriceOverrides* priceOverrides) {
    std::vector<TradingChip> chips;
    for (auto leg = BracketLegs::PlanLegs.rbegin(); leg != BracketLegs::PlanLegs.rend(); ++leg) {
        if (std::find(legs.begin(), legs.end(), *leg) == legs.end()) continue;
        const std::int32_t lineId = BracketHelpers::LegLineId(orderId, *leg);
        // A dragged leg already has a line under this id; a chip as well would show it twice.
        if (Dragged(priceOverrides, lineId)) continue;
        chips.push_back({std::string(*leg), lineId, std::string(ColorOfLeg(*leg))});
    }
    // Gives an empty list rather than null when no chip is left; TradingLine's comparison treats
    // the two as equal.
    return std::make_shared<const std::vector<TradingChip>>(std::move(chips));
}

std::string_view TradingLines::ColorOfLeg(std::string_view leg) noexcept {
    if (leg == BracketLegs::Stop) return StopColor;
    if (leg == BracketLegs::Target) return TargetColor;
    return PositionColorFlat;
}

std::string TradingLines::OutcomeBadge(double dollars, double points, double contracts, double tickSize) {
    // Tested on the money, so a small move with a low point value also reads as break even: 0.01
    // points at a point value of 0.1 is 0.001 dollars.
    if (std::fabs(dollars) < 0.005) return "Break even";
    return (dollars < 0 ? "Riesgo " : "Objetivo ") + Money::Signed(dollars, "USD", 0) +
           TicksSuffix(points, contracts, tickSize);
}

std::string TradingLines::TicksSuffix(double points, double contracts, double tickSize) {
    // Written as a negated test so that a NaN tick size is refused along with 0 and negative ones.
    if (!(tickSize > 0)) return "";
    // The floor of 1 contract avoids dividing by 0. Five points over 2 contracts at a tick of 0.25
    // give 5 / 2 / 0.25 = +10 ticks.
    return " (" + SignedTicks(points / std::max(contracts, 1.0) / tickSize) + ")";
}

std::string TradingLines::SignedTicks(double ticks) {
    // The sign is written by hand and the number formatted without it, so 0 reads as +0 ticks.
    std::string text(ticks < 0 ? "-" : "+");
    return text.append(common::FormatNumber(std::fabs(ticks), "0.#")).append(" ticks");
}

std::string TradingLines::BreakEvenOutcome(double price, double entryPrice, int direction, double contracts,
                                           double pointValue, double tickSize) {
    const double points = (price - entryPrice) * direction * contracts;
    return "PnL " + Money::Signed(points * pointValue, "USD", 0) + TicksSuffix(points, contracts, tickSize);
}

std::string TradingLines::SignedDollars(double dollars) { return Money::Signed(dollars, "USD", 0); }

}  // namespace vc::core::brokers
