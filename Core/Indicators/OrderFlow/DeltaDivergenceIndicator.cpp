/*
 * Turns closed footprint candles into lines that join two neighbouring swing pivots whose price
 * and cumulative delta moved in opposite directions. ComputeClosed passes the closed candles to
 * Compute, which sums the delta per local day once and then runs the pivot search twice, for highs
 * and for lows. Neighbouring pivots of one kind are compared, and the pairs that disagree go to
 * BuildOverlay as segments. Nothing is kept between calls, so each result depends on the candles
 * and settings alone.
 */
#include "Core/Indicators/OrderFlow/DeltaDivergenceIndicator.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "Core/Common/DayNumber.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Market/SessionTime.h"

namespace vc::core::indicators {

using namespace std::chrono;

DeltaDivergenceIndicator::DailyDelta DeltaDivergenceIndicator::SessionCumulativeDelta(
    std::span<const market::FootprintCandle> candles, std::string_view timezone) {
    const common::TimeZone zone = market::SessionTime::ZoneInfo(timezone);
    DailyDelta result;
    result.Cumulative.reserve(candles.size());
    result.Days.reserve(candles.size());
    double sum = 0;
    for (std::size_t i = 0; i < candles.size(); ++i) {
        const auto local = market::SessionTime::LocalTime(zone, candles[i].OpenTime());
        // The local date is recast as sys_days without a zone shift, so the day number is that of
        // the local calendar.
        const int day = common::DayNumber(year_month_day{sys_days{floor<days>(local).time_since_epoch()}});
        // The i == 0 test comes first because back() needs a non-empty list. Deltas 5 and -2 on
        // one day and 4 on the next give 5, 3, 4.
        if (i == 0 || day != result.Days.back()) sum = 0;
        sum += candles[i].Delta();
        result.Cumulative.push_back(sum);
        result.Days.push_back(day);
    }
    return result;
}

std::vector<DeltaDivergenceIndicator::Pivot> DeltaDivergenceIndicator::Pivots(
    std::span<const market::FootprintCandle> candles, const DailyDelta& delta,
    const DeltaDivergenceSettings& settings, bool highs) {
    // Widths below 0 would reach outside the list; they count as 0.
    const std::int64_t left = std::max(settings.LeftBars, 0);
    const std::int64_t right = std::max(settings.RightBars, 0);
    // Signed 64-bit arithmetic lets count - right - 1 go below 0 for a short list, which ends the
    // loop at once instead of wrapping.
    const auto count = static_cast<std::int64_t>(candles.size());
    auto extreme = [&](std::int64_t i) {
        const auto& c = candles[static_cast<std::size_t>(i)];
        return highs ? c.High() : c.Low();
    };
    std::vector<Pivot> pivots;
    // Candidates need a full window on both sides. With 5 and 5, a list of 11 candles has one
    // candidate, index 5, and the last 5 candles cannot be pivots yet.
    for (std::int64_t i = left; i <= count - right - 1; ++i) {
        const double v = extreme(i);
        bool pivot = true;
        // The comparison is strict, so two equal highs within reach of each other cancel both.
        for (std::int64_t j = i - left; j <= i + right && pivot; ++j)
            if (j != i) pivot = highs ? v > extreme(j) : v < extreme(j);
        if (!pivot) continue;
        const auto u = static_cast<std::size_t>(i);
        pivots.push_back({static_cast<int>(i), candles[u].OpenTime(), v, delta.Cumulative[u], delta.Days[u]});
    }
    return pivots;
}

std::vector<DeltaDivergence> DeltaDivergenceIndicator::Compute(std::span<const market::FootprintCandle> candles,
                                                              const DeltaDivergenceSettings& settings) {
    std::vector<DeltaDivergence> found;
    // The smallest list that can hold a pivot, 5 + 5 + 1 = 11 with the defaults. Shorter lists
    // return before any zone or delta work.
    const std::int64_t span = std::int64_t{std::max(settings.LeftBars, 0)} + std::max(settings.RightBars, 0) + 1;
    if (static_cast<std::int64_t>(candles.size()) < span) return found;
    const DailyDelta delta = SessionCumulativeDelta(candles, settings.Timezone.value_or(std::string()));
    for (const bool highs : {true, false}) {
        const std::vector<Pivot> pivots = Pivots(candles, delta, settings, highs);
        // Starting at 1 covers lists of no or one pivot. A rejected pair is not bridged: the next
        // pass still compares direct neighbours.
        for (std::size_t k = 1; k < pivots.size(); ++k) {
            const Pivot& p = pivots[k - 1];
            const Pivot& c = pivots[k];
            const int distance = c.Index - p.Index;
            // The delta restarts each day, so sums from two days cannot be compared. Both distance
            // limits are inclusive.
            if (p.Session != c.Session || distance < settings.MinBarsBetween || distance > settings.MaxBarsBetween)
                continue;
            bool regular, hidden;
            if (highs) {
                // Highs rising from 100 to 102 while the delta falls from 300 to 250 are a regular
                // divergence; the reverse is a hidden one. An equal price or delta gives neither.
                regular = settings.DetectBearish && c.Price > p.Price && c.Delta < p.Delta;
                hidden = settings.DetectHidden && c.Price < p.Price && c.Delta > p.Delta;
            } else {
                regular = settings.DetectBullish && c.Price < p.Price && c.Delta > p.Delta;
                hidden = settings.DetectHidden && c.Price > p.Price && c.Delta < p.Delta;
            }
            if (regular || hidden) found.push_back({p.Time, p.Price, c.Time, c.Price, !highs, hidden && !regular});
        }
    }
    // Highs were appended first, and a stable sort keeps them ahead of lows that end at the same
    // time.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.ToTime < b.ToTime; });
    return found;
}

Overlay DeltaDivergenceIndicator::BuildOverlay(std::span<const DeltaDivergence> divergences,
                                               const DeltaDivergenceSettings& settings) {
    const std::string bullish = settings.BullishColor.value_or(std::string());
    const std::string bearish = settings.BearishColor.value_or(std::string());
    OverlayBuilder builder;
    for (const DeltaDivergence& d : divergences)
        builder.Add(Segment{d.FromTime, d.FromPrice, d.ToTime, d.ToPrice, d.IsBullish ? bullish : bearish,
                            static_cast<double>(settings.LineWidth), d.IsHidden,
                            settings.ShowLabel ? std::string(Label) : std::string()});
    return builder.Build();
}

Overlay DeltaDivergenceIndicator::ComputeClosed(const IndicatorInput& input,
                                                const DeltaDivergenceSettings& settings) const {
    const auto closed = input.Closed().Span();
    if (closed.empty()) return Overlay::Empty();
    return BuildOverlay(Compute(closed, settings), settings);
}

}  // namespace vc::core::indicators
