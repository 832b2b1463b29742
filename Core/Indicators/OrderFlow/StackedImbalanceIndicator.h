#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/OrderFlow/StackedImbalance.h"
#include "Core/Indicators/OrderFlow/StackedImbalanceSettings.h"
#include "Core/Indicators/Profiles/VolumeProfile.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

// Stacked imbalances ("stacked"): runs of consecutive levels of a closed candle where one side
// outweighs the other side of the diagonal neighbour by a ratio, drawn as lines that run right
// until a later candle trades through their price.
class StackedImbalanceIndicator final : public TypedIndicator<StackedImbalanceSettings> {
public:
    static constexpr std::string_view IndicatorKey = "stacked";
    static constexpr std::string_view BuyColor = "#a02ea67a";
    static constexpr std::string_view SellColor = "#a0d6584f";
    static constexpr double LineWidth = 0.75;
    static constexpr int UntouchedProjectionBars = 30;

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "Stacked Imbalances"; }

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const StackedImbalanceSettings& settings) const override;

    // The buy volume at the tick against the sell volume one tick below (the sell volume against
    // the buy volume one tick above), that opposite volume at least 1; no neighbour, no imbalance.
    static bool IsBuyImbalance(const market::FootprintCandle& candle, std::int32_t tick, double ratio,
                               double minVolume) noexcept;
    static bool IsSellImbalance(const market::FootprintCandle& candle, std::int32_t tick, double ratio,
                                double minVolume) noexcept;

    // Runs of consecutive ticks (first, last), ascending.
    static std::vector<VolumeProfile::Run> ContiguousRuns(std::vector<std::int32_t> ticks);

    // The buy stacks of one candle, then its sell stacks.
    static std::vector<StackedImbalance> StacksOf(const market::FootprintCandle& candle,
                                                  const StackedImbalanceSettings& settings);

    // The stacks of the closed candles: the touched ones in the order they were touched, then the
    // untouched ones.
    static std::vector<StackedImbalance> Detect(std::span<const market::FootprintCandle> closed,
                                                const StackedImbalanceSettings& settings);

    static Overlay BuildOverlay(std::span<const StackedImbalance> stacks, double newestOpenTime, int timeframeSeconds);
};

}  // namespace vc::core::indicators
