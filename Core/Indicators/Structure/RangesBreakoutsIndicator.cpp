/*
 * Turns one run of the two scanners into zones, line pairs and order levels. ComputeClosed selects
 * the latest ranges and patterns, draws them, and then draws only those plans whose range or
 * pattern was drawn. Plans from both scanners are reduced to PlanLevels, so that one Trace can
 * replay them over the candles and one AddPlan can draw the result. The lists hold borrowed
 * pointers into the scan results, which must therefore live until drawing ends.
 */
#include "Core/Indicators/Structure/RangesBreakoutsIndicator.h"

#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>

#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/RangeStrategy/PatternScanner.h"
#include "Core/RangeStrategy/RangeScanner.h"

namespace vc::core::indicators {

namespace {

using brokers::Side;
using rangestrategy::PatternShape;
using rangestrategy::RangePlanKind;
using rangestrategy::TrackedRange;
using rangestrategy::TrendPattern;

constexpr std::string_view BuildingBorder = "#66aaaaaa";
constexpr std::string_view UpBorder = "#6626a69a";
constexpr std::string_view DownBorder = "#66ef5350";
constexpr std::string_view Amber = "#ffd29922";  // wedges and flat-sided triangles
constexpr std::string_view Grey = "#ff9aa4b2";   // an expired order

// There is no default case, so compilers can warn when a new kind has no text here. A value
// outside the three gives an empty text.
std::string_view KindText(RangePlanKind kind) {
    switch (kind) {
        case RangePlanKind::FalseBreakout: return "Falsa ruptura";
        case RangePlanKind::RangeTrade: return "Rango";
        case RangePlanKind::BreakoutRetest: return "Ruptura (retest)";
    }
    return "";
}

// A template because it serves the plans of both scanners. The braces fill PlanLevels by position,
// and the last three are all doubles, so a changed order of its fields would still compile but mix
// up the prices.
template <class Plan>
RangesBreakoutsIndicator::PlanLevels LevelsOf(const Plan& plan) {
    return {plan.IssuedIndex, plan.Kind, plan.Side, plan.Entry, plan.Stop, plan.Target};
}

// The latest `count` items of a list (none for a count of 0 or less).
std::size_t FirstOfLatest(std::size_t size, std::int32_t count) {
    // Returning the size gives an empty slice. The test must precede the cast, since a negative
    // count would turn into a huge unsigned number and select the whole list. With 7 items, a
    // count of 3 starts at 4 and a count of 0 at 7.
    if (count <= 0) return size;
    return size > static_cast<std::size_t>(count) ? size - static_cast<std::size_t>(count) : 0;
}

}  // namespace

Overlay RangesBreakoutsIndicator::ComputeClosed(const IndicatorInput& input, const Settings& settings) const {
    const Candles candles = input.Closed().Span();
    // Must come before candles.back(), which needs at least one candle.
    if (candles.empty()) return Overlay::Empty();
    const double tick = input.TickSize();
    const double secs = input.Timeframe().Seconds;
    // The end of the last closed candle, where the levels of a plan that is still undecided stop.
    const double lastTime = candles.back().OpenTime() + secs;
    auto time = [&](std::int32_t i) { return candles[static_cast<std::size_t>(i)].OpenTime(); };

    OverlayBuilder builder;
    const rangestrategy::RangeScan scan = rangestrategy::RangeScanner::Scan(candles, settings, tick);

    std::vector<const TrackedRange*> confirmed;
    for (const auto& range : scan.Ranges)
        if (range->IsConfirmed()) confirmed.push_back(range.get());
    std::vector<const TrackedRange*> shown(
        confirmed.begin() + static_cast<std::ptrdiff_t>(FirstOfLatest(confirmed.size(), settings.ShowLastRanges)),
        confirmed.end());
    // The range in formation comes on top of the ShowLastRanges quota, so it appears even with a
    // quota of 0. Only the last range is considered, and it is left out while either edge is NaN.
    if (!scan.Ranges.empty()) {
        const TrackedRange& last = *scan.Ranges.back();
        if (last.IsBuilding() && !std::isnan(last.Top) && !std::isnan(last.Bottom)) shown.push_back(&last);
    }

    for (const TrackedRange* range : shown) {
        Zone zone;
        zone.StartTime = time(range->ImpulseEndIndex);
        // A negative EndIndex means that the range has no end yet; the zone then keeps its default
        // EndTime.
        if (range->EndIndex >= 0) zone.EndTime = time(range->EndIndex);
        zone.Bottom = range->Bottom;
        zone.Top = range->Top;
        if (range->IsBuilding()) {
            zone.FillColor = BuildingFill;
            zone.BorderColor = BuildingBorder;
            zone.Label = std::string(range->Letter()) + " en formación · " + std::to_string(range->TopTouches) +
                         " arriba, " + std::to_string(range->BottomTouches) + " abajo";
        } else {
            const bool up = range->Impulse == Side::Buy;
            zone.FillColor = up ? UpFill : DownFill;
            zone.BorderColor = up ? UpBorder : DownBorder;
            zone.Label = std::string(range->Letter()) + " · " + range->TouchesText();
        }
        builder.Add(std::move(zone));
    }

    // Membership goes by address: a plan is drawn when it points to the very range object drawn
    // above, including the one in formation.
    const std::unordered_set<const TrackedRange*> shownSet(shown.begin(), shown.end());
    for (const auto& plan : scan.Plans)
        if (shownSet.count(plan.Range.get())) AddPlan(builder, tick, secs, lastTime, LevelsOf(plan), candles);

    const rangestrategy::PatternScan patterns = rangestrategy::PatternScanner::Scan(candles, settings, tick);
    // Patterns use the same setting as ranges but are counted apart: a value of 3 allows three
    // confirmed ranges and three patterns.
    const std::size_t firstPattern = FirstOfLatest(patterns.Patterns.size(), settings.ShowLastRanges);
    std::unordered_set<const TrendPattern*> shownPatterns;
    for (std::size_t p = firstPattern; p < patterns.Patterns.size(); ++p) {
        shownPatterns.insert(patterns.Patterns[p].get());
        AddPattern(builder, *patterns.Patterns[p], candles);
    }
    for (const auto& plan : patterns.Plans)
        if (shownPatterns.count(plan.Pattern.get())) AddPlan(builder, tick, secs, lastTime, LevelsOf(plan), candles);
    return builder.Build();
}

// Evaluates each edge at the first and last index and joins the two points. A pattern without an
// end runs to the last candle. Only the upper line carries the label, so the text appears once.
void RangesBreakoutsIndicator::AddPattern(OverlayBuilder& builder, const TrendPattern& pattern, Candles candles) {
    const std::int32_t endIdx =
        pattern.EndIndex >= 0 ? pattern.EndIndex : static_cast<std::int32_t>(candles.size()) - 1;
    const double t0 = candles[static_cast<std::size_t>(pattern.StartIndex)].OpenTime();
    const double t1 = candles[static_cast<std::size_t>(endIdx)].OpenTime();
    const bool amber = pattern.Shape == PatternShape::RisingWedge || pattern.Shape == PatternShape::FallingWedge ||
                       pattern.Shape == PatternShape::AscendingTriangle ||
                       pattern.Shape == PatternShape::DescendingTriangle;
    const std::string colour(amber ? Amber : Blue);
    builder.Add(Segment{t0, pattern.Upper(pattern.StartIndex), t1, pattern.Upper(endIdx), colour, 1.5, false,
                        std::string(pattern.Name()) + " · " + pattern.TouchesText()});
    builder.Add(Segment{t0, pattern.Lower(pattern.StartIndex), t1, pattern.Lower(endIdx), colour, 1.5, false, ""});
}

RangesBreakoutsIndicator::Outcome RangesBreakoutsIndicator::Trace(double tickSize, const PlanLevels& levels,
                                                                  Candles candles) {
    Outcome outcome;
    const bool buy = levels.Side == Side::Buy;
    const auto count = static_cast<std::int64_t>(candles.size());
    // The index is 64 bits wide so that neither the addition nor the age below can overflow. A
    // plan issued on the last candle skips the loop and keeps every index at -1.
    for (std::int64_t k = std::int64_t{levels.IssuedIndex} + 1; k < count; ++k) {
        const market::FootprintCandle& c = candles[static_cast<std::size_t>(k)];
        const auto index = static_cast<std::int32_t>(k);
        if (outcome.FilledIndex < 0) {
            // Tested before the fill, so a candle past the limit can't fill the order. Issued at
            // index 100, the order can fill up to index 120 and expires at 121.
            if (k - levels.IssuedIndex > OrderValidCandles) {
                outcome.ExpiredIndex = index;
                return outcome;
            }
            // Touching the entry is not enough. A buy at 100 with a tick of 0.25 needs a low of
            // 99.75 or less.
            if (buy ? c.Low() <= levels.Entry - tickSize : c.High() >= levels.Entry + tickSize)
                outcome.FilledIndex = index;
            continue;
        }
        // The stop counts at a mere touch, while the target needs one tick more.
        const bool lost = buy ? c.Low() <= levels.Stop : c.High() >= levels.Stop;
        const bool won = buy ? c.High() >= levels.Target + tickSize : c.Low() <= levels.Target - tickSize;
        if (lost || won) {
            outcome.ClosedIndex = index;
            // A candle that reaches both levels counts as lost, because its high and low don't
            // tell which came first. For a buy with stop 98, target 104 and tick 0.25, a candle
            // from 98 to 105 sets both flags and gives Won = false.
            outcome.Won = !lost;
            return outcome;
        }
    }
    return outcome;
}

void RangesBreakoutsIndicator::AddPlan(OverlayBuilder& builder, double tickSize, double seconds, double lastTime,
                                       const PlanLevels& levels, Candles candles) {
    const Outcome outcome = Trace(tickSize, levels, candles);
    auto time = [&](std::int32_t i) { return candles[static_cast<std::size_t>(i)].OpenTime(); };
    const double x0 = time(levels.IssuedIndex) + seconds;
    // A finished trade includes its closing candle, but an expired order stops where the expiring
    // candle opens, as that candle is already outside its life. With 60-second candles, one
    // opening at 900 ends the lines at 960 or 900 respectively. Waiting orders and open trades run
    // to lastTime.
    const double x1 = outcome.ClosedIndex >= 0    ? time(outcome.ClosedIndex) + seconds
                      : outcome.ExpiredIndex >= 0 ? time(outcome.ExpiredIndex)
                                                  : lastTime;
    const bool buy = levels.Side == Side::Buy;
    const std::string label = std::string(KindText(levels.Kind)) + " · " + (buy ? "compra" : "venta");
    builder.Add(Segment{x0, levels.Entry, x1, levels.Entry, std::string(Blue), 1.5, false, label});
    builder.Add(Segment{x0, levels.Stop, x1, levels.Stop, std::string(Red), 1.0, true, "Stop"});
    builder.Add(Segment{x0, levels.Target, x1, levels.Target, std::string(Green), 1.0, true, "Objetivo"});

    auto marker = [](double t, double price, std::string_view kind, std::string_view colour, std::string_view text,
                     std::int32_t direction) {
        return Marker{t, price, std::string(kind), std::string(colour), std::string(text), direction, 5.0, 0.0, 0.0};
    };
    if (outcome.FilledIndex >= 0)
        builder.Add(marker(time(outcome.FilledIndex), levels.Entry, MarkerKinds::Arrow, Blue, "", buy ? 1 : -1));
    // Trace returns at the first ending, so a plan never has both a close and an expiry. A waiting
    // order gets no marker, and an open trade only the fill arrow. Markers sit at the plan's
    // prices, not at the candle's extremes.
    if (outcome.ClosedIndex >= 0)
        builder.Add(marker(time(outcome.ClosedIndex), outcome.Won ? levels.Target : levels.Stop, MarkerKinds::Tag,
                           outcome.Won ? Green : Red, outcome.Won ? "Objetivo" : "Stop", 1));
    else if (outcome.ExpiredIndex >= 0)
        builder.Add(marker(time(outcome.ExpiredIndex), levels.Entry, MarkerKinds::Tag, Grey, "Caducada", 1));
}

}  // namespace vc::core::indicators
