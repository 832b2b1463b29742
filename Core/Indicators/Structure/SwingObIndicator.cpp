/*
 * Finds order blocks and turns them into an overlay of zones and optional power labels.
 * ComputeBlocks converts the candles to bars in whole ticks and asks BuildCandidate, for both
 * directions, whether a candle and the two after it form a regular or a hidden block;
 * FinishCandidate holds the size, displacement and gap tests that both kinds share. A candidate
 * then gets its break flag, has to pass the power filter and finally gets its touch time.
 * BuildOverlay works from the finished blocks and the settings, without going back to the candles.
 * No state is kept between calls, so ComputeLive starts again from the full list.
 */
#include "Core/Indicators/Structure/SwingObIndicator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/MarkerKinds.h"
#include "Core/Indicators/Framework/OverlayBuilder.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::indicators {

namespace {

using market::FootprintCandle;
using market::PriceMath;

// A candle in whole ticks of its own tick size (64-bit, so that no difference overflows).
struct Bar {
    std::int64_t O, H, L, C;
    // Points into the caller's candles, so the bars must not outlive that span; needed for the
    // footprint levels, which the four prices don't carry.
    const FootprintCandle* Candle;
};

// A block that has passed the shape, size, displacement and gap tests but not yet the power
// filter. High and Low stay in ticks until ComputeBlocks turns them into prices with the block
// candle's tick size.
struct Candidate {
    std::int64_t ObIndex, FirstIndex, LastIndex;
    std::int64_t High, Low;
    double Power;
    bool IsLiquidity;
    bool IsHidden;
};

using Bars = std::vector<Bar>;

// Converts the candles from `begin` to `end` (exclusive) into their bars.
void ConvertBars(Bars& bars, std::span<const FootprintCandle> candles, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        const FootprintCandle& c = candles[i];
        const double t = c.TickSize();
        bars[i] = {PriceMath::PriceToTicks(c.Open(), t), PriceMath::PriceToTicks(c.High(), t),
                   PriceMath::PriceToTicks(c.Low(), t), PriceMath::PriceToTicks(c.Close(), t), &c};
    }
}

// (ask, bid): the buy and sell volume of the candle's levels from first to last tick, inclusive.
std::pair<double, double> WickVolumes(const Bar& bar, std::int64_t first, std::int64_t last) {
    double ask = 0, bid = 0;
    for (const auto& [ticks, level] : bar.Candle->Levels()) {
        if (ticks < first || ticks > last) continue;
        ask += level.BuyVolume;
        bid += level.SellVolume;
    }
    return {ask, bid};
}

// Buying has to be positive and at least 1.5 times the selling in the upper wick: 30 bought
// against 20 sold passes, against 21 it fails because 31.5 would be needed. The wick starts one
// tick above the body, so volume at the body's edge is left out.
bool HasUpperWickAskAbsorption(const Bar& bar) {
    if (bar.H <= bar.L) return false;
    const std::int64_t top = std::max(bar.O, bar.C);
    if (top >= bar.H) return false;
    const auto [ask, bid] = WickVolumes(bar, top + 1, bar.H);
    return ask > 0 && ask >= SwingObIndicator::HiddenAbsorptionDominanceRatio * bid;
}

// Mirror of HasUpperWickAskAbsorption: selling has to dominate from the low to one tick below the
// body. A candle without a lower wick fails before its levels are read.
bool HasLowerWickBidAbsorption(const Bar& bar) {
    if (bar.H <= bar.L) return false;
    const std::int64_t bottom = std::min(bar.O, bar.C);
    if (bottom <= bar.L) return false;
    const auto [ask, bid] = WickVolumes(bar, bar.L, bottom - 1);
    return bid > 0 && bid >= SwingObIndicator::HiddenAbsorptionDominanceRatio * ask;
}

// Measures the wick on the side the swing is heading for as a fraction of the range. Bullish with
// O 100, H 110, L 100 and C 107 gives 3 / 10 = 0.3, which still passes a limit of 0.3 because the
// comparison is strict.
bool HasLargeOppositeWick(const Bar& bar, bool bullish, double ratio) {
    const std::int64_t range = bar.H - bar.L;
    if (range <= 0) return false;
    const std::int64_t wick = bullish ? bar.H - std::max(bar.O, bar.C) : std::min(bar.O, bar.C) - bar.L;
    return static_cast<double>(wick) / static_cast<double>(range) > ratio;
}

