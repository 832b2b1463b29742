/*
 * Walks the candles once, looks for two trend lines that enclose the candle bodies, and turns
 * closes beyond those lines into limit-entry plans. One pattern is live at a time: while it lives,
 * a candle only advances it, and the candle that ends it is also the first on which the search
 * resumes. TryFind collects pivots, lets BestLine pick an upper and a lower line, tests their
 * geometry and has Classify name the shape. Advance then follows the closes and emits the plans.
 * Finder holds the state of one scan.
 */
#include "Core/RangeStrategy/PatternScanner.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Common/NumberFormat.h"
#include "Core/RangeStrategy/RangeScanner.h"
#include "Core/RangeStrategy/ScanNumbers.h"

namespace vc::core::rangestrategy {

namespace {

using brokers::Side;
using market::FootprintCandle;
using Line = PatternScanner::Line;
using Pivot = PatternScanner::Pivot;

constexpr std::string_view AtVertex = "el patrón llegó al vértice sin romperse";
constexpr std::string_view Expired = "el patrón caducó sin romperse";
constexpr std::string_view Confirmed = "ruptura confirmada: dos cierres seguidos fuera";

// The text with its first letter in lower case (the shape names start with an ASCII capital).
std::string LowerFirst(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
    return out;
}

// Serves a single Run, which moves the result out. The settings are held by reference and must
// outlive it.
class Finder {
public:
    Finder(PatternScanner::Candles candles, const RangeStrategySettings& settings, double tick)
        : candles_(candles), s_(settings), tick_(tick), atr_(RangeScanner::Atr(candles, settings.AtrPeriod)) {
        top_.reserve(candles.size());
        bottom_.reserve(candles.size());
        // Pivots and lines are built on the edges of the bodies; wicks enter later, in the stop of
        // a false breakout.
        for (const FootprintCandle& c : candles) {
            top_.push_back(std::max(c.Open(), c.Close()));
            bottom_.push_back(std::min(c.Open(), c.Close()));
        }
    }

    PatternScan Run() {
        std::shared_ptr<TrendPattern> live;
        const auto count = static_cast<std::int32_t>(candles_.size());
        for (std::int32_t i = 0; i < count; ++i) {
            if (live) {
                Advance(*live, i);
                if (live->EndIndex < 0) continue;
                // The next search window starts here at the earliest, so the first pivot of a new
                // pattern lies after the candle that ended the last one.
                minStart_ = live->EndIndex;
                live.reset();
            }
            live = TryFind(i);
            // The result shares this object, so later Advance calls still change it. Emit relies
            // on the live pattern being the last in the list.
            if (live) scan_.Patterns.push_back(live);
        }
        return std::move(scan_);
    }

private:
    using Index = std::int64_t;  // index arithmetic that stored settings cannot overflow

    const FootprintCandle& At(std::int32_t i) const { return candles_[static_cast<std::size_t>(i)]; }
    double TopAt(Index k) const { return top_[static_cast<std::size_t>(k)]; }
    double BottomAt(Index k) const { return bottom_[static_cast<std::size_t>(k)]; }

