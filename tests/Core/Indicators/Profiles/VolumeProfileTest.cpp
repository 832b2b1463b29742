#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Indicators/Profiles/VolumeProfile.h"
#include "Support/Candles.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;
using vc::test::Candle;

namespace {

// Three candles over ticks 100..105 (volume 10, 11, 1, 2, 8, 3) with a zero-volume level.
std::vector<FootprintCandle> ThreeCandles() {
    std::vector<FootprintCandle> c;
    c.push_back(Candle(0, {{100, 5, 5}, {101, 2, 1}, {102, 1, 0}}));
    c.push_back(Candle(60, {{101, 4, 4}, {103, 0, 2}, {104, 6, 0}}));
    c.push_back(Candle(120, {{104, 1, 1}, {105, 3, 0}, {99, 0, 0}}));
    return c;
}

TEST(VolumeProfileTest, AccumulateSumsPerLevelAndSkipsLevelsWithoutVolume) {
    auto candles = ThreeCandles();
    candles.push_back(Candle(180, {{101, 2, -3}}));  // negative total: ignored
    const ProfileData d = VolumeProfile::Accumulate(candles);
    EXPECT_EQ(d.Volume, (TickMap<double>{{100, 10}, {101, 11}, {102, 1}, {103, 2}, {104, 8}, {105, 3}}));
    EXPECT_EQ(d.Delta, (TickMap<double>{{100, 0}, {101, 1}, {102, 1}, {103, -2}, {104, 6}, {105, 3}}));
    EXPECT_EQ(d.Prints, (TickMap<int>{{100, 1}, {101, 2}, {102, 1}, {103, 1}, {104, 2}, {105, 1}}));
}

TEST(VolumeProfileTest, AccumulateOverSpreadTicks) {
    // The sums follow levels far below and above the first one, and levels at the ends of the
    // tick range.
    std::vector<FootprintCandle> candles;
    candles.push_back(Candle(0, {{100, 1, 0}, {5100, 2, 0}, {-2900, 0, 3}}));
    candles.push_back(Candle(60, {{5100, 1, 1}, {-100000, 1, 0}, {100, 0.5, 0}}));
    EXPECT_EQ(VolumeProfile::Accumulate(candles).Volume,
              (TickMap<double>{{-100000, 1}, {-2900, 3}, {100, 1.5}, {5100, 4}}));
    candles.push_back(Candle(120, {{2147483647, 1, 0}, {-2147483647 - 1, 0, 1}}));
    EXPECT_EQ(VolumeProfile::Accumulate(candles).Volume,
              (TickMap<double>{{-2147483647 - 1, 1}, {-100000, 1}, {-2900, 3}, {100, 1.5}, {5100, 4}, {2147483647, 1}}));
}

TEST(VolumeProfileTest, AccumulateOverScatteredTicksGivesTheSameSums) {
    // Levels two billion ticks apart are summed without an array over the whole span; the sums
    // gathered before the spread was seen carry over.
    std::vector<FootprintCandle> candles;
    candles.push_back(Candle(0, {{-1000000000, 1, 2}, {1000000000, 0.5, 0}}));
    candles.push_back(Candle(60, {{1000000000, 0.25, 1}, {7, 1, 0}, {-1000000000, 0.5, 0}}));
    const VolumeProfile::OpenTimeSet both{0, 60};
    const VolumeProfile::OpenTimeSet onlySecond{60};
    const ProfileData d = VolumeProfile::Accumulate(candles, &onlySecond);
    EXPECT_EQ(d.Volume, (TickMap<double>{{-1000000000, 3.5}, {7, 1}, {1000000000, 1.75}}));
    EXPECT_EQ(d.Delta, (TickMap<double>{{-1000000000, -0.5}, {7, 1}, {1000000000, -0.25}}));
    EXPECT_EQ(d.Prints, (TickMap<int>{{-1000000000, 1}, {7, 1}, {1000000000, 1}}));
    EXPECT_EQ(VolumeProfile::Accumulate(candles, &both).Prints,
              (TickMap<int>{{-1000000000, 2}, {7, 1}, {1000000000, 2}}));
}

TEST(VolumeProfileTest, AStrayPriceFarAwayBoundsWhatTheProfileFills) {
    // The three candles around tick 100 and one trade at the top of the tick range: the value
    // area and the point of control stand; the zones, which need every tick of the span, are left
    // out instead of filling two billion ticks.
    auto candles = ThreeCandles();
    candles.push_back(Candle(180, {{2147483647, 0, 1}}));
    const auto profile = VolumeProfile::BuildSessionProfile(candles, ProfileSettings{});
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->PocTicks, 101);
    EXPECT_EQ(profile->ValTicks, 100);
    EXPECT_EQ(profile->VahTicks, 104);
    EXPECT_EQ(profile->HighTicks, 2147483647);
    EXPECT_TRUE(profile->VolumeZones.empty());
    EXPECT_TRUE(profile->IsolatedHvnTicks.empty());
    EXPECT_EQ(profile->SinglePrints.back(), (SinglePrintZone{2147483647, 2147483647}));

    // Up to the bound every tick is filled.
    const TickMap<double> volume{{0, 1}, {static_cast<std::int32_t>(VolumeProfile::MaxCompletedTicks) - 1, 2}};
    EXPECT_EQ(VolumeProfile::CompleteByTick(volume, 0, volume.HighestTick()).size(),
              static_cast<std::size_t>(VolumeProfile::MaxCompletedTicks));
    EXPECT_TRUE(VolumeProfile::CompleteByTick(volume, -1, volume.HighestTick()).empty());
}

