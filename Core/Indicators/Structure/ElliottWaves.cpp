/*
 * Turns bars into labelled wave groups in two stages. Pivots reduces the bars to alternating
 * confirmed highs and lows plus one running extreme, and Analyse then walks the pivots from left
 * to right. It counts each impulse and its correction with the file-local rule checks, and finally
 * looks for an unfinished impulse that reaches the last pivot. Nothing is kept between calls, so
 * the result depends on the arguments alone.
 */
#include "Core/Indicators/Structure/ElliottWaves.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vc::core::indicators {

namespace {

using PivotList = std::vector<ElliottPivot>;

// For a start pivot s the values read as for a rising structure: the prices times -1 when s is a high.
double Sign(const PivotList& pivots, std::size_t s) { return pivots[s].IsHigh ? -1.0 : 1.0; }

// Counts how many impulse waves hold in a row from pivot s, which must be a valid index because
// the size subtraction is unsigned. Prices 100, 110, 105, 120, 112, 125 give 5; with 108 in place
// of 112 the fourth check fails and the result is 3.
int ConfirmedImpulseWaves(const PivotList& pivots, std::size_t s) {
    const double sign = Sign(pivots, s);
    const auto v = [&](std::size_t k) { return sign * pivots[s + k].Price; };
    const std::size_t n = std::min<std::size_t>(ElliottWaves::ImpulseWaveCount, pivots.size() - 1 - s);
    int count = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        bool met = false;
        switch (k) {
            case 1: met = v(1) > v(0); break;
            // Wave 2 may not retrace the whole of wave 1.
            case 2: met = v(1) > v(2) && v(2) > v(0); break;
            // Wave 3 must pass the end of wave 1 and be at least as long as it.
            case 3: met = v(3) > v(1) && v(3) - v(2) >= v(1) - v(0); break;
            // Wave 4 has to stay clear of the end of wave 1.
            case 4: met = v(3) > v(4) && v(4) > v(1); break;
            default: met = v(5) > v(3); break;
        }
        // Leaves the loop, not just the switch, so later waves are not tested once one fails.
        if (!met) break;
        ++count;
    }
    return count;
}

// (letters confirmed, broken) of the correction after the impulse that starts at s.
std::pair<int, bool> ConfirmedCorrectionLetters(const PivotList& pivots, std::size_t s) {
    const double sign = Sign(pivots, s);
    // The impulse's last pivot is also the start of the correction, so the caller must have found
    // a full impulse at s first.
    const std::size_t top = s + ElliottWaves::ImpulseWaveCount;
    const auto w = [&](std::size_t k) { return sign * pivots[top + k].Price; };
    const double origin = sign * pivots[s].Price;
    const std::size_t n = std::min<std::size_t>(ElliottWaves::CorrectionWaveCount, pivots.size() - 1 - top);
    int count = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        bool met = false;
        switch (k) {
            case 1: met = w(0) > w(1) && w(1) > origin; break;
            case 2: met = w(2) > w(1) && w(0) > w(2); break;
            // C has to go beyond the end of A without reaching the start of the impulse.
            default: met = w(1) > w(3) && w(3) > origin; break;
        }
        // The flag separates a broken rule from pivots that merely ran out, which returns false
        // with fewer than three letters.
        if (!met) return {count, true};
        ++count;
    }
    return {count, false};
}

ElliottGroup ImpulseGroup(const PivotList& pivots, std::size_t s, int count, ElliottKind kind) {
    // The start point carries no label, so a group of n waves holds n + 1 points.
    ElliottGroup group{kind, {ElliottPoint{pivots[s], "", false}}};
    for (int k = 1; k <= count; ++k) group.Points.push_back(ElliottPoint{pivots[s + k], std::to_string(k), false});
    return group;
}

ElliottGroup CorrectionGroup(const PivotList& pivots, std::size_t s, int count) {
    const std::size_t top = s + ElliottWaves::ImpulseWaveCount;
    ElliottGroup group{ElliottKind::Correction, {ElliottPoint{pivots[top], "", false}}};
    for (int k = 1; k <= count; ++k)
        group.Points.push_back(ElliottPoint{pivots[top + k], std::string(ElliottWaves::CorrectionLetters[k - 1]), false});
    return group;
}

// Adds the unconfirmed extreme as an unlabelled last point, and reports whether it did so the
// caller sets a status only for a leg that is drawn.
bool TryExtendWithRunningLeg(ElliottGroup& group, bool expectHigh, bool show, const ElliottPivot& lastConfirmed,
                             const std::optional<ElliottPivot>& running) {
    // The extreme must come after the last confirmed pivot and lie on the side where the next wave
    // should end.
    if (!show || !running || running->Index <= lastConfirmed.Index || running->IsHigh != expectHigh) return false;
    group.Points.push_back(ElliottPoint{*running, "", true});
    return true;
}

}  // namespace

ElliottPivot ElliottWaves::PivotOf(market::PriceBarList bars, std::int32_t index, bool isHigh) {
    const market::IPriceBar& bar = bars[static_cast<std::size_t>(index)];
    return ElliottPivot{index, bar.OpenTime(), isHigh ? bar.High() : bar.Low(), isHigh};
}

