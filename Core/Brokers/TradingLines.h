#pragma once
// The chart's trading lines: the open position with its result, one dashed line per working order
// with the result it would produce, the planned legs of brackets, the legs being dragged off the
// position and the break-even trigger, and the chips from which a missing leg is dragged out.
// Rebuilt from the current snapshot, plans, watch and dragged prices on every call. Pure.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Brokers/Bracket.h"
#include "Core/Brokers/BracketPlans.h"
#include "Core/Brokers/BreakEvenWatch.h"
#include "Core/Brokers/Order.h"
#include "Core/Brokers/TradingLine.h"

namespace vc::core::brokers {

class TradingLines {
public:
    static constexpr std::string_view PositionColorFlat = "#e3b341";
    static constexpr std::string_view PositionColorProfit = "#3ddc6f";
    static constexpr std::string_view PositionColorLoss = "#ff3b3b";
    static constexpr std::string_view StopColor = "#ff3b3b";
    static constexpr std::string_view TargetColor = "#3ddc6f";
    static constexpr std::string_view BuyColor = "#2ea67a";
    static constexpr std::string_view SellColor = "#d6584f";

    // Line key -> the price the user is dragging the line to (or dropped it at, until confirmed).
    using PriceOverrides = std::map<std::int32_t, double>;

    // The position line (when not flat) with the chips of its missing legs, one line per working
    // order that is not a market order, the plan legs of planned entries (when plans are given)
    // and the legs hanging off the position (when not flat), in that order.
    static std::vector<TradingLine> Build(std::int32_t positionQuantity, double averagePrice,
                                          const std::vector<Order>& orders, double pointValue,
                                          std::optional<double> bid, std::optional<double> ask,
                                          const PriceOverrides* priceOverrides = nullptr,
                                          const BracketPlans::PlanMap* plans = nullptr,
                                          const std::optional<BreakEvenWatch>& breakEvenWatch = std::nullopt,
                                          double tickSize = 0);

    static TradingLine PositionLine(std::int32_t positionQuantity, double averagePrice, double pointValue,
                                    std::optional<double> bid, std::optional<double> ask, double tickSize);
    static TradingLine OrderLine(const Order& order, double price, bool overridden, const std::vector<Order>& orders,
                                 std::int32_t positionQuantity, double averagePrice, double pointValue,
                                 double tickSize);
    static std::vector<TradingLine> PlanLegLines(const Order& entry, const Bracket& bracket, double pointValue,
                                                 const PriceOverrides* priceOverrides, double tickSize);
    static std::vector<TradingLine> PositionLegLines(std::int32_t positionQuantity, double averagePrice,
                                                     const std::vector<Order>& orders, double pointValue,
                                                     const PriceOverrides* priceOverrides,
                                                     const std::optional<BreakEvenWatch>& breakEvenWatch,
                                                     double tickSize);
    // Chips of the given legs that are not being dragged, in the order BE, TP, SL.
    static TradingLine::ChipList ChipsFor(std::int32_t orderId, const std::vector<std::string>& legs,
                                          const PriceOverrides* priceOverrides);
    static std::string_view ColorOfLeg(std::string_view leg) noexcept;
    // "Break even" under half a cent; else "Riesgo " or "Objetivo ", the signed dollars and the
    // ticks per contract ("Objetivo +$250 (+10 ticks)").
    static std::string OutcomeBadge(double dollars, double points, double contracts, double tickSize);
    static std::string TicksSuffix(double points, double contracts, double tickSize);
    static std::string SignedTicks(double ticks);
    static std::string BreakEvenOutcome(double price, double entryPrice, int direction, double contracts,
                                        double pointValue, double tickSize);
    static std::string SignedDollars(double dollars);
};

}  // namespace vc::core::brokers
