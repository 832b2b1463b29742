/*
 * The series is cut into chunks that ParallelFor hands out, and each chunk rebuilds the candles it
 * needs and writes only its own entries of one vector sized beforehand. The chunks therefore share
 * no results, just an atomic count of finished chunks for the progress messages. Once the loop
 * returns, the vector moves into the SignalSet.
 */
#include "Core/Replay/SignalSet.h"

#include <algorithm>
#include <atomic>
#include <span>

#include <fmt/format.h>

#include "Core/AutoStrategies/StrongObPlanner.h"
#include "Core/Common/Errors.h"

namespace vc::core::replay {

SignalSet SignalSet::Compute(const CandleSeries& series, const indicators::StrongObSettings& settings,
                             std::int32_t windowCandles, const ReplayProgressSink& progress,
                             std::stop_token cancellation, std::int32_t maxWorkers) {
    if (windowCandles < 1)
        throw common::ArgumentOutOfRangeError(
            fmt::format("La ventana de búsqueda debe tener al menos una vela ({}).", windowCandles));
    const std::int32_t n = series.Count();
    const std::int32_t w = windowCandles;
    std::vector<Signals> byCandle(static_cast<std::size_t>(n));
    // Rounds up so that a partial last chunk is included: 9000 candles make 3 chunks, and an empty
    // series makes none.
    const std::int32_t chunks = (n + ChunkCandles - 1) / ChunkCandles;
    std::atomic<std::int32_t> done{0};
    common::ParallelFor(chunks, maxWorkers, cancellation, [&](std::int32_t c) {
        const std::int32_t start = c * ChunkCandles;
        const std::int32_t end = std::min(start + ChunkCandles, n);
        // Steps back far enough for the chunk's first candle to have a full window: with start
        // 4000 and a window of 150, first is 3851.
        const std::int32_t first = std::max(0, start - w + 1);
        std::vector<market::FootprintCandle> list;
        list.reserve(static_cast<std::size_t>(end - first));
        for (std::int32_t a = first; a < end; ++a) list.push_back(series.ToFootprint(a));
        const std::span<const market::FootprintCandle> all(list);
        for (std::int32_t a = start; a < end; ++a) {
            // k counts the list's candles up to and including a, and off drops those too old for
            // the window. With first 3851 and a window of 150, candle 4001 has k 151 and off 1.
            const std::int32_t k = a - first + 1;
            const std::int32_t off = std::max(0, k - w);
            const auto window = all.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(k - off));
            const auto found = autostrategies::StrongObPlanner::Signals(window, settings);
            // Leaves the entry as none, so a stored list is never empty.
            if (found.empty()) continue;
            std::vector<ObSignal> signals;
            signals.reserve(found.size());
            // ConfirmedIndex counts from the window's start; adding off and first turns it into an
            // index of the series, so 10 becomes 10 + 3851 + 1 = 3862.
            for (const auto& s : found) signals.push_back({s.Block, s.ConfirmedIndex + first + off});
            byCandle[static_cast<std::size_t>(a)] = std::move(signals);
        }
        const std::int32_t finished = done.fetch_add(1) + 1;
        if (progress)
            progress({fmt::format("Buscando Strong OB ({} de {} bloques)", finished, chunks),
                      static_cast<double>(done.load()) / chunks});
    });
    return SignalSet(settings, std::move(byCandle));
}

}  // namespace vc::core::replay
