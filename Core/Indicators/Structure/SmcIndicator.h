#pragma once
// The smart-money structure ("smc") of the closed candles: BOS and CHoCH on the internal and swing
// scales, swing points, equal highs and lows, strong and weak trailing extremes, the previous
// day's, week's and month's levels by trading date, and premium, equilibrium and discount zones.
// Closed part only: the whole engine is rebuilt from the closed candles on each computation.

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Structure/SmcEngine.h"
#include "Core/Indicators/Structure/SmcSettings.h"

namespace vc::core::common {
class TimeZone;
}

namespace vc::core::indicators {

class SmcIndicator final : public TypedIndicator<SmcSettings> {
public:
    static constexpr std::string_view IndicatorKey = "smc";

    std::string_view Key() const override;
    std::string_view Title() const override { return "SMC"; }

    // The program's New York zone (the session clock's), which fails loudly when the zone database
    // lacks it.
    static const common::TimeZone& ExchangeZone();

    // The trading date of a bar: its open time in the zone, moved forward by (24 - dayStartsAt)
    // mod 24 hours, so that with 18 a bar from 18:00 on belongs to the next calendar day. An
    // OutOfRangeError for a time outside the calendar.
    static std::chrono::year_month_day TradingDateOf(double openTime, std::int32_t dayStartsAt,
                                                     const common::TimeZone& zone);
    static std::chrono::year_month_day TradingDateOf(double openTime, std::int32_t dayStartsAt);

    // "all": every break; "choch": only CHoCH; anything else only BOS.
    static bool Wanted(bool isChoch, const std::optional<std::string>& show);

    // The colour with this alpha, in lower-case digits. A colour that cannot be read keeps its
    // last six characters; one shorter than six is an ArgumentOutOfRangeError.
    static std::string WithAlpha(std::string_view color, int alpha);

    // An engine fed every candle in order.
    static SmcEngine Run(std::span<const market::FootprintCandle> closed, const SmcSettings& settings);

    // The overlay of an engine's results; lines that run to the present end at lastTime + barSeconds.
    static Overlay BuildOverlay(const SmcEngine& engine, const SmcSettings& settings, double lastTime,
                                double barSeconds);

    using TypedIndicator::ComputeClosed;
    Overlay ComputeClosed(const IndicatorInput& input, const SmcSettings& settings) const override;
};

}  // namespace vc::core::indicators
