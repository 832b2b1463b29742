#pragma once
// Ranges and breakouts ("rangos_rupturas"): what the ranges strategy finds in the closed candles,
// with the strategy's own settings record. The latest validated ranges and the range in formation
// as shaded zones, the latest sloped patterns as pairs of lines, and every plan of those as its
// entry, stop and target levels with markers telling whether the limit would have filled and then
// reached its target or its stop, or expired unfilled. Closed part only; no state.

#include <cstdint>
#include <span>
#include <string_view>

#include "Core/Brokers/Side.h"
#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/RangeStrategy/RangePlanKind.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"
#include "Core/RangeStrategy/TrendPattern.h"

namespace vc::core::indicators {

class RangesBreakoutsIndicator final : public TypedIndicator<rangestrategy::RangeStrategySettings> {
public:
    using Settings = rangestrategy::RangeStrategySettings;
    using Candles = std::span<const market::FootprintCandle>;

    static constexpr std::string_view IndicatorKey = "rangos_rupturas";
    static constexpr std::int32_t OrderValidCandles = 20;  // candles after issue in which a limit can fill
    static constexpr std::string_view Blue = "#ff4da3ff";
    static constexpr std::string_view Red = "#ffef5350";
    static constexpr std::string_view Green = "#ff26a69a";
    static constexpr std::string_view UpFill = "#2226a69a";
    static constexpr std::string_view DownFill = "#22ef5350";
    static constexpr std::string_view BuildingFill = "#18aaaaaa";

    // What the drawing needs of a range or pattern plan.
    struct PlanLevels {
        std::int32_t IssuedIndex = 0;
        rangestrategy::RangePlanKind Kind = rangestrategy::RangePlanKind::FalseBreakout;
        brokers::Side Side = brokers::Side::Buy;
        double Entry = 0;
        double Stop = 0;
        double Target = 0;

        bool operator==(const PlanLevels& o) const noexcept {
            using common::SameDouble;
            return IssuedIndex == o.IssuedIndex && Kind == o.Kind && Side == o.Side && SameDouble(Entry, o.Entry) &&
                   SameDouble(Stop, o.Stop) && SameDouble(Target, o.Target);
        }
    };

    // How a plan's limit order would have ended; -1: the event did not happen.
    struct Outcome {
        std::int32_t FilledIndex = -1;
        std::int32_t ClosedIndex = -1;
        bool Won = false;
        std::int32_t ExpiredIndex = -1;

        bool operator==(const Outcome&) const = default;
    };

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "Rangos y rupturas"; }

    using TypedIndicator::ComputeClosed;
    // Both scanners over the closed candles with the settings as stored (not normalised).
    Overlay ComputeClosed(const IndicatorInput& input, const Settings& settings) const override;

    // The walk over the candles after the issuing one: a limit fills when the market trades one tick
    // through it (the filling candle is not examined further), expires after OrderValidCandles
    // unfilled candles, and once filled ends at the first candle reaching the stop (first) or one
    // tick through the target.
    static Outcome Trace(double tickSize, const PlanLevels& levels, Candles candles);

private:
    static void AddPattern(OverlayBuilder& builder, const rangestrategy::TrendPattern& pattern, Candles candles);
    static void AddPlan(OverlayBuilder& builder, double tickSize, double seconds, double lastTime,
                        const PlanLevels& levels, Candles candles);
};

}  // namespace vc::core::indicators
