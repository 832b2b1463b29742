#pragma once
// Keeps trades a broken feed can send out of the candles and the tick store: a time, price or
// size that is not a finite number, a price of zero or below, a negative or absurd size, a time
// more than MaxAheadSeconds beyond the feed's time, and a price implausibly far from the last one
// admitted (more than MaxPriceRatio times above or below it). A run of trades that agree with one
// another far from that price moves the reference there: the reference itself was the wrong price.
//
// The feed's time is what its FeedClock knows (the computer's clock, kept on the steady clock, or
// later where the gateway and a trade agreed), or later where this stream's own trades showed it:
// a run of RunThatMovesReference trades beyond it that agree with one another, not more than
// FeedClock::MaxLeadSeconds beyond the computer's clock. Trades of a market agree with one another
// whatever its pace: each is stamped later than the one before by about the time that passed
// between them, so that a trade's stamp less the steady clock at its arrival is what they share.
// Trades beyond the feed's time are held meanwhile, not refused: those of the run that teaches the
// time are admitted with it, in order; held trades are refused (and counted) once a trade on time
// shows them wrong. A held trade is judged by the feed's time at its arrival, as known later (the
// time passing while it waits admits nothing). What one stream learns is its own: it never opens
// the future of another stream. The computer's clock set back or forward while trades come refuses
// nothing.
//
// At the end of a stream (Settle) the held trades on time by what is known then go in, and so do
// those of a stream that never had a trade on time, whose lead was still being learned, when they
// lie within what a clock can be off; the others are refused.
//
// Per tick on time: a few comparisons and multiplications, no allocation; the clocks are read
// again only for a time beyond the last reading. One object per stream, used by one thread at a
// time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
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
    // many trades beyond the feed's time, within MaxAheadSeconds of the first, teach it.
    static constexpr int RunThatMovesReference = 20;
    // How far a trade's time may lie beyond the feed's time: a time minutes ahead of the other
    // trades is a broken stamp, not skew.
    static constexpr double MaxAheadSeconds = 180;
    // Groups of held trades that disagree with one another followed at once; a trade that joins
    // none while so many are held is refused.
    static constexpr std::size_t MaxHeldRuns = 4;

    using Clock = FeedClock::Clock;
    // A `refuse` that does nothing.
    struct Ignore {
        void operator()(const Tick&) const noexcept {}
    };

    // now: the computer's clock (the system clock when empty), for a feed time of its own.
    explicit TickPlausibility(Clock now = {});
    // The feed's time from its FeedClock (shared with the feed's other streams).
    explicit TickPlausibility(std::shared_ptr<FeedClock> feed);

    // Finite time, finite price above 0, size from 0 to MaxSize.
    static bool IsWellFormed(const Tick& tick) noexcept {
        return tick.Timestamp - tick.Timestamp == 0 && tick.Price > 0 && tick.Price - tick.Price == 0 &&
               tick.Size >= 0 && tick.Size <= MaxSize;
    }

    // Passes to `admit` (a callable taking const Tick&) every trade this call admits, in order:
    // trades held before and released now, then this one when it is well formed, on time and near
    // the reference (any well-formed trade while there is none); an admitted trade becomes the
    // reference. `refuse`, when given, receives each trade this call refuses (this one, or held
    // ones found wrong). Returns how many that was.
    template <typename Admit, typename Refuse = Ignore>
    std::size_t Offer(const Tick& tick, Admit&& admit, Refuse&& refuse = {}) {
        if (!IsWellFormed(tick)) {
            refuse(tick);
            return 1;
        }
        if (tick.Timestamp <= clockReading_ && held_.empty()) [[likely]]
            return Take<true>(tick, admit, refuse);
        return OfferAhead<true>(tick, admit, refuse);
    }
    // Offer for the time alone, of a trade known to be well formed.
    template <typename Admit>
    std::size_t OfferTime(const Tick& tick, Admit&& admit) {
        Ignore refuse;
        if (tick.Timestamp <= clockReading_ && held_.empty()) [[likely]]
            return Take<false>(tick, admit, refuse);
        return OfferAhead<false>(tick, admit, refuse);
    }
    // At the end of the stream: the held trades on time go to `admit`; so do those beyond it but
    // within FeedClock::MaxLeadSeconds of the computer's clock while the stream has admitted no trade
    // (its lead was still being learned); the others are refused. How many were refused.
    template <typename Admit>
    std::size_t Settle(Admit&& admit) {
        if (held_.empty()) return 0;
        Ignore refuse;
        Split(admitted_ ? AheadHeld::Refuse : AheadHeld::Release);
        return TakeReleased<true>(admit, refuse);
    }
    // At the end of a batch: the held trades on time go to `admit`, those beyond it but within
    // what a clock can be off to `ahead` (held no more, not counted), the others to `refuse`. How
    // many were refused.
    template <typename Admit, typename Ahead, typename Refuse>
    std::size_t Settle(Admit&& admit, Ahead&& ahead, Refuse&& refuse) {
        if (held_.empty()) return 0;
        Split(AheadHeld::Keep);
        for (const Tick& t : ahead_) ahead(t);
        ahead_.clear();
        return TakeReleased<true>(admit, refuse);
    }

    // Trades held, waiting for the feed's time.
    std::size_t Held() const noexcept { return held_.size(); }
    // The feed's time as last read (−infinity before the first reading); it is read again for any
    // time beyond it.
    double ClockReading() const noexcept { return clockReading_; }

    // The price check alone, of a trade already known to be well formed and on time.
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

    // Without a reference, takes the median price of the well-formed trades as the reference, so
    // that a wild first trade does not stand for the market.
    void SeedWithMedian(std::span<const Tick> ticks);

    // Keeps of a batch of trades (history, a backfill), in order, those Offer lets in (held ones
    // settled at the end, those still beyond the feed's time left out), and returns how many it left
    // out; the median of the batch seeds the reference first (SeedWithMedian).
    std::size_t AdmitBatch(std::vector<Tick>& ticks);

    bool HasReference() const noexcept { return reference_ > 0; }

    // Forgets the reference, any run and the held trades (uncounted).
    void Reset() noexcept;

