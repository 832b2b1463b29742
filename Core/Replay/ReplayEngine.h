#pragma once
// The backtest of the automatic order-block strategy over tick tapes. At every candle's close the
// simulation asks the live strategy's own pieces (Madrid trading windows, order guard, order
// capacity, order-block entry planner) which limit brackets would be working, then replays the
// next candles' recorded trades one tape record at a time to fill entries and exit at the stop or
// the target, with fill strictness, stop slippage, commissions and the daily loss limit. Only the
// order-block planner is traded, whatever the strategy key says.
//
// One engine per backtest window keeps the candle series and the signal set of its last run: a run
// that changes only strategy, capital, cost or fill settings skips building them. Not safe for two
// runs at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "Core/Common/ParallelFor.h"
#include "Core/Replay/CandleSeries.h"
#include "Core/Replay/ReplayProgress.h"
#include "Core/Replay/ReplayResult.h"
#include "Core/Replay/ReplaySettings.h"
#include "Core/Replay/SignalSet.h"
#include "Core/Replay/TickDay.h"

namespace vc::core::replay {

class ReplayEngine {
public:
    // A day of the series by its index, reread from disk; null when it cannot be read.
    using DayLoader = std::function<std::shared_ptr<const TickDay>(std::int32_t dayIndex)>;

    // maxWorkers: the threads of the candle builder and the signal search.
    explicit ReplayEngine(std::int32_t maxWorkers = common::DefaultParallelWorkers()) : maxWorkers_(maxWorkers) {}

    // Discovers the tapes, builds or reuses the series and the signals, simulates, and returns the
    // trades, counters and statistics with the wall time of the whole run. An InvalidOperationError
    // "No hay ticks en ese rango de fechas" when the range holds no candle; an
    // OperationCanceledError once the token is signalled; tape read errors reach the caller. A
    // failed run keeps what was cached before; a run that met a day changed or gone since the series
    // was built drops the cache, so the next run rebuilds it.
    ReplayResult Run(const ReplaySettings& settings, const ReplayProgressSink& progress, std::stop_token cancellation);

    // The simulation alone, on inputs the caller holds; Elapsed is zero and nothing is cached.
    static ReplayResult Simulate(const CandleSeries& series, const SignalSet& signals, const ReplaySettings& settings,
                                 const DayLoader& dayOf, const ReplayProgressSink& progress,
                                 std::stop_token cancellation);

private:
    class Simulation;

    std::int32_t maxWorkers_;
    std::shared_ptr<const CandleSeries> series_;
    std::string seriesKey_;
    std::shared_ptr<const SignalSet> signals_;
};

}  // namespace vc::core::replay
