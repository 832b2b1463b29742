#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "Core/Analysis/MarketStructureEngine.h"
#include "Core/Analysis/WilderAtr.h"

namespace market_structure_engine_test {

using namespace vc::core::analysis;

namespace {

constexpr auto None = TrendDirection::None;
constexpr auto Bullish = TrendDirection::Bullish;
constexpr auto Bearish = TrendDirection::Bearish;

struct Step {
    double high, low, close;
    TrendDirection direction;  // after the bar
    TrendDirection pending;
    std::optional<double> nextSwingToBreak;
};

// With an ATR of 1 and a reaction of 2 ATRs, a swing is confirmed by a move of 2 from it.
void Replay(const std::vector<Step>& steps, MarketStructureEngine& engine) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        engine.ProcessCandle(static_cast<int>(i), s.high, s.low, s.close, 1.0, 2.0);
        EXPECT_EQ(engine.Direction(), s.direction) << "bar " << i;
        EXPECT_EQ(engine.PendingReversal(), s.pending) << "bar " << i;
        EXPECT_EQ(engine.NextSwingToBreakPrice(), s.nextSwingToBreak) << "bar " << i;
    }
}

// Higher lows 7 and 8.5 around the swing high 12; a close above 12 makes the trend bullish with
// 8.5 protected; a close exactly at 8.5 keeps it, a close below starts a bearish reversal.
const std::vector<Step> IntoReversal = {
    {10, 9, 9.5, None, None, {}},
    {9.6, 7, 7.5, None, None, {}},      // swing high (0, 10)
    {9.5, 7.2, 9, None, None, {}},      // swing low (1, 7)
    {12, 10.5, 11, None, None, {}},     // not confirmed on its own bar
    {11.5, 9.5, 10, None, None, {}},    // swing high (3, 12)
    {10, 8.5, 9, None, None, {}},
    {11, 9, 10.8, None, None, {}},      // swing low (5, 8.5): higher low, close still below 12
    {12.5, 10.5, 12.4, Bullish, None, {}},
    {12, 8.5, 8.5, Bullish, None, 12.5},  // swing high (7, 12.5); close at the protected low
    {9, 8, 8.2, None, Bearish, {}},       // close below 8.5: reversal, reference high 12.5
    {10.5, 8.5, 10, None, Bearish, {}},   // swing low (9, 8): the impulse
};

TEST(MarketStructureEngineTest, EstablishesTrendAndBeginsReversal) {
    MarketStructureEngine engine;
    Replay(IntoReversal, engine);
    const std::vector<StructureLevel> expected = {{0, 10, true}, {1, 7, false}, {3, 12, true},
                                                  {5, 8.5, false}, {7, 12.5, true}, {9, 8, false}};
    EXPECT_EQ(engine.Levels(), expected);
}

TEST(MarketStructureEngineTest, FailedReversalResumesTheOldTrend) {
    auto steps = IntoReversal;
    steps.push_back({13, 10.5, 12.8, Bullish, None, {}});  // above the reference high 12.5
    MarketStructureEngine engine;
    Replay(steps, engine);
    // The low of the failed reversal is protected now.
    engine.ProcessCandle(static_cast<int>(steps.size()), 12.9, 7.9, 7.95, 1.0, 2.0);
    EXPECT_EQ(engine.PendingReversal(), Bearish);
}

TEST(MarketStructureEngineTest, CompletedReversalStartsTheOppositeTrend) {
    auto steps = IntoReversal;
    steps.push_back({11, 10, 10.5, None, Bearish, {}});
    steps.push_back({10, 8.8, 9, None, Bearish, {}});    // swing high (11, 11): a lower high, the pullback
    steps.push_back({9, 7.5, 7.8, Bearish, None, {}});   // close below the impulse low 8
    MarketStructureEngine engine;
    Replay(steps, engine);
    // 11 is protected: a close above it reverses again.
    engine.ProcessCandle(static_cast<int>(steps.size()), 11.2, 9.4, 11.1, 1.0, 2.0);
    EXPECT_EQ(engine.PendingReversal(), Bullish);
}

