// Time bars of the history plant as candles: the open time from the bar's end, prices on the tick
// grid, the unsigned volume, and the bar kind of each timeframe.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Core/Market/Timeframes.h"
#include "Rithmic/RithmicBars.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"

namespace rithmic_bars_test {

using vc::core::market::Timeframes;
using vc::rithmic::RithmicBars;

namespace {

// Builds history bars by hand and compares the candles RithmicBars makes of them, singly through
// ToCandle and as a list through ToCandles. Bar sets every field these tests use, and a test
// clears one afterwards when it needs it absent. A last table checks which bar kind is requested
// for each timeframe code.
rti::ResponseTimeBarReplay Bar(int marker, double open, double high, double low, double close, std::uint64_t volume) {
    rti::ResponseTimeBarReplay bar;
    bar.set_marker(marker);
    bar.set_open_price(open);
    bar.set_high_price(high);
    bar.set_low_price(low);
    bar.set_close_price(close);
    bar.set_volume(volume);
    return bar;
}

TEST(RithmicBarsTest, ABarBecomesTheCandleOfTheSecondBeforeItsEnd) {
    // With a 0.25 tick, 4500.13 is 18000.52 ticks and goes up to 4500.25, while 4500.1 is 18000.4
    // and goes down to 4500.0. The close lies exactly on 18000.5, where rounding to even would
    // give 4500.0.
    const auto bar = Bar(1'700'000'060, 4500.0, 4500.13, 4500.1, 4500.125, std::numeric_limits<std::uint64_t>::max());
    const auto candle = RithmicBars::ToCandle(bar, Timeframes::M1, 0.25);
    // The second before the end is 1700000059, and its minute starts at 1700000040.
    EXPECT_EQ(candle.OpenTime(), 1'700'000'040.0);
    EXPECT_EQ(candle.Open(), 4500.0);
    EXPECT_EQ(candle.High(), 4500.25);
    EXPECT_EQ(candle.Low(), 4500.0);
    EXPECT_EQ(candle.Close(), 4500.25);  // halves upward
    // The largest unsigned volume would turn negative if it passed through a signed integer; as a
    // double it rounds to 2^64.
    EXPECT_EQ(candle.BarVolume(), 18446744073709551615.0);
    EXPECT_EQ(candle.TickSize(), 0.25);

    for (const auto* timeframe : {&Timeframes::D1, &Timeframes::W1, &Timeframes::H4})
        EXPECT_EQ(RithmicBars::ToCandle(bar, *timeframe, 0.25).OpenTime(), timeframe->OpenTime(1'700'000'059.0)) << timeframe->Code;
}

TEST(RithmicBarsTest, BarsWithoutOpenOrMarkerAreDroppedAndTheRestOrderedByTime) {
    auto noOpen = Bar(1'700'000'120, 1, 1, 1, 1, 1);
    noOpen.clear_open_price();
    auto noMarker = Bar(1'700'000'120, 1, 1, 1, 1, 1);
    noMarker.clear_marker();
    const auto late = Bar(1'700'000'180, 2, 2, 2, 2, 2);
    const auto early = Bar(1'700'000'060, 3, 3, 3, 3, 3);
    const auto sameAsEarly = Bar(1'700'000'060, 4, 4, 4, 4, 4);
    // The later bar comes before the earlier ones, so input order alone would fail. The two bars
    // of equal time are both kept, in the order given.
    const auto candles = RithmicBars::ToCandles({&noOpen, &late, &noMarker, &early, &sameAsEarly}, Timeframes::M1, 0.25);
    ASSERT_EQ(candles.size(), 3u);
    EXPECT_EQ(candles[0].Open(), 3);
    EXPECT_EQ(candles[1].Open(), 4);
    EXPECT_EQ(candles[2].Open(), 2);
}

// Up to H8 the second number is the length in minutes, so H4 is 240; D1 and W1 have first numbers
// of their own with a count of 1. A code without a kind, such as S30, gives an empty optional.
TEST(RithmicBarsTest, BarKindsOfTheTimeframes) {
    const std::pair<const char*, RithmicBars::BarKind> table[] = {
        {"M1", {2, 1}},  {"M2", {2, 2}},   {"M3", {2, 3}},   {"M5", {2, 5}}, {"M10", {2, 10}}, {"M15", {2, 15}},
        {"M30", {2, 30}}, {"H1", {2, 60}}, {"H4", {2, 240}}, {"H8", {2, 480}}, {"D1", {3, 1}}, {"W1", {4, 1}}};
    for (const auto& [code, kind] : table) EXPECT_EQ(RithmicBars::KindOf(code), kind) << code;
    EXPECT_EQ(RithmicBars::KindOf("S30"), std::nullopt);
}

}  // namespace

}  // namespace rithmic_bars_test
