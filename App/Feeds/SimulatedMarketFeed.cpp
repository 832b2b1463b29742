/*
 * Makes one market and hands its bursts to the attached inputs. Everything that touches the market
 * or the input list runs under mutex_, which is what places a set-up wholly before or after a
 * burst. Attach and Detach take control_ first and mutex_ second, and start or stop the timer with
 * mutex_ released. Callbacks and inputs run under mutex_, so they must not call back into the
 * feed's locking methods.
 */
#include "App/Feeds/SimulatedMarketFeed.h"

#include <algorithm>

#include "Core/Common/ThreadName.h"

namespace vc::app::feeds {

using core::market::Tick;

SimulatedMarketFeed::SimulatedMarketFeed(const core::market::Instrument& instrument, std::optional<std::int32_t> seed,
                                         std::function<double()> now, std::chrono::milliseconds burstPeriod)
    : instrument_(instrument), seed_(seed), now_(std::move(now)), burstPeriod_(burstPeriod) {}

SimulatedMarketFeed::~SimulatedMarketFeed() { timer_.Stop(true); }

void SimulatedMarketFeed::Prepare(Cuts cuts) {
    std::lock_guard lock(mutex_);
    if (market_ || preparing_.valid()) return;
    // The start time is read here, on the caller's thread, and the task works on copies, so it
    // touches no member while it runs.
    preparing_ = std::async(std::launch::async, [instrument = instrument_, seed = seed_, start = now_(),
                                                  cuts = std::move(cuts)] {
        core::common::SetCurrentThreadName("mercado simulado");
        auto market = std::make_unique<core::chart::SimulatedMarket>(instrument, seed, start);
        // Cut once here, the market keeps them: later cuts are copies.
        for (const auto& [cut, count] : cuts) market->Candles(cut, count);
        return market;
    });
}

// The caller holds mutex_. A failure while preparing is rethrown by get(), which also empties the
// future, so the next call makes the market on the spot.
core::chart::SimulatedMarket& SimulatedMarketFeed::MarketLocked() {
    if (!market_ && preparing_.valid()) market_ = preparing_.get();
    if (!market_) market_ = std::make_unique<core::chart::SimulatedMarket>(instrument_, seed_, now_());
    return *market_;
}

void SimulatedMarketFeed::Attach(core::chart::IChartInput& input, const Use& setUp) {
    std::lock_guard control(control_);
    {
        std::lock_guard lock(mutex_);
        // Set up before it is listed: if this throws, the input is not added.
        setUp(MarketLocked());
        if (std::find(inputs_.begin(), inputs_.end(), &input) == inputs_.end()) inputs_.push_back(&input);
    }
    if (!timer_.Running()) timer_.Start(burstPeriod_, [this] { EmitBurst(); }, "simulador");
}

void SimulatedMarketFeed::Detach(core::chart::IChartInput& input) {
    std::lock_guard control(control_);
    bool none = false;
    {
        std::lock_guard lock(mutex_);
        inputs_.erase(std::remove(inputs_.begin(), inputs_.end(), &input), inputs_.end());
        none = inputs_.empty();
    }
    // Outside mutex_, because the timer's callback takes it: waiting here for a running burst
    // while holding it would block both.
    if (none) timer_.Stop(true);
}

bool SimulatedMarketFeed::WhileAttached(const core::chart::IChartInput& input, const Use& use) {
    std::lock_guard lock(mutex_);
    if (!market_ || std::find(inputs_.begin(), inputs_.end(), &input) == inputs_.end()) return false;
    use(*market_);
    return true;
}

void SimulatedMarketFeed::EmitBurst(core::chart::IChartInput* also) {
    std::lock_guard lock(mutex_);
    if (!market_) return;
    std::vector<Tick> made = market_->Burst(now_());
    if (made.empty()) return;
    const double last = made.back().Price;
    // One immutable vector is shared by the inputs; the last price was read above, before the move
    // emptied `made`.
    const auto burst = std::make_shared<const std::vector<Tick>>(std::move(made));
    const auto post = [&](core::chart::IChartInput& input) {
        input.PostTicks(burst);
        input.PostQuote(last, last + instrument_.TickSize);
    };
    for (core::chart::IChartInput* input : inputs_) post(*input);
    // An input already listed got the burst in the loop and must not get it twice.
    if (also && std::find(inputs_.begin(), inputs_.end(), also) == inputs_.end()) post(*also);
}

}  // namespace vc::app::feeds
