/*
 * Builds market structure from bars fed one by one in time order. Process stores the bar and
 * updates the ATR and trailing extremes, then each Leg reports whether its direction turned.
 * UpdateStructure makes a pivot of each turn, and DetectBreaks compares closes with the swing and
 * internal pivots. Pivots are updated before breaks are tested, so both steps see the same bar's
 * levels. Day, week and month extremes are kept separately by Period.
 */
#include "Core/Indicators/Structure/SmcEngine.h"

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "Core/Common/DayNumber.h"
#include "Core/Common/Errors.h"

namespace vc::core::indicators {

namespace {

// Math.Max and Math.Min: NaN wins.
double MaxOf(double a, double b) noexcept {
    // Comparisons with NaN are false, so the plain choice below would return b and could lose a
    // NaN held in a.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a > b ? a : b;
}
double MinOf(double a, double b) noexcept {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return a < b ? a : b;
}

}  // namespace

// The lengths are checked not here but in Leg::Update, at the first processed bar. The internal
// scale has a fixed length.
SmcEngine::SmcEngine(std::int32_t swingLength, std::int32_t equalLength, double equalThreshold, bool confluenceFilter)
    : swingLength_(swingLength),
      equalLength_(equalLength),
      equalThreshold_(equalThreshold),
      confluenceFilter_(confluenceFilter),
      swingLeg_(swingLength),
      internalLeg_(InternalLength),
      equalLeg_(equalLength) {}

// Compares the bar size_ places back with the highest high and lowest low of the size_ bars after
// it, and returns the change of direction, 0 when there is none. With size 5, bar 20 judges bar 15
// against bars 16 to 20.
std::int32_t SmcEngine::Leg::Update(const std::vector<SmcBar>& bars, std::int32_t b) {
    if (size_ < 1)
        throw common::ArgumentOutOfRangeError(
            fmt::format("El tamaño de un tramo de estructura debe ser al menos 1 y es {}.", size_));
    const SmcBar& bar = bars[static_cast<std::size_t>(b)];
    while (highs_.size() > highHead_ && highs_.back().first <= bar.High) highs_.pop_back();
    // Older entries that this high reaches or exceeds were removed, as they would leave the window
    // sooner and can't be its maximum again. Highs thus fall from head to back and the head is the
    // maximum; the lows mirror this.
    highs_.emplace_back(bar.High, b);
    while (lows_.size() > lowHead_ && lows_.back().first >= bar.Low) lows_.pop_back();
    lows_.emplace_back(bar.Low, b);

    // The bar just added is inside the window because size_ is at least 1, so both head loops stop
    // before the end of their queue.
    const std::int64_t windowStart = static_cast<std::int64_t>(b) - size_ + 1;
    while (highs_[highHead_].second < windowStart) ++highHead_;
    while (lows_[lowHead_].second < windowStart) ++lowHead_;
    // Entries before a head are never read again: drop them once they are half the list, so that
    // the queues stay as long as the window (amortised constant time).
    const auto compact = [](std::vector<std::pair<double, std::int32_t>>& queue, std::size_t& head) {
        // The floor of 64 avoids moving the queue every few bars when the window is short.
        if (head < 64 || head * 2 < queue.size()) return;
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
    };
    compact(highs_, highHead_);
    compact(lows_, lowHead_);

    if (b >= size_) {
        const SmcBar& candidate = bars[static_cast<std::size_t>(b - size_)];
        // The high is tested first, so a bar that stands out on both sides counts as a high. If
        // neither test holds, the direction stays.
        if (candidate.High > highs_[highHead_].first)
            leg_ = BearishLeg;
        else if (lows_[lowHead_].first > candidate.Low)
            leg_ = BullishLeg;
    }
    // The first call has nothing to compare with and reports no turn.
    const std::int32_t change = previous_ ? leg_ - *previous_ : 0;
    previous_ = leg_;
    return change;
}

// Compares the previous close with the previous level and this close with the current one, so a
// moving level can cause the cross: closes of 102 and 101 cross over a level that drops from 105
// to 100. The level is stored on each call, even when the answer is false.
bool SmcEngine::Cross::Crossed(std::optional<double> previousClose, double close, std::optional<double> level,
                               bool over) {
    const std::optional<double> seen = previous_;
    previous_ = level;
    if (!previousClose || !level || !seen) return false;
    return over ? close > *level && *previousClose <= *seen : close < *level && *previousClose >= *seen;
}

// A different key closes the running period and starts one with this bar. Ties keep the earlier
// bar, and the first key leaves no previous period.
void SmcEngine::Period::Update(std::int32_t key, double high, double low, std::int32_t bar) {
    if (key_ && *key_ == key) {
        if (high > high_) high_ = high, highBar_ = bar;
        if (low < low_) low_ = low, lowBar_ = bar;
        return;
    }
    if (key_) previous_ = PeriodLevels{high_, highBar_, low_, lowBar_};
    key_ = key;
    high_ = high;
    low_ = low;
    highBar_ = lowBar_ = bar;
}

void SmcEngine::Process(const SmcBar& bar) {
    const auto b = static_cast<std::int32_t>(bars_.size());
    // Must be read before the push, after which back() is the new bar.
    const std::optional<double> previousClose = b > 0 ? std::optional<double>(bars_.back().Close) : std::nullopt;
    bars_.push_back(bar);
    const double h = bar.High, l = bar.Low;

    double trueRange = h - l;
    if (previousClose)
        trueRange = MaxOf(trueRange, MaxOf(std::fabs(h - *previousClose), std::fabs(l - *previousClose)));
    if (b < AtrLength) {
        atrSeedSum_ += trueRange;
        if (b == AtrLength - 1) atr_ = atrSeedSum_ / AtrLength;
    } else {
        // The value exists by now, since bar AtrLength - 1 set it from the seed sum.
        atr_ = (*atr_ * (AtrLength - 1) + trueRange) / AtrLength;
    }

    // Runs before UpdateStructure, which may restart the extreme from a new swing pivot. Through
    // the equality test, a bar that ties the extreme becomes its bar.
    if (trailingTop_) {
        trailingTop_ = MaxOf(*trailingTop_, h);
        if (*trailingTop_ == h) trailingTopBar_ = b;
    }
    if (trailingBottom_) {
        trailingBottom_ = MinOf(*trailingBottom_, l);
        if (*trailingBottom_ == l) trailingBottomBar_ = b;
    }

    UpdateStructure(Scale::Swing, b, swingLeg_.Update(bars_, b));
    UpdateStructure(Scale::Internal, b, internalLeg_.Update(bars_, b));
    UpdateStructure(Scale::Equal, b, equalLeg_.Update(bars_, b));

    DetectBreaks(true, b, bar, previousClose);
    DetectBreaks(false, b, bar, previousClose);

    const int day = common::DayNumber(bar.TradingDate);
    periods_[0].Update(day, h, l, b);
    periods_[1].Update(common::MondayOnOrBefore(day), h, l, b);
    // Gives each month its own number across years: December 2023 is 24288 and January 2024 is
    // 24289.
    periods_[2].Update(static_cast<int>(bar.TradingDate.year()) * 12 + static_cast<int>(unsigned(bar.TradingDate.month())),
                       h, l, b);
}

void SmcEngine::UpdateStructure(Scale scale, std::int32_t b, std::int32_t change) {
    if (change == 0) return;
    const bool isHigh = change < 0;
    const Leg& leg = scale == Scale::Swing ? swingLeg_ : (scale == Scale::Internal ? internalLeg_ : equalLeg_);
    // The pivot lies a full leg length back, at the bar that Leg::Update judged.
    const std::int32_t q = b - leg.Size();
    const SmcBar& pivotBar = bars_[static_cast<std::size_t>(q)];
    const double price = isHigh ? pivotBar.High : pivotBar.Low;
    Pivot& pivot = scale == Scale::Swing      ? (isHigh ? swingHigh_ : swingLow_)
                   : scale == Scale::Internal ? (isHigh ? internalHigh_ : internalLow_)
                                              : (isHigh ? equalHigh_ : equalLow_);

    // Needs the old pivot, so it must precede the shift below. With an ATR of 2 and a threshold of
    // 0.1, highs must differ by less than 0.2. After a high of 100, 99.9 is recorded but 100.1 is
    // not, because it passed the old one.
    if (scale == Scale::Equal && pivot.Current && atr_ && *atr_ * equalThreshold_ > std::fabs(*pivot.Current - price)) {
        const bool swept = isHigh ? price > *pivot.Current : price < *pivot.Current;
        if (!swept) {
            // The middle bar, with halves rounded up: bars 10 and 15 give 13. Adding as doubles
            // avoids integer overflow.
            const auto label = static_cast<std::int32_t>(
                std::trunc((static_cast<double>(pivot.Bar) + static_cast<double>(q)) * 0.5 + 0.5));
            equalLevels_.push_back(EqualLevel{isHigh, pivot.Bar, *pivot.Current, q, price, label});
        }
    }

    pivot.Last = pivot.Current;
    pivot.Current = price;
    // Arms the new pivot, as each pivot can be broken only once.
    pivot.Crossed = false;
    pivot.Bar = q;

    if (scale != Scale::Swing) return;
    trailingAnchorBar_ = q;
    // The bars since q need no replay: this turn was reported because none of them exceeded the
    // pivot's price.
    if (isHigh) {
        trailingTop_ = price;
        trailingTopBar_ = q;
        // A first swing high has nothing to beat and is marked "LH", as is an equal one; lows get
        // "HL" in the same way.
        swingPoints_.push_back(SwingPoint{true, q, price, pivot.Last && price > *pivot.Last ? "HH" : "LH"});
    } else {
        trailingBottom_ = price;
        trailingBottomBar_ = q;
        swingPoints_.push_back(SwingPoint{false, q, price, pivot.Last && price < *pivot.Last ? "LL" : "HL"});
    }
}

void SmcEngine::DetectBreaks(bool internal, std::int32_t b, const SmcBar& bar, std::optional<double> previousClose) {
    bool bullishAllowed = true, bearishAllowed = true;
    // These flags affect internal breaks only. Open 10, close 12, high 15 and low 9 give wicks of
    // 3 and 1, which allows a bullish break and not a bearish one; equal wicks allow neither.
    if (confluenceFilter_) {
        const double upper = bar.High - MaxOf(bar.Open, bar.Close);
        const double lower = MinOf(bar.Open, bar.Close) - bar.Low;
        bullishAllowed = upper > lower;
        bearishAllowed = lower > upper;
    }
    std::int32_t& trend = internal ? internalTrend_ : swingTrend_;
    // Each scale and direction keeps its own memory of the last level: swing uses slots 0 and 1,
    // internal 2 and 3, with the downward cross first.
    const int slot = internal ? 2 : 0;

    Pivot& high = internal ? internalHigh_ : swingHigh_;
    // An internal break also needs a price other than the swing pivot's, so one level isn't
    // reported at both scales.
    const bool bullishBreakAllowed =
        !internal || (bullishAllowed && internalHigh_.Current && swingHigh_.Current &&
                      *internalHigh_.Current != *swingHigh_.Current);
    // Called outside the condition because it must store the level on every bar. A cross that is
    // blocked here isn't kept for later; price has to cross again.
    const bool crossedOver = crosses_[slot + 1].Crossed(previousClose, bar.Close, high.Current, true);
    if (bullishBreakAllowed && crossedOver && !high.Crossed) {
        // Read before the trend is overwritten: a break against the current trend sets the flag,
        // one along it or without a trend doesn't.
        const bool choch = trend == Bearish;
        high.Crossed = true;
        trend = Bullish;
        breaks_.push_back(StructureBreak{internal, true, choch, high.Bar, b, *high.Current});
    }

    Pivot& low = internal ? internalLow_ : swingLow_;
    const bool bearishBreakAllowed =
        !internal ||
        (bearishAllowed && internalLow_.Current && swingLow_.Current && *internalLow_.Current != *swingLow_.Current);
    const bool crossedUnder = crosses_[slot].Crossed(previousClose, bar.Close, low.Current, false);
    if (bearishBreakAllowed && crossedUnder && !low.Crossed) {
        const bool choch = trend == Bullish;
        low.Crossed = true;
        trend = Bearish;
        breaks_.push_back(StructureBreak{internal, false, choch, low.Bar, b, *low.Current});
    }
}

// The result is empty until a second period has begun. Names must match exactly, and others throw.
std::optional<PeriodLevels> SmcEngine::PreviousPeriod(std::string_view name) const {
    if (name == "day") return periods_[0].Previous();
    if (name == "week") return periods_[1].Previous();
    if (name == "month") return periods_[2].Previous();
    throw common::KeyNotFoundError(fmt::format("No hay un periodo llamado \"{}\".", name));
}

}  // namespace vc::core::indicators
