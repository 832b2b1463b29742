#pragma once
// Parameters of the ranges-and-breakouts engine: the settings of the "rangos_rupturas" indicator
// and the Ranges member of an automatic strategy.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Common/FieldTable.h"

namespace vc::core::rangestrategy {

struct RangeStrategySettings {
    static constexpr std::string_view TypeName = "RangeStrategySettings";

    std::int32_t AtrPeriod = 14;
    std::int32_t ImpulseCandles = 4;
    double ImpulseAtrMultiple = 3.0;
    std::int32_t MinTouches = 3;
    double TouchTolerancePercent = 10.0;
    std::int32_t MinRangeCandles = 24;
    std::int32_t MaxRangeCandles = 192;
    double MaxHeightAtr = 10.0;
    bool TradeFalseBreakouts = true;
    bool OnlyLongFalseBreakouts = false;
    double MinRiskRewardFalseBreakout = 3.0;
    bool TradeBreakouts = true;
    bool TradeRange = false;
    double StopPercentOfRange = 15.0;
    std::int32_t MinStopTicks = 4;
    double MinRiskRewardRange = 2.0;
    std::int32_t EveningCutoffHour = 19;
    std::int32_t ShowLastRanges = 4;
    bool TradePatterns = true;
    std::int32_t MinPatternCandles = 20;
    std::int32_t MaxPatternCandles = 96;

    // A copy within the bounds the scanners rely on: AtrPeriod 2..100, MinTouches 2..10,
    // MinRangeCandles 4..500, MaxRangeCandles from the normalised minimum to 1000, MinStopTicks at
    // least 1, MinPatternCandles 5..200, MaxPatternCandles from the normalised minimum + 4 to 500.
    // Every other member is kept as it is.
    RangeStrategySettings Normalized() const;

    bool operator==(const RangeStrategySettings& other) const { return Fields().Equal(*this, other); }
    // Consistent with ==: NaN members hash alike.
    std::size_t Hash() const;
    // "RangeStrategySettings { AtrPeriod = 14, …, TradeFalseBreakouts = True, … }".
    std::string ToString() const;

    static const common::FieldTable<RangeStrategySettings>& Fields();
};

}  // namespace vc::core::rangestrategy