// A candle with a body is accepted as it is, since RegularCandidate has already checked its
// direction. One that closes where it opened is judged by its place in the range: with H 110 and L
// 100, a close at 105 suits both directions, one at 107 only a bearish block.
bool IsValidObCandle(const Bar& bar, bool bullish) {
    if (bar.H == bar.L) return false;
    if (bar.O != bar.C) return true;
    return bullish ? bar.H - bar.C >= bar.C - bar.L : bar.H - bar.C <= bar.C - bar.L;
}

// Counts the move from the block's near edge in block heights: the second swing candle must close
// more than one height away, or the first more than two. For a bullish block from 100 to 110 that
// means g closing at 121 or higher, or f at 131 or higher.
bool HasRequiredDisplacement(bool bullish, const Bar& f, const Bar& g, std::int64_t bh, std::int64_t bl) {
    const std::int64_t h = std::llabs(bh - bl);
    if (h <= 0) return false;
    const std::int64_t s = bullish ? 1 : -1;
    const std::int64_t r = bullish ? bh : bl;
    return s * (g.C - r) > h || s * (f.C - r) > 2 * h;
}

// (gap after the block, gap after the first swing candle); a gap needs two ticks of empty space.
std::pair<bool, bool> FairValueGaps(bool bullish, std::int64_t bh, std::int64_t bl, const Bar& f, const Bar& g,
                                    const Bar* third) {
    // With bh at 110, g's low has to be 112 or more. A null third candle counts as no gap after f.
    if (bullish) return {g.L > bh + 1, third && third->L > f.H + 1};
    return {bl > g.H + 1, third && f.L > third->H + 1};
}

double ObPower(bool bullish, std::int64_t bh, std::int64_t bl, const Bar& g, const Bar* third, bool gapAfterFirst) {
    const std::int64_t h = std::llabs(bh - bl);
    if (h <= 0) return 0;
    // The third candle replaces g's close only if it left a gap after f, closes in the direction
    // and gets farther than g. For a bullish block from 100 to 110, g closing at 125 gives a power
    // of 1.5, and a third close at 135 raises it to 2.5.
    std::int64_t extreme = g.C;
    if (gapAfterFirst && third && (bullish ? third->C > third->O : third->C < third->O) &&
        (bullish ? third->C > g.C : third->C < g.C))
        extreme = third->C;
    const double power = bullish ? static_cast<double>(extreme - bh) / static_cast<double>(h)
                                 : static_cast<double>(bl - extreme) / static_cast<double>(h);
    // The displacement may come from f alone while g closes back short of the near edge, which
    // would make the quotient negative.
    return std::max(0.0, power);
}

// The first swing candle opens short of the block's far edge and then trades beyond it. Hidden
// blocks can't qualify, because their far edge is f's open itself and the comparison with it is
// strict.
bool IsLiquidityOb(bool bullish, const Bar& f, std::int64_t bh, std::int64_t bl) {
    return bullish ? f.L < bl && f.O > bl : f.H > bh && f.O < bh;
}

std::optional<Candidate> FinishCandidate(std::int64_t i, bool bullish, bool hidden, const SwingObSettings& settings,
                                         std::int64_t bh, std::int64_t bl, const Bar& f, const Bar& g,
                                         const Bar* third) {
    if (std::llabs(bh - bl) < settings.MinObSizeTicks) return std::nullopt;
    if (!HasRequiredDisplacement(bullish, f, g, bh, bl)) return std::nullopt;
    const auto [gapAfterBlock, gapAfterFirst] = FairValueGaps(bullish, bh, bl, f, g, third);
    // One gap is enough. When there is no third candle, only the gap between the block and g can
    // satisfy this.
    if (!gapAfterBlock && !gapAfterFirst) return std::nullopt;
    return Candidate{i,
                     i + 1,
                     i + 2,
                     bh,
                     bl,
                     ObPower(bullish, bh, bl, g, third, gapAfterFirst),
                     IsLiquidityOb(bullish, f, bh, bl),
                     hidden};
}