    // Looks for a pattern that becomes known on candle `end`, reading no later candle; null as
    // soon as one test fails.
    std::shared_ptr<TrendPattern> TryFind(std::int32_t end) {
        // With end 100 and a maximum of 60 the window starts at 40, or at minStart_ when that is
        // later.
        const Index start = std::max<Index>(minStart_, Index{end} - s_.MaxPatternCandles);
        // A negative stored maximum would put start after end; the second test catches it before
        // any indexing.
        if (end - start < s_.MinPatternCandles || start > end) return nullptr;

        double hi = TopAt(start), lo = BottomAt(start);
        for (Index k = start + 1; k <= end; ++k) {
            hi = std::max(hi, TopAt(k));
            lo = std::min(lo, BottomAt(k));
        }
        // One tolerance serves both lines: a window 20 high at 10 percent allows 2 in price.
        const double tol = (hi - lo) * s_.TouchTolerancePercent / 100;

        tops_.clear();
        bottoms_.clear();
        // Both neighbours are needed, so the window's first and last candles cannot be pivots. The
        // comparison is strict on the left only, which makes a plateau count once: tops 5, 7, 7, 6
        // give one pivot, at the first 7.
        for (Index k = start + 1; k < end; ++k) {
            if (TopAt(k) > TopAt(k - 1) && TopAt(k) >= TopAt(k + 1))
                tops_.push_back({static_cast<std::int32_t>(k), TopAt(k)});
            if (BottomAt(k) < BottomAt(k - 1) && BottomAt(k) <= BottomAt(k + 1))
                bottoms_.push_back({static_cast<std::int32_t>(k), BottomAt(k)});
        }
        if (tops_.size() < 2 || bottoms_.size() < 2) return nullptr;
        // A line's last touch is one of its pivots, and no pivot lies on the last candle: without a
        // pivot on the candle before it, no line can have been touched recently enough (below).
        if (tops_.back().Index != end - 1 && bottoms_.back().Index != end - 1) return nullptr;

        const std::optional<Line> upper = PatternScanner::BestLine(tops_, true, top_, end, tol);
        if (!upper || upper->Touches < s_.MinTouches) return nullptr;
        const std::optional<Line> lower = PatternScanner::BestLine(bottoms_, false, bottom_, end, tol);
        if (!lower || lower->Touches < s_.MinTouches) return nullptr;
        if (end - std::max(upper->LastTouch, lower->LastTouch) > 1) return nullptr;

        const std::int32_t first = std::min(upper->First.Index, lower->First.Index);
        // Measured again from the first pivot, because the lines may start well after the window
        // does.
        const Index span = end - first;
        if (span < s_.MinPatternCandles || span > s_.MaxPatternCandles) return nullptr;
        // The line touched longer ago may lag by 35 percent of the span at most: 17 candles for a
        // span of 50.
        if (static_cast<double>(end - std::min(upper->LastTouch, lower->LastTouch)) > static_cast<double>(span) * 0.35)
            return nullptr;

        const double uS = upper->At(first), lS = lower->At(first), hS = uS - lS;
        // The negated form makes NaN fail too, here and in the tests below.
        if (!(hS > 0)) return nullptr;
        const double hE = upper->At(end) - lower->At(end);
        if (!(hE >= 2 * tick_)) return nullptr;
        if (!(hS <= s_.MaxHeightAtr * atr_[static_cast<std::size_t>(end)])) return nullptr;

        // BestLine checked each side only from that line's own first pivot. Here the line that
        // starts later is also held against the bodies back to the common start.
        for (Index k = first; k <= end; ++k) {
            const auto x = static_cast<double>(k);
            if (!(TopAt(k) <= upper->At(x) + tol) || !(BottomAt(k) >= lower->At(x) - tol)) return nullptr;
        }

        const auto spanD = static_cast<double>(span);
        // Passes the rise of each line over the whole span and the end height as a share of the
        // start height.
        const std::optional<PatternShape> shape =
            PatternScanner::Classify(spanD * upper->Slope, spanD * lower->Slope, hS, hE / hS);
        if (!shape) return nullptr;

        auto pattern = std::make_shared<TrendPattern>();
        pattern->Shape = *shape;
        pattern->StartIndex = first;
        pattern->ConfirmedIndex = end;
        pattern->UpperAtStart = uS;
        pattern->UpperSlope = upper->Slope;
        pattern->LowerAtStart = lS;
        pattern->LowerSlope = lower->Slope;
        pattern->UpperTouches = upper->Touches;
        pattern->LowerTouches = lower->Touches;
        pattern->ConfirmedUpper = upper->Touches >= s_.MinTouches;
        pattern->ConfirmedLower = lower->Touches >= s_.MinTouches;
        const double closing = lower->Slope - upper->Slope;
        // The gap shrinks by `closing` per candle: 6 high at 0.5 per candle meets 12 candles after
        // `end`. Parallel or widening lines get no vertex, which also avoids dividing by nearly
        // zero.
        if (closing > 1e-9) pattern->VertexIndex = end + hE / closing;
        return pattern;
    }

