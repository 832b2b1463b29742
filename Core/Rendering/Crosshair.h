#pragma once
// The crosshair under a pointer, the time under a pointer, and the crosshair of a time and price
// that another chart publishes.

#include <optional>

#include "Core/Market/PriceBarList.h"
#include "Core/Rendering/CrosshairInfo.h"
#include "Core/Rendering/FootprintLayout.h"

namespace vc::core::rendering {

class Crosshair {
public:
    // None when the point lies outside the price plot.
    static std::optional<CrosshairInfo> At(const FootprintLayout& layout, double x, double y);

    // The open time of the candle slot under x (epoch seconds); slots before the first or after the
    // last candle count whole candle lengths from it. None without candles.
    static std::optional<double> TimeAt(market::PriceBarList candles, double barSeconds, const FootprintLayout& layout,
                                        double x) noexcept;

    // The crosshair at a time and price, the price snapped to the nearer row; none when that point
    // lies outside this chart's plot. A time within the newest candle whose place would lie past the
    // plot's right edge is shown on that candle's body.
    static std::optional<CrosshairInfo> FromTimeAndPrice(market::PriceBarList candles, double barSeconds,
                                                         const FootprintLayout& layout, double time, double price);
};

}  // namespace vc::core::rendering
