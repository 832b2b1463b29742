#pragma once
// Strong order blocks ("strong_ob"): the swing order blocks followed by a clean two-candle
// displacement in their direction (full bodies of at least a share of the 14-bar ATR, small
// wicks, the second closing beyond the first without pulling far back into it). StrongBlocks is
// also the signal source of the order-block strategy. Live part only, over every candle.

#include <span>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/StrongObSettings.h"
#include "Core/Indicators/Structure/SwingOrderBlock.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class StrongObIndicator final : public TypedIndicator<StrongObSettings> {
public:
    static constexpr std::string_view IndicatorKey = "strong_ob";
    static constexpr int AtrPeriod = 14;
    static constexpr std::string_view BullishLabelColor = "#ff32cd32";
    static constexpr std::string_view BearishLabelColor = "#fffa8072";

    std::string_view Key() const override;
    std::string_view Title() const override { return "Strong OB Detector"; }
    bool HasLivePart() const override { return true; }
    indicators::LiveRefresh LiveRefresh() const override { return LiveRefresh::WhenLiveRangeChanges; }

    // The swing order blocks (found with settings derived from these, never the chart's swing-block
    // settings) whose next two candles make a clean displacement; in the detection's order. Each
    // block's StartTime is the open time of its candle in the same list. firstCandle: only the
    // blocks of that candle onward, the earlier candles still counting as context.
    static std::vector<SwingOrderBlock> StrongBlocks(std::span<const market::FootprintCandle> candles,
                                                     const StrongObSettings& settings, std::size_t firstCandle = 0);

    // Whether every candle opens after the one before it.
    static bool StrictlyAscending(std::span<const market::FootprintCandle> candles) noexcept;

    // The index of the last candle that opens at the time, or -1.
    static std::int64_t IndexOfOpenTime(std::span<const market::FootprintCandle> candles, double openTime,
                                        bool strictlyAscending);

    // Wilder's 14-bar ATR seeded with the first candle's range; one value per candle.
    static std::vector<double> AverageTrueRanges(std::span<const market::FootprintCandle> candles);

    // Range and body (sign +1 bullish, -1 bearish) positive, body at least minimumBody, and the two
    // wicks together at most MaxWickPercent of the range.
    static bool IsCleanCandle(const market::FootprintCandle& candle, double sign, const StrongObSettings& settings,
                              double minimumBody);
    // Both clean in the block's direction, the second closing strictly beyond the first and reaching
    // back at most MaxPullbackPercent of the first's body.
    static bool IsCleanDisplacement(const market::FootprintCandle& first, const market::FootprintCandle& second,
                                    bool isBullish, const StrongObSettings& settings, double minimumBody);

    using TypedIndicator::ComputeLive;
    Overlay ComputeLive(const IndicatorInput& input, const StrongObSettings& settings) const override;
};

}  // namespace vc::core::indicators
