#pragma once

#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/OrderFlow/TrappedCandle.h"
#include "Core/Indicators/OrderFlow/TrappedTradersSettings.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

// Trapped traders ("trapped_traders"): a rising candle whose upper wick was bought mostly by
// aggressive buyers (trapped longs), or a falling one whose lower wick was sold mostly by
// aggressive sellers (trapped shorts), marked with an arrow beyond the wick and the side's share.
class TrappedTradersIndicator final : public TypedIndicator<TrappedTradersSettings> {
public:
    static constexpr std::string_view IndicatorKey = "trapped_traders";

    using Marks = std::map<double, TrappedCandle>;  // by candle open time

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "L/C Atrapados"; }
    bool HasLivePart() const override { return true; }

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const TrappedTradersSettings& settings) const override;
    Overlay ComputeLive(const IndicatorInput& input, const TrappedTradersSettings& settings) const override;

    static std::optional<TrappedCandle> Detect(const market::FootprintCandle& candle,
                                               const TrappedTradersSettings& settings) noexcept;
    static Marks Analyze(std::span<const market::FootprintCandle> candles, const TrappedTradersSettings& settings);
    static Overlay BuildOverlay(const Marks& marks, const TrappedTradersSettings& settings, double tickSize);
};

}  // namespace vc::core::indicators
