#pragma once
// Candle-range patterns: a range candle, then a sweep candle that trades beyond exactly one side
// of its range and closes back inside. The setup enters at the sweep candle's opposite extreme,
// aims at the far side of the range and stops one tick beyond the swept extreme. ComputePatterns
// replays the setups candle by candle; it is pure and keeps nothing between calls.

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Analysis/CrtResult.h"
#include "Core/Analysis/TrendHistory.h"
#include "Core/Common/Numeric.h"
#include "Core/Market/IPriceBar.h"
#include "Core/Market/PriceBarList.h"

namespace vc::core::analysis {

class CrtPattern {
public:
    struct CrtSetup {
        std::int32_t Direction = 0;  // +1 / -1
        double RangeTime = 0;
        double RangeHigh = 0;
        double RangeLow = 0;
        double SweepTime = 0;
        double SweptExtreme = 0;  // the sweep candle's low (bullish) or high (bearish)
        double EntryLevel = 0;
        double StopLevel = 0;
        double TargetLevel = 0;

        bool operator==(const CrtSetup& o) const noexcept {
            using common::SameDouble;
            return Direction == o.Direction && SameDouble(RangeTime, o.RangeTime) &&
                   SameDouble(RangeHigh, o.RangeHigh) && SameDouble(RangeLow, o.RangeLow) &&
                   SameDouble(SweepTime, o.SweepTime) && SameDouble(SweptExtreme, o.SweptExtreme) &&
                   SameDouble(EntryLevel, o.EntryLevel) && SameDouble(StopLevel, o.StopLevel) &&
                   SameDouble(TargetLevel, o.TargetLevel);
        }
    };

    struct StopPlacement {
        bool Accepted = false;
        double Stop = 0;
    };

    // Results over the last lookbackBars candles (all of them when lookbackBars is not between 0
    // and the candle count, exclusive); the forming candle is the last one. With a trend filter, a
    // setup counts only when the filter agrees with its direction after the sweep candle.
    static std::vector<CrtResult> ComputePatterns(market::PriceBarList candles, double tickSize, double riskRewardRatio,
                                                  std::int32_t lookbackBars, const TrendHistory* trendFilter);

    // The setup of a range candle and the candle after it, if any; tickSize is the stop buffer.
    static std::optional<CrtSetup> TrySweep(const market::IPriceBar& rangeCandle, const market::IPriceBar& sweepCandle,
                                            double riskRewardRatio, double tickSize);

    // The stop one buffer beyond the swept extreme, accepted when reward ÷ risk ≥ minimumRatio
    // (both positive, the ratio positive); never moved to meet the ratio.
    static StopPlacement StopBeyondSweep(double entryLevel, double sweptExtreme, double targetLevel, bool isBull,
                                         double minimumRatio, double tickSize) noexcept;

private:
    class Engine;
};

}  // namespace vc::core::analysis