// The zone is the block candle's whole range, wicks included. The first swing candle may close
// where it opened, but the second must close strictly in the direction.
std::optional<Candidate> RegularCandidate(const Bars& bars, std::int64_t i, bool bullish,
                                          const SwingObSettings& settings, const Bar* third) {
    const Bar& b = bars[i];
    const Bar& f = bars[i + 1];
    const Bar& g = bars[i + 2];
    if (bullish ? b.O < b.C : b.O > b.C) return std::nullopt;
    if (!IsValidObCandle(b, bullish)) return std::nullopt;
    if (bullish ? !(f.O <= f.C && g.O < g.C) : !(f.O >= f.C && g.O > g.C)) return std::nullopt;
    if (HasLargeOppositeWick(f, bullish, settings.MaxOppositeWickFirstSwing) ||
        HasLargeOppositeWick(g, bullish, settings.MaxOppositeWickLastSwing))
        return std::nullopt;
    return FinishCandidate(i, bullish, false, settings, b.H, b.L, f, g, third);
}

// Here the block candle already points in the swing's direction, which RegularCandidate turns
// down, so both kinds can't claim it for the same direction. The opposite-wick limit applies to g
// but not to f, whose opening-side wick must show absorption instead.
std::optional<Candidate> HiddenCandidate(const Bars& bars, std::int64_t i, bool bullish,
                                         const SwingObSettings& settings, const Bar* third) {
    const Bar& b = bars[i];
    const Bar& f = bars[i + 1];
    const Bar& g = bars[i + 2];
    if (bullish) {
        if (!(b.C > b.O && f.C > f.O && f.O < b.H && g.C > g.O)) return std::nullopt;
        if (!HasUpperWickAskAbsorption(b) || !HasLowerWickBidAbsorption(f)) return std::nullopt;
    } else {
        if (!(b.C < b.O && f.C < f.O && f.O > b.L && g.C < g.O)) return std::nullopt;
        if (!HasLowerWickBidAbsorption(b) || !HasUpperWickAskAbsorption(f)) return std::nullopt;
    }
    if (HasLargeOppositeWick(g, bullish, settings.MaxOppositeWickLastSwing)) return std::nullopt;
    // The zone is only the part between f's open and the end of b's wick: a bullish pair with b.H
    // 110 and f.O 106 gives 106 to 110.
    const std::int64_t high = bullish ? b.H : std::max(b.L, f.O);
    const std::int64_t low = bullish ? std::min(b.H, f.O) : b.L;
    return FinishCandidate(i, bullish, true, settings, high, low, f, g, third);
}

std::optional<Candidate> BuildCandidate(const Bars& bars, std::int64_t i, bool bullish,
                                        const SwingObSettings& settings) {
    const auto n = static_cast<std::int64_t>(bars.size());
    // Keeps the last candle out of the pattern: with 10 bars the highest i is 6, which uses bars 6
    // to 8. The third candle obeys the same limit, so for i = 6 it is null although bar 9 exists.
    if (i + 2 > n - 2) return std::nullopt;
    const Bar* third = i + 3 <= n - 2 ? &bars[i + 3] : nullptr;
    if (auto regular = RegularCandidate(bars, i, bullish, settings, third)) return regular;
    if (settings.DetectHidden) return HiddenCandidate(bars, i, bullish, settings, third);
    return std::nullopt;
}

// A pivot needs m bars on both sides and must beat them strictly; an equal high or low within the
// window disqualifies it.
bool IsInternalSwing(const Bars& bars, std::int64_t p, std::int64_t m, bool isHigh) {
    const auto n = static_cast<std::int64_t>(bars.size());
    if (p - m < 0 || p + m > n - 1) return false;
    for (std::int64_t j = p - m; j <= p + m; ++j) {
        if (j == p) continue;
        if (isHigh ? !(bars[j].H < bars[p].H) : !(bars[j].L > bars[p].L)) return false;
    }
    return true;
}

// Walks backwards, so the first hit is the most recent pivot before k. The bars that confirm it
// may include k and later ones, provided they exist: with 100 bars and m = 3, p starts no higher
// than 96. An m below 2 yields no pivot.
std::optional<std::int64_t> LatestInternalSwingBefore(const Bars& bars, std::int64_t k, bool isHigh, std::int64_t m) {
    if (m < 2) return std::nullopt;
    const auto n = static_cast<std::int64_t>(bars.size());
    for (std::int64_t p = std::min(k - 1, n - 1 - m); p >= m; --p)
        if (IsInternalSwing(bars, p, m, isHigh)) return p;
    return std::nullopt;
}

