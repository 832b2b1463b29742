#pragma once

#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::storage {

class TickStore;

// The footprint candles of [from, to) from recorded data: the closed candles of the store's
// footprint-candle cache, then the candles rebuilt from the ticks after them, whose closed ones go
// back into the cache while the ticks are read. Works from ticks alone when the cache cannot be
// opened, read or written; errors reading the ticks propagate. Stateless; any thread.
class FootprintCandleLoader {
public:
    static std::vector<core::market::FootprintCandle> Load(TickStore& store, const core::market::Instrument& instrument,
                                                           const core::market::Timeframe& timeframe, double from,
                                                           double to);
};

}  // namespace vc::storage