TEST(VolumeProfileTest, SessionProfileOfThreeCandles) {
    const auto profile = VolumeProfile::BuildSessionProfile(ThreeCandles(), ProfileSettings{});
    ASSERT_TRUE(profile);
    // Total 35, target 24.5: 11 -> 21 (tick 100) -> 22 (102) -> 24 (103) -> 32 (104).
    const SessionProfile expected{
        100, 104, 101, 105, 100,
        // HVN threshold 10.95 (99th percentile of 1, 2, 3, 8, 10, 11), LVN threshold 1.05.
        {{"HVN", 101, 101, 101, 1, false}, {"LVN", 102, 102, 102, 1, true}},
        {{100, 100}, {102, 103}, {105, 105}},
        {}};
    EXPECT_EQ(*profile, expected);
}

TEST(VolumeProfileTest, SessionProfileEdgeCases) {
    ProfileSettings minimumPeak500;
    minimumPeak500.MinimumDeltaPeak = 500;
    minimumPeak500.LowVolumePercentile = 50;
    ProfileSettings lowPercentile30;
    lowPercentile30.LowVolumePercentile = 30;
    struct Case {
        const char* name;
        std::vector<FootprintCandle> candles;
        ProfileSettings settings;
        std::optional<SessionProfile> expected;
    };
    std::vector<Case> cases;
    cases.push_back({"no candles", {}, {}, std::nullopt});
    {
        std::vector<FootprintCandle> c;
        c.push_back(Candle(0, {{100, 0, 0}}));
        cases.push_back({"no traded level", std::move(c), {}, std::nullopt});
    }
    {
        std::vector<FootprintCandle> c;
        c.push_back(Candle(0, {{100, 3, 1}}));
        // The one level is a single print and (touching both ends) no LVN; fewer than 3 ticks.
        cases.push_back({"one level", std::move(c), {}, SessionProfile{100, 100, 100, 100, 100,
                                                                      {{"HVN", 100, 100, 100, 2, false}},
                                                                      {{100, 100}}, {}}});
    }
    {
        std::vector<FootprintCandle> c;
        c.push_back(Candle(0, {{101, 4, 0}, {100, 4, 0}}));
        c.push_back(Candle(60, {{100, 0, 4}, {101, 0, 4}}));
        cases.push_back({"equal peaks: the lower tick is the point of control", std::move(c), {},
                         SessionProfile{100, 101, 100, 101, 100,
                                        {{"HVN", 100, 101, std::nullopt, 0, false}}, {}, {}}});
    }
    {
        // Low-volume runs at both ends are dropped; the same kind of run inside is kept. The gap at
        // 103 has volume 0: an LVN without delta peak and without a single print. 104 (20 between 0
        // and 1) is an isolated high-volume level.
        std::vector<FootprintCandle> c;
        c.push_back(Candle(0, {{100, 1, 0}, {101, 10, 0}, {102, 10, 0}, {104, 10, 0}, {105, 1, 0}}));
        c.push_back(Candle(60, {{101, 10, 0}, {102, 10, 0}, {104, 10, 0}}));
        cases.push_back({"low-volume runs at the ends and a gap inside", std::move(c), lowPercentile30,
                         SessionProfile{101, 104, 101, 105, 100,
                                        {{"HVN", 101, 102, 101, 20, false},
                                         {"HVN", 104, 104, 104, 20, false},
                                         {"LVN", 103, 103, std::nullopt, 0, false}},
                                        {{100, 100}, {105, 105}}, {104}}});
    }
    {
        std::vector<FootprintCandle> c;
        c.push_back(Candle(0, {{100, 1000, 0}, {101, 200, 0}, {102, 0, 400}, {103, 200, 0}, {104, 1000, 0}}));
        c.push_back(Candle(60, {{100, 1000, 0}, {104, 1000, 0}}));
        cases.push_back({"a delta peak below the minimum is not reported", std::move(c), minimumPeak500,
                         SessionProfile{100, 104, 100, 104, 100,
                                        {{"HVN", 100, 100, 100, 2000, false},
                                         {"HVN", 104, 104, 104, 2000, false},
                                         {"LVN", 101, 103, std::nullopt, 0, true}},
                                        {{101, 103}}, {}}});
    }
    for (const auto& c : cases)
        EXPECT_EQ(VolumeProfile::BuildSessionProfile(c.candles, c.settings), c.expected) << c.name;
}

TEST(VolumeProfileTest, APrintFilterThatExcludesEveryCandleLeavesNoSinglePrints) {
    const auto candles = ThreeCandles();
    const VolumeProfile::OpenTimeSet none{};
    const VolumeProfile::OpenTimeSet firstTwo{0, 60};

    const ProfileData d = VolumeProfile::Accumulate(candles, &none);
    EXPECT_EQ(d.Volume, VolumeProfile::Accumulate(candles).Volume);
    EXPECT_EQ(d.Delta, VolumeProfile::Accumulate(candles).Delta);
    EXPECT_TRUE(d.Prints.empty());

    const auto profile = VolumeProfile::BuildSessionProfile(candles, ProfileSettings{}, &none);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->SinglePrints.empty());
    EXPECT_EQ(profile->VolumeZones.back(), (VolumeZone{"LVN", 102, 102, 102, 1, false}));

    // Only the first two candles are counted: 104 and 105 become single prints of one candle.
    EXPECT_EQ(VolumeProfile::Accumulate(candles, &firstTwo).Prints,
              (TickMap<int>{{100, 1}, {101, 2}, {102, 1}, {103, 1}, {104, 1}}));
}

}  // namespace
