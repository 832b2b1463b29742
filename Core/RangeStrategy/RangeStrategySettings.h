#pragma once
// Parameters of the ranges-and-breakouts engine: the settings of the "rangos_rupturas" indicator
// and the Ranges member of an automatic strategy.

#include <cstdint>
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

    bool operator==(const RangeStrategySettings& other) const { return Fields().Equal(*this, other); }

    static const common::FieldTable<RangeStrategySettings>& Fields();
};

}  // namespace vc::core::rangestrategy
