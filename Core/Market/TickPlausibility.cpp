#include "Core/Market/TickPlausibility.h"

#include <algorithm>

namespace vc::core::market {

TickPlausibility::TickPlausibility(Clock now) : feed_(std::make_shared<FeedClock>(std::string(), std::move(now))) {}

TickPlausibility::TickPlausibility(std::shared_ptr<FeedClock> feed)
    : feed_(feed ? std::move(feed) : std::make_shared<FeedClock>()) {}

TickPlausibility::Reading TickPlausibility::FeedNow() const {
    Reading r{feed_->ComputerNow(), feed_->SteadyNow(), 0};
    r.Feed = std::max(feed_->NowFrom(r.Computer, r.Steady), r.Steady + learned_);
    return r;
}

bool TickPlausibility::Judge(const Tick& tick) {
    const double stamp = tick.Timestamp;
    const Reading now = FeedNow();
    clockReading_ = now.Feed;
    if (stamp <= now.Feed + MaxAheadSeconds) {
        if (!held_.empty()) Resolve(now.Feed);
        return true;
    }
    std::size_t run = 0;
    while (run < runs_.size() && !(stamp >= runs_[run].Start - MaxAheadSeconds && stamp <= runs_[run].Start + MaxAheadSeconds))
        ++run;
    if (run == runs_.size()) {
        if (runs_.size() == MaxHeldRuns) {
            ++refusedHeld_;
            return false;
        }
        runs_.push_back({stamp, 0});
    }
    held_.push_back(tick);
    heldRun_.push_back(static_cast<std::uint8_t>(run));
    if (++runs_[run].Count < RunThatMovesReference) return false;

    // A run of trades that agree with one another: the feed's time is theirs, within the bound.
    const double lead = stamp - now.Computer;
    if (lead <= FeedClock::MaxLeadSeconds) {
        learned_ = std::max(learned_, stamp - now.Steady);
        clockReading_ = std::max(clockReading_, stamp);
        feed_->NoteTrades(lead);
        Resolve(clockReading_);
        return false;
    }
    // Beyond what a drifting clock can be: the run's trades are wrong.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < held_.size(); ++i) {
        if (heldRun_[i] == run) {
            ++refusedHeld_;
            continue;
        }
        held_[kept] = held_[i];
        heldRun_[kept] = static_cast<std::uint8_t>(heldRun_[i] > run ? heldRun_[i] - 1 : heldRun_[i]);
        ++kept;
    }
    held_.resize(kept);
    heldRun_.resize(kept);
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(run));
    return false;
}

void TickPlausibility::Resolve(double feed) {
    for (const Tick& t : held_) {
        if (t.Timestamp <= feed + MaxAheadSeconds) released_.push_back(t);
        else ++refusedHeld_;
    }
    held_.clear();
    heldRun_.clear();
    runs_.clear();
}

void TickPlausibility::Reset() noexcept {
    reference_ = 0;
    runStart_ = 0;
    run_ = 0;
    held_.clear();
    heldRun_.clear();
    runs_.clear();
    released_.clear();
    refusedHeld_ = 0;
}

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
    if (reference_ <= 0 && price > 0 && price - price == 0) reference_ = price;
}

std::size_t TickPlausibility::AdmitBatch(std::vector<Tick>& ticks) {
    if (!HasReference()) {
        std::vector<double> prices;
        prices.reserve(ticks.size());
        for (const Tick& t : ticks)
            if (IsWellFormed(t)) prices.push_back(t.Price);
        if (!prices.empty()) {
            const auto middle = prices.begin() + static_cast<std::ptrdiff_t>(prices.size() / 2);
            std::nth_element(prices.begin(), middle, prices.end());
            Seed(*middle);
        }
    }
    // Admitted trades never outnumber those offered so far: they are written back in place.
    std::size_t kept = 0;
    const auto keep = [&](const Tick& t) { ticks[kept++] = t; };
    const std::size_t offered = ticks.size();
    for (std::size_t i = 0; i < offered; ++i) {
        const Tick tick = ticks[i];
        Offer(tick, keep);
    }
    Settle(keep);
    ticks.resize(kept);
    return offered - kept;
}

}  // namespace vc::core::market
