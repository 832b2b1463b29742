/*
 * Turns days of ticks into candles held as parallel columns, one entry per candle across all days.
 * Build reads the days from a tape through ParallelFor and FromTicks takes days already loaded;
 * both pass each day through BuildDay and join the parts in Combine. Each day is bucketed on its
 * own, so no candle spans two days. Prices stay whole ticks until ToFootprint scales them.
 */
#include "Core/Replay/CandleSeries.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::replay {

CandleSeries CandleSeries::Build(const TickTape& tape, std::chrono::year_month_day from, std::chrono::year_month_day to,
                                 std::int32_t timeframeSeconds, double tickSize, const ReplayProgressSink& progress,
                                 std::stop_token cancellation, std::int32_t maxWorkers) {
    if (timeframeSeconds < 1)
        throw common::ArgumentOutOfRangeError(
            fmt::format("La duración de la vela debe ser de al menos un segundo ({}).", timeframeSeconds));
    std::vector<std::chrono::year_month_day> dates;
    // Both ends are included; a range that matches no day gives an empty series.
    for (const auto& date : tape.Days())
        if (from <= date && date <= to) dates.push_back(date);
    const auto n = static_cast<std::int32_t>(dates.size());
    // Each pass writes only its own slot, so the slots need no lock and the days keep the tape's
    // order whichever finishes first.
    std::vector<std::optional<DayCandles>> slots(dates.size());
    std::atomic<std::int32_t> done{0};
    common::ParallelFor(n, maxWorkers, cancellation, [&](std::int32_t i) {
        const auto i_ = static_cast<std::size_t>(i);
        if (const auto day = tape.Read(dates[i_])) slots[i_] = BuildDay(*day, timeframeSeconds);
        // fetch_add returns the count before this day, so days finishing together still report
        // different numbers. Days that gave no data count too.
        const std::int32_t finished = done.fetch_add(1) + 1;
        if (progress)
            progress({fmt::format("Leyendo ticks y construyendo velas ({} de {} días)", finished, n),
                      static_cast<double>(done.load()) / std::max(1, n)});
    });
    std::vector<std::chrono::year_month_day> kept;
    std::vector<DayCandles> parts;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // A day without data leaves both lists together, so kept[k] and parts[k] stay the same
        // day. If the second of three dates is absent, the others get day indexes 0 and 1.
        if (!slots[i]) continue;
        kept.push_back(dates[i]);
        parts.push_back(std::move(*slots[i]));
    }
    return Combine(std::move(kept), parts, timeframeSeconds, tickSize);
}

CandleSeries::DayCandles CandleSeries::BuildDay(const TickDay& day, std::int32_t timeframeSeconds) {
    // FromTicks arrives here without Build's check, and a zero length would divide by zero below.
    if (timeframeSeconds < 1)
        throw common::ArgumentOutOfRangeError(
            fmt::format("La duración de la vela debe ser de al menos un segundo ({}).", timeframeSeconds));
    DayCandles out;
    out.Records = day.Count();
    // Widened before multiplying, since more than 2,147,483 seconds would overflow 32 bits as
    // milliseconds.
    const std::int64_t length = static_cast<std::int64_t>(timeframeSeconds) * 1000;
    const double start = static_cast<double>(day.StartUnixMilliseconds()) / 1000;
    const auto milliseconds = day.Milliseconds();
    const auto prices = day.PriceTicks();
    std::int64_t previous = -1;
    for (std::int32_t i = 0; i < day.Count(); ++i) {
        const auto i_ = static_cast<std::size_t>(i);
        // Buckets count from the day's start: with 60-second candles, a tick at 125,000 ms falls
        // in bucket 2, whose candle opens 120 seconds after the start.
        const std::int64_t bucket = milliseconds[i_] / length;
        const std::int32_t p = prices[i_];
        // Only neighbouring ticks are compared, so the ticks must come in time order: buckets 3,
        // 4, 3 would give three candles. A bucket without ticks gets no candle, which leaves a gap
        // in the open times. The emptiness test keeps back() off empty columns.
        if (bucket == previous && !out.Close.empty()) {
            if (p > out.High.back()) out.High.back() = p;
            if (p < out.Low.back()) out.Low.back() = p;
            out.Close.back() = p;
        } else {
            out.OpenTimes.push_back(static_cast<double>(timeframeSeconds) * static_cast<double>(bucket) + start);
            out.Open.push_back(p);
            out.High.push_back(p);
            out.Low.push_back(p);
            out.Close.push_back(p);
            out.FirstTick.push_back(i);
        }
        previous = bucket;
    }
    return out;
}

