#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Indicators/Profiles/RangeProfile.h"
#include "Support/Candles.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using vc::test::Candle;

namespace {

constexpr double M1 = 60;

// Four one-minute candles at 0, 60, 120, 180: three with footprint levels (volume 10, 11, 1, 2, 8, 3
// over ticks 100..105) and a history bar without levels (bar volume 10, typical price 25.5).
std::vector<FootprintCandle> FourCandles() {
    std::vector<FootprintCandle> c;
    c.push_back(Candle(0, {{100, 5, 5}, {101, 2, 1}, {102, 1, 0}}));
    c.push_back(Candle(60, {{101, 4, 4}, {103, 0, 2}, {104, 6, 0}}));
    c.push_back(Candle(120, {{104, 1, 1}, {105, 3, 0}, {99, 0, 0}}));
    c.push_back(Candle(180, {}, 10, 26, 25, 25.5));
    return c;
}

std::vector<double> OpenTimes(std::span<const FootprintCandle> candles) {
    std::vector<double> times;
    for (const auto& c : candles) times.push_back(c.OpenTime());
    return times;
}

TEST(RangeProfileTest, ClickedCandleIndex) {
    struct Case {
        int index, count;
        std::optional<int> expected;
    };
    const Case cases[] = {{0, 5, 0}, {4, 5, 4}, {9, 5, 4}, {-1, 5, std::nullopt}, {0, 0, std::nullopt}, {3, -1, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(RangeProfile::ClickedCandleIndex(c.index, c.count), c.expected) << c.index;
}

TEST(RangeProfileTest, RangeBetweenIgnoresTheOrderOfTheClicks) {
    EXPECT_EQ(RangeProfile::RangeBetween(false, 120, 60, M1), (ProfileRange{60, 180, false}));
    EXPECT_EQ(RangeProfile::RangeBetween(false, 60, 120, M1), (ProfileRange{60, 180, false}));
    EXPECT_EQ(RangeProfile::RangeBetween(true, 60, 60, M1), (ProfileRange{60, 120, true}));
}

TEST(RangeProfileTest, CandlesInRangeTakeEveryCandleThatOverlapsIt) {
    const auto candles = FourCandles();
    struct Case {
        ProfileRange range;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {{60, 180, false}, {60, 120}},       // the candle opening at the end is outside
        {{90, 150, false}, {60, 120}},       // the candle at 60 reaches past the start
        {{60, 120, true}, {60, 120, 180}},   // a live range takes every later candle
        {{0, 60, false}, {0}},
        {{240, 300, false}, {}},
        {{-120, -60, false}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenTimes(RangeProfile::CandlesInRange(candles, c.range, M1)), c.expected)
            << c.range.StartTime << ".." << c.range.EndTime;
}

TEST(RangeProfileTest, ComputeGivesTheProfileHistogramSinglePricesAndAnchoredVwap) {
    const auto result = RangeProfile::Compute(FourCandles(), {0, 60, true}, M1);
    ASSERT_TRUE(result);
    // Range defaults: the LVN threshold is the 10th percentile (1.5), still only tick 102.
    const SessionProfile profile{100, 104, 101, 105, 100,
                                 {{"HVN", 101, 101, 101, 1, false}, {"LVN", 102, 102, 102, 1, true}},
                                 {{100, 100}, {102, 103}, {105, 105}},
                                 {}};
    EXPECT_EQ(result->Profile, profile);
    EXPECT_EQ(result->Volume, (TickMap<double>{{100, 10}, {101, 11}, {102, 1}, {103, 2}, {104, 8}, {105, 3}}));
    EXPECT_EQ(result->PeakVolume(), 11);
    // Only the zone strictly inside the profile is marked; it overlaps the LVN at 102.
    EXPECT_EQ(result->SinglePrints, (std::vector<MarkedSinglePrint>{{{102, 103}, true}}));
    EXPECT_EQ(result->CandleCount, 4);
    EXPECT_EQ(result->FirstCandleTime, 0);
    EXPECT_EQ(result->LastCandleTime, 180);

    // Level prices are ticks x 0.25: 351.25 of 14, then +409.5 of 16, +130.75 of 5; the history
    // bar adds 25.5 x 10.
    ASSERT_EQ(result->Vwap.size(), 4u);
    const double expected[] = {351.25 / 14, 760.75 / 30, 891.5 / 35, 1146.5 / 45};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(result->Vwap[i].Time, 60.0 * i);
        EXPECT_DOUBLE_EQ(result->Vwap[i].Value, expected[i]) << i;
    }
}

TEST(RangeProfileTest, ComputeEdgeCases) {
    const auto candles = FourCandles();
    // Both clicks on one candle: every level is traded by one candle, yet nothing is marked.
    const auto one = RangeProfile::Compute(candles, RangeProfile::RangeBetween(false, 60, 60, M1), M1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->CandleCount, 1);
    EXPECT_EQ(one->Profile.SinglePrints.size(), 2u);  // 101 and 103..104
    EXPECT_TRUE(one->SinglePrints.empty());

    // History bars only: no volume, no profile.
    EXPECT_FALSE(RangeProfile::Compute(candles, {180, 240, false}, M1));
    EXPECT_FALSE(RangeProfile::Compute(candles, {600, 660, false}, M1));

    // Given settings replace the range defaults.
    ProfileSettings wide;
    wide.ValueAreaPercent = 100;
    EXPECT_EQ(RangeProfile::Compute(candles, {0, 180, false}, M1, wide)->Profile.ValTicks, 100);
    EXPECT_EQ(RangeProfile::Compute(candles, {0, 180, false}, M1, wide)->Profile.VahTicks, 105);
}

TEST(RangeProfileTest, AnchoredVwapSkipsCandlesWithoutAnyVolume) {
    std::vector<FootprintCandle> candles;
    candles.push_back(Candle(0, {}, 0, 30, 20, 25));   // no levels, no bar volume: no point
    candles.push_back(Candle(60, {{40, 2, 2}}));         // 10.0 x 4
    candles.push_back(Candle(120, {{44, 0, 0}}, 6, 12, 9, 12));  // a level without volume: bar volume at 11
    const auto vwap = RangeProfile::AnchoredVwap(candles);
    ASSERT_EQ(vwap.size(), 2u);
    EXPECT_EQ(vwap[0], (VwapPoint{60, 10}));
    EXPECT_EQ(vwap[1], (VwapPoint{120, (40 + 66) / 10.0}));
}

TEST(RangeProfileTest, MarkSinglePrintsKeepsZonesInsideTheProfile) {
    SessionProfile profile;
    profile.LowTicks = 100;
    profile.HighTicks = 120;
    profile.VolumeZones = {{"HVN", 104, 106, std::nullopt, 0, false}, {"LVN", 110, 112, std::nullopt, 0, true}};
    profile.SinglePrints = {{100, 101}, {104, 104}, {108, 110}, {112, 113}, {114, 115}, {119, 120}};
    EXPECT_EQ(RangeProfile::MarkSinglePrints(profile),
              (std::vector<MarkedSinglePrint>{{{104, 104}, false},  // overlaps only an HVN
                                              {{108, 110}, true},
                                              {{112, 113}, true},
                                              {{114, 115}, false}}));
}

}  // namespace
