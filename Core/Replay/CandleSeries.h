#pragma once
// The candles of a backtest, built from the tick tapes of a date range: fixed-length time candles
// aligned on whole multiples of the timeframe counted from 00:00 UTC of each tape day (an interval
// without trades has no candle), kept as parallel arrays of prices in ticks. Each candle remembers
// its tape day and the index of its first record in that day, so that the simulation can replay
// exactly the trades that formed it; each day remembers how many records it had, so that a day
// rewritten since is never read past them. Immutable after construction; safe to share.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "Core/Common/ParallelFor.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Replay/ReplayProgress.h"
#include "Core/Replay/TickDay.h"
#include "Core/Replay/TickTape.h"

namespace vc::core::replay {

class CandleSeries {
public:
    // The candles of one tape day, in time order.
    struct DayCandles {
        std::vector<double> OpenTimes;
        std::vector<std::int32_t> Open, High, Low, Close, FirstTick;
        std::int32_t Records = 0;  // records of the day's tape the candles were built from

        bool operator==(const DayCandles&) const = default;
    };

    CandleSeries() = default;

    // The days of the tape from `from` to `to` (inclusive), one parallel iteration per day on at
    // most maxWorkers threads, reporting "Leyendo ticks y construyendo velas (d de n días)" after
    // each. A day that cannot be read any more is left out. An OperationCanceledError once the
    // token is signalled; read errors reach the caller after the loop has stopped.
    static CandleSeries Build(const TickTape& tape, std::chrono::year_month_day from, std::chrono::year_month_day to,
                              std::int32_t timeframeSeconds, double tickSize, const ReplayProgressSink& progress,
                              std::stop_token cancellation,
                              std::int32_t maxWorkers = common::DefaultParallelWorkers());

    // An ArgumentOutOfRangeError for a timeframe under one second.
    static DayCandles BuildDay(const TickDay& day, std::int32_t timeframeSeconds);

    // The days in the given order, unfiltered, without progress.
    static CandleSeries FromTicks(std::span<const std::shared_ptr<const TickDay>> days, std::int32_t timeframeSeconds,
                                  double tickSize);

    // Per-day results joined in order; the parts' positions become the candles' day indexes.
    static CandleSeries Combine(std::vector<std::chrono::year_month_day> days, std::span<const DayCandles> parts,
                                std::int32_t timeframeSeconds, double tickSize);

    std::int32_t TimeframeSeconds() const noexcept { return timeframeSeconds_; }
    double TickSize() const noexcept { return tickSize_; }
    const std::vector<std::chrono::year_month_day>& Days() const noexcept { return days_; }
    // Records of each day's tape when the series was built, by day index.
    std::span<const std::int32_t> DayRecords() const noexcept { return dayRecords_; }
    std::span<const double> OpenTimes() const noexcept { return openTimes_; }
    // Prices in ticks: price = value × TickSize.
    std::span<const std::int32_t> Open() const noexcept { return open_; }
    std::span<const std::int32_t> High() const noexcept { return high_; }
    std::span<const std::int32_t> Low() const noexcept { return low_; }
    std::span<const std::int32_t> Close() const noexcept { return close_; }
    std::span<const std::int32_t> DayIndex() const noexcept { return dayIndex_; }
    std::span<const std::int32_t> FirstTick() const noexcept { return firstTick_; }
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(openTimes_.size()); }

    // One past the last record of candle i in its day: the next candle's first record when it is of
    // the same day, else the day's record count.
    std::int32_t EndTick(std::int32_t i) const noexcept;

    // The candle as a FootprintCandle without volume or price levels.
    market::FootprintCandle ToFootprint(std::int32_t index) const;

private:
    std::int32_t timeframeSeconds_ = 0;
    double tickSize_ = 0;
    std::vector<std::chrono::year_month_day> days_;
    std::vector<std::int32_t> dayRecords_;
    std::vector<double> openTimes_;
    std::vector<std::int32_t> open_, high_, low_, close_, dayIndex_, firstTick_;
};

}  // namespace vc::core::replay
