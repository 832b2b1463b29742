/*
 * Replays sweep setups against the single ticks inside each later candle instead of its high and
 * low, and checks the totals and the text lines made from them. Run finds a sweep candle, then
 * asks a callback for the ticks of the following candles, in order, until the setup is settled; a
 * candle without ticks leaves it open, pending or unverifiable depending on where that candle
 * stands. TickSource hands out prepared ticks and notes which candles were asked for, so needless
 * or missing requests show up too. The last test covers CandleList, the sequence of closed candles
 * plus a live one that Run reads.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analysis/CrtTickBacktest.h"
#include "Core/Analysis/TestCandles.h"
#include "Core/Analysis/TrendHistory.h"
#include "Core/Brokers/Money.h"
#include "Core/Common/Errors.h"
#include "Core/Market/CandleList.h"
#include "Core/Market/Timeframes.h"

namespace crt_tick_backtest_test {

using namespace vc::core::analysis;
using namespace vc::core::market;
using vc::core::brokers::Money;

namespace {

constexpr double TickSize = 0.25;
constexpr double PointValue = 5;  // one micro contract
constexpr double T0 = 1718000100;
constexpr double Bar = 300;

struct Ohlc {
    double open, high, low, close;
};

// Range 90..100; a bullish sweep (low 89: entry 95, stop 88.75, target 100, risk 6.25) and a
// bearish one (high 101: entry 95, stop 101.25, target 90, risk 6.25).
constexpr Ohlc Range{95, 100, 90, 95};
constexpr Ohlc BullSweep{93, 95, 89, 92};
constexpr Ohlc BearSweep{97, 101, 95, 98};
// Wide enough to sweep neither side alone after any of the above, or after itself.
constexpr Ohlc Quiet{92, 101.5, 88, 92};

FrozenCandle Frozen(double openTime, const Ohlc& c) {
    return FrozenCandle(FootprintCandle(openTime, c.open, c.high, c.low, c.close, TickSize));
}

// Candles every five minutes from T0, the last one forming.
CandleList ListOf(const std::vector<Ohlc>& bars) {
    auto closed = std::make_shared<std::vector<FrozenCandle>>();
    std::shared_ptr<const FrozenCandle> live;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        FrozenCandle candle = Frozen(T0 + Bar * static_cast<double>(i), bars[i]);
        if (i + 1 < bars.size())
            closed->push_back(std::move(candle));
        else
            live = std::make_shared<const FrozenCandle>(std::move(candle));
    }
    // Read before closed is moved from: inside the call below, the order in which the arguments
    // are evaluated would not be guaranteed.
    const auto count = static_cast<std::int32_t>(closed->size());
    return CandleList(std::move(closed), count, std::move(live));
}

std::vector<Tick> Prices(std::initializer_list<double> prices) {
    std::vector<Tick> ticks;
    for (double p : prices) ticks.push_back({0, p, 1});
    return ticks;
}

// Ticks per candle index (a candle left out has no complete ticks); records the indices asked for.
struct TickSource {
    std::map<int, std::vector<Tick>> Ticks;
    std::vector<int> Asked;

    // The returned function keeps a pointer to this source, so the source has to outlive the run.
    CrtTickBacktest::TicksOf Function() {
        return [this](const FrozenCandle& candle) -> std::optional<std::vector<Tick>> {
            // Candles from ListOf sit whole multiples of Bar after T0, so the division gives back
            // the index.
            const int index = static_cast<int>((candle.OpenTime() - T0) / Bar);
            Asked.push_back(index);
            const auto it = Ticks.find(index);
            if (it == Ticks.end()) return std::nullopt;
            return it->second;
        };
    }
};

struct Counts {
    std::int32_t windowBars, wins, losses, open, notFilled, pending, unverifiable;
    bool operator==(const Counts&) const = default;
};

Counts CountsOf(const CrtBacktestResult& r) {
    return {r.WindowBars, r.Wins, r.Losses, r.Open, r.NotFilled, r.Pending, r.Unverifiable};
}

// Four candles give a window of 2: a sweep candle needs one candle before it and one after, which
// leaves indices 1 and 2.
TEST(CrtTickBacktestTest, SettlesSetupsOnTheirTicks) {
    struct Case {
        const char* name;
        std::vector<Ohlc> bars;
        std::map<int, std::vector<Tick>> ticks;
        Counts counts;
        double netPoints;
        double netR;
        std::vector<int> asked;
        // Both basic setups offer 5 over 6.25, or 0.8, so the default lets them in and the case
        // with 1.5 does not.
        double ratio = 0.5;
    };
    // A fill takes the price of the first tick at or past the entry, a target exit the target
    // price, a stop exit the price of the tick that reached it. So 94, 96, 100 gains 100 - 96 = 4,
    // and R divides by the planned risk, 4 / 6.25 = 0.64, not by the risk from the fill. A fill
    // already past the target exits at the fill for 0 and counts as won. The short filled at 95,
    // with its stop at 101.25 jumped by a tick at 103, loses 8 points or 1.28 R.
    const Case cases[] = {
        {"long won at the target",
         {Range, BullSweep, Quiet, Quiet}, {{2, Prices({94, 95, 97, 100.5, 99})}},
         {2, 1, 0, 0, 0, 0, 0}, 5, 0.8, {2}},
        {"a jump through the entry fills at the tick's worse price",
         {Range, BullSweep, Quiet, Quiet}, {{2, Prices({94, 96, 100})}},
         {2, 1, 0, 0, 0, 0, 0}, 4, 0.64, {2}},
        {"an entry tick beyond the target exits at the fill, never below it",
         {Range, BullSweep, Quiet, Quiet}, {{2, Prices({94, 101})}},
         {2, 1, 0, 0, 0, 0, 0}, 0, 0, {2}},
        {"an entry tick at the target", {Range, BullSweep, Quiet, Quiet}, {{2, Prices({100})}},
         {2, 1, 0, 0, 0, 0, 0}, 0, 0, {2}},
        {"short entry tick beyond the target", {Range, BearSweep, Quiet, Quiet}, {{2, Prices({96, 89.5})}},
         {2, 1, 0, 0, 0, 0, 0}, 0, 0, {2}},
        {"long stopped at the stop", {Range, BullSweep, Quiet, Quiet}, {{2, Prices({95, 90, 88.75, 88})}},
         {2, 0, 1, 0, 0, 0, 0}, -6.25, -1, {2}},
        {"short stop gapped through exits at the gapping tick", {Range, BearSweep, Quiet, Quiet},
         {{2, Prices({95.5, 95, 96, 103})}},
         {2, 0, 1, 0, 0, 0, 0}, -8, -1.28, {2}},
        {"short won", {Range, BearSweep, Quiet, Quiet}, {{2, Prices({95.5, 95, 92, 90})}},
         {2, 1, 0, 0, 0, 0, 0}, 5, 0.8, {2}},
        {"a trade open over two candles", {Range, BullSweep, Quiet, Quiet, Quiet},
         {{2, Prices({95, 96})}, {3, Prices({99, 100})}},
         {3, 1, 0, 0, 0, 0, 0}, 5, 0.8, {2, 3}},
        {"missing ticks drop the open trade, not as a loss, and later setups count",
         {Range, BullSweep, Quiet, {99, 102, 95, 99}, Quiet},
         {{2, Prices({95, 96})}, {4, Prices({96, 95, 90, 88})}},
         {3, 1, 0, 0, 0, 0, 1}, 7, 7 / 7.25, {2, 3, 4}},
        {"the last candle without ticks leaves the trade open",
         {Range, BullSweep, Quiet, Quiet}, {{2, Prices({95, 96})}},
         {2, 0, 0, 1, 0, 0, 0}, 0, 0, {2, 3}},
        {"the last candle without ticks leaves the setup pending",
         {Range, BullSweep, Quiet, Quiet}, {{2, Prices({94, 94.5})}},
         {2, 0, 0, 0, 0, 1, 0}, 0, 0, {2, 3}},
        {"a close beyond the swept extreme drops the unfilled setup; that candle sweeps anew",
         {Range, BullSweep, {92, 94, 80, 91}, {91, 94.5, 85, 88}, Quiet},
         {{2, Prices({92, 80})}, {3, Prices({91, 88})}, {4, Prices({85, 80})}},
         {3, 1, 0, 0, 1, 0, 0}, 5, 5 / 9.75, {2, 3, 4}},
        {"the candle a trade finished in sweeps nothing",
         {Range, BullSweep, {93, 96, 90, 93}, Quiet, Quiet}, {{2, Prices({95, 100})}},
         {3, 1, 0, 0, 0, 0, 0}, 5, 0.8, {2}, 0.1},
        {"too small a reward for the ratio", {Range, BullSweep, Quiet, Quiet}, {{2, Prices({95, 100})}},
         {2, 0, 0, 0, 0, 0, 0}, 0, 0, {}, 1.5},
        {"three candles: one possible sweep candle", {Range, BullSweep, Quiet}, {{2, Prices({95, 100})}},
         {1, 1, 0, 0, 0, 0, 0}, 5, 0.8, {2}},
        {"two candles: nothing", {Range, BullSweep}, {}, {0, 0, 0, 0, 0, 0, 0}, 0, 0, {}},
    };
    // In the missing-ticks case candle 3 drops the open trade but can still be a sweep candle: its
    // 102 tops the 101.5 of Quiet and it closes inside, giving a short at 95 with stop 102.25 and
    // target 88. Candle 4 wins it for 7 points over a risk of 7.25. In the dropped-setup case
    // candle 3 closes at 88, under the swept 89, and its 94.5 sweeps the 94 of candle 2: short at
    // 85, stop 94.75, target 80, hence 5 / 9.75.
    for (const auto& c : cases) {
        TickSource source{c.ticks};
        const CrtBacktestResult r = CrtTickBacktest::Run(ListOf(c.bars), 100, c.ratio, PointValue, TickSize,
                                                         source.Function(), nullptr, {});
        EXPECT_EQ(CountsOf(r), c.counts) << c.name;
        EXPECT_DOUBLE_EQ(r.NetPoints, c.netPoints) << c.name;
        EXPECT_DOUBLE_EQ(r.NetR, c.netR) << c.name;
        EXPECT_DOUBLE_EQ(r.NetDollars, c.netPoints * PointValue) << c.name;
        // The requests show what the counts may not: in the finished-trade case candle 2 would
        // qualify as a sweep (96 over 95, reward 1 over risk 6.25, or 0.16 against 0.1), and a
        // setup from it would have asked for candle 3.
        EXPECT_EQ(source.Asked, c.asked) << c.name;
        EXPECT_FALSE(r.TrendOnly) << c.name;
        EXPECT_FALSE(r.Rth || r.Eth) << c.name;
    }
}

TEST(CrtTickBacktestTest, LookbackLimitsTheWindow) {
    // Sweep candle at index 1; six candles, so the last index is 5.
    const CandleList candles = ListOf({Range, BullSweep, Quiet, Quiet, Quiet, Quiet});
    struct Case {
        int lookback, windowBars, wins;
    };
    // Indices 1 to 4 can hold a sweep candle, since 5 has no candle after it. A lookback of 4
    // still starts at 1; 3 starts at 2 and misses the sweep. Zero and negative values act as 1.
    for (const Case c : {Case{100, 4, 1}, Case{4, 4, 1}, Case{3, 3, 0}, Case{1, 1, 0}, Case{0, 1, 0}, Case{-5, 1, 0}}) {
        TickSource source{{{2, Prices({95, 100})}}};
        const auto r = CrtTickBacktest::Run(candles, c.lookback, 0.5, PointValue, TickSize, source.Function(),
                                            nullptr, {});
        EXPECT_EQ(r.WindowBars, c.windowBars) << c.lookback;
        EXPECT_EQ(r.Wins, c.wins) << c.lookback;
    }
}

TEST(CrtTickBacktestTest, SplitsTradesByTheSweepCandlesSession) {
    // A long won (swept at candle 1, regular hours), then a short stopped (swept at candle 3).
    const CandleList candles = ListOf({Range, BullSweep, Quiet, {99, 102, 95, 99}, Quiet, Quiet});
    TickSource source{{{2, Prices({95, 100})}, {4, Prices({95, 102.25})}}};
    // The first trade is filled in candle 2, already outside these hours, yet it goes to the
    // regular tally: the open time of the sweep candle decides.
    const auto isRth = [](double t) { return t < T0 + 2 * Bar; };
    const auto r = CrtTickBacktest::Run(candles, 100, 0.5, PointValue, TickSize, source.Function(), nullptr, isRth);
    // A tally holds wins, losses, R and dollars. The long makes 5 points, 5 × 5 = $25; the short
    // goes from 95 to its stop at 102.25, which is -7.25 points or -$36.25.
    EXPECT_EQ(r.Rth, (CrtTally{1, 0, 0.8, 25}));
    EXPECT_EQ(r.Eth, (CrtTally{0, 1, -1, -36.25}));
    EXPECT_EQ(r.Wins, 1);
    EXPECT_EQ(r.Losses, 1);
    EXPECT_DOUBLE_EQ(r.NetPoints, -2.25);
    EXPECT_DOUBLE_EQ(r.NetDollars, -11.25);
    EXPECT_EQ(r.Lines(), (std::vector<std::string>{
                             "CRT por ticks · últimas 4 velas",
                             "Ganados 1 · Perdidos 1 · Win rate 50%",
                             "PnL -0.2 R · -$11.25 (1 contrato)",
                             "Abiertos 0 · Sin ejecutar 0",
                             "RTH · Ganados 1 · Perdidos 0 · 100% · +0.8 R",
                             "ETH · Ganados 0 · Perdidos 1 · 0% · -1.0 R",
                         }));
}

TEST(CrtTickBacktestTest, TrendFilterKeepsOnlySetupsWithTheTrend) {
    // A market trending up on every tracked timeframe, then a long or a short setup.
    const std::vector<FootprintCandle> trend = vc::test::Series(Timeframes::M5, 4000, 120, 6, 0.01);
    TrendHistory history(Timeframes::M5);
    history.Update(trend, static_cast<int>(trend.size()));
    ASSERT_TRUE(history.Agrees(3999, 1));
    ASSERT_FALSE(history.Agrees(3999, -1));
    for (const auto& [sweep, wins] : {std::pair{BullSweep, 1}, std::pair{BearSweep, 0}}) {
        auto closed = std::make_shared<std::vector<FrozenCandle>>();
        for (const auto& candle : trend) closed->emplace_back(candle);
        const double next = trend.back().OpenTime() + Bar;
        closed->push_back(Frozen(next, Range));
        closed->push_back(Frozen(next + Bar, sweep));
        closed->push_back(Frozen(next + 2 * Bar, Quiet));
        const CandleList candles(closed, static_cast<int>(closed->size()), nullptr);
        // One path wins either way: the long goes from 95 to 100, the short from 95 to 90, with
        // 100 still under its stop at 101.25. A missing win can then only come from the filter.
        const auto ticksOf = [](const FrozenCandle&) { return std::optional(Prices({95, 100, 90})); };
        // Window of the sweep candle (index 4001) and the last one.
        const auto r = CrtTickBacktest::Run(candles, 1, 0.5, PointValue, TickSize, ticksOf, &history, {});
        EXPECT_TRUE(r.TrendOnly);
        EXPECT_EQ(r.WindowBars, 1);
        EXPECT_EQ(r.Wins, wins) << sweep.high;
        EXPECT_EQ(CrtTickBacktest::Run(candles, 1, 0.5, PointValue, TickSize, ticksOf, nullptr, {}).Wins, 1);
    }

    // A filter that has counted nothing lets nothing through.
    TrendHistory empty(Timeframes::M5);
    TickSource source{{{2, Prices({95, 100})}}};
    const auto r = CrtTickBacktest::Run(ListOf({Range, BullSweep, Quiet, Quiet}), 100, 0.5, PointValue, TickSize,
                                        source.Function(), &empty, {});
    EXPECT_EQ(CountsOf(r), (Counts{2, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(source.Asked.empty());
    EXPECT_EQ(r.Lines()[0], "CRT por ticks · últimas 2 velas · a favor de tendencia");
}

TEST(CrtTickBacktestTest, LinesSummariseTheResult) {
    CrtBacktestResult none;
    none.WindowBars = 100;
    EXPECT_EQ(none.Lines(), (std::vector<std::string>{"CRT por ticks · últimas 100 velas",
                                                     "Ganados 0 · Perdidos 0 · Win rate —", "PnL 0.0 R · +$0 (1 contrato)",
                                                     "Abiertos 0 · Sin ejecutar 0"}));
    // Without a finished trade there is no rate, shown as a dash above, rather than a division by
    // zero.
    EXPECT_FALSE(none.WinRate());

    CrtBacktestResult some;
    some.WindowBars = 7;
    some.Wins = 2;
    some.Losses = 1;
    some.Open = 1;
    some.NotFilled = 2;
    some.Pending = 1;
    some.Unverifiable = 3;
    some.NetPoints = 6.25;
    some.NetR = 0.6499;
    some.NetDollars = 31.25;
    some.TrendOnly = true;
    some.Rth = CrtTally{2, 0, 1.6, 40};
    some.Eth = CrtTally{0, 1, -0.95, -8.75};
    EXPECT_EQ(some.WinRate(), 2.0 / 3);
    // The unfilled count adds the setups still pending, 2 + 1 = 3. The win rate uses finished
    // trades only, 2 of 3. R keeps one decimal: 0.6499 reads +0.6 and -0.95 reads -1.0. The last
    // line appears only when some setup was unverifiable.
    const std::vector<std::string> expected = {
        "CRT por ticks · últimas 7 velas · a favor de tendencia",
        "Ganados 2 · Perdidos 1 · Win rate 67%",
        "PnL +0.6 R · +$31.25 (1 contrato)",
        "Abiertos 1 · Sin ejecutar 3",
        "RTH · Ganados 2 · Perdidos 0 · 100% · +1.6 R",
        "ETH · Ganados 0 · Perdidos 1 · 0% · -1.0 R",
        "Sin ticks completos (no cuentan): 3",
    };
    EXPECT_EQ(some.Lines(), expected);

    // Only one of the tallies: no session lines.
    some.Eth.reset();
    // Both session lines go, not just the one without a tally: 7 - 2 = 5.
    EXPECT_EQ(some.Lines().size(), 5u);

    // Amounts hidden: the money reads as the mask, the rest stays.
    Money::SetHidden(true);
    const std::vector<std::string> hidden = none.Lines();
    // The switch belongs to Money, not to the result, so it is put back at once, or later tests
    // would see masked amounts.
    Money::SetHidden(false);
    EXPECT_EQ(hidden[2], "PnL 0.0 R · •••• (1 contrato)");
}

TEST(CandleListTest, IndexesClosedCandlesThenTheLiveOne) {
    auto closed = std::make_shared<std::vector<FrozenCandle>>();
    for (int i = 0; i < 4; ++i) closed->push_back(Frozen(T0 + Bar * i, Range));
    const auto live = std::make_shared<const FrozenCandle>(Frozen(T0 + Bar * 9, Quiet));

    const CandleList withLive(closed, 3, live);  // the fourth closed entry is not this list's
    EXPECT_EQ(withLive.Count(), 4);
    EXPECT_EQ(withLive[2].OpenTime(), T0 + Bar * 2);
    EXPECT_EQ(&withLive[3], live.get());
    EXPECT_EQ(withLive.Live(), live.get());
    for (const std::int64_t bad : {4, -1})
        EXPECT_THROW((void)withLive[bad], vc::core::common::ArgumentOutOfRangeError) << bad;

    const CandleList closedOnly(closed, 3, nullptr);
    EXPECT_EQ(closedOnly.Count(), 3);
    EXPECT_EQ(closedOnly.Live(), nullptr);
    EXPECT_THROW((void)closedOnly[3], vc::core::common::ArgumentOutOfRangeError);

    EXPECT_EQ(CandleList::Empty().Count(), 0);
    EXPECT_THROW((void)CandleList::Empty()[0], vc::core::common::ArgumentOutOfRangeError);
    // The vector has 4 entries, so a count of 5 would let the list index past its end.
    EXPECT_THROW(CandleList(closed, 5, nullptr), vc::core::common::ArgumentOutOfRangeError);
    EXPECT_THROW(CandleList(closed, -1, nullptr), vc::core::common::ArgumentOutOfRangeError);
}

}  // namespace

}  // namespace crt_tick_backtest_test
