/*
 * Looks up a live market by symbol and tick size, or makes one without a seed, under one lock so
 * that simultaneous callers get the same one.
 */
#include "App/Feeds/SimulatedMarkets.h"

#include "App/Feeds/SimulatedMarketFeed.h"

namespace vc::app::feeds {

std::shared_ptr<SimulatedMarketFeed> SimulatedMarkets::For(const core::market::Instrument& instrument,
                                                           const std::function<double()>& now,
                                                           std::chrono::milliseconds burstPeriod) {
    std::lock_guard lock(mutex_);
    // Held weakly: once the last owner lets go, the entry stays but locks to null and is filled
    // again.
    std::weak_ptr<SimulatedMarketFeed>& held = feeds_[{instrument.Symbol, instrument.TickSize}];
    std::shared_ptr<SimulatedMarketFeed> feed = held.lock();
    if (!feed) {
        feed = std::make_shared<SimulatedMarketFeed>(instrument, std::nullopt, now, burstPeriod);
        held = feed;
    }
    return feed;
}

}  // namespace vc::app::feeds
