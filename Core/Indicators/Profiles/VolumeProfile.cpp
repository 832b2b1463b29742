/*
 * Reduces footprint candles to per-tick maps of volume, delta and prints, and derives a session
 * profile from those maps alone. The value area is grown on the volume map as it stands; untraded
 * ticks are then filled with zeros, so that percentiles, volume zones and isolated levels also see
 * the gaps. Zones arise by picking ticks that meet a condition and joining neighbours into runs.
 * Nothing is shared between calls, but the session build needs a value area first: it proves that
 * the map has a lowest and a highest tick.
 */
#include "Core/Indicators/Profiles/VolumeProfile.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Core/Indicators/Profiles/ProfileAccumulator.h"

namespace vc::core::indicators {

ProfileData VolumeProfile::Accumulate(std::span<const market::FootprintCandle> candles,
                                      const OpenTimeSet* printFilter) {
    ProfileAccumulator accumulator(printFilter);
    for (const auto& candle : candles) accumulator.Add(candle);
    return accumulator.Take();
}

double VolumeProfile::Percentile(std::span<const double> ascending, int percent) noexcept {
    const std::size_t n = ascending.size();
    if (n == 0) return 0;
    // Percents outside 0 to 100 fall back to the ends, which also keeps the indices computed below
    // inside the list.
    if (percent <= 0) return ascending.front();
    if (percent >= 100) return ascending.back();
    // The percent is spread over the n - 1 gaps between values. For {10, 20, 30, 40} and 25 the
    // position is 0.75, so the result is 10 + 10 * 0.75 = 17.5.
    const double position = static_cast<double>(n - 1) * percent / 100.0;
    const auto lo = static_cast<std::size_t>(std::floor(position));
    const auto hi = static_cast<std::size_t>(std::ceil(position));
    if (lo == hi) return ascending[hi];
    return ascending[lo] + (ascending[hi] - ascending[lo]) * (position - static_cast<double>(lo));
}

std::optional<ValueArea> VolumeProfile::BuildValueArea(const TickMap<double>& volume, const ProfileSettings& settings) {
    const std::size_t n = volume.size();
    if (n == 0) return std::nullopt;

    double total = 0;
    std::size_t p = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += volume[i].Value;
        if (volume[i].Value > volume[p].Value) p = i;  // strict: the lowest tick wins a tie
    }
    if (total <= 0) return std::nullopt;

    // Volumes 10, 30, 50, 20, 10 with 70 percent and a step of 1 give a target of 84. From 50 the
    // lower 30 beats the upper 20 (80), then the upper 20 beats the lower 10 (100), so the area
    // covers the middle three levels.
    const double target = total * settings.ValueAreaPercent / 100.0;
    // A step below 1 would add nothing on either side and leave the area at the point of control
    // alone.
    const std::size_t step = static_cast<std::size_t>(std::max(settings.ValueAreaStep, 1));
    std::size_t lo = p, hi = p;
    double accumulated = volume[p].Value;

    // Reaching the target exactly still takes one more step; only exceeding it ends the growth.
    while (accumulated <= target && (hi < n - 1 || lo > 0)) {
        double up = 0;
        // Both sides are only tried out here; the winner's bound is kept and the loser is summed
        // again in the next round. A step counts map entries, not ticks, so a gap in the map costs
        // nothing.
        std::size_t newHi = hi;
        for (std::size_t k = 0; k < step && newHi + 1 < n; ++k) up += volume[++newHi].Value;

        double down = 0;
        std::size_t newLo = lo;
        for (std::size_t k = 0; k < step && newLo > 0; ++k) down += volume[--newLo].Value;

        // Two zero sums would count as a tie and go upwards. With `hi` already at the top and
        // empty levels below, nothing would move and the loop would not end.
        if (up == 0 && down == 0) break;
        if (up >= down) {  // a tie extends upwards
            hi = newHi;
            accumulated += up;
        } else {
            lo = newLo;
            accumulated += down;
        }
    }
    return ValueArea{volume[lo].Tick, volume[hi].Tick, volume[p].Tick};
}