private:
    struct Reading {
        double Computer;
        double Steady;
        double Feed;
    };
    struct Run {
        double Anchor;  // its first trade's stamp less the steady clock at its arrival
        int Count;
    };
    struct HeldTrade {
        Tick Trade;
        double Anchor;  // its stamp less the steady clock at its arrival
        std::uint8_t Run;
    };
    // What Split does with held trades beyond the feed's time within what a clock can be off.
    enum class AheadHeld { Release, Keep, Refuse };

    static bool Near(double price, double reference) noexcept {
        return price <= reference * MaxPriceRatio && price * MaxPriceRatio >= reference;
    }
    // AdmitPrice for the first price, or one far from the reference.
    bool AdmitFar(double price) noexcept;

    template <bool CheckPrice, typename Admit, typename Refuse>
    std::size_t Take(const Tick& tick, Admit& admit, Refuse& refuse) {
        if (CheckPrice && !AdmitPrice(tick.Price)) {
            refuse(tick);
            return 1;
        }
        admitted_ = true;
        admit(tick);
        return 0;
    }
    template <bool CheckPrice, typename Admit, typename Refuse>
    std::size_t TakeReleased(Admit& admit, Refuse& refuse) {
        std::size_t refused = refusedHeld_.size();
        for (const Tick& t : refusedHeld_) refuse(t);
        refusedHeld_.clear();
        for (const Tick& t : released_) refused += Take<CheckPrice>(t, admit, refuse);
        released_.clear();
        return refused;
    }
    template <bool CheckPrice, typename Admit, typename Refuse>
    std::size_t OfferAhead(const Tick& tick, Admit& admit, Refuse& refuse) {
        const bool onTime = Judge(tick);
        std::size_t refused = TakeReleased<CheckPrice>(admit, refuse);
        if (onTime) refused += Take<CheckPrice>(tick, admit, refuse);
        return refused;
    }

    Reading FeedNow() const;
    // For a time beyond the last reading: true when on time (held trades resolved first); else the
    // trade is held, or refused (into refusedHeld_), and a run it completes is resolved.
    bool Judge(const Tick& tick);
    // Releases the held trades that were on time at their arrival by the feed's time as now known
    // (`feed` less the steady clock), refuses the others.
    void Resolve(double feedAnchor);
    // At an end: releases the held trades on time (as Resolve does); those beyond it within what a
    // clock can be off go as `ahead` says; refuses the others.
    void Split(AheadHeld ahead);

    std::shared_ptr<FeedClock> feed_;
    double learned_ = -std::numeric_limits<double>::infinity();  // the feed's time less the steady clock
    double clockReading_ = -std::numeric_limits<double>::infinity();
    std::vector<HeldTrade> held_;
    std::vector<Run> runs_;
    std::vector<Tick> released_;
    std::vector<Tick> ahead_;
    std::vector<Tick> refusedHeld_;
    bool admitted_ = false;  // a trade of the stream was admitted: it has a time of its own
    double reference_ = 0;   // 0: none
    double runStart_ = 0;
    int run_ = 0;
};

}  // namespace vc::core::market
