#pragma once
// The user's plan for leaving a trade, attached to its entry order before it fills: a stop-loss
// leg, a take-profit leg and a break-even trigger. A mutable object shared by the trading panel's
// bookkeeping and the chart's leg lines; UI thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Brokers/Order.h"

namespace vc::core::brokers {

class Bracket {
public:
    Bracket(Side entrySide, std::int32_t quantity, std::optional<double> stopPrice, std::optional<double> targetPrice,
            std::optional<OrderKind> entryKind, std::optional<double> entryPrice,
            std::optional<double> breakEvenPrice, std::int32_t breakEvenOffsetTicks)
        : EntrySide(entrySide), Quantity(quantity), StopPrice(stopPrice), TargetPrice(targetPrice),
          EntryKind(entryKind), EntryPrice(entryPrice), BreakEvenPrice(breakEvenPrice),
          BreakEvenOffsetTicks(breakEvenOffsetTicks) {}

    const Side EntrySide;
    const std::int32_t Quantity;
    std::optional<double> StopPrice;
    std::optional<double> TargetPrice;
    const std::optional<OrderKind> EntryKind;
    const std::optional<double> EntryPrice;
    std::optional<double> BreakEvenPrice;  // the trigger: the stop moves once the market reaches it
    std::int32_t BreakEvenOffsetTicks;
    std::optional<std::string> StrategyKey;  // exits placed for the plan carry it

    // Neither a stop nor a target (a break-even alone does not count).
    bool IsEmpty() const noexcept { return !StopPrice && !TargetPrice; }

    // The order has the entry's side, kind, exact price and quantity.
    bool MatchesEntry(const Order& order) const noexcept;

    // "SL" the stop price, "TP" the target price, any other name the break-even price.
    std::optional<double> PriceOf(std::string_view leg) const noexcept;
    void SetPrice(std::string_view leg, std::optional<double> price) noexcept;

    // (leg price - entry price) × entry direction × quantity; none without the leg's price.
    std::optional<double> OutcomePoints(std::string_view leg, double entryPrice) const noexcept;
};

}  // namespace vc::core::brokers
