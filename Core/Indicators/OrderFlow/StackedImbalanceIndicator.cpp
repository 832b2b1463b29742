/*
 * Finds runs of neighbouring price levels where one side's volume outweighs the opposite side's on
 * the diagonal, and draws each run as a horizontal line. Detect walks the closed candles in order,
 * ends the stacks whose price a candle reaches and then adds the stacks that candle forms itself.
 * AppendStacks does the search within a candle, and StacksOf offers it for one candle alone.
 * BuildOverlay ends a line at the touch or, if there was none, some bars past the newest candle.
 */
#include "Core/Indicators/OrderFlow/StackedImbalanceIndicator.h"

#include <algorithm>
#include <limits>

#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::indicators {

using market::FootprintCandle;

namespace {

constexpr std::int32_t IntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t IntMax = std::numeric_limits<std::int32_t>::max();

// Compares buys with the sells one tick lower. The opposite volume counts as at least 1, so with a
// ratio of 3 and no sells below, 3 bought are enough if minVolume allows it. A missing neighbour
// means no imbalance.
bool BuyImbalanced(double buy, const market::PriceLevel* below, double ratio, double minVolume) noexcept {
    return below && buy >= minVolume && buy >= std::max(1.0, below->SellVolume) * ratio;
}

// The mirror case: sells against the buys one tick higher.
bool SellImbalanced(double sell, const market::PriceLevel* above, double ratio, double minVolume) noexcept {
    return above && sell >= minVolume && sell >= std::max(1.0, above->BuyVolume) * ratio;
}

// Working buffers handed from candle to candle so that their memory is reused. AppendStacks clears
// them itself.
struct Scratch {
    std::vector<std::pair<std::int32_t, market::PriceLevel>> levels;  // by tick
    std::vector<std::int32_t> buys, sells;
};

// Appends the stacks of one candle. The levels are put in tick order once, so that each level's
// diagonal neighbours are found beside it.
void AppendStacks(const FootprintCandle& candle, const StackedImbalanceSettings& settings, Scratch& scratch,
                  std::vector<StackedImbalance>& out) {
    auto& levels = scratch.levels;
    levels.clear();
    for (const auto [tick, level] : candle.Levels()) levels.emplace_back(tick, level);
    std::sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    scratch.buys.clear();
    scratch.sells.clear();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Widened to 64 bits so that tick - 1 and tick + 1 cannot overflow at the ends of the
        // 32-bit range.
        const std::int64_t tick = levels[i].first;
        // The neighbour in the list counts just when it is exactly one tick away; a gap in the
        // levels gives null. The pointers hold because levels does not change during this loop.
        const market::PriceLevel* below = i > 0 && levels[i - 1].first == tick - 1 ? &levels[i - 1].second : nullptr;
        const market::PriceLevel* above =
            i + 1 < levels.size() && levels[i + 1].first == tick + 1 ? &levels[i + 1].second : nullptr;
        if (BuyImbalanced(levels[i].second.BuyVolume, below, settings.Ratio, settings.MinVolume))
            scratch.buys.push_back(levels[i].first);
        if (SellImbalanced(levels[i].second.SellVolume, above, settings.Ratio, settings.MinVolume))
            scratch.sells.push_back(levels[i].first);
    }
    const auto add = [&](const std::vector<std::int32_t>& ticks, int direction) {
        for (const auto& [first, last] : VolumeProfile::Runs(ticks)) {
            // Both ends belong to the run: ticks 100 to 102 are 3 levels. The 64-bit difference
            // cannot overflow.
            const std::int64_t count = static_cast<std::int64_t>(last) - first + 1;
            if (count < settings.StackedLevels) continue;
            const std::int32_t at = direction > 0 ? first : last;
            out.push_back({direction, market::PriceMath::TicksToPrice(at, candle.TickSize()),
                           static_cast<int>(std::min<std::int64_t>(count, IntMax)), candle.OpenTime(),
                           std::nullopt});
        }
    };
    add(scratch.buys, 1);
    add(scratch.sells, -1);
}

}  // namespace

