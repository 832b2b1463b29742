/*
 * Finds swing highs and lows that no later bar went beyond, with one backward walk per side. Going
 * from newest to oldest, the walk carries the extreme of the bars already seen, so a single
 * comparison tests a bar against everything after it; the bars before it are scanned as a window.
 * Highs and lows share the walk and differ in comparison, starting extreme and window function.
 */
#include "Core/Indicators/Sessions/Liquidity.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "Core/Common/Errors.h"

namespace vc::core::indicators {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// One side of the walk: `beyond(a, b)` is true when a lies beyond b (above for highs, below for
// lows), `extreme` the running extreme's start.
template <class Beyond, class Window>
void Walk(std::span<const double> values, std::int64_t first, std::int64_t pivotBars, bool isHigh, double extreme,
          Beyond beyond, Window leftWindow, std::vector<LiquidityPivot>& out) {
    const std::int64_t last = static_cast<std::int64_t>(values.size()) - 1;
    for (std::int64_t i = last; i >= first; --i) {
        const double v = values[static_cast<std::size_t>(i)];
        // An equal later bar doesn't sweep a pivot, but an equal earlier one in the window
        // prevents it. Highs 3, 5, 4, 5, 2 with a width of 1 make both fives pivots.
        if (i <= last - pivotBars && !beyond(extreme, v) && beyond(v, leftWindow(i - pivotBars, i)))
            out.push_back({static_cast<int>(i), v, isHigh});
        // Bars too new to be pivots themselves still count here, because they can sweep older
        // ones.
        if (beyond(v, extreme)) extreme = v;
    }
}

}  // namespace

std::vector<LiquidityPivot> Liquidity::FindUnsweptPivots(std::span<const double> highs, std::span<const double> lows,
                                                         int pivotBars, int lookbackBars) {
    if (lows.size() != highs.size())
        throw common::ArgumentOutOfRangeError("Las listas de máximos y mínimos no tienen la misma longitud");
    // Signed, so that a lookback longer than the list gives a negative start, which the maximum
    // below lifts.
    const auto n = static_cast<std::int64_t>(highs.size());
    // A negative pivot width would let the walk start before the first bar.
    const std::int64_t first = std::max<std::int64_t>({pivotBars, n - lookbackBars, 0});
    std::vector<LiquidityPivot> pivots;
    Walk(highs, first, pivotBars, true, -Infinity, [](double a, double b) { return a > b; },
         [&](std::int64_t from, std::int64_t to) { return MaxOf(highs, from, to); }, pivots);
    Walk(lows, first, pivotBars, false, Infinity, [](double a, double b) { return a < b; },
         [&](std::int64_t from, std::int64_t to) { return MinOf(lows, from, to); }, pivots);
    return pivots;
}

double Liquidity::MaxOf(std::span<const double> values, std::ptrdiff_t first, std::ptrdiff_t end) noexcept {
    double m = -Infinity;
    // Bounds outside the list are cut: over {4, 9, 7}, from -2 to 2 looks at 4 and 9 only.
    const auto stop = std::min<std::ptrdiff_t>(end, static_cast<std::ptrdiff_t>(values.size()));
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(first, 0); i < stop; ++i)
        m = std::max(m, values[static_cast<std::size_t>(i)]);
    return m;
}

double Liquidity::MinOf(std::span<const double> values, std::ptrdiff_t first, std::ptrdiff_t end) noexcept {
    double m = Infinity;
    const auto stop = std::min<std::ptrdiff_t>(end, static_cast<std::ptrdiff_t>(values.size()));
    for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(first, 0); i < stop; ++i)
        m = std::min(m, values[static_cast<std::size_t>(i)]);
    return m;
}

}  // namespace vc::core::indicators
