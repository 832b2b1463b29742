/*
 * Replays candle-range setups against recorded ticks and totals their outcomes. Run walks the
 * window from oldest to newest with at most one live setup: a candle first settles that setup
 * through Advance, and may then open a new one through TrySweep. Advance books a finished trade in
 * Book, which keeps the overall totals and the split by session. Setups dropped for missing ticks
 * or cancelled before a fill are counted but never booked.
 */
#include "Core/Analysis/CrtTickBacktest.h"

#include <algorithm>
#include <cmath>

#include "Core/Analysis/CrtPattern.h"

namespace vc::core::analysis {

namespace {

struct Live {
    CrtPattern::CrtSetup Setup;
    bool Filled = false;
    double FillPrice = 0;
};

struct SessionTally {
    std::int32_t Wins = 0;
    std::int32_t Losses = 0;
    double Rewards = 0;
    double Dollars = 0;

    void Add(bool win, double reward, double dollars) noexcept {
        (win ? Wins : Losses) += 1;
        Rewards += reward;
        Dollars += dollars;
    }
    // Filled by position, so the order must match the fields of CrtTally.
    CrtTally ToTally() const noexcept { return {Wins, Losses, Rewards, Dollars}; }
};

// The running totals of one run, and the booking of a finished trade.
class Book {
public:
    // isRth is kept by reference, so it must outlive the book; Run's own parameter does.
    Book(double pointValue, const CrtTickBacktest::IsRth& isRth) : pointValue_(pointValue), isRth_(isRth) {}

    void Finish(const Live& live, bool win, double exitPrice) {
        const CrtPattern::CrtSetup& s = live.Setup;
        const double points = (exitPrice - live.FillPrice) * s.Direction;
        const double risk = std::fabs(s.EntryLevel - s.StopLevel);  // as planned, not as filled
        // With entry 100 and stop 95, a long filled at 101 and stopped at 94 loses 7 points over a
        // risk of 5, which is -1.4 R. Zero risk books 0 R instead of dividing by zero.
        const double r = risk > 0 ? points / risk : 0;
        NetPoints += points;
        NetR += r;
        (win ? Wins : Losses) += 1;
        // The session is that of the sweep, even when the fill or exit falls in the other one.
        if (isRth_) (isRth_(s.SweepTime) ? Rth : Eth).Add(win, r, points * pointValue_);
    }

    double NetPoints = 0;
    double NetR = 0;
    std::int32_t Wins = 0;
    std::int32_t Losses = 0;
    SessionTally Rth;
    SessionTally Eth;

private:
    double pointValue_;
    const CrtTickBacktest::IsRth& isRth_;
};

bool ClosedBeyondSweep(const CrtPattern::CrtSetup& setup, const market::FrozenCandle& candle) noexcept {
    return setup.Direction > 0 ? candle.Close() < setup.SweptExtreme : candle.Close() > setup.SweptExtreme;
}

// Walks one candle's ticks; true when the trade finished.
bool Advance(Live& live, const std::vector<market::Tick>& ticks, Book& book) {
    const CrtPattern::CrtSetup& s = live.Setup;
    // The sign of d turns the comparisons below round for a short.
    const double d = s.Direction;
    for (const market::Tick& tick : ticks) {
        const double p = tick.Price;
        if (!live.Filled) {
            if (!(d * (p - s.EntryLevel) >= 0)) continue;
            // A jump through the entry fills at the worse price of the tick.
            live.Filled = true;
            live.FillPrice = p;
        }
        if (d * (p - s.TargetLevel) >= 0) {
            // The take-profit fills at its level, or at the fill price when the entry tick was
            // already beyond it: a trade never exits below its own fill at the target.
            const double exitPrice = d * (live.FillPrice - s.TargetLevel) > 0 ? live.FillPrice : s.TargetLevel;
            // A long with entry 100 and target 110 whose first tick from 100 up is 111 fills and
            // exits at 111: a win of 0 points.
            book.Finish(live, true, exitPrice);
            return true;
        }
        if (d * (s.StopLevel - p) >= 0) {
            // A stop fills at the tick that reaches it, however far beyond.
            book.Finish(live, false, p);
            return true;
        }
    }
    return false;
}

}  // namespace

CrtBacktestResult CrtTickBacktest::Run(const market::CandleList& candles, std::int32_t lookbackBars, double riskRewardRatio,
                                       double pointValue, double tickSize, const TicksOf& ticksOf,
                                       const TrendHistory* trendFilter, const IsRth& isRth) {
    CrtBacktestResult result;
    const std::int32_t end = candles.Count() - 1;
    if (end < 2) return result;
    // Starts at 1 at the earliest because a sweep needs the candle before it. With 10 candles and
    // a lookback of 5, candles 4 to 8 may open setups and candle 9 only settles.
    const std::int32_t start =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, std::int64_t{end} - std::max(1, lookbackBars)));
    result.WindowBars = end - start;

    Book book(pointValue, isRth);
    std::optional<Live> live;
    std::int32_t lastFinish = -1;
    for (std::int32_t i = start; i <= end; ++i) {
        const market::FrozenCandle& candle = candles[i];
        const bool isLast = i == end;
        if (live && candle.OpenTime() > live->Setup.SweepTime) {
            const std::optional<std::vector<market::Tick>> ticks = ticksOf(candle);
            if (!ticks) {
                if (isLast) break;  // the setup stays live
                live.reset();
                // Dropped even when already filled, since the exit may lie in the missing ticks.
                ++result.Unverifiable;
            } else if (Advance(*live, *ticks, book)) {
                live.reset();
                lastFinish = i;
            } else if (!live->Filled && !isLast && ClosedBeyondSweep(live->Setup, candle)) {
                // Tested after the ticks, so an entry reached within this candle wins over the
                // cancellation.
                live.reset();
                ++result.NotFilled;
            }
        }
        // A candle that finished a trade opens no new setup, but one that cancelled or dropped a
        // setup may.
        if (isLast || live || lastFinish == i) continue;
        const auto setup = CrtPattern::TrySweep(candles[i - 1], candle, riskRewardRatio, tickSize);
        if (setup && (!trendFilter || trendFilter->Agrees(i, setup->Direction))) live = Live{*setup};
    }

    result.Wins = book.Wins;
    result.Losses = book.Losses;
    // A setup left over counts as open or pending, and its result stays out of the net figures.
    result.Open = live && live->Filled ? 1 : 0;
    result.Pending = live && !live->Filled ? 1 : 0;
    result.NetPoints = book.NetPoints;
    result.NetR = book.NetR;
    result.NetDollars = book.NetPoints * pointValue;
    result.TrendOnly = trendFilter != nullptr;
    if (isRth) {
        result.Rth = book.Rth.ToTally();
        result.Eth = book.Eth.ToTally();
    }
    return result;
}

}  // namespace vc::core::analysis
