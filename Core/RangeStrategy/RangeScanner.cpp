/*
 * Finds sideways ranges after a strong push and turns their edges into limit plans, in one forward
 * walk over the candles. Each candle first updates the ATR, then moves the live range on; when
 * none is live, it may start a new one. While a range is building its edges still move and touches
 * are counted; once ConfirmedIndex is set the edges stay fixed and closes are compared with them.
 * The range list, the live pointer and the plans share one range object, so a plan emitted early
 * sees the range's later state. Setting EndIndex is what makes the walk let a range go.
 */
#include "Core/RangeStrategy/RangeScanner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"
#include "Core/Common/Numeric.h"
#include "Core/RangeStrategy/ScanNumbers.h"
#include "Core/RangeStrategy/StrategyTimeZone.h"

namespace vc::core::rangestrategy {

namespace {

using brokers::Side;
using market::FootprintCandle;

constexpr std::string_view ExpiredText = "el rango caducó sin romperse";
constexpr std::string_view ConfirmedText = "ruptura confirmada: dos cierres seguidos fuera";
constexpr std::string_view TooWide = "el rango es demasiado ancho para su volatilidad";
constexpr std::string_view NotValidated = "no llegó a validarse a tiempo";

// Edges and touches are measured on bodies; wicks enter only through the ATR and the stop of a
// false breakout.
double BodyTop(const FootprintCandle& c) noexcept { return std::max(c.Open(), c.Close()); }
double BodyBottom(const FootprintCandle& c) noexcept { return std::min(c.Open(), c.Close()); }

// Note numbers in the Spanish culture: prices "0.00", tick counts "0", reward/risk "0.0".
std::string Price(double value) { return common::FormatNumber(value, "0.00", common::NumberCulture::Spanish); }
// The average true range fed one candle at a time: the plain mean of the true ranges while fewer
// than `period` candles are in, Wilder's smoothing after.
class RunningAtr {
public:
    // The period is held as a double so that the divisions in Add are not integer ones.
    explicit RunningAtr(std::int32_t period) : p_(std::max(1, period)) {}

    // With period 3 and true ranges 2, 4, 6, 10 the results are 2, 3, 4 and then (2 * 4 + 10) / 3
    // = 6. Candles must be fed in time order, since each true range also looks at the previous
    // close. The first candle has none and uses high minus low.
    double Add(const FootprintCandle& c) {
        double tr = c.High() - c.Low();
        if (n_ == 0) {
            a_ = tr;
        } else {
            tr = std::max(tr, std::max(std::fabs(c.High() - previousClose_), std::fabs(c.Low() - previousClose_)));
            a_ = n_ < p_ ? (n_ * a_ + tr) / (n_ + 1) : ((p_ - 1) * a_ + tr) / p_;
        }
        previousClose_ = c.Close();
        ++n_;
        return a_;
    }

private:
    double p_;
    double n_ = 0;  // candles in so far
    double a_ = 0;
    double previousClose_ = 0;
};

class Scanner {
public:
    static constexpr std::int32_t PrefetchAhead = 16;

    // The ATR buffer is a ring whose size is a power of two, so AtrAt can wrap an index with a
    // mask: 5 impulse candles need 6 slots and get 8. When the impulse is at least as long as the
    // list, no range can ever start, and one slot is enough however large the setting is. The
    // candles and settings are referred to, not copied, and must outlive the scanner.
    Scanner(RangeScanner::Candles candles, const RangeStrategySettings& settings, double tick)
        : candles_(candles),
          s_(settings),
          tick_(tick),
          impulse_(std::max(1, settings.ImpulseCandles)),
          atr_(std::bit_ceil(
              static_cast<std::size_t>(impulse_ < static_cast<std::int64_t>(candles.size()) ? impulse_ : 0) + 1)) {}