    // Moves a live pattern by one candle, in order and without gaps. A BreakIndex below 0 means no
    // break is pending; otherwise it is the candle that closed outside, on the side BrokeAbove
    // tells. The next close decides: beyond the same line it confirms the break and ends the
    // pattern, inside it makes a false breakout and the pattern lives on, beyond the opposite line
    // it becomes the new pending break.
    void Advance(TrendPattern& p, std::int32_t i) {
        // Beyond the vertex the lines have crossed and no longer enclose anything, so this comes
        // before the closes are compared.
        if (p.VertexIndex && i > *p.VertexIndex) {
            End(p, i, AtVertex);
            return;
        }
        // Confirmed on candle 100 with a maximum of 60, a pattern expires on candle 161, even with
        // a break pending.
        if (Index{i} - p.ConfirmedIndex > s_.MaxPatternCandles) {
            End(p, i, Expired);
            return;
        }
        const double close = At(i).Close();
        // A close exactly on a line counts as inside.
        const bool above = close > p.Upper(i);
        const bool below = close < p.Lower(i);
        if (p.BreakIndex < 0) {
            if (above || below) {
                p.BreakIndex = i;
                p.BrokeAbove = above;
            }
        } else if ((above && p.BrokeAbove) || (below && !p.BrokeAbove)) {
            EmitBreakout(p, i);
            End(p, i, Confirmed);
        } else if (!above && !below) {
            // Must run before BreakIndex is cleared, since the stop is taken from the break
            // candle.
            EmitFalseBreakout(p, i);
            p.BreakIndex = -1;
        } else {
            p.BreakIndex = i;
            p.BrokeAbove = above;
        }
    }

    static void End(TrendPattern& p, std::int32_t i, std::string_view reason) {
        p.EndIndex = i;
        p.EndReason = reason;
    }

    double Snap(double price) const { return RangeScanner::Snap(price, tick_); }

    void Emit(std::int32_t i, RangePlanKind kind, Side side, double entry, double stop, double target,
              std::string note) {
        scan_.Plans.push_back(PatternPlan{i, kind, side, entry, stop, target, scan_.Patterns.back(), std::move(note)});
    }

    // Trades back into the pattern: a sell at the upper line after a failed break above, a buy at
    // the lower line after one below, with the opposite line as target. `dir` is 1 for a buy and
    // -1 for a sell, so risk and reward are positive on either side when the prices are in order.
    void EmitFalseBreakout(const TrendPattern& p, std::int32_t i) {
        if (!s_.TradeFalseBreakouts) return;
        const bool above = p.BrokeAbove;
        if (above ? (!p.ConfirmedUpper || s_.OnlyLongFalseBreakouts) : !p.ConfirmedLower) return;
        const Side side = above ? Side::Sell : Side::Buy;
        const double dir = above ? -1 : 1;
        const FootprintCandle& b = At(p.BreakIndex);
        const FootprintCandle& c = At(i);
        const double entry = Snap(above ? p.Upper(i) : p.Lower(i));
        const double extreme = above ? std::max(b.High(), c.High()) : std::min(b.Low(), c.Low());
        // One tick beyond the furthest wick of the break candle and this one: for a sell, high 110
        // and tick 0.25 give 110.25.
        const double stop = Snap(extreme - dir * tick_);
        const double target = Snap(above ? p.Lower(i) : p.Upper(i));
        const double risk = (entry - stop) * dir;
        // Refusing less than one tick of risk also keeps the division below away from zero.
        if (!(risk >= tick_)) return;
        const double reward = (target - entry) * dir;
        if (!(reward > 0)) return;
        // A sell at 108 with stop 110.25 and target 99 risks 2.25 for 9, a ratio of 4.
        const double rr = reward / risk;
        if (!(rr >= s_.MinRiskRewardFalseBreakout)) return;
        Emit(i, RangePlanKind::FalseBreakout, side, entry, stop, target,
             "Falsa ruptura " + std::string(above ? "por encima" : "por debajo") + " de " + LowerFirst(p.Name()) +
                 " (" + p.TouchesText() +
                 "): una vela cerró fuera de la recta y la siguiente volvió a cerrar dentro. " +
                 (above ? "Venta" : "Compra") + " limitada en la recta, stop pegado al extremo de la falsa ruptura (" +
                 ScanNumbers::Whole(risk / tick_) + " ticks), objetivo en la recta contraria (riesgo/beneficio 1:" + ScanNumbers::Ratio(rr) +
                 ").");
    }

