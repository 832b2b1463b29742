#pragma once
// Pages through one window of trade ticks with a batch fetcher: pages that end inside a second
// restart at that second and skip what they already have, stretches without trades are jumped
// over, and the number of requests is bounded. A full page that lies wholly in one second leaves
// the rest of that second unfetched (pages start at whole seconds): the run counts it as skipped
// and is not complete.

#include <functional>
#include <span>

#include <boost/asio/awaitable.hpp>

#include "Core/History/BackfillResult.h"
#include "Core/History/TickBatchFetcher.h"
#include "Core/Market/Tick.h"

namespace vc::core::history {

class TickBackfill {
public:
    static constexpr int TicksPerRequest = 1000;
    static constexpr int MaxRequests = 1500;
    static constexpr double StalledCursorAdvanceSeconds = 1.0;
    static constexpr double EmptyBatchJumpSeconds = 1800.0;
    static constexpr int MaxConsecutiveEmptyBatches = 3;

    using ProgressCallback = std::function<void(double fraction)>;
    using StopPredicate = std::function<bool()>;
    using BatchCallback = std::function<void(std::span<const market::Tick> ticks)>;

    // The ticks of [start, end). Progress gets fractions up to 1; shouldStop is polled before every
    // request; onBatch, when given, gets every non-empty run of new ticks inside the window as it
    // arrives. An error of the fetcher ends the run and is raised by the returned operation; ticks
    // already handed to onBatch stay delivered.
    static boost::asio::awaitable<BackfillResult> FetchTradeTicksAsync(TickBatchFetcher fetch, double start,
                                                                       double end, ProgressCallback reportProgress,
                                                                       StopPredicate shouldStop,
                                                                       int maxRequests = MaxRequests,
                                                                       BatchCallback onBatch = {});
};

}  // namespace vc::core::history
