/*
 * Sorts incoming trades into admitted, held and refused by their time and price. Offer sends a
 * trade beyond the last clock reading, or one arriving while others are held, to Judge, which
 * fills released_ and refusedHeld_; TakeReleased then empties both, before the current trade is
 * taken. Released trades still pass the price check, where AdmitFar handles those far from the
 * reference. Settle has to be called at the end, or trades still held reach no callback.
 */
#include "Core/Market/TickPlausibility.h"

#include <algorithm>
#include <cmath>

namespace vc::core::market {

TickPlausibility::TickPlausibility(Clock now) : feed_(std::make_shared<FeedClock>(std::string(), std::move(now))) {}

TickPlausibility::TickPlausibility(std::shared_ptr<FeedClock> feed)
    : feed_(feed ? std::move(feed) : std::make_shared<FeedClock>()) {}

TickPlausibility::Reading TickPlausibility::FeedNow() const {
    Reading r{feed_->ComputerNow(), feed_->SteadyNow(), 0};
    // learned_ starts at minus infinity, so the FeedClock's time decides until a run has taught a
    // later one.
    r.Feed = std::max(feed_->NowFrom(r.Computer, r.Steady), r.Steady + learned_);
    return r;
}

bool TickPlausibility::Judge(const Tick& tick) {
    const double stamp = tick.Timestamp;
    Reading now = FeedNow();
    // While the gateway's time is neither followed nor shown wrong, each trade read tells which.
    if (feed_->GatewayOpen() && feed_->CheckGateway(stamp, now.Computer, now.Steady, MaxAheadSeconds))
        now = FeedNow();
    clockReading_ = now.Feed;
    if (stamp <= now.Feed + MaxAheadSeconds) {
        // A trade on time settles the waiting ones, which go out before it.
        if (!held_.empty()) Resolve(now.Feed - now.Steady);
        return true;
    }
    // Trades of one market share their stamp less the steady clock at their arrival, whatever
    // their pace.
    const double anchor = stamp - now.Steady;
    // Joins the first run whose opening anchor lies within the bound; a stamp 300 s ahead at one
    // arrival and 310 s ahead at the next differ by 10 s and share a run.
    std::size_t run = 0;
    while (run < runs_.size() && !(std::abs(anchor - runs_[run].Anchor) <= MaxAheadSeconds)) ++run;
    if (run == runs_.size()) {
        if (runs_.size() == MaxHeldRuns) {
            refusedHeld_.push_back(tick);
            return false;
        }
        runs_.push_back({anchor, 0});
    }
    held_.push_back({tick, anchor, static_cast<std::uint8_t>(run)});
    if (++runs_[run].Count < RunThatMovesReference) return false;

    // A run of trades that agree with one another: the feed's time is theirs, within the bound.
    const double lead = stamp - now.Computer;
    if (lead <= FeedClock::MaxLeadSeconds) {
        // Only ever raised, so a later run cannot take back time already learned.
        learned_ = std::max(learned_, anchor);
        clockReading_ = std::max(clockReading_, stamp);
        feed_->NoteTrades(lead);
        Resolve(std::max(now.Feed - now.Steady, learned_));
        // False although the time was just learned: this trade is in held_ too and Resolve has
        // released it, so true would admit it twice.
        return false;
    }
    // Beyond what a drifting clock can be: the run's trades are wrong.
    std::size_t kept = 0;
    for (HeldTrade& h : held_) {
        if (h.Run == run) {
            refusedHeld_.push_back(h.Trade);
            continue;
        }
        // Erasing a run shifts the later ones down, so their trades are renumbered: with run 1
        // gone, run 2 becomes 1.
        if (h.Run > run) --h.Run;
        held_[kept++] = h;
    }
    held_.resize(kept);
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(run));
    return false;
}

void TickPlausibility::Resolve(double feedAnchor) {
    for (const HeldTrade& h : held_) {
        if (h.Anchor <= feedAnchor + MaxAheadSeconds) released_.push_back(h.Trade);
        else refusedHeld_.push_back(h.Trade);
    }
    held_.clear();
    runs_.clear();
}

// Uses the same bound as Resolve, then measures the rest against the computer's clock instead of
// the feed's time.
void TickPlausibility::Split(AheadHeld ahead) {
    const Reading now = FeedNow();
    const double feedAnchor = now.Feed - now.Steady, computerAnchor = now.Computer - now.Steady;
    for (const HeldTrade& h : held_) {
        if (h.Anchor <= feedAnchor + MaxAheadSeconds) released_.push_back(h.Trade);
        else if (ahead != AheadHeld::Refuse && h.Anchor - computerAnchor <= FeedClock::MaxLeadSeconds)
            (ahead == AheadHeld::Release ? released_ : ahead_).push_back(h.Trade);
        else refusedHeld_.push_back(h.Trade);
    }
    held_.clear();
    runs_.clear();
}

// The learned time, the last clock reading and admitted_ are kept.
void TickPlausibility::Reset() noexcept {
    reference_ = 0;
    runStart_ = 0;
    run_ = 0;
    held_.clear();
    runs_.clear();
    released_.clear();
    ahead_.clear();
    refusedHeld_.clear();
}

// With reference 100, a price of 250 is far and starts a run; the 19 first such prices are refused
// and the 20th is admitted as the new reference. A far price that does not fit the run starts
// another, and AdmitPrice ends it on a near one.
bool TickPlausibility::AdmitFar(double price) noexcept {
    if (reference_ <= 0) {
        reference_ = price;
        run_ = 0;
        return true;
    }
    if (run_ > 0 && Near(price, runStart_)) {
        if (++run_ < RunThatMovesReference) return false;
        reference_ = price;
        run_ = 0;
        return true;
    }
    runStart_ = price;
    run_ = 1;
    return false;
}

void TickPlausibility::Seed(double price) noexcept {
    // The difference is 0 only for finite prices; infinity and NaN give NaN.
    if (reference_ <= 0 && price > 0 && price - price == 0) reference_ = price;
}

void TickPlausibility::SeedWithMedian(std::span<const Tick> ticks) {
    if (HasReference()) return;
    std::vector<double> prices;
    prices.reserve(ticks.size());
    for (const Tick& t : ticks)
        if (IsWellFormed(t)) prices.push_back(t.Price);
    if (prices.empty()) return;
    // For an even count this is the upper middle: the third smallest of four.
    const auto middle = prices.begin() + static_cast<std::ptrdiff_t>(prices.size() / 2);
    std::nth_element(prices.begin(), middle, prices.end());
    Seed(*middle);
}

std::size_t TickPlausibility::AdmitBatch(std::vector<Tick>& ticks) {
    SeedWithMedian(ticks);
    // Admitted trades never outnumber those offered so far: they are written back in place.
    std::size_t kept = 0;
    const auto keep = [&](const Tick& t) { ticks[kept++] = t; };
    const std::size_t offered = ticks.size();
    for (std::size_t i = 0; i < offered; ++i) {
        const Tick tick = ticks[i];
        Offer(tick, keep);
    }
    // Trades still ahead are dropped here, yet count in the result, which is taken from offered
    // and kept.
    Settle(keep, Ignore{}, Ignore{});
    ticks.resize(kept);
    return offered - kept;
}

}  // namespace vc::core::market