// The pointers must not be null. A day without ticks still keeps its date and a record count of
// zero, though it adds no candles.
CandleSeries CandleSeries::FromTicks(std::span<const std::shared_ptr<const TickDay>> days,
                                     std::int32_t timeframeSeconds, double tickSize) {
    std::vector<std::chrono::year_month_day> dates;
    std::vector<DayCandles> parts;
    for (const auto& day : days) {
        dates.push_back(day->Date());
        parts.push_back(BuildDay(*day, timeframeSeconds));
    }
    return Combine(std::move(dates), parts, timeframeSeconds, tickSize);
}

// The days and parts must match one to one in the same order, because dayIndex_ holds the position
// k shared by days_ and dayRecords_.
CandleSeries CandleSeries::Combine(std::vector<std::chrono::year_month_day> days, std::span<const DayCandles> parts,
                                   std::int32_t timeframeSeconds, double tickSize) {
    CandleSeries s;
    s.timeframeSeconds_ = timeframeSeconds;
    s.tickSize_ = tickSize;
    s.days_ = std::move(days);
    std::size_t n = 0;
    for (const DayCandles& part : parts) n += part.OpenTimes.size();
    s.openTimes_.reserve(n);
    for (auto* column : {&s.open_, &s.high_, &s.low_, &s.close_, &s.dayIndex_, &s.firstTick_}) column->reserve(n);
    s.dayRecords_.reserve(parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const DayCandles& part = parts[k];
        s.dayRecords_.push_back(part.Records);
        s.openTimes_.insert(s.openTimes_.end(), part.OpenTimes.begin(), part.OpenTimes.end());
        s.open_.insert(s.open_.end(), part.Open.begin(), part.Open.end());
        s.high_.insert(s.high_.end(), part.High.begin(), part.High.end());
        s.low_.insert(s.low_.end(), part.Low.begin(), part.Low.end());
        s.close_.insert(s.close_.end(), part.Close.begin(), part.Close.end());
        s.firstTick_.insert(s.firstTick_.end(), part.FirstTick.begin(), part.FirstTick.end());
        s.dayIndex_.insert(s.dayIndex_.end(), part.OpenTimes.size(), static_cast<std::int32_t>(k));
    }
    return s;
}

// One past the candle's last tick, counted within its day. firstTick_ starts again at 0 each day,
// so a day's last candle must end at the day's record count, not at the next candle's first tick.
// With first ticks 0, 180 and 420 in a day of 500, the ends are 180, 420 and 500. The index must
// be from 0 to Count() - 1.
std::int32_t CandleSeries::EndTick(std::int32_t i) const noexcept {
    const auto i_ = static_cast<std::size_t>(i);
    if (i + 1 < Count() && dayIndex_[i_ + 1] == dayIndex_[i_]) return firstTick_[i_ + 1];
    return dayRecords_[static_cast<std::size_t>(dayIndex_[i_])];
}

// Scales whole ticks to prices: 18,000 ticks of 0.25 become 4,500. The index is not checked.
market::FootprintCandle CandleSeries::ToFootprint(std::int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    return market::FootprintCandle(openTimes_[i], open_[i] * tickSize_, high_[i] * tickSize_, low_[i] * tickSize_,
                                   close_[i] * tickSize_, tickSize_);
}

}  // namespace vc::core::replay
