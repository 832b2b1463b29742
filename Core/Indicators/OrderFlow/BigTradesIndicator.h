#pragma once

#include <span>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/OrderFlow/BigTradesSettings.h"
#include "Core/Indicators/OrderFlow/Bubble.h"

namespace vc::core::indicators {

// Large single trades ("big_trades"): bubbles at the prices of the candles' top trades that reach
// the threshold of their period, coloured by side and sized by how far they exceed it.
class BigTradesIndicator final : public TypedIndicator<BigTradesSettings> {
public:
    static constexpr std::string_view IndicatorKey = "big_trades";
    static constexpr double LabelMinDiameter = 16;

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "Big Trades"; }
    bool HasLivePart() const override { return true; }

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const BigTradesSettings& settings) const override;
    Overlay ComputeLive(const IndicatorInput& input, const BigTradesSettings& settings) const override;

    // The bubbles of the candles in order, from a fresh scanner.
    static std::vector<Bubble> Compute(std::span<const market::FootprintCandle> candles,
                                       const BigTradesSettings& settings);

    // The minimum diameter at the threshold, the maximum at four times it or more.
    static double BubbleDiameter(const Bubble& bubble, const BigTradesSettings& settings) noexcept;

    static Overlay BuildOverlay(std::span<const Bubble> bubbles, const BigTradesSettings& settings, double tickSize);
};

}  // namespace vc::core::indicators