    // One pass: each candle's ATR is worked out when the scan reaches it and kept as long as a
    // start may read it (ImpulseCandles back), so the candles are read from memory once and no
    // list-long buffer is written.
    RangeScan Run() {
        std::shared_ptr<TrackedRange> live;
        RunningAtr atr(s_.AtrPeriod);
        const auto count = static_cast<std::int32_t>(candles_.size());
        for (std::int32_t i = 0; i < count; ++i) {
            // Candles are large; long lists do not fit in the cache.
            if (i + PrefetchAhead < count) __builtin_prefetch(&At(i + PrefetchAhead));
            // Must come before Advance and TryStart: the first reads this candle's ATR, the second
            // the one from impulse_ candles back, which the ring still holds.
            AtrAt(i) = atr.Add(At(i));
            if (live) {
                Advance(*live, i);
                // Only the live pointer is dropped; the ended range stays in the list. The candle
                // that ended it can start the next one just below.
                if (live->EndIndex >= 0) live.reset();
            }
            if (!live) {
                live = TryStart(i);
                // Listed as soon as it is created, because Emit takes the plan's range from the
                // back of this list.
                if (live) scan_.Ranges.push_back(live);
            }
        }
        return std::move(scan_);
    }

private:
    const FootprintCandle& At(std::int32_t i) const { return candles_[static_cast<std::size_t>(i)]; }
    double& AtrAt(std::int32_t i) { return atr_[static_cast<std::size_t>(i) & (atr_.size() - 1)]; }

    // Returns null unless the candles up to i form a push. With an ATR of 2 and a multiple of 3,
    // the close must be at least 6 away from the close impulse_ candles earlier.
    std::shared_ptr<TrackedRange> TryStart(std::int32_t i) {
        const std::int32_t n = impulse_;
        if (i < n) return nullptr;
        const std::int32_t j = i - n;
        // The ATR is the one from before the push, so the push does not raise the bar it is
        // measured against.
        const double atr = AtrAt(j);
        // Written as a negation so that a NaN is refused along with zero; the move test below does
        // the same.
        if (!(atr > 0)) return nullptr;
        const FootprintCandle& c = At(i);
        const double move = c.Close() - At(j).Close();
        if (!(std::fabs(move) >= atr * s_.ImpulseAtrMultiple)) return nullptr;
        const bool bullish = move > 0;
        // The last candle must itself close in the direction of the push.
        if (bullish ? !(c.Close() > c.Open()) : !(c.Close() < c.Open())) return nullptr;

        auto range = std::make_shared<TrackedRange>();
        range->Impulse = bullish ? Side::Buy : Side::Sell;
        range->ImpulseEndIndex = i;
        range->ImpulseOrigin = At(j + 1).Open();
        // Only the edge the push ran into gets a price here. AdvanceBuilding treats a NaN on the
        // other edge as not known yet and takes it from a later candle.
        if (bullish) {
            double top = BodyTop(At(j + 1));
            for (std::int32_t k = j + 2; k <= i; ++k) top = std::max(top, BodyTop(At(k)));
            range->Top = top;
        } else {
            double bottom = BodyBottom(At(j + 1));
            for (std::int32_t k = j + 2; k <= i; ++k) bottom = std::min(bottom, BodyBottom(At(k)));
            range->Bottom = bottom;
        }
        return range;
    }