std::pair<std::vector<ElliottPivot>, std::optional<ElliottPivot>> ElliottWaves::Pivots(market::PriceBarList bars,
                                                                                       double atrMultiple) {
    std::vector<ElliottPivot> pivots;
    if (bars.size() < 2) return {pivots, std::nullopt};
    // The first bar has no previous close, so its plain range seeds the average.
    double range = bars[0].High() - bars[0].Low();
    int direction = 0;
    std::size_t high = 0, low = 0;
    for (std::size_t i = 1; i < bars.size(); ++i) {
        const market::IPriceBar& bar = bars[i];
        const double previousClose = bars[i - 1].Close();
        const double trueRange = std::max({bar.High() - bar.Low(), std::fabs(bar.High() - previousClose),
                                           std::fabs(bar.Low() - previousClose)});
        // Smooths with weight 13/14 on the old value: a range of 2 and a true range of 16 give (26
        // + 16) / 14 = 3, hence a threshold of 9 at a multiple of 3.
        range = (range * (AtrPeriod - 1) + trueRange) / AtrPeriod;
        const double threshold = range * atrMultiple;
        // While the direction is 0 both extremes are followed; afterwards only the one that the
        // current leg is extending.
        if (direction >= 0 && bar.High() > bars[high].High()) high = i;
        if (direction <= 0 && bar.Low() < bars[low].Low()) low = i;
        // An extreme set by this very bar cannot be confirmed by it, since the order of high and
        // low inside a bar is unknown.
        if (direction >= 0 && high < i && bars[high].High() - bar.Low() >= threshold) {
            pivots.push_back(PivotOf(bars, static_cast<std::int32_t>(high), true));
            direction = -1;
            // The new leg's low is searched from the confirming bar on; the old index would still
            // point into an earlier leg.
            low = i;
            continue;
        }
        if (direction <= 0 && low < i && bar.High() - bars[low].Low() >= threshold) {
            pivots.push_back(PivotOf(bars, static_cast<std::int32_t>(low), false));
            direction = 1;
            high = i;
        }
    }
    std::optional<ElliottPivot> running;
    if (direction == 1) running = PivotOf(bars, static_cast<std::int32_t>(high), true);
    if (direction == -1) running = PivotOf(bars, static_cast<std::int32_t>(low), false);
    return {pivots, running};
}

ElliottAnalysis ElliottWaves::Analyse(market::PriceBarList bars, bool showInProgress, double atrMultiple) {
    const auto [pivots, running] = Pivots(bars, atrMultiple);
    ElliottAnalysis analysis;
    const auto count = static_cast<std::int64_t>(pivots.size());
    std::int64_t i = 0;
    std::int64_t lastCorrectionEnd = -1;
    // A full impulse needs six pivots, i to i + 5.
    while (i + ImpulseWaveCount < count) {
        const auto s = static_cast<std::size_t>(i);
        if (ConfirmedImpulseWaves(pivots, s) < ImpulseWaveCount) {
            ++i;
            continue;
        }
        analysis.Groups.push_back(ImpulseGroup(pivots, s, ImpulseWaveCount, ElliottKind::Impulse));
        const auto [letters, broken] = ConfirmedCorrectionLetters(pivots, s);
        if (broken) {
            // The impulse stands, but its last pivot becomes the next candidate start.
            i += ImpulseWaveCount;
            continue;
        }
        if (letters == CorrectionWaveCount) {
            analysis.Groups.push_back(CorrectionGroup(pivots, s, CorrectionWaveCount));
            // The end of C starts the next cycle: an impulse at 0 ends at 5, its correction at 8,
            // and the count goes on from 8.
            i += ImpulseWaveCount + CorrectionWaveCount;
            lastCorrectionEnd = i;
            continue;
        }
        // The correction is under way: nothing after it can be counted yet.
        ElliottGroup pending = CorrectionGroup(pivots, s, letters);
        // A and C run against the impulse and B runs with it. After a rising impulse, 0 letters
        // expects a low and 1 letter a high.
        const bool expectHigh = (letters % 2 == 1) == !pivots[s].IsHigh;
        if (TryExtendWithRunningLeg(pending, expectHigh, showInProgress, pivots[s + ImpulseWaveCount + letters],
                                    running)) {
            analysis.Status = "Corrección: onda " + std::string(CorrectionLetters[letters]) + " en curso";
            analysis.StatusPivot = running;
        }
        // A lone start point has no leg to draw and is dropped.
        if (pending.Points.size() > 1) analysis.Groups.push_back(std::move(pending));
        return analysis;
    }

    std::optional<std::int64_t> bestStart;
    // Starts below zero so that a start with no confirmed wave can still win right after a
    // completed correction.
    int bestWaves = -1;
    for (std::int64_t s = i; s < count; ++s) {
        const int waves = ConfirmedImpulseWaves(pivots, static_cast<std::size_t>(s));
        // The count must reach the last confirmed pivot: with 10 pivots, start 6 needs exactly 3
        // waves. Shorter counts are accepted only where a full correction has just ended.
        const bool qualifies = s + waves == count - 1 && waves < ImpulseWaveCount &&
                               (waves >= MinimumWavesWithoutPriorCycle || s == lastCorrectionEnd);
        if (qualifies && waves > bestWaves) bestStart = s, bestWaves = waves;
    }
    if (!bestStart || !showInProgress) return analysis;
    const auto s = static_cast<std::size_t>(*bestStart);
    ElliottGroup progress = ImpulseGroup(pivots, s, bestWaves, ElliottKind::InProgress);
    const bool startLow = !pivots[s].IsHigh;
    // Odd waves run in the impulse's direction. With 3 waves confirmed from a low, wave 4 is next
    // and a low is expected.
    const bool expectHigh = (bestWaves % 2 == 0) == startLow;
    if (TryExtendWithRunningLeg(progress, expectHigh, showInProgress, pivots[s + static_cast<std::size_t>(bestWaves)],
                                running)) {
        analysis.Status = "Onda " + std::to_string(bestWaves + 1) + " en curso";
        analysis.StatusPivot = running;
    }
    analysis.Groups.push_back(std::move(progress));
    return analysis;
}

}  // namespace vc::core::indicators
