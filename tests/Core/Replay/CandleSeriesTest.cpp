/*
 * Checks how trades recorded in day tapes become candles, and how trading signals are found over
 * those candles. Days written by hand pin down the bucket edges and record indexes, then tapes in
 * a temporary folder go through the whole build with its date range and progress reports. One
 * seeded walk is fed to both the tape path and the live chart engine, whose closed candles must
 * match. Another walk, made directly as candles, goes through the signal search and is compared
 * with a plain search repeated for each candle.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Core/AutoStrategies/StrongObPlanner.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Tick.h"
#include "Core/Market/Timeframes.h"
#include "Core/Replay/CandleSeries.h"
#include "Core/Replay/SignalSet.h"
#include "Core/Replay/TickTape.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Support/EngineWaits.h"
#include "Support/TempFolder.h"
#include "Support/UtcTime.h"

using namespace std::chrono;
using vc::core::market::Tick;
using vc::core::replay::CandleSeries;
using vc::core::replay::ReplayProgress;
using vc::core::replay::SignalSet;
using vc::core::replay::TickDay;
using vc::core::replay::TickTape;
using vc::core::replay::TickTapeWriter;
using vc::test::TempFolder;
using vc::test::Utc;

namespace candle_series_test {

constexpr double Tick025 = 0.25;
constexpr year_month_day Mar3{year{2025}, March, day{3}};
constexpr year_month_day Mar4{year{2025}, March, day{4}};

// A day of records given as (milliseconds of the day, price in ticks).
std::shared_ptr<const TickDay> Day(year_month_day date, const std::vector<std::pair<std::int32_t, std::int32_t>>& records) {
    std::vector<std::int32_t> ms, prices, volumes;
    for (const auto& [m, p] : records) {
        ms.push_back(m);
        prices.push_back(p);
        volumes.push_back(1);
    }
    return std::make_shared<const TickDay>(date, ms, prices, volumes);
}

// The last instant of a day, 23:59:59.999, is 86,399,999 ms and fits an int32. At(9, 0, 59, 999)
// gives 32,459,999, one millisecond short of the 09:01 bucket.
constexpr std::int32_t At(int h, int m, int s = 0, int ms = 0) { return ((h * 60 + m) * 60 + s) * 1000 + ms; }

// Progress reports, from any thread.
struct ProgressLog {
    // Guards the appends to Reports, since a sink may be called from several threads. The tests
    // read Reports without it, after the call that got the sink has returned.
    std::mutex Mutex;
    std::vector<ReplayProgress> Reports;
    // The returned sink holds a pointer to this log, so the log must outlive the call that reports
    // into it.
    vc::core::replay::ReplayProgressSink Sink() {
        return [this](const ReplayProgress& p) {
            std::lock_guard lock(Mutex);
            Reports.push_back(p);
        };
    }
};

TEST(CandleSeriesTest, BuildDayAlignsCandlesOnTheTimeframeFromMidnight) {
    // One bucket: one candle with the first and last prices and the extremes.
    const auto one = CandleSeries::BuildDay(
        *Day(Mar3, {{At(9, 0, 1), 100}, {At(9, 0, 5), 104}, {At(9, 0, 9), 97}, {At(9, 0, 30), 101}}), 60);
    // The last two values are the index of the candle's first record, 0, and the day's record
    // count, 4. Open 100 and close 101 follow record order, while 104 and 97 are the extremes.
    EXPECT_EQ(one, (CandleSeries::DayCandles{{Utc(2025, 3, 3, 9, 0)}, {100}, {104}, {97}, {101}, {0}, 4}));

    // 09:00:59.999 and 09:01:00.000 are two candles; a gap of several minutes makes no empty ones.
    const auto split = CandleSeries::BuildDay(
        *Day(Mar3, {{At(9, 0, 59, 999), 100}, {At(9, 1, 0, 0), 101}, {At(9, 1, 30), 99}, {At(9, 7, 10), 103}}), 60);
    EXPECT_EQ(split.OpenTimes, (std::vector<double>{Utc(2025, 3, 3, 9, 0), Utc(2025, 3, 3, 9, 1), Utc(2025, 3, 3, 9, 7)}));
    EXPECT_EQ(split.FirstTick, (std::vector<std::int32_t>{0, 1, 3}));
    EXPECT_EQ(split.Low, (std::vector<std::int32_t>{100, 99, 103}));
    EXPECT_EQ(split.Close, (std::vector<std::int32_t>{100, 99, 103}));

    // A timeframe that does not divide the day: the last candle ends at midnight.
    const auto odd = CandleSeries::BuildDay(*Day(Mar3, {{At(23, 59, 59), 100}}), 7 * 60);
    // 23:59:59 is second 86,399, and 86,399 / 420 rounds down to 205, so the candle opens at
    // second 86,100, which is 23:55. Seven full minutes would run to 00:02 of the next day.
    EXPECT_EQ(odd.OpenTimes, (std::vector<double>{Utc(2025, 3, 3) + 205 * 420.0}));
    EXPECT_THROW(CandleSeries::BuildDay(*Day(Mar3, {{0, 1}}), 0), vc::core::common::ArgumentOutOfRangeError);
}

TEST(CandleSeriesTest, BuildReadsTheTapesOfTheRangeWithProgressAndCombinesTheDays) {
    TempFolder folder;
    const auto write = [&](year_month_day date, std::vector<Tick> ticks) {
        TickTapeWriter::Write(folder.Path(), "MES", date, ticks, Tick025);
    };
    write(Mar3, {{Utc(2025, 3, 3, 9, 0, 10), 25.00, 1}, {Utc(2025, 3, 3, 9, 1, 10), 25.50, 1}});
    write(Mar4, {{Utc(2025, 3, 4, 10, 0, 0), 26.00, 1}, {Utc(2025, 3, 4, 10, 0, 30), 26.25, 1}});
    // Lies outside the requested range, so a build that ran past its end date would show a third
    // day and a fourth candle.
    write(year_month_day{year{2025}, March, day{5}}, {{Utc(2025, 3, 5, 10, 0, 0), 27.00, 1}});
    const TickTape tape(folder.Path(), "MES");

    ProgressLog log;
    // Both ends of the range are included: 3 March gives the candles 09:00 and 09:01, and 4 March
    // gives one, since its ticks at 10:00:00 and 10:00:30 share a minute.
    const CandleSeries s = CandleSeries::Build(tape, Mar3, Mar4, 60, Tick025, log.Sink(), {});
    EXPECT_EQ(s.Days(), (std::vector<year_month_day>{Mar3, Mar4}));
    EXPECT_EQ(s.Count(), 3);
    // DayIndex points into Days(), while FirstTick starts again at 0 with the first candle of each
    // day. A record is therefore found by day and index together, not by FirstTick alone.
    EXPECT_EQ(std::vector<std::int32_t>(s.DayIndex().begin(), s.DayIndex().end()), (std::vector<std::int32_t>{0, 0, 1}));
    EXPECT_EQ(std::vector<std::int32_t>(s.FirstTick().begin(), s.FirstTick().end()), (std::vector<std::int32_t>{0, 1, 0}));
    EXPECT_EQ(std::vector<std::int32_t>(s.DayRecords().begin(), s.DayRecords().end()), (std::vector<std::int32_t>{2, 2}));
    EXPECT_EQ(s.EndTick(0), 1);
    EXPECT_EQ(s.EndTick(1), 2);  // the day's last candle ends with the day's records
    EXPECT_EQ(s.EndTick(2), 2);
    const auto candle = s.ToFootprint(2);
    EXPECT_EQ(candle.OpenTime(), Utc(2025, 3, 4, 10, 0));
    EXPECT_EQ(candle.Open(), 26.00);
    EXPECT_EQ(candle.High(), 26.25);
    EXPECT_EQ(candle.TickSize(), Tick025);
    ASSERT_EQ(log.Reports.size(), 2u);
    EXPECT_EQ(log.Reports.back().Fraction, 1.0);
    for (const ReplayProgress& p : log.Reports)
        EXPECT_TRUE(p.Message == "Leyendo ticks y construyendo velas (1 de 2 días)" ||
                    p.Message == "Leyendo ticks y construyendo velas (2 de 2 días)")
            << p.Message;

    // One day: its report has the whole fraction. No day in the range, or the range reversed:
    // nothing read, nothing reported.
    ProgressLog single;
    EXPECT_EQ(CandleSeries::Build(tape, Mar4, Mar4, 60, Tick025, single.Sink(), {}).Count(), 1);
    EXPECT_EQ(single.Reports, (std::vector<ReplayProgress>{{"Leyendo ticks y construyendo velas (1 de 1 días)", 1.0}}));
    ProgressLog none;
    const auto empty = CandleSeries::Build(tape, year_month_day{year{2024}, January, day{1}},
                                           year_month_day{year{2024}, December, day{31}}, 60, Tick025, none.Sink(), {});
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_TRUE(empty.Days().empty());
    EXPECT_TRUE(none.Reports.empty());
    EXPECT_EQ(CandleSeries::Build(tape, Mar4, Mar3, 60, Tick025, {}, {}).Count(), 0);

    // A day whose tape vanished after discovery is left out.
    std::filesystem::remove(tape.FileFor(Mar3));
    const CandleSeries gone = CandleSeries::Build(tape, Mar3, Mar4, 60, Tick025, {}, {});
    EXPECT_EQ(gone.Days(), (std::vector<year_month_day>{Mar4}));
    // Day indexes count the days that were kept: 4 March, index 1 in the first build, is now 0.
    EXPECT_EQ(gone.DayIndex()[0], 0);
}

// The live chart engine and the backtest aggregate a day's trades into the same candles.
TEST(CandleSeriesTest, ATapeDayGivesTheClosedCandlesOfTheLiveChartEngine) {
    std::mt19937 rng(3);
    std::vector<Tick> ticks;
    std::int32_t price = 20000;
    for (int i = 0; i < 6000; ++i) {
        price += static_cast<std::int32_t>(rng() % 5) - 2;
        // Times must not go back. The step is 1.7 s and the jitter stays below 1 s, so neighbours
        // are at least 0.701 s apart. The last tick falls just before 15:50, inside the same UTC
        // day.
        ticks.push_back({Utc(2025, 3, 3, 13, 0) + i * 1.7 + (rng() % 1000) / 1000.0, price * Tick025, 1.0 + rng() % 4});
    }
    TempFolder folder;
    TickTapeWriter::Write(folder.Path(), "MES", Mar3, ticks, Tick025);
    const auto day = TickTape(folder.Path(), "MES").Read(Mar3);
    ASSERT_TRUE(day);
    for (const auto* timeframe : {&vc::core::market::Timeframes::M1, &vc::core::market::Timeframes::M5}) {
        const CandleSeries series = CandleSeries::FromTicks(std::span(&day, 1), timeframe->Seconds, Tick025);
        vc::core::chart::ChartEngine engine(vc::core::market::Instruments::Get("MES"), *timeframe, 0);
        engine.PostTicks(std::make_shared<const std::vector<Tick>>(ticks));
        const auto snapshot = vc::test::Flushed(engine);
        ASSERT_TRUE(snapshot);
        const auto& candles = snapshot->Candles;
        const std::int32_t closed = candles.Count() - (candles.Live() ? 1 : 0);
        // The series also holds the candle that is still open in the engine, hence the extra one.
        // The walk covers 13:00 to 15:50 without an empty minute: 170 one-minute candles, 169 of
        // them closed.
        ASSERT_EQ(closed + 1, series.Count()) << timeframe->Code;
        for (std::int32_t i = 0; i < closed; ++i) {
            const auto& c = candles[i];
            const auto i_ = static_cast<std::size_t>(i);
            ASSERT_EQ(c.OpenTime(), series.OpenTimes()[i_]) << timeframe->Code << " " << i;
            EXPECT_EQ(c.Open(), series.Open()[i_] * Tick025);
            EXPECT_EQ(c.High(), series.High()[i_] * Tick025);
            EXPECT_EQ(c.Low(), series.Low()[i_] * Tick025);
            EXPECT_EQ(c.Close(), series.Close()[i_] * Tick025);
        }
    }
}

// A series of n one-minute candles of a walk with strong moves, built without tapes.
CandleSeries WalkSeries(std::int32_t n) {
    std::mt19937 rng(7);
    CandleSeries::DayCandles part;
    std::int32_t price = 20000;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t body = static_cast<std::int32_t>(rng() % 17) - 8;
        const std::int32_t open = price, close = price + body;
        part.OpenTimes.push_back(Utc(2025, 3, 3) + 60.0 * i);
        part.Open.push_back(open);
        part.Close.push_back(close);
        part.High.push_back(std::max(open, close) + static_cast<std::int32_t>(rng() % 3));
        part.Low.push_back(std::min(open, close) - static_cast<std::int32_t>(rng() % 3));
        part.FirstTick.push_back(i);
        price = close;
    }
    part.Records = n;
    return CandleSeries::Combine({Mar3}, std::span(&part, 1), 60, Tick025);
}

TEST(CandleSeriesTest, SignalsOfEachCandleComeFromTheWindowEndingAtItInChunks) {
    const CandleSeries series = WalkSeries(4001);
    const vc::core::indicators::StrongObSettings ob;
    ProgressLog log;
    const SignalSet set = SignalSet::Compute(series, ob, SignalSet::WindowCandles, log.Sink(), {});
    EXPECT_EQ(set.Settings(), ob);
    ASSERT_EQ(set.ByCandle().size(), 4001u);
    EXPECT_FALSE(set.ByCandle()[0]);
    EXPECT_FALSE(set.ByCandle()[1]);

    std::vector<vc::core::market::FootprintCandle> all;
    for (std::int32_t i = 0; i < series.Count(); ++i) all.push_back(series.ToFootprint(i));
    int found = 0;
    // Candle 200 is seen over candles 51 to 200, candle 4000 (second chunk) over 3851 to 4000.
    for (std::int32_t a = 0; a < series.Count(); ++a) {
        // The window is shorter at the start of the series. Once full it holds 150 candles: for
        // candle 200 the first is 200 - 150 + 1 = 51.
        const std::int32_t first = std::max(0, a - SignalSet::WindowCandles + 1);
        std::vector<vc::core::replay::ObSignal> expected;
        const auto window = std::span(all).subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(a - first + 1));
        // The planner counts confirmations from the start of the window it is given, so first is
        // added to get the index in the series: 149 in the window of candle 200 becomes 200.
        for (const auto& s : vc::core::autostrategies::StrongObPlanner::Signals(window, ob))
            expected.push_back({s.Block, s.ConfirmedIndex + first});
        // A candle without signals holds no value, which is compared here as an empty list. The
        // loop below checks that an empty list is never stored.
        ASSERT_EQ(set.ByCandle()[static_cast<std::size_t>(a)].value_or(std::vector<vc::core::replay::ObSignal>{}),
                  expected)
            << a;
    }
    for (const auto& entry : set.ByCandle()) {
        if (!entry) continue;
        EXPECT_FALSE(entry->empty());
        ++found;
    }
    // With no signal at all, the comparisons above would prove nothing.
    EXPECT_GT(found, 0);

    ASSERT_EQ(log.Reports.size(), 2u);
    EXPECT_EQ(log.Reports.back().Fraction, 1.0);
    EXPECT_TRUE(log.Reports.back().Message == "Buscando Strong OB (2 de 2 bloques)" ||
                log.Reports.front().Message == "Buscando Strong OB (2 de 2 bloques)");

    // An empty series has no chunk to search, so it gives no entries and no report.
    ProgressLog nothing;
    EXPECT_TRUE(SignalSet::Compute(CandleSeries{}, ob, SignalSet::WindowCandles, nothing.Sink(), {}).ByCandle().empty());
    EXPECT_TRUE(nothing.Reports.empty());
}

}  // namespace candle_series_test