    void Advance(TrackedRange& r, std::int32_t i) {
        const FootprintCandle& c = At(i);
        if (r.ConfirmedIndex < 0) {
            AdvanceBuilding(r, i, c, r.Impulse == Side::Buy, AtrAt(i));
            // Validation happens once per range, so the pair of range trades is issued at most
            // once.
            if (r.ConfirmedIndex >= 0 && r.EndIndex < 0) EmitRangeTrades(r, i);
            return;
        }
        // The age counts from validation, not from the impulse: validated at 50 with a limit of
        // 96, a range is still followed at 146 and ends at 147. This test comes first, so a close
        // outside that was awaiting its second candle then yields no plan.
        if (i - r.ConfirmedIndex > s_.MaxRangeCandles) {
            End(r, i, ExpiredText);
            return;
        }
        // A close exactly on an edge counts as inside.
        const bool outside = c.Close() > r.Top || c.Close() < r.Bottom;
        // BreakIndex is always the previous candle here, since a first close outside is settled by
        // the very next candle.
        if (r.BreakIndex >= 0) {
            if (outside) {
                EmitBreakout(r, i);
                End(r, i, ConfirmedText);
            } else {
                EmitFalseBreakout(r, i);
                // Cleared after the emit, which reads it. The range lives on and can break again
                // later.
                r.BreakIndex = -1;
            }
        } else if (outside) {
            r.BreakIndex = i;
        }
    }

    void AdvanceBuilding(TrackedRange& r, std::int32_t i, const FootprintCandle& c, bool bullish, double atrNow) {
        const double top = BodyTop(c), bottom = BodyBottom(c);
        // A close beyond the impulse side means the push is still running, so the range begins
        // again from this candle: the duration count restarts, touches return to zero and the
        // opposite edge is forgotten.
        if ((bullish && c.Close() > r.Top) || (!bullish && c.Close() < r.Bottom)) {
            r.ImpulseEndIndex = i;
            r.TopTouches = r.BottomTouches = 0;
            // Set to true so that candles still resting on the edge add no touch until one has
            // moved away from it.
            r.PreviousTopTouched = r.PreviousBottomTouched = true;
            r.Top = bullish ? top : std::nan("");
            r.Bottom = bullish ? std::nan("") : bottom;
            return;
        }
        // Read before the edges change: a candle that sets an unknown edge lies on it by
        // definition and must not count as a touch.
        const bool topWasNaN = std::isnan(r.Top), bottomWasNaN = std::isnan(r.Bottom);
        if (bullish) {
            // The close is not above Top here, so only a higher open can still raise it.
            r.Top = std::max(r.Top, top);
            // The NaN needs its own case, because std::min with a NaN as first argument would keep
            // returning it.
            r.Bottom = bottomWasNaN ? bottom : std::min(r.Bottom, bottom);
        } else {
            r.Bottom = std::min(r.Bottom, bottom);
            r.Top = topWasNaN ? top : std::max(r.Top, top);
        }
        const double h = r.Top - r.Bottom;
        // Once past this test the height is positive. With an ATR of 2 and MaxHeightAtr 4, a
        // height of 8 still passes.
        if (h > atrNow * s_.MaxHeightAtr || h <= 0) {
            End(r, i, TooWide);
            return;
        }
        // Edges 100 and 110 with 15 percent give a tolerance of 1.5: body tops from 108.5 touch
        // the ceiling, body bottoms up to 101.5 the floor. Touches counted earlier are not
        // measured again when an edge moves.
        const double tol = h * s_.TouchTolerancePercent / 100;
        const bool topTouch = top >= r.Top - tol;
        const bool bottomTouch = bottom <= r.Bottom + tol;
        // Counts only the step from not touching to touching, so a run of candles at the edge is
        // one touch.
        if (topTouch && !topWasNaN && !r.PreviousTopTouched) ++r.TopTouches;
        if (bottomTouch && !bottomWasNaN && !r.PreviousBottomTouched) ++r.BottomTouches;
        r.PreviousTopTouched = topTouch || topWasNaN;
        r.PreviousBottomTouched = bottomTouch || bottomWasNaN;

        const bool topOk = r.TopTouches >= s_.MinTouches, bottomOk = r.BottomTouches >= s_.MinTouches;
        // One edge with enough touches suffices; the two counts are never added together. With
        // MinRangeCandles 24 and the impulse ending at 10, the earliest validation is at 34.
        if ((topOk || bottomOk) && i - r.ImpulseEndIndex >= s_.MinRangeCandles) {
            r.ConfirmedIndex = i;
            // These flags decide later which side may give false-breakout and breakout plans.
            r.ConfirmedTop = topOk;
            r.ConfirmedBottom = bottomOk;
        } else if (i - r.ImpulseEndIndex > s_.MaxRangeCandles) {
            End(r, i, NotValidated);
        }
    }