// Searches the bars just before k, without k itself: k = 100 and a lookback of 20 cover 80 to 99.
// A lookback of zero or less reaches back to the first bar, and the earliest bar wins a tie.
std::optional<std::int64_t> PreObExtreme(const Bars& bars, std::int64_t k, bool isHigh, std::int64_t lookback) {
    if (k <= 0) return std::nullopt;
    const auto n = static_cast<std::int64_t>(bars.size());
    const std::int64_t start = lookback > 0 ? std::max<std::int64_t>(0, k - lookback) : 0;
    const std::int64_t end = std::min(k - 1, n - 1);
    if (start > end) return std::nullopt;
    std::int64_t best = start;
    for (std::int64_t j = start + 1; j <= end; ++j)
        if (isHigh ? bars[j].H > bars[best].H : bars[j].L < bars[best].L) best = j;
    return best;
}

// Needs a close beyond the level, not just a wick, within MaxBarsAfterOb candles after k; the last
// candle of the list counts too. Without a pivot before k there is no break, whatever the fresh
// extreme is.
bool HasInternalBosAfter(const Bars& bars, std::int64_t k, bool bullish, const SwingObSettings& settings) {
    const auto w = LatestInternalSwingBefore(bars, k, bullish, settings.InternalSwingLeftRight);
    if (!w) return false;
    std::int64_t level = bullish ? bars[*w].H : bars[*w].L;
    // Can only make the break harder: a bullish pivot at 120 with a recent high of 125 needs a
    // close above 125.
    if (settings.RequireFreshExtreme)
        if (const auto e = PreObExtreme(bars, k, bullish, settings.FreshExtremeLookback))
            level = bullish ? std::max(level, bars[*e].H) : std::min(level, bars[*e].L);
    const auto n = static_cast<std::int64_t>(bars.size());
    const std::int64_t last = std::min(n - 1, k + static_cast<std::int64_t>(settings.MaxBarsAfterOb));
    for (std::int64_t j = k + 1; j <= last; ++j)
        if (bullish ? bars[j].C > level : bars[j].C < level) return true;
    return false;
}

std::optional<std::int64_t> TouchIndex(const Bars& bars, std::int64_t price, std::int64_t from) {
    const auto n = static_cast<std::int64_t>(bars.size());
    // At least two candles must remain: with 10 bars, starting at 9 finds nothing, while starting
    // at 8 checks both 8 and 9.
    if (from >= n - 1) return std::nullopt;
    for (std::int64_t j = from; j < n; ++j)
        if (bars[j].L <= price && price <= bars[j].H) return j;
    return std::nullopt;
}

}  // namespace

std::string_view SwingObIndicator::Key() const { return IndicatorKey; }

std::vector<SwingOrderBlock> SwingObIndicator::ComputeBlocks(std::span<const FootprintCandle> candles,
                                                             const SwingObSettings& settings, std::size_t firstCandle) {
    std::vector<SwingOrderBlock> blocks;
    // The bars before the first candle are only context of a candidate: converted once one is found.
    const std::size_t first = std::min(firstCandle, candles.size());
    // Full size, so that bar and candle indices agree. Bars before `first` stay zeroed for now,
    // which BuildCandidate doesn't notice because it reads only i to i + 3.
    Bars bars(candles.size());
    ConvertBars(bars, candles, first, candles.size());
    bool context = first == 0;
    const auto n = static_cast<std::int64_t>(bars.size());
    for (auto i = static_cast<std::int64_t>(first); i <= n - 3; ++i) {
        for (const bool bullish : {true, false}) {
            const std::optional<Candidate> candidate = BuildCandidate(bars, i, bullish, settings);
            if (!candidate) continue;
            // The break check looks back from i, so the earlier bars must be filled in before it
            // runs; otherwise their zeros would be taken for prices.
            if (!context) {
                ConvertBars(bars, candles, 0, first);
                context = true;
            }
            const bool hasBos = HasInternalBosAfter(bars, i, bullish, settings);
            // A block below the threshold survives OnlyPowerObs if it has a break and
            // HighlightWithBos is on, so that setting also decides which blocks are returned.
            if (!(candidate->Power >= settings.PowerThreshold || !settings.OnlyPowerObs ||
                  (hasBos && settings.HighlightWithBos)))
                continue;
            // A touch is a return to the near edge, the top of a bullish block or the bottom of a
            // bearish one, looked for after the second swing candle.
            const auto touch = TouchIndex(bars, bullish ? candidate->High : candidate->Low, candidate->LastIndex + 1);
            const FootprintCandle& candle = candles[static_cast<std::size_t>(i)];
            blocks.push_back(SwingOrderBlock{
                .IsBullish = bullish,
                .IsHidden = candidate->IsHidden,
                .StartTime = candle.OpenTime(),
                .TouchTime = touch ? std::optional<double>(candles[static_cast<std::size_t>(*touch)].OpenTime())
                                   : std::nullopt,
                .High = PriceMath::TicksToPrice(candidate->High, candle.TickSize()),
                .Low = PriceMath::TicksToPrice(candidate->Low, candle.TickSize()),
                .Power = candidate->Power,
                .IsLiquidity = candidate->IsLiquidity,
                .HasBos = hasBos,
            });
        }
    }
    return blocks;
}

