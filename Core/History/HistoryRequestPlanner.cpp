/*
 * Plans how much history to ask the broker for and joins cached candles with downloaded ones. Plan
 * starts from a full download and narrows it to the gap only after each cache check has passed;
 * GapDuration then words the size of that request. The duration and the cached candles are set
 * together, so a plan has both or neither.
 */
#include "Core/History/HistoryRequestPlanner.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

#include <fmt/format.h>

#include "Core/Common/Numeric.h"

namespace vc::core::history {

namespace {

// Open-time order with NaN first, so that the sort stays a strict weak ordering.
bool OpensBefore(const market::FootprintCandle& a, const market::FootprintCandle& b) noexcept {
    const double x = a.OpenTime(), y = b.OpenTime();
    if (std::isnan(x)) return !std::isnan(y);
    if (std::isnan(y)) return false;
    return x < y;
}

}  // namespace

HistoryRequestPlan HistoryRequestPlanner::Plan(IHistoryCache* cache, std::string_view symbol,
                                               std::string_view contract, const market::Timeframe& timeframe,
                                               int historyDays, double tickSize, double now) {
    HistoryRequestPlan plan;
    plan.WindowStart = now - static_cast<double>(historyDays) * SecondsPerDay;
    if (!cache) return plan;
    try {
        const auto coveredFrom = cache->CoveredFrom(symbol, contract, timeframe.Code);
        const auto newest = cache->NewestOpenTime(symbol, contract, timeframe.Code);
        // A gap request only extends the newest end, so a cache that starts after the window start
        // would leave the older part missing.
        if (!coveredFrom || !newest || *coveredFrom > plan.WindowStart) return plan;
        auto cached = cache->Load(symbol, contract, timeframe.Code, plan.WindowStart, tickSize);
        if (cached.empty()) return plan;
        // Measured from the open of the newest cached candle, not its close, so that candle's own
        // span is requested again.
        plan.GapDuration = GapDuration(timeframe, now - *newest);
        plan.Cached = std::move(cached);
        return plan;
    } catch (const std::exception&) {
        // A damaged cache only costs a full download.
        return HistoryRequestPlan{std::nullopt, {}, plan.WindowStart};
    }
}

std::vector<market::FootprintCandle> HistoryRequestPlanner::Merge(std::vector<market::FootprintCandle> cached,
                                                          std::vector<market::FootprintCandle> fresh) {
    // The fresh list goes back as it came here, neither sorted nor stripped of repeated open
    // times.
    if (cached.empty()) return fresh;
    cached.reserve(cached.size() + fresh.size());
    std::move(fresh.begin(), fresh.end(), std::back_inserter(cached));
    // Stable, so that within one open time the candle put in last comes last and is kept.
    std::stable_sort(cached.begin(), cached.end(), OpensBefore);
    std::vector<market::FootprintCandle> merged;
    merged.reserve(cached.size());
    for (std::size_t i = 0; i < cached.size(); ++i) {
        // Only the last candle of a run with one open time survives, and fresh ones were appended
        // after the cached. Cached 10 and 20 with fresh 20 and 30 give 10, the fresh 20, and 30.
        const bool replacedByNext =
            i + 1 < cached.size() && common::SameDouble(cached[i].OpenTime(), cached[i + 1].OpenTime());
        if (!replacedByNext) merged.push_back(std::move(cached[i]));
    }
    return merged;
}

// For 300-second candles and 1000 missing seconds, n is 1000 + 2 * 300, giving "1600 S". For
// hourly candles and 82800 missing seconds, n is 90000, more than a day, giving "2 D". A negative
// gap falls back to the minimum of its unit.
std::string HistoryRequestPlanner::GapDuration(const market::Timeframe& timeframe, double missingSeconds) {
    const std::int64_t n = common::SaturateToInt64(
        std::ceil(missingSeconds + static_cast<double>(GapSafetyBars) * timeframe.Seconds));
    if (timeframe.Code == "W1") return fmt::format("{} W", std::max<std::int64_t>(2, CeilingDivide(n, SecondsPerWeek)));
    if (timeframe.Seconds >= SecondsPerDay || n > SecondsPerDay)
        return fmt::format("{} D", std::max<std::int64_t>(2, CeilingDivide(n, SecondsPerDay)));
    return fmt::format("{} S", std::max<std::int64_t>(MinimumSecondsRequest, n));
}

// 90000 over 86400 is 1 with a remainder, so 2; 86400 over 86400 stays 1.
std::int64_t HistoryRequestPlanner::CeilingDivide(std::int64_t numerator, std::int64_t denominator) noexcept {
    // The same value as (numerator + denominator - 1) / denominator, without overflowing near the
    // top of the range.
    if (numerator > 0) return numerator / denominator + (numerator % denominator != 0 ? 1 : 0);
    return (numerator + denominator - 1) / denominator;
}

}  // namespace vc::core::history
