#pragma once
// Unswept swing highs and lows of a recent window: highs that no later bar exceeded and lows that
// no later bar undercut. Stateless.

#include <cstddef>
#include <span>
#include <vector>

#include "Core/Indicators/Sessions/LiquidityPivot.h"

namespace vc::core::indicators {

class Liquidity {
public:
    // Bars oldest first; highs and lows of equal length (an ArgumentOutOfRangeError otherwise).
    // A pivot needs `pivotBars` bars after it and a high strictly above (a low strictly below) the
    // `pivotBars` bars before it; only bars of the last `lookbackBars` are searched. The highs
    // come first, newest to oldest, then the lows, newest to oldest.
    static std::vector<LiquidityPivot> FindUnsweptPivots(std::span<const double> highs, std::span<const double> lows,
                                                         int pivotBars, int lookbackBars);

    // The largest (smallest) value of [first, end), minus (plus) infinity for an empty range; the
    // range is cut to the list.
    static double MaxOf(std::span<const double> values, std::ptrdiff_t first, std::ptrdiff_t end) noexcept;
    static double MinOf(std::span<const double> values, std::ptrdiff_t first, std::ptrdiff_t end) noexcept;
};

}  // namespace vc::core::indicators
