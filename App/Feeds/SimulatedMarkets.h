#pragma once
// The simulated markets of every window of the program: one per instrument, shared by each window
// that shows it while any does, so that two windows on one contract show one market. A window
// given a seed has a market of its own (SimulatedFeedDriver). Thread-safe.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "Core/Market/Instrument.h"

namespace vc::app::feeds {

class SimulatedMarketFeed;

class SimulatedMarkets {
public:
    // The instrument's market under way, else a new one made with this clock and burst period.
    std::shared_ptr<SimulatedMarketFeed> For(const core::market::Instrument& instrument, const std::function<double()>& now,
                                             std::chrono::milliseconds burstPeriod);

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, double>, std::weak_ptr<SimulatedMarketFeed>> feeds_;
};

}  // namespace vc::app::feeds
