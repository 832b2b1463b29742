#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/TradingChip.h"
#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

// One horizontal line of the user's trading state on the chart: the position, a working order or
// a planned bracket leg. Chips compare by value.
struct TradingLine {
    using ChipList = std::shared_ptr<const std::vector<TradingChip>>;

    double Price = 0;
    std::string Label;
    std::string Color;  // "#rrggbb"
    bool Dashed = false;  // provisional or planned
    std::optional<std::string> Badge;  // the result text beside the label
    bool Closable = false;  // shows a close box
    std::optional<std::int32_t> CancelOrderId;  // order lines only
    std::optional<std::int32_t> PlanOrderId;    // the entry whose bracket leg this is; 0 for the position's legs
    std::optional<std::string> PlanLeg;         // "SL", "TP" or "BE"
    ChipList Chips;

    // No order and no leg: the open position's line.
    bool IsPosition() const noexcept { return !CancelOrderId && !PlanLeg; }
    bool IsPlanLeg() const noexcept { return PlanLeg.has_value(); }

    // The chart's key of a movable line: the order id, else the leg's line id
    // (BracketHelpers::LegLineId) when the line is a plan leg, else none.
    std::optional<std::int32_t> Key() const noexcept;
    bool Movable() const noexcept { return Key().has_value(); }

    bool operator==(const TradingLine& o) const noexcept {
        const bool sameChips = Chips == o.Chips || (Chips && o.Chips && *Chips == *o.Chips) ||
                               (!Chips && o.Chips && o.Chips->empty()) || (Chips && !o.Chips && Chips->empty());
        return common::SameDouble(Price, o.Price) && Label == o.Label && Color == o.Color && Dashed == o.Dashed &&
               Badge == o.Badge && Closable == o.Closable && CancelOrderId == o.CancelOrderId &&
               PlanOrderId == o.PlanOrderId && PlanLeg == o.PlanLeg && sameChips;
    }
};

}  // namespace vc::core::brokers
