#pragma once

#include <cstdint>
#include <optional>

#include "Core/Indicators/Structure/BreakoutLevelType.h"
#include "Core/Market/IPriceBar.h"

namespace vc::core::indicators {

// A confirmed pivot level that a significant-breakout engine watches. Only CrossedAtBar changes.
class BreakoutLevel {
public:
    BreakoutLevel(double price, BreakoutLevelType type, std::int32_t pivotBar) noexcept
        : Price(price), Type(type), PivotBar(pivotBar) {}

    const double Price;
    const BreakoutLevelType Type;
    const std::int32_t PivotBar;  // index of the pivot candle among the closed candles
    std::optional<std::int32_t> CrossedAtBar;  // the first later bar whose wick went through it

    // A resistance: the candle's high is above the price; a support: its low is below it.
    bool IsCrossedBy(const market::IPriceBar& candle) const noexcept {
        return Type == BreakoutLevelType::Resistance ? candle.High() > Price : Price > candle.Low();
    }
};

}  // namespace vc::core::indicators
