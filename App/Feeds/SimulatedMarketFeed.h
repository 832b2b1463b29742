#pragma once
// One simulated market (SimulatedMarket) and its bursts: every chart input that takes them gets
// each burst, the same trades in the same order, with a one-tick quote, so that the charts of two
// windows on one instrument show one market. The market is made on first use, or ahead on a
// thread of its own (Prepare); the bursts run on a timer of their own while any input takes them.
// Thread-safe.

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "App/Feeds/TimerThread.h"
#include "Core/Chart/IChartInput.h"
#include "Core/Chart/SimulatedMarket.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::app::feeds {

class SimulatedMarketFeed {
public:
    // Candles to cut once while the market is made ahead: each timeframe with its count.
    using Cuts = std::vector<std::pair<core::market::Timeframe, int>>;
    using Use = std::function<void(core::chart::SimulatedMarket&)>;

    // `now` gives the current time in epoch seconds; a burst every `burstPeriod`.
    SimulatedMarketFeed(const core::market::Instrument& instrument, std::optional<std::int32_t> seed,
                        std::function<double()> now, std::chrono::milliseconds burstPeriod);
    ~SimulatedMarketFeed();

    SimulatedMarketFeed(const SimulatedMarketFeed&) = delete;
    SimulatedMarketFeed& operator=(const SimulatedMarketFeed&) = delete;

    const core::market::Instrument& Instrument() const noexcept { return instrument_; }

    // Begins making the market (begun now) on a thread of its own, with these candles cut. Does
    // nothing when there is a market or one is being made.
    void Prepare(Cuts cuts);

    // `setUp` runs on the market (made now when there is none, or the prepared one, waited for)
    // between two bursts; from then on the input takes every burst: it misses none after what
    // `setUp` gave it and gets none twice. The bursts start with the first input.
    void Attach(core::chart::IChartInput& input, const Use& setUp);
    // No burst reaches the input once this returns; the bursts stop with the last input.
    void Detach(core::chart::IChartInput& input);
    // `use` on the market between two bursts while the input takes them; false, calling nothing,
    // otherwise.
    bool WhileAttached(const core::chart::IChartInput& input, const Use& use);

    // One burst now (the timer's work), to every input that takes them and to `also`.
    void EmitBurst(core::chart::IChartInput* also = nullptr);

private:
    core::chart::SimulatedMarket& MarketLocked();

    const core::market::Instrument instrument_;
    const std::optional<std::int32_t> seed_;
    const std::function<double()> now_;
    const std::chrono::milliseconds burstPeriod_;
    // Held across Attach and Detach: the timer starts and stops in the order they were asked.
    std::mutex control_;
    // The market and the inputs; a burst is made and posted under it.
    mutable std::mutex mutex_;
    std::unique_ptr<core::chart::SimulatedMarket> market_;
    std::future<std::unique_ptr<core::chart::SimulatedMarket>> preparing_;
    std::vector<core::chart::IChartInput*> inputs_;
    TimerThread timer_;
};

}  // namespace vc::app::feeds
