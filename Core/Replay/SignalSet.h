#pragma once
// The strong order-block signals of a backtest series: for every candle, what the live order-block
// strategy's signal search sees at that candle's close over the last WindowCandles candles ending
// there (fewer at the start). The search runs in parallel over chunks of ChunkCandles candles;
// each chunk turns its candles, plus the window's overlap before it, into FootprintCandles once
// and moves a view over them, never copying a window. Immutable after construction.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "Core/Common/ParallelFor.h"
#include "Core/Indicators/Structure/StrongObSettings.h"
#include "Core/Replay/CandleSeries.h"
#include "Core/Replay/ObSignal.h"
#include "Core/Replay/ReplayProgress.h"

namespace vc::core::replay {

class SignalSet {
public:
    static constexpr std::int32_t WindowCandles = 150;

    // Entry i: none, or the non-empty list of signals found at the close of candle i.
    using Signals = std::optional<std::vector<ObSignal>>;

    SignalSet(indicators::StrongObSettings settings, std::vector<Signals> byCandle)
        : settings_(std::move(settings)), byCandle_(std::move(byCandle)) {}

    // Reports "Buscando Strong OB (d de n bloques)" after each chunk. An OperationCanceledError once
    // the token is signalled; errors of a chunk reach the caller after the loop has stopped.
    static SignalSet Compute(const CandleSeries& series, const indicators::StrongObSettings& settings,
                             std::int32_t windowCandles, const ReplayProgressSink& progress,
                             std::stop_token cancellation, std::int32_t maxWorkers = common::DefaultParallelWorkers());

    // The order-block settings the signals were computed with.
    const indicators::StrongObSettings& Settings() const noexcept { return settings_; }
    const std::vector<Signals>& ByCandle() const noexcept { return byCandle_; }

private:
    static constexpr std::int32_t ChunkCandles = 4000;

    indicators::StrongObSettings settings_;
    std::vector<Signals> byCandle_;
};

}  // namespace vc::core::replay
