/*
 * Runs each new bar through fixed steps: ATR, new pivots, crossing marks, then the test for
 * breaks. The test spans three bars: bar i - 1 closes through the level, while bars i - 2 and i
 * must leave a gap around it. A level that bar i - 1 closes beyond leaves active_ for good, either
 * through Resolve, which records a box, a line and an event, or into crossedWithoutSignal_.
 */
#include "Core/Indicators/Structure/SignificantBreakoutEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Indicators/Structure/CheckedIndex.h"

namespace vc::core::indicators {

using market::FootprintCandle;

namespace {

const FootprintCandle& At(std::span<const FootprintCandle> candles, std::int64_t index) {
    return CheckedAt(candles, index);
}

// Adds in 64 bits and clamps, since signed overflow is undefined. 100 and 5 give 105, while a sum
// above 2147483647 stays at that limit.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) noexcept {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Appends exactly one entry per bar, which ProcessClosedBar relies on to know the next index. Bars
// 0 to 12 get no value, bar 13 gets the mean of the first 14 true ranges, and later bars are
// smoothed: a previous 2.0 and a true range of 3.4 give (2.0 * 13 + 3.4) / 14 = 2.1.
void SignificantBreakoutEngine::UpdateAtr(std::int32_t i, std::span<const FootprintCandle> candles) {
    const FootprintCandle& c = At(candles, i);
    double trueRange = c.High() - c.Low();
    if (i > 0) {
        const double previousClose = At(candles, i - 1).Close();
        trueRange = std::max({trueRange, std::fabs(c.High() - previousClose), std::fabs(c.Low() - previousClose)});
    }
    if (i < AtrPeriod) {
        trueRangeSeedSum_ += trueRange;
        atrByBar_.push_back(i == AtrPeriod - 1 ? std::optional<double>(trueRangeSeedSum_ / AtrPeriod) : std::nullopt);
        return;
    }
    const std::optional<double> previous = atrByBar_.back();
    atrByBar_.push_back(previous ? std::optional<double>((*previous * (AtrPeriod - 1) + trueRange) / AtrPeriod)
                                 : std::nullopt);
}

// Tests the bar PivotRightBars back, so a pivot is known only that much later; with 10 and 10, bar
// 20 is the first to test one, bar 10. The left side must be strictly beaten but the right side
// may tie, so of two equal highs within reach only the earlier qualifies.
std::optional<std::int32_t> SignificantBreakoutEngine::TryGetPivot(std::int32_t i,
                                                                   std::span<const FootprintCandle> candles,
                                                                   bool isHigh) const {
    const std::int64_t p = static_cast<std::int64_t>(i) - PivotRightBars;
    if (p - PivotLeftBars < 0) return std::nullopt;
    const FootprintCandle& candidate = At(candles, p);
    const double v = isHigh ? candidate.High() : candidate.Low();
    for (std::int64_t k = 1; k <= PivotLeftBars; ++k) {
        const FootprintCandle& left = At(candles, p - k);
        if (isHigh ? !(v > left.High()) : !(v < left.Low())) return std::nullopt;
    }
    for (std::int64_t k = 1; k <= PivotRightBars; ++k) {
        const FootprintCandle& right = At(candles, p + k);
        if (isHigh ? right.High() > v : right.Low() < v) return std::nullopt;
    }
    return static_cast<std::int32_t>(p);
}

void SignificantBreakoutEngine::AddLevel(BreakoutLevelType type, std::int32_t pivotBar, double price) {
    active_.push_back(std::make_shared<BreakoutLevel>(price, type, pivotBar));
    std::int64_t count = 0;
    // Walks from the newest level back, so erasing at j doesn't move the entries still to be
    // visited. With a limit of 5, a sixth resistance drops the oldest resistance and leaves
    // supports alone; the dropped level enters no other list.
    for (std::size_t j = active_.size(); j-- > 0;) {
        if (active_[j]->Type != type) continue;
        if (++count > MaxActiveLevels) active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(j));
    }
}

BreakoutEvent SignificantBreakoutEngine::Resolve(const LevelPtr& level, std::int32_t i, double top, double bottom,
                                                 bool expired) {
    // The box starts at the breakout bar i - 1, where the level's line ends, while the event
    // carries the confirming bar i.
    const FvgBox box{i - 1, SaturatingAdd(i, FvgBoxExtendBars), top, bottom, level->Type, expired};
    boxes_.push_back(box);
    lines_.push_back(BreakoutLine{level->Price, level->Type, level->PivotBar, i - 1, expired});
    return BreakoutEvent{i, level, box, expired};
}

std::vector<BreakoutEvent> SignificantBreakoutEngine::ProcessClosedBar(std::int32_t i,
                                                                       std::span<const FootprintCandle> candles,
                                                                       const Filter& filter) {
    // Checked before anything changes, so a refused index leaves the engine as it was.
    if (i != static_cast<std::int64_t>(atrByBar_.size()))
        throw common::InvalidOperationError(fmt::format("Se esperaba la vela {} y llego la {}.", atrByBar_.size(), i));
    UpdateAtr(i, candles);

    if (const auto pivot = TryGetPivot(i, candles, true))
        AddLevel(BreakoutLevelType::Resistance, *pivot, At(candles, *pivot).High());
    if (const auto pivot = TryGetPivot(i, candles, false))
        AddLevel(BreakoutLevelType::Support, *pivot, At(candles, *pivot).Low());

    const FootprintCandle& confirming = At(candles, i);
    // Records only the first crossing and doesn't retire the level; that depends on the close of
    // bar i - 1 below.
    for (const LevelPtr& level : active_)
        if (!level->CrossedAtBar && level->PivotBar < i && level->IsCrossedBy(confirming)) level->CrossedAtBar = i;

    std::vector<BreakoutEvent> events;
    if (i < 1 || active_.empty()) return events;

    const FootprintCandle& breakout = At(candles, i - 1);
    const FootprintCandle* gap = i >= 2 ? &At(candles, i - 2) : nullptr;
    // Taken at the breakout bar, so the confirming bar's range has no part in it. With an ATR of 4
    // and a multiplier of 0.5 the body must exceed 2; without an ATR no break is strong.
    const std::optional<double> atr = atrByBar_[static_cast<std::size_t>(i - 1)];
    const bool strong = atr && std::fabs(breakout.Close() - breakout.Open()) > *atr * BreakoutStrengthMultiplier;
    // If bar i - 2 has a high of 101 and bar i a low of 103, the gap from 101 to 103 becomes the
    // box.
    const bool bullishGap = gap && confirming.Low() > gap->High() && breakout.Close() > breakout.Open();
    const bool bearishGap = gap && gap->Low() > confirming.High() && breakout.Close() < breakout.Open();

    for (std::size_t j = active_.size(); j-- > 0;) {
        // Copies the shared pointer, because erasing from active_ would invalidate a reference to
        // the entry.
        const LevelPtr level = active_[j];
        // Age only marks the result and blocks nothing: with a limit of 50, a pivot at bar 40 is
        // expired from bar 91 on.
        const bool expired = static_cast<std::int64_t>(i) - level->PivotBar > MaxLevelAgeBars;
        if (level->Type == BreakoutLevelType::Resistance) {
            if (!(level->Price < breakout.Close())) continue;
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(j));
            // The body must span the level, so a candle that opens beyond it gives no signal. The
            // filter comes last and is asked only about breaks that pass the other tests; an empty
            // filter accepts them.
            if (level->Price > breakout.Open() && strong && bullishGap && (!filter || filter(i, true)))
                events.push_back(Resolve(level, i, confirming.Low(), gap->High(), expired));
            else
                crossedWithoutSignal_.push_back(level);
        } else {
            if (!(level->Price > breakout.Close())) continue;
            active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(j));
            if (breakout.Open() > level->Price && strong && bearishGap && (!filter || filter(i, false)))
                events.push_back(Resolve(level, i, gap->Low(), confirming.High(), expired));
            else
                crossedWithoutSignal_.push_back(level);
        }
    }
    return events;
}

}  // namespace vc::core::indicators