bool StackedImbalanceIndicator::IsBuyImbalance(const FootprintCandle& candle, std::int32_t tick, double ratio,
                                               double minVolume) noexcept {
    // No tick lies below the smallest one, and tick - 1 would overflow.
    if (tick == IntMin) return false;
    // A level absent at this tick counts as volume 0.
    const market::PriceLevel* here = candle.Levels().Find(tick);
    return BuyImbalanced(here ? here->BuyVolume : 0, candle.Levels().Find(tick - 1), ratio, minVolume);
}

bool StackedImbalanceIndicator::IsSellImbalance(const FootprintCandle& candle, std::int32_t tick, double ratio,
                                                double minVolume) noexcept {
    if (tick == IntMax) return false;
    const market::PriceLevel* here = candle.Levels().Find(tick);
    return SellImbalanced(here ? here->SellVolume : 0, candle.Levels().Find(tick + 1), ratio, minVolume);
}

// Taken by value so that sorting leaves the caller's list as it was.
std::vector<VolumeProfile::Run> StackedImbalanceIndicator::ContiguousRuns(std::vector<std::int32_t> ticks) {
    std::sort(ticks.begin(), ticks.end());
    return VolumeProfile::Runs(ticks);
}

std::vector<StackedImbalance> StackedImbalanceIndicator::StacksOf(const FootprintCandle& candle,
                                                                  const StackedImbalanceSettings& settings) {
    Scratch scratch;
    std::vector<StackedImbalance> stacks;
    AppendStacks(candle, settings, scratch, stacks);
    return stacks;
}

std::vector<StackedImbalance> StackedImbalanceIndicator::Detect(std::span<const FootprintCandle> closed,
                                                                const StackedImbalanceSettings& settings) {
    std::vector<StackedImbalance> touched, active;
    Scratch scratch;
    for (const FootprintCandle& candle : closed) {
        std::size_t kept = 0;
        // Compacts active in place: touched stacks are copied out and the others move forward,
        // keeping their order of formation.
        for (std::size_t i = 0; i < active.size(); ++i) {
            StackedImbalance& stack = active[i];
            // Reaching the price with the exact high or low counts as a touch.
            if (candle.Low() <= stack.Price && stack.Price <= candle.High()) {
                stack.TouchedTime = candle.OpenTime();
                touched.push_back(stack);
            } else {
                if (kept != i) active[kept] = stack;
                ++kept;
            }
        }
        active.resize(kept);
        // Has to follow the touch test; otherwise a candle would touch the stacks it has just
        // formed.
        AppendStacks(candle, settings, scratch, active);
    }
    // The result lists touched stacks in the order they were touched, then the untouched ones.
    touched.insert(touched.end(), active.begin(), active.end());
    return touched;
}

Overlay StackedImbalanceIndicator::BuildOverlay(std::span<const StackedImbalance> stacks, double newestOpenTime,
                                                int timeframeSeconds) {
    const double untouchedEnd = newestOpenTime + UntouchedProjectionBars * static_cast<double>(timeframeSeconds);
    OverlayBuilder builder;
    for (const StackedImbalance& s : stacks)
        builder.Add(Segment{s.StartTime, s.Price, s.TouchedTime.value_or(untouchedEnd), s.Price,
                            std::string(s.Direction > 0 ? BuyColor : SellColor), LineWidth, false, {}});
    return builder.Build();
}

Overlay StackedImbalanceIndicator::ComputeClosed(const IndicatorInput& input,
                                                 const StackedImbalanceSettings& settings) const {
    const auto closed = input.Closed().Span();
    if (closed.empty()) return Overlay::Empty();
    // Stacks come from closed candles, but the projection starts at the last candle of the full
    // list.
    return BuildOverlay(Detect(closed, settings), input.Candles().back().OpenTime(), input.Timeframe().Seconds);
}

}  // namespace vc::core::indicators
