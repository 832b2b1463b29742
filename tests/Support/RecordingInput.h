/*
 * Ticks, batch sizes and quotes go into lists of their own, while the call log notes the name of
 * each post in arrival order, so a test can check both content and sequence. One mutex covers all
 * four lists, and the readers return copies, so a driver may post from another thread while the
 * test looks.
 */
#pragma once
// A chart input that records what it is given, for the feed driver tests.

#include <mutex>
#include <string>
#include <vector>

#include "Core/Chart/IChartInput.h"

namespace vc::test {

class RecordingInput final : public core::chart::IChartInput {
public:
    struct Quote {
        double Bid, Ask;
    };

    void PostTick(const core::market::Tick& tick) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("tick");
        ticks_.push_back(tick);
    }
    // Batched ticks join the same list as single ones; only the sizes tell them apart. One
    // PostTick followed by a batch of 3 gives four ticks, sizes {3} and calls "tick", "ticks". The
    // batch is dereferenced unchecked, so it must not be null.
    void PostTicks(core::history::TickBatch ticks) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("ticks");
        batchSizes_.push_back(ticks->size());
        ticks_.insert(ticks_.end(), ticks->begin(), ticks->end());
    }
    void PostQuote(double bid, double ask) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("quote");
        quotes_.push_back({bid, ask});
    }
    // The candles of these three posts are dropped; only the call's name is kept.
    void PostHistory(std::vector<core::market::FootprintCandle>) override { Note("history"); }
    void PostRecordedCandles(std::vector<core::market::FootprintCandle>) override { Note("recorded"); }
    void PostMissingCandles(std::vector<core::market::FootprintCandle>) override { Note("missing"); }
    // Drops the data gathered so far but keeps the call log, so what came before and after the
    // reset stays visible in order.
    void Reset(const core::market::Instrument&, const core::market::Timeframe& timeframe) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("reset " + std::string(timeframe.Code));
        ticks_.clear();
        batchSizes_.clear();
        quotes_.clear();
    }

    std::vector<core::market::Tick> Ticks() const {
        std::lock_guard lock(mutex_);
        return ticks_;
    }
    std::vector<std::size_t> BatchSizes() const {
        std::lock_guard lock(mutex_);
        return batchSizes_;
    }
    std::vector<Quote> Quotes() const {
        std::lock_guard lock(mutex_);
        return quotes_;
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Unlike Reset, this empties the call log too.
    void Clear() {
        std::lock_guard lock(mutex_);
        ticks_.clear();
        batchSizes_.clear();
        quotes_.clear();
        calls_.clear();
    }

private:
    // Takes the lock itself, so it must not be called with mutex_ already held.
    void Note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<core::market::Tick> ticks_;
    std::vector<std::size_t> batchSizes_;
    std::vector<Quote> quotes_;
    std::vector<std::string> calls_;
};

}  // namespace vc::test