int SwingObIndicator::AlphaFromPower(double power) {
    if (power <= MinPower) return MinAlpha;
    if (power >= MaxPower) return MaxAlpha;
    // A power of 2.5 is halfway up the ramp: half of 154 on top of 50, about 127.
    return common::SaturateToInt32((power - MinPower) / (MaxPower - MinPower) * (MaxAlpha - MinAlpha) + 0.5) +
           MinAlpha;
}

std::string SwingObIndicator::Argb(int alpha, std::string_view rgb) {
    return fmt::format("#{:02x}{}", static_cast<unsigned>(std::clamp(alpha, 0, 255)), rgb);
}

Overlay SwingObIndicator::BuildOverlay(const std::vector<SwingOrderBlock>& blocks, double lastCandleTime,
                                       const SwingObSettings& settings) {
    OverlayBuilder builder;
    for (const SwingOrderBlock& b : blocks) {
        int alpha = AlphaFromPower(b.Power);
        const bool super = settings.HighlightWithBos && b.HasBos;
        // The liquidity boost comes first because its cap is lower. At power 4 with both flags,
        // 204 becomes 224 and then 249, capped at 245; in the reverse order the cap of 230 would
        // win.
        if (b.IsLiquidity) alpha = std::min(alpha + LiquidityAlphaBoost, LiquidityMaxAlpha);
        if (super) alpha = std::min(alpha + SuperAlphaBoost, SuperMaxAlpha);
        const std::string_view outline = super                            ? SuperOutline
                                         : b.Power > OutlinePowerThreshold ? (b.IsBullish ? BullishOutline : BearishOutline)
                                                                           : NoOutline;
        // The floor is applied after the scaling, so a faint block stays visible: 50 at a scale of
        // 0.1 would be 5 and is raised to 12.
        const int scaled = std::max(
            MinVisibleAlpha, common::SaturateToInt32(common::RoundHalfEven(alpha * settings.OpacityScale)));
        builder.Add(Zone{b.StartTime, b.TouchTime, b.Low, b.High, Argb(scaled, b.IsBullish ? BullishFillRgb : BearishFillRgb),
                         std::string(outline), ""});
        if (settings.ShowPowerLabels) {
            std::string text = b.IsHidden ? "HOB" : "OB";
            text += " P ";
            text += common::FormatNumber(b.Power, "0.0", common::NumberCulture::Spanish);
            if (super) text += " SUPER";
            // The label of an untouched block sits at the last candle and moves along with it
            // until a touch fixes its time.
            builder.Add(Marker{.Time = b.TouchTime.value_or(lastCandleTime),
                               .Price = b.IsBullish ? b.Low : b.High,
                               .Kind = std::string(MarkerKinds::Label),
                               .Color = std::string(b.Power >= settings.PowerThreshold ? StrongLabelColor : WeakLabelColor),
                               .Text = std::move(text),
                               .Direction = 1,
                               .Size = 5,
                               .OffsetY = 0,
                               .MinColumnPitch = 0});
        }
    }
    return builder.Build();
}

Overlay SwingObIndicator::ComputeLive(const IndicatorInput& input, const SwingObSettings& settings) const {
    const auto candles = input.Candles();
    // Must come before the call to back(), which requires at least one candle.
    if (candles.empty()) return Overlay::Empty();
    return BuildOverlay(ComputeBlocks(candles, settings), candles.back().OpenTime(), settings);
}

}  // namespace vc::core::indicators