    static void End(TrackedRange& r, std::int32_t i, std::string_view reason) {
        r.EndIndex = i;
        r.EndReason = reason;
    }

    // MinStopTicks ticks, or StopPercentOfRange of the height in whole ticks if more; never under
    // one tick.
    double StopDistance(const TrackedRange& r) const {
        // A height of 10 at 20 percent with a tick of 0.25 gives 8 ticks, a distance of 2; with
        // MinStopTicks 10 it becomes 2.5. The result is at least one tick, so callers can divide
        // by it.
        const double k = common::RoundHalfEven(r.Height() * s_.StopPercentOfRange / 100 / tick_);
        return std::max({s_.MinStopTicks * tick_, k * tick_, tick_});
    }

    double Snap(double price) const { return RangeScanner::Snap(price, tick_); }

    static std::string Edges(double bottom, double top) { return fmt::format("({}–{})", Price(bottom), Price(top)); }

    // A plan of the live range, which is always the last one of the scan's list.
    void Emit(std::int32_t i, RangePlanKind kind, Side side, double entry, double stop, double target,
              std::string note) {
        scan_.Plans.push_back(RangePlan{i, kind, side, entry, stop, target, scan_.Ranges.back(), std::move(note)});
    }

    void EmitRangeTrades(const TrackedRange& r, std::int32_t i) {
        if (!s_.TradeRange) return;
        // Uses the opening hour of the validating candle; an hour equal to the cutoff already
        // blocks the trades.
        if (StrategyTimeZone::Madrid().HourAt(At(i).OpenTime()) >= s_.EveningCutoffHour) return;
        const double s = StopDistance(r);
        // Reward is the whole height and risk the stop distance, so one test covers both orders:
        // height 10 over stop 2 is 5.
        if (r.Height() / s < s_.MinRiskRewardRange) return;
        const double top = Snap(r.Top), bottom = Snap(r.Bottom);
        const std::string head =
            "Rango " + std::string(r.Letter()) + " validado con " + r.TouchesText() + " " + Edges(bottom, top) + ".";
        const std::string ticks = ScanNumbers::Whole(s / tick_);
        Emit(i, RangePlanKind::RangeTrade, Side::Buy, bottom, bottom - s, top,
             head + " Compra limitada en el suelo, stop " + ticks + " ticks por debajo, objetivo en el techo.");
        Emit(i, RangePlanKind::RangeTrade, Side::Sell, top, top + s, bottom,
             head + " Venta limitada en el techo, stop " + ticks + " ticks por encima, objetivo en el suelo.");
    }

    void EmitFalseBreakout(const TrackedRange& r, std::int32_t i) {
        if (!s_.TradeFalseBreakouts) return;
        const FootprintCandle& b = At(r.BreakIndex);
        const FootprintCandle& c = At(i);
        const bool below = b.Close() < r.Bottom;
        // The broken edge must be one that earned its touches; a sell is also dropped when only
        // longs are wanted.
        if (below ? !r.ConfirmedBottom : (!r.ConfirmedTop || s_.OnlyLongFalseBreakouts)) return;
        const Side side = below ? Side::Buy : Side::Sell;
        // The sign lets the formulas below serve both sides: risk and reward come out positive
        // when stop and target lie on the proper sides of the entry.
        const double dir = below ? 1 : -1;
        const double top = Snap(r.Top), bottom = Snap(r.Bottom);
        const double entry = below ? bottom : top;
        // Takes the wicks of both the breaking and the returning candle, as either may reach
        // further.
        const double extreme = below ? std::min(b.Low(), c.Low()) : std::max(b.High(), c.High());
        const double target = below ? top : bottom;
        // One tick beyond the extreme. With edges 100 and 110, tick 0.25 and lows 98.5 and 99, the
        // stop is 98.25, the risk 1.75 and the ratio 10 / 1.75, about 5.7.
        const double stop = Snap(extreme - dir * tick_);
        const double risk = (entry - stop) * dir;
        if (!(risk >= tick_)) return;
        const double rr = (target - entry) * dir / risk;
        if (!(rr >= s_.MinRiskRewardFalseBreakout)) return;
        Emit(i, RangePlanKind::FalseBreakout, side, entry, stop, target,
             "Falsa ruptura " + std::string(below ? "por debajo" : "por encima") + " del rango " +
                 std::string(r.Letter()) + " " + Edges(bottom, top) +
                 ": una vela cerró fuera y la siguiente volvió a cerrar dentro. " + (below ? "Compra" : "Venta") +
                 " limitada en el borde, stop pegado al extremo de la falsa ruptura (" + ScanNumbers::Whole(risk / tick_) +
                 " ticks), objetivo en el borde contrario (riesgo/beneficio 1:" + ScanNumbers::Ratio(rr) + ").");
    }