TickMap<double> VolumeProfile::CompleteByTick(const TickMap<double>& volume, std::int32_t lowest, std::int32_t highest) {
    std::vector<TickMap<double>::Entry> all;
    // Computed in 64 bits because the distance between two 32-bit ticks can overflow 32. Swapped
    // bounds give a span of 0 or less and so an empty map.
    const std::int64_t span = static_cast<std::int64_t>(highest) - lowest + 1;
    if (span <= 0 || span > MaxCompletedTicks) return {};
    all.reserve(static_cast<std::size_t>(span));
    // The iterator advances together with the tick counter, which works because the entries are in
    // ascending order; no lookup per tick is needed.
    auto it = volume.LowerBound(lowest);
    // The counter is wider than a tick, so stepping past a `highest` at the 32-bit limit still
    // ends the loop.
    for (std::int64_t t = lowest; t <= highest; ++t) {
        const auto tick = static_cast<std::int32_t>(t);
        double v = 0;
        if (it != volume.end() && it->Tick == tick) v = (it++)->Value;
        all.push_back({tick, v});
    }
    return TickMap<double>::FromAscending(std::move(all));
}

std::vector<VolumeProfile::Run> VolumeProfile::Runs(std::span<const std::int32_t> ascendingTicks) {
    std::vector<Run> runs;
    for (std::int32_t tick : ascendingTicks) {
        // Ticks 5, 6, 7, 10 give the runs 5 to 7 and 10 to 10. The sum is widened because adding 1
        // to the largest tick would overflow. A repeated tick would open a run of its own.
        if (!runs.empty() && static_cast<std::int64_t>(tick) == static_cast<std::int64_t>(runs.back().second) + 1)
            runs.back().second = tick;
        else
            runs.emplace_back(tick, tick);
    }
    return runs;
}

std::pair<std::optional<std::int32_t>, double> VolumeProfile::ExtremeDelta(const TickMap<double>& delta,
                                                                           std::int32_t fromTick, std::int32_t toTick,
                                                                           double minimumPeak) {
    // Absent levels count as 0 and can never beat the initial best of 0, so only the present
    // entries of the span need a look.
    std::optional<std::int32_t> bestTick;
    double best = 0;
    for (auto it = delta.LowerBound(fromTick); it != delta.end() && it->Tick <= toTick; ++it) {
        // Strict, so that among equal magnitudes the lowest tick stays, whatever the signs.
        if (std::fabs(it->Value) > std::fabs(best)) {
            best = it->Value;
            bestTick = it->Tick;
        }
    }
    if (!bestTick) return {std::nullopt, 0.0};
    // A minimum of zero or less turns this threshold off.
    if (minimumPeak > 0 && std::fabs(best) < minimumPeak) return {std::nullopt, 0.0};
    return {bestTick, best};
}

std::vector<VolumeZone> VolumeProfile::BuildVolumeZones(const ProfileData& data, const TickMap<double>& completed,
                                                        const ProfileSettings& settings) {
    std::vector<VolumeZone> zones;
    if (completed.empty()) return zones;

    std::vector<double> sorted;
    sorted.reserve(completed.size());
    // Filled-in ticks take part with volume 0, so a profile with many gaps has lower percentiles.
    for (const auto& e : completed) sorted.push_back(e.Value);
    std::sort(sorted.begin(), sorted.end());
    const double high = Percentile(sorted, settings.HighVolumePercentile);
    const double low = Percentile(sorted, settings.LowVolumePercentile);
    const std::int32_t lowest = completed.LowestTick();
    const std::int32_t highest = completed.HighestTick();

    std::vector<std::int32_t> ticks;
    // High zones are listed before low ones. Both tests include equality, so in a profile of equal
    // volumes every tick passes both: the high zone covers it all, and the low one is dropped for
    // touching the ends.
    for (const bool isHigh : {true, false}) {
        ticks.clear();
        for (const auto& e : completed)
            if (isHigh ? e.Value >= high : e.Value <= low) ticks.push_back(e.Tick);
        for (const auto& [start, end] : Runs(ticks)) {
            // Low volume at the lowest or highest tick is where the profile tapers off, not a gap
            // inside it.
            if (!isHigh && (start == lowest || end == highest)) continue;
            const auto [peakTick, peak] = ExtremeDelta(data.Delta, start, end, settings.MinimumDeltaPeak);
            bool singlePrint = false;
            if (!isHigh) {
                // One level with exactly one print is enough to set the flag, however long the
                // zone is.
                for (auto it = data.Prints.LowerBound(start); it != data.Prints.end() && it->Tick <= end; ++it)
                    if (it->Value == 1) {
                        singlePrint = true;
                        break;
                    }
            }
            zones.push_back(VolumeZone{isHigh ? "HVN" : "LVN", start, end, peakTick, peak, singlePrint});
        }
    }
    return zones;
}

