#pragma once
// Swing order blocks ("swing_ob"): the last opposite candle before a two-candle swing that moves
// away with displacement and leaves a gap, and hidden blocks whose wick absorbed aggressive volume
// (from the footprint). Each block has a power, a liquidity flag, a break-of-structure flag and the
// time price first came back to it; it is drawn as a zone whose opacity grows with its power. Live
// part only, over every candle including the forming one. Prices are compared in whole ticks.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/SwingObSettings.h"
#include "Core/Indicators/Structure/SwingOrderBlock.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class SwingObIndicator final : public TypedIndicator<SwingObSettings> {
public:
    static constexpr std::string_view IndicatorKey = "swing_ob";

    static constexpr double HiddenAbsorptionDominanceRatio = 1.5;
    static constexpr int MinAlpha = 50;
    static constexpr int MaxAlpha = 204;
    static constexpr int MinVisibleAlpha = 12;
    static constexpr int LiquidityAlphaBoost = 20;
    static constexpr int LiquidityMaxAlpha = 230;
    static constexpr int SuperAlphaBoost = 25;
    static constexpr int SuperMaxAlpha = 245;
    static constexpr double MinPower = 1.0;
    static constexpr double MaxPower = 4.0;
    static constexpr double OutlinePowerThreshold = 2.0;
    static constexpr std::string_view BullishFillRgb = "008000";
    static constexpr std::string_view BearishFillRgb = "ff0000";
    static constexpr std::string_view BullishOutline = "#32cd32";
    static constexpr std::string_view BearishOutline = "#fa8072";
    static constexpr std::string_view SuperOutline = "#ffd700";
    static constexpr std::string_view StrongLabelColor = "#00ff00";
    static constexpr std::string_view WeakLabelColor = "#cd5c5c";
    static constexpr std::string_view NoOutline = "#00000000";

    std::string_view Key() const override;
    std::string_view Title() const override { return "Swing OB"; }
    bool HasLivePart() const override { return true; }
    indicators::LiveRefresh LiveRefresh() const override { return LiveRefresh::WhenLiveRangeChanges; }

    // Ordered by block candle and, for the same candle, bullish before bearish. The last candle
    // (the forming one in the live computation) is never a swing candle but may touch a block.
    // firstCandle: only the blocks of that candle onward (the whole answer without the earlier
    // ones); the candles before it still count as context.
    static std::vector<SwingOrderBlock> ComputeBlocks(std::span<const market::FootprintCandle> candles,
                                                      const SwingObSettings& settings, std::size_t firstCandle = 0);

    static Overlay BuildOverlay(const std::vector<SwingOrderBlock>& blocks, double lastCandleTime,
                                const SwingObSettings& settings);

    // 50 up to power 1, 204 from power 4, a straight ramp between.
    static int AlphaFromPower(double power);
    // "#", the alpha (clamped to 0–255) as two lower-case hex digits, then the red, green and blue digits.
    static std::string Argb(int alpha, std::string_view rgb);

    using TypedIndicator::ComputeLive;
    Overlay ComputeLive(const IndicatorInput& input, const SwingObSettings& settings) const override;
};

}  // namespace vc::core::indicators