    void EmitBreakout(const TrackedRange& r, std::int32_t i) {
        if (!s_.TradeBreakouts) return;
        // Advance calls this only for a close outside, so not above means below.
        const bool up = At(i).Close() > r.Top;
        if (up ? !r.ConfirmedTop : !r.ConfirmedBottom) return;
        const double s = StopDistance(r);
        // The target is one height away, so height over stop is the reward/risk here too.
        if (r.Height() / s < s_.MinRiskRewardRange) return;
        const double top = Snap(r.Top), bottom = Snap(r.Bottom);
        const double dir = up ? 1 : -1;
        const double entry = up ? top : bottom;
        // Breaking up from 100–110 with a stop distance of 2 gives entry 110, target 120 and stop
        // 108.
        const double target = Snap(entry + dir * r.Height());
        const double stop = entry - dir * s;
        Emit(i, RangePlanKind::BreakoutRetest, up ? Side::Buy : Side::Sell, entry, stop, target,
             "Ruptura válida " + std::string(up ? "por encima" : "por debajo") + " del rango " +
                 std::string(r.Letter()) + " " + Edges(bottom, top) + ": dos cierres seguidos fuera. " +
                 (up ? "Compra" : "Venta") + " limitada esperando el retest del borde roto, stop " + ScanNumbers::Whole(s / tick_) +
                 " ticks dentro del rango, objetivo la altura del rango proyectada.");
    }

    RangeScanner::Candles candles_;
    const RangeStrategySettings& s_;
    double tick_;
    std::int32_t impulse_;     // ImpulseCandles, at least 1
    std::vector<double> atr_;  // the ATR of the latest impulse_ + 1 candles at least, by index modulo its
                               // size (a power of two)
    RangeScan scan_;
};

}  // namespace

// With a tick of 0.25, 100.30 becomes 100.25, and the halfway price 100.125 (400.5 ticks) goes to
// the even 400, or 100.00. The tick size must not be zero; Scan checks this before using it.
double RangeScanner::Snap(double price, double tickSize) { return common::RoundHalfEven(price / tickSize) * tickSize; }

// Runs the same averaging as the scan, so for settings.AtrPeriod the values match those the ranges
// were judged by.
std::vector<double> RangeScanner::Atr(Candles candles, std::int32_t period) {
    RunningAtr atr(period);
    std::vector<double> out;
    out.reserve(candles.size());
    for (const FootprintCandle& c : candles) out.push_back(atr.Add(c));
    return out;
}

RangeScan RangeScanner::Scan(Candles candles, const RangeStrategySettings& settings, double tickSize) {
    // The negated test also turns away a NaN tick size.
    if (candles.empty() || !(tickSize > 0)) return {};
    return Scanner(candles, settings, tickSize).Run();
}

}  // namespace vc::core::rangestrategy