std::vector<SinglePrintZone> VolumeProfile::BuildSinglePrintZones(const TickMap<int>& prints) {
    // A level without prints breaks a zone just as one with several does: single prints at 4, 5
    // and 7 give 4 to 5 and 7 to 7.
    std::vector<std::int32_t> ticks;
    for (const auto& e : prints)
        if (e.Value == 1) ticks.push_back(e.Tick);
    std::vector<SinglePrintZone> zones;
    for (const auto& [start, end] : Runs(ticks)) zones.push_back(SinglePrintZone{start, end});
    return zones;
}

std::vector<std::int32_t> VolumeProfile::BuildIsolatedHvn(const TickMap<double>& completed) {
    std::vector<std::int32_t> isolated;
    const std::size_t n = completed.size();
    // The two end ticks lack a neighbour on one side and can't qualify, so fewer than three ticks
    // leave no candidate.
    if (n < 3) return isolated;
    std::vector<double> sorted;
    sorted.reserve(n);
    for (const auto& e : completed) sorted.push_back(e.Value);
    std::sort(sorted.begin(), sorted.end());
    const double p75 = Percentile(sorted, 75);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double v = completed[i].Value;
        const double below = completed[i - 1].Value;
        const double above = completed[i + 1].Value;
        const double m = std::max(below, above);
        // The level must hold at least twice its larger neighbour: 100 between 40 and 50 passes,
        // between 40 and 51 it fails. With `m > 0` a level standing alone between two untraded
        // ticks doesn't count.
        if (v > 0 && v >= p75 && m > 0 && v > below && v > above && v >= 2 * m) isolated.push_back(completed[i].Tick);
    }
    return isolated;
}

std::optional<SessionProfile> VolumeProfile::BuildSessionProfile(std::span<const market::FootprintCandle> candles,
                                                                 const ProfileSettings& settings,
                                                                 const OpenTimeSet* printFilter) {
    if (candles.empty()) return std::nullopt;
    return BuildSessionProfile(Accumulate(candles, printFilter), settings);
}

std::optional<SessionProfile> VolumeProfile::BuildSessionProfile(const ProfileData& data,
                                                                 const ProfileSettings& settings) {
    const auto va = BuildValueArea(data.Volume, settings);
    if (!va) return std::nullopt;
    const std::int32_t lowest = data.Volume.LowestTick();
    const std::int32_t highest = data.Volume.HighestTick();
    // When this comes back empty for too wide a span, the value area and the single prints are
    // still delivered, as they use the unfilled maps.
    const TickMap<double> completed = CompleteByTick(data.Volume, lowest, highest);
    return SessionProfile{va->LowTicks,
                          va->HighTicks,
                          va->PocTicks,
                          highest,
                          lowest,
                          BuildVolumeZones(data, completed, settings),
                          BuildSinglePrintZones(data.Prints),
                          BuildIsolatedHvn(completed)};
}

}  // namespace vc::core::indicators
