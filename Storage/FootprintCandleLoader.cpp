#include "Storage/FootprintCandleLoader.h"

#include <algorithm>
#include <exception>

#include "Core/Common/AppLog.h"
#include "Storage/FootprintCandleCache.h"
#include "Storage/StorageFailure.h"
#include "Storage/TickStore.h"

namespace vc::storage {

using core::common::AppLog;
using core::market::FootprintCandle;

std::vector<FootprintCandle> FootprintCandleLoader::Load(TickStore& store, const core::market::Instrument& instrument,
                                                         const core::market::Timeframe& timeframe, double from,
                                                         double to) {
    const std::string& symbol = instrument.Symbol;
    const double tickSize = instrument.TickSize;
    FootprintCandleCache* cache = store.FootprintCache();

    // The cached candles from the one holding `from` on; the last of them is rebuilt with the newer
    // ones, as it may have been cut short. When it is the candle holding `from` it is rebuilt whole,
    // so that no open time comes twice.
    double start = from;
    std::vector<FootprintCandle> cached;
    if (cache) {
        const double firstOpen = timeframe.OpenTime(from);
        try {
            cached = cache->Load(symbol, timeframe, tickSize, firstOpen);
        } catch (...) {
            if (!IsStorageFailure(std::current_exception())) throw;
            AppLog::Warning("No se pudo leer la caché de velas footprint de " + symbol, std::current_exception());
            cached.clear();
        }
        if (!cached.empty()) {
            start = cached.back().OpenTime();
            const auto kept = std::find_if(cached.begin(), cached.end(),
                                           [&](const FootprintCandle& c) { return !(c.OpenTime() < start); });
            cached.erase(kept, cached.end());
        }
    }

    std::vector<FootprintCandle> built = store.BuildCandles(symbol, start, to, timeframe, tickSize);

    if (cache) {
        std::vector<FootprintCandle> closed;
        for (const FootprintCandle& candle : built)
            if (FootprintCandleCache::IsClosed(candle, timeframe, to)) closed.push_back(candle);
        try {
            cache->Store(symbol, timeframe, closed, tickSize);
        } catch (...) {
            if (!IsStorageFailure(std::current_exception())) throw;
            AppLog::Warning("No se pudo guardar la caché de velas footprint de " + symbol, std::current_exception());
        }
    }

    if (cached.empty()) return built;
    cached.insert(cached.end(), std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
    return cached;
}

}  // namespace vc::storage
