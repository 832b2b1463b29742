/*
 * Checks the simulation that replays recorded trades against waiting orders, first on hand-built
 * candles and then in full runs over tapes on disk. In the first half, a fixture turns short price
 * lists into tape days, a candle series and signals that all describe the same records, and the
 * tests compare fills, exits and order counters. In the second half, three days of a seeded walk
 * are written to a temporary folder. There the progress messages tell which stages ran, and so
 * what the engine took from its cache.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/Tick.h"
#include "Core/Replay/CandleSeries.h"
#include "Core/Replay/ReplayEngine.h"
#include "Core/Replay/SignalSet.h"
#include "Core/Replay/TickTapeWriter.h"
#include "Support/TempFolder.h"
#include "Support/UtcTime.h"

using namespace std::chrono;
using vc::core::brokers::Side;
using vc::core::indicators::SwingOrderBlock;
using vc::core::replay::CandleSeries;
using vc::core::replay::ExitReason;
using vc::core::replay::ObSignal;
using vc::core::replay::ReplayEngine;
using vc::core::replay::ReplayProgress;
using vc::core::replay::ReplayResult;
using vc::core::replay::ReplaySettings;
using vc::core::replay::SignalSet;
using vc::core::replay::TickDay;
using vc::test::Utc;

namespace replay_engine_test {

// One candle of a hand-built series: its UTC open time, the prices (in ticks) of its records, and
// the signals seen at its close.
struct Bar {
    // Bars must come in time order, each in a minute of its own and with at least one price,
    // because signals are matched to candles by position.
    double OpenTime;
    std::vector<std::int32_t> Prices;
    std::vector<ObSignal> Signals = {};
};

// A block whose long entry is `entry` ticks with its stop `risk` ticks below (tick 0.25): the
// entry is one tick above the block's high, the stop the block's middle.
ObSignal Long(double key, std::int32_t entry, std::int32_t risk = 4) {
    // With entry 100 and risk 4 the block spans 93 to 99 ticks: the entry is 99 + 1, and the
    // middle, 96, is the stop. In prices that is a high of 24.75 and a low of 23.25.
    const double high = (entry - 1) * 0.25, low = (entry - 2 * risk + 1) * 0.25;
    return {SwingOrderBlock{true, false, key, std::nullopt, high, low, 2, false, false}, 0};
}

ObSignal Short(double key, std::int32_t entry, std::int32_t risk = 4) {
    const double low = (entry + 1) * 0.25, high = (entry + 2 * risk - 1) * 0.25;
    return {SwingOrderBlock{false, false, key, std::nullopt, high, low, 2, false, false}, 0};
}

// The bars as tape days (one per UTC date, records 100 ms apart inside each candle) with the
// series and signal set they make.
struct Fixture {
    std::vector<std::shared_ptr<const TickDay>> Days;
    CandleSeries Series;
    std::unique_ptr<SignalSet> Signals;

    explicit Fixture(const std::vector<Bar>& bars) {
        std::vector<std::vector<std::int32_t>> ms, prices;
        std::vector<year_month_day> dates;
        for (const Bar& b : bars) {
            const auto day = floor<days>(sys_seconds(seconds(static_cast<std::int64_t>(b.OpenTime))));
            if (dates.empty() || dates.back() != year_month_day{day}) {
                dates.emplace_back(day);
                ms.emplace_back();
                prices.emplace_back();
            }
            // Milliseconds since UTC midnight: a bar at 09:00 starts at 32,400,000 and its third
            // record is 200 ms later. A minute has room for 600 records at this spacing.
            const auto start = static_cast<std::int32_t>((b.OpenTime - static_cast<double>(day.time_since_epoch() / seconds(1))) * 1000);
            for (std::size_t k = 0; k < b.Prices.size(); ++k) {
                ms.back().push_back(start + static_cast<std::int32_t>(k) * 100);
                prices.back().push_back(b.Prices[k]);
            }
        }
        for (std::size_t d = 0; d < dates.size(); ++d)
            Days.push_back(std::make_shared<const TickDay>(dates[d], ms[d], prices[d], std::vector<std::int32_t>(ms[d].size(), 1)));
        Series = CandleSeries::FromTicks(Days, 60, 0.25);
        std::vector<SignalSet::Signals> byCandle(bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i)
            if (!bars[i].Signals.empty()) byCandle[i] = bars[i].Signals;
        Signals = std::make_unique<SignalSet>(vc::core::indicators::StrongObSettings{}, std::move(byCandle));
    }

    ReplayResult Simulate(const ReplaySettings& settings, std::stop_token stop = {}) const {
        return ReplayEngine::Simulate(Series, *Signals, settings,
                                      [this](std::int32_t d) { return Days[static_cast<std::size_t>(d)]; }, {}, stop);
    }
};

// A risk of 4 ticks puts the target 8 ticks away: entry 100, stop 96 and target 108 for a long.
// The other settings keep their defaults.
ReplaySettings TwoToOne() {
    ReplaySettings s;
    s.Strategy.RiskReward = 2;
    return s;
}

// 10:00 Madrid on a winter Wednesday, plus minutes.
double Minute(int m) { return Utc(2025, 1, 15, 9, m); }

// Each case places one order at 100. Entry and target need a record that passes their price by the
// through ticks, yet both are booked at the price itself. A stop goes off at a touch and is booked
// one tick worse than the record that hit it.
TEST(ReplayEngineTest, FillsAndExitsTradeByTradeWithThroughTicksAndStopSlippage) {
    struct Case {
        const char* name;
        bool isLong;
        std::vector<std::int32_t> prices;  // the records after the signal's candle
        // How far past the price a record must go. With 1, a long entry at 100 needs 99 and a
        // target at 108 needs 109; with 0 a touch is enough.
        std::int32_t entryThrough, targetThrough;
        std::int32_t filled;
        std::optional<ExitReason> reason;
        // The exit is a price in ticks, and the last two are the furthest moves for and against
        // the entry. Net dollars take 1.25 a tick less 1.60 for both sides: 8 × 1.25 - 1.60 =
        // 8.40.
        double exitTicks, grossTicks, netDollars, favorable, adverse;
    };
    // After a long fill at 100, a record at 94 breaks the stop at 96 and exits at 93: the loss is
    // 7 ticks, but the adverse move is 6, without the slippage tick. A target through of -20 moves
    // the trigger down to 88, so a record at 96 meets both stop and target, and the stop wins.
    const Case cases[] = {
        {"a touch of the entry does not fill", true, {100, 100}, 1, 1, 0, {}, 0, 0, 0, 0, 0},
        {"through the entry, a touch of the target, then through it", true, {99, 108, 109}, 1, 1, 1, ExitReason::Target, 108, 8, 8.4, 9, 0},
        {"a gap through the stop", true, {99, 94}, 1, 1, 1, ExitReason::Stop, 93, -7, -10.35, 0, 6},
        {"exactly at the stop", true, {99, 96}, 1, 1, 1, ExitReason::Stop, 95, -5, -7.85, 0, 4},
        {"the filling record is neither an exit nor an excursion", true, {90, 95}, 1, 1, 1, ExitReason::Stop, 94, -6, -9.1, 0, 5},
        {"touches fill with 0 through ticks", true, {100, 108}, 0, 0, 1, ExitReason::Target, 108, 8, 8.4, 8, 0},
        {"the stop is tested before the target", true, {99, 96}, 1, -20, 1, ExitReason::Stop, 95, -5, -7.85, 0, 4},
        {"short: through the entry and the target", false, {101, 92, 91}, 1, 1, 1, ExitReason::Target, 92, 8, 8.4, 9, 0},
        {"short: a gap through the stop", false, {101, 106}, 1, 1, 1, ExitReason::Stop, 107, -7, -10.35, 0, 6},
        {"short: still open at the end", false, {101, 103}, 1, 1, 1, {}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ReplaySettings settings = TwoToOne();
        settings.EntryThroughTicks = c.entryThrough;
        settings.TargetThroughTicks = c.targetThrough;
        const double key = Minute(0) - 600;
        // The first bar trades away from the entry, at 104 for a long and 96 for a short, and the
        // order is placed at its close. The records in c.prices are therefore the first that can
        // fill it.
        const Fixture f({{Minute(0), {c.isLong ? 104 : 96}, {c.isLong ? Long(key, 100) : Short(key, 100)}},
                         {Minute(1), c.prices}});
        const ReplayResult r = f.Simulate(settings);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.Counters.OrdersPlaced, 1);
        EXPECT_EQ(r.Counters.OrdersFilled, c.filled);
        EXPECT_EQ(r.Counters.StillOpenAtEnd, c.filled == 1 && !c.reason ? 1 : 0);
        ASSERT_EQ(r.Trades.size(), c.reason ? 1u : 0u);
        EXPECT_EQ(r.Stats.Trades, static_cast<std::int32_t>(r.Trades.size()));
        if (!c.reason) continue;
        const auto& t = r.Trades[0];
        EXPECT_EQ(t.Reason, *c.reason);
        EXPECT_EQ(t.Exit, c.exitTicks * 0.25);
        EXPECT_EQ(t.GrossTicks, c.grossTicks);
        EXPECT_NEAR(t.NetDollars, c.netDollars, 1e-9);
        EXPECT_EQ(t.MaxFavorableTicks, c.favorable);
        EXPECT_EQ(t.MaxAdverseTicks, c.adverse);
        EXPECT_EQ(t.Side, c.isLong ? Side::Buy : Side::Sell);
        EXPECT_EQ(t.Entry, 25.0);
        EXPECT_EQ(t.Stop, c.isLong ? 24.0 : 26.0);
        EXPECT_EQ(t.Target, c.isLong ? 27.0 : 23.0);
        EXPECT_EQ(t.ZoneKey, key);
        EXPECT_EQ(t.Contracts, 1);
        EXPECT_EQ(t.PlacedAt, sys_seconds(seconds(static_cast<std::int64_t>(Minute(1)))));  // the signal candle's close
        EXPECT_EQ(t.EntryTime, sys_seconds(seconds(static_cast<std::int64_t>(Minute(1)))));
        EXPECT_EQ(t.ExitTime - t.EntryTime, milliseconds(100 * (static_cast<std::int64_t>(c.prices.size()) - 1)));
    }
}

TEST(ReplayEngineTest, TheDailyLossLimitStopsTheMadridDayAndTheNextDayTradesAgain) {
    ReplaySettings settings = TwoToOne();
    settings.Strategy.Contracts = 16;
    settings.Strategy.DailyLossLimit = 100;
    // Zero margin keeps the account's size from refusing orders, and zero commission keeps the
    // loss at exactly 100.
    settings.Strategy.MarginPerContract = 0;
    settings.CommissionPerSideUsd = 0;
    // A long stopped at 95 loses 5 ticks × 1.25 × 16 = 100.0; the far order B is then cancelled,
    // and C and D, later the same Madrid day, are refused; E on the next day is placed.
    const Fixture f({{Minute(0), {104}, {Long(1, 100), Long(2, 50, 3)}},
                     {Minute(1), {99, 96}, {Long(3, 50, 3)}},
                     {Minute(2), {97}, {Long(4, 50, 3)}},
                     {Utc(2025, 1, 16, 9, 0), {97}, {Long(5, 50, 3)}}});
    const ReplayResult r = f.Simulate(settings);
    ASSERT_EQ(r.Trades.size(), 1u);
    EXPECT_EQ(r.Trades[0].NetDollars, -100.0);
    // Placed are the first two signals and the one on 16 January. The two later signals of 15
    // January count as blocked and not as placed. Reaching the limit exactly is enough to stop the
    // day.
    EXPECT_EQ(r.Counters.OrdersPlaced, 3);
    EXPECT_EQ(r.Counters.CancelledByHardStop, 1);
    EXPECT_EQ(r.Counters.BlockedByGuard, 2);
    EXPECT_EQ(r.Counters.OrdersFilled, 1);
    EXPECT_EQ(r.Days, 2);
    EXPECT_EQ(r.Candles, 4);

    // Just short of the limit: nothing is stopped.
    settings.Strategy.DailyLossLimit = 100.5;
    const ReplayResult under = f.Simulate(settings);
    EXPECT_EQ(under.Counters.CancelledByHardStop, 0);
    EXPECT_EQ(under.Counters.BlockedByGuard, 0);
    EXPECT_EQ(under.Counters.OrdersPlaced, 5);
}

TEST(ReplayEngineTest, OrdersEndAtTheScheduleEndAndExpireAfterMaxIdleCandles) {
    // 19:58 UTC closes at 20:59 Madrid (inside "8:00-21:00"), 19:59 closes at 21:00 (outside).
    const Fixture late({{Utc(2025, 1, 15, 19, 58), {104}, {Long(1, 100)}}, {Utc(2025, 1, 15, 19, 59), {104}}});
    const ReplayResult r = late.Simulate(TwoToOne());
    EXPECT_EQ(r.Counters.OrdersPlaced, 1);
    EXPECT_EQ(r.Counters.CancelledAtSessionEnd, 1);

    // Placed at the close of candle 10, withdrawn at the close of candle 30.
    for (const int count : {30, 31}) {
        // Candle 30 is the twentieth after the signal candle. A series of 30 bars ends with candle
        // 29, so the order is still waiting; with one bar more it expires.
        std::vector<Bar> bars;
        for (int i = 0; i < count; ++i) bars.push_back({Minute(i), {104}, i == 10 ? std::vector{Long(1, 100)} : std::vector<ObSignal>{}});
        const ReplayResult idle = Fixture(bars).Simulate(TwoToOne());
        EXPECT_EQ(idle.Counters.OrdersPlaced, 1);
        EXPECT_EQ(idle.Counters.Expired, count == 31 ? 1 : 0) << count;
    }
}

TEST(ReplayEngineTest, NoRoomIsMadeWhenOpenPositionsUseTheMargin) {
    ReplaySettings settings = TwoToOne();
    settings.StartingCapital = 2000;  // one contract's margin
    // The record at 99 fills the first order, so its position holds the whole margin when the
    // second signal appears. That signal leaves no trace in the counters: not placed, not blocked,
    // and nothing cancelled for it. The record at 98 stays above the stop at 96, so the position
    // is open at the end.
    const Fixture f({{Minute(0), {104}, {Long(1, 100)}}, {Minute(1), {99}, {Long(2, 50, 3)}}, {Minute(2), {98}}});
    const ReplayResult r = f.Simulate(settings);
    EXPECT_EQ(r.Counters.OrdersPlaced, 1);
    EXPECT_EQ(r.Counters.OrdersFilled, 1);
    EXPECT_EQ(r.Counters.CancelledForRoom, 0);
    EXPECT_EQ(r.Counters.BlockedByGuard, 0);
    EXPECT_EQ(r.Counters.StillOpenAtEnd, 1);
    EXPECT_TRUE(r.Trades.empty());
}

TEST(ReplayEngineTest, ADayChangedOrGoneSinceTheSeriesWasBuiltIsNotReplayedButCounted) {
    const Fixture f({{Minute(0), {104}, {Long(1, 100)}}, {Minute(1), {99, 109}}});
    const ReplaySettings settings = TwoToOne();
    const auto run = [&](const ReplayEngine::DayLoader& dayOf) {
        return ReplayEngine::Simulate(f.Series, *f.Signals, settings, dayOf, {}, {});
    };
    EXPECT_TRUE(run([&](std::int32_t) { return f.Days[0]; }).Clean());

    // Rewritten with one record less: its records are not read, its candles run without trades.
    const auto shorter = std::make_shared<const TickDay>(f.Days[0]->Date(), std::vector<std::int32_t>{0, 60'000},
                                                         std::vector<std::int32_t>{104, 99}, std::vector<std::int32_t>{1, 1});
    const ReplayResult changed = run([&](std::int32_t) { return shorter; });
    // The day has two records where the series was built from three, which marks it as changed. A
    // changed day is counted apart from a skipped one.
    EXPECT_EQ(changed.ChangedDays, 1);
    EXPECT_EQ(changed.SkippedDays, 0);
    EXPECT_EQ(changed.Counters.OrdersFilled, 0);
    EXPECT_FALSE(changed.Clean());

    // A null day means that its tape is gone. The order is still placed, since candles and signals
    // come from the series and need no records.
    const ReplayResult gone = run([](std::int32_t) { return nullptr; });
    EXPECT_EQ(gone.SkippedDays, 1);
    EXPECT_EQ(gone.Counters.OrdersFilled, 0);
    EXPECT_EQ(gone.Counters.OrdersPlaced, 1);
    EXPECT_FALSE(gone.Clean());
}

TEST(ReplayEngineTest, SimulationReportsInSpanishGroupsAndStopsWhenCancelled) {
    CandleSeries::DayCandles part;
    for (std::int32_t i = 0; i < 20'000; ++i) {
        part.OpenTimes.push_back(Utc(2025, 1, 1) + 60.0 * i);
        for (auto* column : {&part.Open, &part.High, &part.Low, &part.Close}) column->push_back(100);
        part.FirstTick.push_back(i);
    }
    part.Records = 20'000;
    const CandleSeries series =
        CandleSeries::Combine({year_month_day{year{2025}, January, day{1}}}, std::span(&part, 1), 60, 0.25);
    // One entry per candle, all without a value. With no signals there are no orders to replay,
    // which is why an empty day loader is enough in the calls below.
    const SignalSet none(vc::core::indicators::StrongObSettings{}, std::vector<SignalSet::Signals>(20'000));
    std::vector<ReplayProgress> reports;
    const ReplayResult r = ReplayEngine::Simulate(series, none, ReplaySettings{}, {},
                                                  [&](const ReplayProgress& p) { reports.push_back(p); }, {});
    // Reports come at candle 0 and candle 16,384, with none at the end: 16,384 / 20,000 = 0.8192.
    // Thousands take a dot, as in Spanish.
    EXPECT_EQ(reports, (std::vector<ReplayProgress>{{"Simulando (0 de 20.000 velas)", 0.0},
                                                    {"Simulando (16.384 de 20.000 velas)", 0.8192}}));
    EXPECT_EQ(r.Candles, 20'000);
    EXPECT_EQ(r.Elapsed, nanoseconds(0));

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(ReplayEngine::Simulate(series, none, ReplaySettings{}, {}, {}, stop.get_token()),
                 vc::core::common::OperationCanceledError);
}

// Tapes of a few days of a random walk, written by the tape writer.
class ReplayEngineRunTest : public testing::Test {
protected:
    void SetUp() override {
        for (int d = 0; d < 3; ++d) Write(d, 0);
        settings_.TickFolder = folder_.Path().string();
        settings_.From = year_month_day{year{2025}, March, day{3}};
        settings_.To = year_month_day{year{2025}, March, day{5}};
    }

    // Day d of the walk (the same prices every time), with `extra` more records at its end.
    void Write(int d, int extra) {
        // The seed depends on the day only, so a rewrite with extra records repeats the first 8000
        // exactly and differs just at the end.
        std::mt19937 rng(static_cast<unsigned>(11 + d));
        std::vector<vc::core::market::Tick> ticks;
        std::int32_t price = 20000;
        int drift = 0;
        const double start = Utc(2025, 3, 3 + d, 8, 0);
        for (int i = 0; i < 8000 + extra; ++i) {
            if (i % 200 == 0) drift = static_cast<int>(rng() % 3) - 1;
            const int r = static_cast<int>(rng() % 100);
            // The drift shifts both thresholds: at 1 the price rises in 47 of 100 draws and falls
            // in 23, at 0 both are 35, and the other 30 leave it unchanged.
            if (r < 35 + drift * 12) ++price;
            else if (r >= 65 + drift * 12) --price;
            ticks.push_back({start + i * 3.0, price * 0.25, 1});
        }
        vc::core::replay::TickTapeWriter::Write(folder_.Path(), "MES",
                                                year_month_day{year{2025}, March, day{static_cast<unsigned>(3 + d)}}, ticks,
                                                0.25);
    }

    // The run's messages with their numbers dropped: "Leyendo", "Buscando", "Simulando".
    std::vector<std::string> Stages(ReplayEngine& engine, const ReplaySettings& s, std::stop_source* cancelAt = nullptr,
                                    const std::string& stage = "") {
        std::mutex m;
        std::vector<std::string> stages;
        const auto sink = [&](const ReplayProgress& p) {
            std::lock_guard lock(m);
            const std::string word = p.Message.substr(0, p.Message.find(' '));
            if (stages.empty() || stages.back() != word) stages.push_back(word);
            // The stop is requested from inside the report, so it arrives while that stage is
            // running.
            if (cancelAt && word == stage) cancelAt->request_stop();
        };
        // When Run throws, last_ keeps the result of the run before.
        last_ = engine.Run(s, sink, cancelAt ? cancelAt->get_token() : std::stop_token{});
        return stages;
    }

    vc::test::TempFolder folder_;
    ReplaySettings settings_;
    ReplayResult last_;
};

TEST_F(ReplayEngineRunTest, TheCacheSkipsBuildingUnlessTheTapesOrTheirReadingChange) {
    ReplayEngine engine;
    using S = std::vector<std::string>;
    EXPECT_EQ(Stages(engine, settings_), (S{"Leyendo", "Buscando", "Simulando"}));
    EXPECT_EQ(last_.Days, 3);
    EXPECT_GT(last_.Candles, 300);
    EXPECT_GT(last_.Counters.OrdersPlaced, 0);
    EXPECT_TRUE(last_.Clean());
    EXPECT_GT(last_.Elapsed, nanoseconds(0));
    const ReplayResult first = last_;

    ReplaySettings capital = settings_;
    capital.StartingCapital = 50'000;
    EXPECT_EQ(Stages(engine, capital), (S{"Simulando"}));
    EXPECT_EQ(last_.Trades, first.Trades);

    ReplaySettings ob = capital;
    // Each variant starts from the one before, so only the newest change can cause a rebuild.
    // Block settings affect the signals and leave the series as it is.
    ob.Ob.MinBodyAtr = 0.8;
    EXPECT_EQ(Stages(engine, ob), (S{"Buscando", "Simulando"}));

    ReplaySettings tick = ob;
    // The series holds prices in ticks of this size, so a new size means reading the tapes again,
    // and the signals found on the old series go with it.
    tick.TickSize = 0.5;
    EXPECT_EQ(Stages(engine, tick), (S{"Leyendo", "Buscando", "Simulando"}));

    ReplaySettings before = settings_;
    before.To = year_month_day{year{2025}, February, day{28}};
    before.From = year_month_day{year{2025}, February, day{1}};
    try {
        Stages(engine, before);
        FAIL() << "no candles";
    } catch (const vc::core::common::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "No hay ticks en ese rango de fechas");
    }
}

TEST_F(ReplayEngineRunTest, CancellingAnyStageFailsTheRunAndKeepsWhatWasCached) {
    ReplayEngine engine;
    using S = std::vector<std::string>;
    // The same engine goes through both cancels. The second gets past reading, which leaves a
    // finished series behind.
    for (const std::string stage : {"Leyendo", "Buscando"}) {
        std::stop_source stop;
        EXPECT_THROW(Stages(engine, settings_, &stop, stage), vc::core::common::OperationCanceledError) << stage;
    }
    // The series built before the second cancel is kept; the signals are not.
    EXPECT_EQ(Stages(engine, settings_), (S{"Buscando", "Simulando"}));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(engine.Run(settings_, {}, stop.get_token()), vc::core::common::OperationCanceledError);
    EXPECT_EQ(Stages(engine, settings_), (S{"Simulando"}));
}

TEST_F(ReplayEngineRunTest, TapesRewrittenSinceTheSeriesWasBuiltAreCountedAndTheNextRunRebuilds) {
    ReplayEngine engine;
    using S = std::vector<std::string>;
    (void)Stages(engine, settings_);
    ASSERT_GT(last_.Counters.OrdersPlaced, 0);
    for (int d = 0; d < 3; ++d) Write(d, 1);  // one more record at the end of every day
    // The cached series is used once more: the rewrite comes to light during the simulation, when
    // the days no longer match the series, and only the run after that rebuilds.
    EXPECT_EQ(Stages(engine, settings_), (S{"Simulando"}));
    EXPECT_GE(last_.ChangedDays, 1);
    EXPECT_EQ(last_.Counters.OrdersFilled, 0);
    EXPECT_FALSE(last_.Clean());
    EXPECT_EQ(Stages(engine, settings_), (S{"Leyendo", "Buscando", "Simulando"}));
    EXPECT_TRUE(last_.Clean());

    std::filesystem::remove_all(folder_.Path());
    std::filesystem::create_directories(folder_.Path());
    for (int d = 0; d < 3; ++d) Write(d, 1);
    (void)Stages(engine, settings_);
    // The tapes are removed after a run has cached their series, so the next run still simulates
    // on the cached candles and meets the missing files only when it asks for records.
    for (int d = 0; d < 3; ++d)
        std::filesystem::remove(folder_.Path() /
                                vc::core::replay::TickTapeWriter::FileName(
                                    "MES", year_month_day{year{2025}, March, day{static_cast<unsigned>(3 + d)}}));
    EXPECT_EQ(Stages(engine, settings_), (S{"Simulando"}));
    EXPECT_GE(last_.SkippedDays, 1);
    EXPECT_FALSE(last_.Clean());
}

}  // namespace replay_engine_test
