#pragma once
// Keeps trades a broken feed can send out of the candles and the tick store: a time, price or
// size that is not a finite number, a price of zero or below, a negative or absurd size, a time
// more than MaxAheadSeconds beyond the feed's clock, and a price implausibly far from the last one
// admitted (more than MaxPriceRatio times above or below it). A run of trades that agree with one
// another far from that price moves the reference there: the reference itself was the wrong price.
// The feed's clock is the computer's plus what the FeedClock knows it runs ahead (from the
// gateway's time, or from a run of trades that agree with one another ahead of the computer's
// clock, which this check tells the FeedClock of); a lone stamp far ahead stays refused.
// Per tick: a few comparisons and multiplications, no allocation; the clock is read again only for
// a time beyond its last reading. One object per stream, used by one thread at a time.

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "Core/Market/FeedClock.h"
#include "Core/Market/Tick.h"

namespace vc::core::market {

class TickPlausibility {
public:
    // Largest traded quantity taken as real, in contracts or shares.
    static constexpr double MaxSize = 1e9;
    // An admitted price lies within [reference / MaxPriceRatio, reference × MaxPriceRatio].
    static constexpr double MaxPriceRatio = 2.0;
    // Far trades in a row, each within the ratio of the first, that move the reference to them; so
    // many trades in a row ahead of the computer's clock, within MaxAheadSeconds of the first,
    // tell the FeedClock where the feed's time is.
    static constexpr int RunThatMovesReference = 20;
    // How far a trade's time may lie beyond the feed's clock: a time minutes ahead of the other
    // trades is a broken stamp, not skew.
    static constexpr double MaxAheadSeconds = 180;

    // The current time in epoch seconds.
    using Clock = std::function<double()>;

    // now: the computer's clock (the system clock when empty); feed: the clock's lead, the
    // process's when null.
    explicit TickPlausibility(Clock now = {}, FeedClock* feed = nullptr);

    // Finite time, finite price above 0, size from 0 to MaxSize.
    static bool IsWellFormed(const Tick& tick) noexcept {
        return tick.Timestamp - tick.Timestamp == 0 && tick.Price > 0 && tick.Price - tick.Price == 0 &&
               tick.Size >= 0 && tick.Size <= MaxSize;
    }

    // Whether the trade is well formed, on time and near the reference (any well-formed trade while
    // there is none); an admitted trade becomes the reference.
    bool Admit(const Tick& tick) { return IsWellFormed(tick) && OnTime(tick.Timestamp) && AdmitPrice(tick.Price); }

    // Whether a finite time lies at most MaxAheadSeconds beyond the feed's clock.
    bool OnTime(double stamp) {
        if (stamp <= clockReading_) [[likely]] {
            aheadRun_ = 0;
            return true;
        }
        return OnTimeAhead(stamp);
    }
    // The feed's clock as OnTime last read it (−infinity before the first reading); OnTime reads it
    // again for any time beyond it.
    double ClockReading() const noexcept { return clockReading_; }

    // Admit for the price of a trade already known to be well formed.
    bool AdmitPrice(double price) noexcept {
        if (Near(price, reference_)) [[likely]] {
            reference_ = price;
            run_ = 0;
            return true;
        }
        return AdmitFar(price);
    }

    // Takes the price as the reference when there is none yet and it is a finite price above 0.
    void Seed(double price) noexcept;

    // Keeps of a batch of trades (history, a backfill), in order, those Admit lets in, and returns
    // how many it left out. Without a reference, the median price of the batch's well-formed trades
    // becomes the reference first, so that a wild first trade does not stand for the market.
    std::size_t AdmitBatch(std::vector<Tick>& ticks);

    bool HasReference() const noexcept { return reference_ > 0; }

    // Forgets the reference and any run.
    void Reset() noexcept {
        reference_ = 0;
        runStart_ = 0;
        run_ = 0;
    }

private:
    static bool Near(double price, double reference) noexcept {
        return price <= reference * MaxPriceRatio && price * MaxPriceRatio >= reference;
    }
    // AdmitPrice for the first price, or one far from the reference.
    bool AdmitFar(double price) noexcept;
    // OnTime for a time beyond the last reading.
    bool OnTimeAhead(double stamp);

    Clock now_;
    FeedClock* feed_;
    double aheadRunStart_ = 0;
    int aheadRun_ = 0;  // trades in a row ahead of the computer's clock by more than FeedClock::ToldGapSeconds
    double clockReading_ = -std::numeric_limits<double>::infinity();
    double reference_ = 0;  // 0: none
    double runStart_ = 0;
    int run_ = 0;
};

}  // namespace vc::core::market