    // Trades with the break: a buy above or a sell below, waiting for price to return to the
    // broken line.
    void EmitBreakout(const TrendPattern& p, std::int32_t i) {
        if (!s_.TradeBreakouts) return;
        const bool above = p.BrokeAbove;
        if (above ? !p.ConfirmedUpper : !p.ConfirmedLower) return;
        const double h = p.HeightAtStart();
        // The stop distance in whole ticks: height 10 at 15 percent with tick 0.25 gives 6 ticks,
        // or 1.5. A minimum of 8 ticks would raise it to 2, and it is never under one tick, so the
        // ratio below has a positive divisor.
        const double k = common::RoundHalfEven(h * s_.StopPercentOfRange / 100 / tick_);
        const double s = std::max({s_.MinStopTicks * tick_, k * tick_, tick_});
        if (h / s < s_.MinRiskRewardRange) return;
        const double dir = above ? 1 : -1;
        // Uses the line's value on the next candle, the first on which the order can fill.
        const double entry = Snap(above ? p.Upper(i + 1.0) : p.Lower(i + 1.0));
        const double target = Snap(entry + dir * h);
        const double stop = entry - dir * s;
        Emit(i, RangePlanKind::BreakoutRetest, above ? Side::Buy : Side::Sell, entry, stop, target,
             "Ruptura válida " + std::string(above ? "por encima" : "por debajo") + " de " + LowerFirst(p.Name()) +
                 " (" + p.TouchesText() + "): dos cierres seguidos fuera de la recta. " + (above ? "Compra" : "Venta") +
                 " limitada esperando el retest de la recta rota, stop " + ScanNumbers::Whole(s / tick_) +
                 " ticks dentro del patrón, objetivo su altura máxima proyectada.");
    }