TEST(MarketStructureEngineTest, NoSwingWhileTheAtrWarmsUp) {
    // A peak at bar 5, then a steady fall far beyond 2 ATRs: the swing high waits for the ATR.
    MarketStructureEngine engine;
    WilderAtr atr(14);
    for (int i = 0; i < 14; ++i) {
        const double close = i <= 5 ? 100 + i : 110 - i;
        const double a = atr.Add(close + 0.25, close - 0.25, close);
        engine.ProcessSwings(i, close + 0.25, close - 0.25, a, 2.0);
        if (i < 13) {
            EXPECT_TRUE(engine.Levels().empty()) << i;
        }
    }
    EXPECT_EQ(engine.Levels(), (std::vector<StructureLevel>{{5, 105.25, true}}));
}

TEST(MarketStructureEngineTest, FindLatestAndFirstHonourTheBarRange) {
    MarketStructureEngine engine;
    for (std::size_t i = 0; i < IntoReversal.size(); ++i)
        engine.ProcessCandle(static_cast<int>(i), IntoReversal[i].high, IntoReversal[i].low, IntoReversal[i].close, 1, 2);
    EXPECT_EQ(engine.FindLatest(true, 0), (StructureLevel{7, 12.5, true}));
    EXPECT_EQ(engine.FindLatest(true, 0, 6), (StructureLevel{3, 12, true}));
    EXPECT_EQ(engine.FindFirst(false, 2), (StructureLevel{5, 8.5, false}));
    EXPECT_EQ(engine.FindFirst(false, 2, 4), std::nullopt);
    EXPECT_EQ(engine.FindLatest(true, 8), std::nullopt);
    engine.Reset();
    EXPECT_TRUE(engine.Levels().empty());
    EXPECT_EQ(engine.Direction(), None);
}

TEST(MarketStructureEngineTest, Confluence) {
    struct Case {
        std::vector<TrendDirection> directions;
        int required;
        TrendDirection expected;
    };
    const Case cases[] = {
        {{Bullish, Bullish, Bullish}, 3, Bullish},
        {{Bearish, Bearish, Bearish}, 3, Bearish},
        {{Bullish, Bullish, None}, 3, None},
        {{Bullish, Bullish}, 3, None},
        {{Bullish, Bullish, Bearish}, 2, None},
        {{Bearish, None}, 1, Bearish},
        {{Bullish}, 0, Bullish},
        {{}, 0, None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MarketStructureEngine::EvaluateConfluence(c.directions, c.required), c.expected)
            << c.directions.size() << " directions, " << c.required << " required";
}

TEST(WilderAtrTest, MeanThenWilderSmoothing) {
    WilderAtr atr(14);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(atr.Add(100 + i + 1, 100, 100), 0) << i;  // true ranges 1..13
    EXPECT_DOUBLE_EQ(atr.Add(114, 100, 100), 7.5);                                   // mean of 1..14
    EXPECT_DOUBLE_EQ(atr.Add(122, 100, 100), 7.5 + (22 - 7.5) / 14);
}

TEST(WilderAtrTest, TrueRangeAndShortPeriods) {
    struct Case {
        int period;
        std::vector<std::array<double, 3>> bars;  // high, low, close
        double expected;                          // after the last bar
    };
    const Case cases[] = {
        {1, {{10, 9, 9.5}}, 1},                       // first bar: high - low even when it gaps
        {0, {{10, 9, 9.5}, {12, 11, 11.5}}, 2.5},     // period 0 acts as 1; gap up from 9.5
        {-3, {{10, 9, 9.5}, {8, 7.5, 7.6}}, 2},       // gap down: |low - previous close|
        {2, {{10, 9, 9.5}, {10, 9.25, 9.5}}, 0.875},  // mean of 1 and 0.75
    };
    for (const Case& c : cases) {
        WilderAtr atr(c.period);
        double value = 0;
        for (const auto& b : c.bars) value = atr.Add(b[0], b[1], b[2]);
        EXPECT_DOUBLE_EQ(value, c.expected) << "period " << c.period;
    }
}

}  // namespace

}  // namespace market_structure_engine_test
