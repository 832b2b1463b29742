#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedMarket.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/PriceMath.h"
#include "Core/Market/Timeframes.h"
#include "Support/CandleFace.h"
#include "Support/EngineWaits.h"
#include "Support/ScenarioSeeds.h"

namespace simulated_market_test {

using vc::core::chart::ChartEngine;
using vc::core::chart::SimulatedMarket;
using vc::core::market::FootprintCandle;
using vc::core::market::Instrument;
using vc::core::market::Instruments;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::test::CandleFace;
using vc::test::Face;

constexpr double Start = 1'718'056'800 + 1234;  // the market begins inside a session

using vc::test::Faces;

// Random steps from a seed on one market: trades at a moving clock, timeframes asked for again
// and again, and engines started over on the market's candles that then take every trade. After
// each step: a closed candle is never given twice with two faces, whoever asks, and each engine
// shows exactly what the market gives for its timeframe. A failing seed prints its steps.
TEST(SimulatedMarketTest, CandlesAskedAgainAreThoseShownBeforeAndAnEngineTakingTheTradesKeepsThem) {
    const Instrument es = Instruments::Get("ES");
    const std::vector<const Timeframe*> timeframes{&Timeframes::M1,  &Timeframes::M3, &Timeframes::M5, &Timeframes::M15,
                                                   &Timeframes::H1,  &Timeframes::H4, &Timeframes::H8, &Timeframes::D1,
                                                   &Timeframes::W1};
    const std::vector<int> counts{0, 6, 200, 1000};
    for (const std::uint32_t seed : vc::test::ScenarioSeeds(3)) {
        vc::test::ScenarioSteps steps(seed);
        std::mt19937& random = steps.Random();
        SimulatedMarket market(es, static_cast<std::int32_t>(seed), Start);
        double now = Start;
        std::map<std::pair<std::string, double>, CandleFace> shown;  // closed candles by timeframe and open time
        struct Chart {
            std::unique_ptr<ChartEngine> Engine;
            const Timeframe* Shows;
            int Count;
        };
        std::vector<Chart> charts;
        for (int i = 0; i < 3; ++i)
            charts.push_back({std::make_unique<ChartEngine>(es, Timeframes::M5, 1), &Timeframes::M5, -1});
        const auto check = [&](const std::vector<FootprintCandle>& candles, const Timeframe& timeframe) {
            for (std::size_t i = 0; i + 1 < candles.size(); ++i) {
                const CandleFace face = Face(candles[i]);
                const auto [it, added] = shown.emplace(std::pair(std::string(timeframe.Code), face.OpenTime), face);
                if (!added && it->second != face) {
                    ADD_FAILURE() << timeframe.Code << " candle " << face << " was " << it->second << "\n" << steps.Text();
                    return false;
                }
            }
            return true;
        };
        bool failed = false;
        for (int step = 0; step < 60 && !failed; ++step) {
            const int kind = std::uniform_int_distribution<int>(0, 10)(random);
            if (kind < 6) {
                // Trades, now and then after a pause long enough to open new candles.
                now += kind == 0 ? 1800 : std::uniform_real_distribution<double>(0.04, 40)(random);
                const auto trades = market.Burst(now);
                steps.Add("trades at +" + std::to_string(now - Start) + " s");
                for (const Chart& chart : charts)
                    if (chart.Count >= 0) chart.Engine->PostTicks(std::make_shared<const std::vector<vc::core::market::Tick>>(trades));
            } else {
                const Timeframe& timeframe = *timeframes[std::uniform_int_distribution<std::size_t>(0, timeframes.size() - 1)(random)];
                const int count = counts[std::uniform_int_distribution<std::size_t>(0, counts.size() - 1)(random)];
                auto candles = market.Candles(timeframe, count);
                failed = !check(candles, timeframe);
                if (kind >= 8) {
                    Chart& chart = charts[static_cast<std::size_t>(kind - 8)];
                    chart.Engine->ResetWithHistory(es, timeframe, std::move(candles));
                    chart.Shows = &timeframe;
                    chart.Count = count;
                    steps.Add("chart " + std::to_string(kind - 8) + " on " + std::string(timeframe.Code) + " × " +
                              std::to_string(count));
                } else {
                    steps.Add("asked " + std::string(timeframe.Code) + " × " + std::to_string(count));
                }
            }
            for (std::size_t c = 0; c < charts.size() && !failed; ++c) {
                if (charts[c].Count < 0) continue;
                const auto snapshot = vc::test::Flushed(*charts[c].Engine);
                ASSERT_TRUE(snapshot);
                if (Faces(snapshot->Candles) != Faces(market.Candles(*charts[c].Shows, charts[c].Count))) {
                    ADD_FAILURE() << "chart " << c << " on " << charts[c].Shows->Code << " differs from the market\n"
                                  << steps.Text();
                    failed = true;
                }
            }
        }
    }
}

// A timeframe's candle is the sum of the shorter timeframe's candles inside it, for every pair
// whose candles nest, wherever both reach: the two charts show one market.
TEST(SimulatedMarketTest, EveryTimeframeShowsTheSameMarket) {
    const Instrument es = Instruments::Get("ES");
    SimulatedMarket market(es, 4, Start);
    for (int i = 1; i <= 400; ++i) market.Burst(Start + i * 9.5);
    std::map<std::string_view, std::vector<FootprintCandle>> all;
    for (const Timeframe* timeframe : Timeframes::Table) all[timeframe->Code] = market.Candles(*timeframe, 1000);
    int compared = 0;
    for (const Timeframe* shorter : Timeframes::Table)
        for (const Timeframe* longer : Timeframes::Table) {
            if (longer->Seconds <= shorter->Seconds || longer->Seconds % shorter->Seconds != 0) continue;
            SCOPED_TRACE(std::string(shorter->Code) + " in " + std::string(longer->Code));
            const auto& parts = all[shorter->Code];
            ASSERT_FALSE(parts.empty());
            std::size_t p = 0;
            for (const FootprintCandle& whole : all[longer->Code]) {
                const double next = longer->NextOpenTime(whole.OpenTime());
                if (whole.OpenTime() < parts.front().OpenTime()) continue;  // before the shorter one reaches
                while (p < parts.size() && parts[p].OpenTime() < whole.OpenTime()) ++p;
                double high = -1e300, low = 1e300, volume = 0, delta = 0;
                std::size_t first = p;
                for (; p < parts.size() && parts[p].OpenTime() < next; ++p) {
                    high = std::max(high, parts[p].High());
                    low = std::min(low, parts[p].Low());
                    volume += parts[p].TotalVolume();
                    delta += parts[p].Delta();
                }
                ASSERT_LT(first, p) << "no " << shorter->Code << " candle inside " << Face(whole);
                EXPECT_EQ(whole.Open(), parts[first].Open()) << Face(whole);
                EXPECT_EQ(whole.Close(), parts[p - 1].Close()) << Face(whole);
                EXPECT_EQ(whole.High(), high) << Face(whole);
                EXPECT_EQ(whole.Low(), low) << Face(whole);
                EXPECT_EQ(whole.TotalVolume(), volume) << Face(whole);
                EXPECT_EQ(whole.Delta(), delta) << Face(whole);
                ++compared;
            }
        }
    EXPECT_GT(compared, 5000);
}

// Before the trades the candles walk back from the first trade, each timeframe as far as units
// that fit inside its candles reach, and move with their length.
TEST(SimulatedMarketTest, OlderCandlesLeadUpToTheTradesAndReachAsFarAsTheirUnits) {
    const Instrument mes = Instruments::Get("MES");
    SimulatedMarket market(mes, 9, Start);
    const double tradesBegin = Start - SimulatedMarket::TradeCandles * SimulatedMarket::TradeCandleSeconds;
    std::map<int, double> meanRange;
    for (const Timeframe* timeframe : {&Timeframes::M5, &Timeframes::D1}) {
        SCOPED_TRACE(std::string(timeframe->Code));
        const auto candles = market.Candles(*timeframe, 300);
        ASSERT_EQ(candles.size(), 301u);  // 300 before the one that holds the start
        EXPECT_EQ(candles.back().OpenTime(), timeframe->OpenTime(Start));
        double sum = 0;
        int older = 0;
        for (std::size_t i = 0; i < candles.size(); ++i) {
            const FootprintCandle& c = candles[i];
            if (i > 0) {
                EXPECT_EQ(c.OpenTime(), timeframe->NextOpenTime(candles[i - 1].OpenTime()));
            }
            EXPECT_LE(c.Low(), std::min(c.Open(), c.Close()));
            EXPECT_GE(c.High(), std::max(c.Open(), c.Close()));
            EXPECT_GT(c.TotalVolume(), 0);
            if (timeframe->NextOpenTime(c.OpenTime()) > tradesBegin) continue;
            // Wholly before the trades: volume on every level of the range, and no gap to the next.
            EXPECT_EQ(c.Levels().Count(), std::lround((c.High() - c.Low()) / mes.TickSize) + 1);
            EXPECT_EQ(c.Close(), candles[i + 1].Open());
            sum += (c.High() - c.Low()) / mes.TickSize;
            ++older;
        }
        ASSERT_GT(older, 0);
        meanRange[timeframe->Seconds] = sum / older;
    }
    // A day moves about √288 times as far as five minutes: well over ten times.
    EXPECT_GT(meanRange[300], 10);
    EXPECT_GT(meanRange[86400], 10 * meanRange[300]);

    // As far back as the finest units fitting each timeframe reach: M1–M3 a couple of days, W1 ten
    // years.
    struct Reach {
        const Timeframe* Of;
        double MinDays, MaxDays;
    };
    for (const Reach& reach : {Reach{&Timeframes::M1, 2.2, 3.3}, Reach{&Timeframes::M5, 7.5, 8.6},
                               Reach{&Timeframes::H1, 43, 44.1}, Reach{&Timeframes::W1, 3663, 3677}}) {
        SCOPED_TRACE(std::string(reach.Of->Code));
        const auto all = market.Candles(*reach.Of, 1'000'000);
        const double days = (Start - all.front().OpenTime()) / 86400;
        EXPECT_GE(days, reach.MinDays);
        EXPECT_LE(days, reach.MaxDays);
    }
    EXPECT_TRUE(market.Candles(Timeframes::D1, 0).size() == 1u);
}

TEST(SimulatedMarketTest, TheSameSeedMakesTheSameMarket) {
    const Instrument es = Instruments::Get("ES");
    SimulatedMarket a(es, 12, Start), b(es, 12, Start), other(es, 13, Start);
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(a.Burst(Start + i).size(), b.Burst(Start + i).size());
        other.Burst(Start + i);
    }
    for (const Timeframe* timeframe : {&Timeframes::M1, &Timeframes::H4, &Timeframes::W1}) {
        EXPECT_EQ(Faces(a.Candles(*timeframe, 200)), Faces(b.Candles(*timeframe, 200))) << timeframe->Code;
        EXPECT_NE(Faces(a.Candles(*timeframe, 200)), Faces(other.Candles(*timeframe, 200))) << timeframe->Code;
    }
}

TEST(SimulatedMarketTest, AWalkAtTheEdgeOfTheTickGridStaysOnItWithCandlesOfTheWalksOwnRange) {
    // Prices past the 32-bit tick grid (a start price of 1e15 at 0.25) saturate; the walk and each
    // candle's levels must stay on the grid rather than wrap round into a range of billions.
    Instrument huge = Instruments::Get("MES");
    for (const double start : {1e15, -1e15, 1e308}) {
        SCOPED_TRACE(start);
        huge.SimulatedStartPrice = start;
        SimulatedMarket market(huge, 3, Start);
        const auto candles = market.Candles(Timeframes::W1, 50);
        ASSERT_GE(candles.size(), 50u);
        for (const auto& c : candles) {
            EXPECT_LE(c.Low(), c.High());
            EXPECT_LT((c.High() - c.Low()) / huge.TickSize, 100'000);
        }
    }
}

}  // namespace simulated_market_test