    PatternScanner::Candles candles_;
    const RangeStrategySettings& s_;
    double tick_;
    std::vector<double> atr_;
    std::vector<double> top_;
    std::vector<double> bottom_;
    std::vector<Pivot> tops_;
    std::vector<Pivot> bottoms_;
    Index minStart_ = 0;
    PatternScan scan_;
};

}  // namespace

// `u` and `l` are the signed rises of the upper and lower line over the span, `hS` the start
// height and `ratio` the end height divided by it. Near-parallel lines are settled first; other
// pairs must have narrowed to ConvergingRatio or less.
std::optional<PatternShape> PatternScanner::Classify(double u, double l, double hS, double ratio) {
    const double flat = hS * FlatFraction;
    const bool upperFlat = std::fabs(u) <= flat;
    const bool lowerFlat = std::fabs(l) <= flat;
    if (ParallelRatio <= ratio && ratio <= MaxParallelRatio) {
        if (upperFlat && lowerFlat) return std::nullopt;  // a horizontal channel is a range
        return PatternShape::Pennant;
    }
    if (ratio > ConvergingRatio) return std::nullopt;
    // Flatness is tested before the signs, so an upper line that rises only slightly still makes a
    // triangle with a rising lower line, not a wedge.
    if (upperFlat && l > 0) return PatternShape::AscendingTriangle;
    if (lowerFlat && u < 0) return PatternShape::DescendingTriangle;
    if (u > 0 && l > 0) return PatternShape::RisingWedge;
    if (u < 0 && l < 0) return PatternShape::FallingWedge;
    if (u < 0 && l > 0) return PatternShape::SymmetricalTriangle;
    return std::nullopt;
}

// Tries lines through pairs of pivots and keeps the one with the most touches that no body crosses
// by more than `tol`; on a tie the earlier pair stays. Pivots must be in strictly ascending index
// order, as the slope divides by the index difference.
std::optional<Line> PatternScanner::BestLine(std::span<const Pivot> pivots, bool upperSide,
                                             std::span<const double> bodies, std::int32_t end, double tol) {
    // Whether the line holds every body from its first pivot to the end.
    auto contains = [&](const Line& line) {
        for (std::int64_t k = line.First.Index; k <= end; ++k) {
            const double at = line.At(static_cast<double>(k));
            const double body = bodies[static_cast<std::size_t>(k)];
            if (upperSide ? !(body <= at + tol) : !(body >= at - tol)) return false;
        }
        return true;
    };
    std::optional<Line> best;
    // Keeps the body check below within `bodies`.
    if (end < 0 || static_cast<std::size_t>(end) >= bodies.size()) return best;
    const std::size_t count = pivots.size();
    // With five pivots and a best line of 3 touches, the search stops at the third pivot, from
    // which only 3 remain.
    for (std::size_t ai = 0; ai + 1 < count; ++ai) {
        // Later pairs start no earlier, so only more touches replace the best line; at most
        // count - ai pivots can touch a line from pivot ai on.
        if (best && count - ai <= static_cast<std::size_t>(best->Touches)) break;
        const Pivot& a = pivots[ai];
        for (std::size_t bi = ai + 1; bi < count; ++bi) {
            const Pivot& b = pivots[bi];
            // Touches starts at 0 because the loop below begins at `a` and passes over both pivots
            // of the pair.
            Line line{a, (b.Price - a.Price) / (b.Index - a.Index), 0, a.Index};
            bool out = false;  // the pair cannot be the best line
            for (std::size_t pi = ai; pi < count; ++pi) {
                // Too few pivots left to pass the best line's touches.
                if (best &&
                    static_cast<std::size_t>(line.Touches) + (count - pi) <= static_cast<std::size_t>(best->Touches)) {
                    out = true;
                    break;
                }
                const Pivot& p = pivots[pi];
                const double at = line.At(p.Index);
                // Pivots are bodies too: one beyond the line rules it out before the full check.
                if (upperSide ? !(p.Price <= at + tol) : !(p.Price >= at - tol)) {
                    out = true;
                    break;
                }
                if (std::fabs(p.Price - at) <= tol) {
                    ++line.Touches;
                    line.LastTouch = std::max(line.LastTouch, p.Index);
                }
            }
            if (out || (best && line.Touches <= best->Touches)) continue;
            // Left for last because it walks every body up to `end`; only a line that would
            // replace the best one gets here.
            if (!contains(line)) continue;
            best = line;
        }
    }
    return best;
}

PatternScan PatternScanner::Scan(Candles candles, const RangeStrategySettings& settings, double tickSize) {
    // The negated test refuses a NaN tick as well. The sum is done in 64 bits so a huge stored
    // minimum cannot overflow; a minimum of 20 needs 23 candles.
    if (!settings.TradePatterns || !(tickSize > 0) ||
        static_cast<std::int64_t>(candles.size()) < std::int64_t{settings.MinPatternCandles} + 3)
        return {};
    return Finder(candles, settings, tickSize).Run();
}

}  // namespace vc::core::rangestrategy
