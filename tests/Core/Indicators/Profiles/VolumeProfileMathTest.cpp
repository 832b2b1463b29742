/*
 * Checks the arithmetic steps of VolumeProfile one at a time on small hand-written tick maps, so
 * that an error shows up in its own step and not only in a finished session profile. Each test
 * calls static functions directly and shares no state with the others, so they can run in any
 * order. The larger ones loop over a table of cases with non-fatal expectations, so one failing
 * row does not hide those after it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Indicators/Profiles/VolumeProfile.h"

using namespace vc::core::indicators;

namespace {

TEST(VolumeProfileMathTest, PercentileInterpolatesLinearly) {
    const std::vector<double> five{1, 2, 4, 8, 16};
    struct Case {
        std::vector<double> sorted;
        int percent;
        double expected;
    };
    // The position is percent / 100 x (count - 1), and the fraction blends the two neighbours: 99
    // percent of five values gives 3.96, so 8 + 0.96 x (16 - 8) = 15.68. Percentages outside
    // 0..100 clamp to the ends, and an empty list gives 0.
    const Case cases[] = {
        {{}, 50, 0},
        {five, 0, 1},     {five, -5, 1},  {five, 100, 16}, {five, 250, 16},
        {five, 50, 4},    // position 2 exactly
        {five, 75, 8},    // position 3 exactly
        {five, 10, 1.4},  // position 0.4
        {five, 99, 15.68},
        {{7}, 30, 7},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(VolumeProfile::Percentile(c.sorted, c.percent), c.expected) << c.percent;
}

TEST(VolumeProfileMathTest, ValueArea) {
    using VA = std::optional<ValueArea>;
    struct Case {
        const char* name;
        TickMap<double> volume;
        ProfileSettings settings;
        // Low tick, high tick, then point of control.
        VA expected;
    };
    // Sets only the two values that steer the growth; the other settings keep their defaults.
    const auto pct = [](int percent, int step = 1) {
        ProfileSettings s;
        s.ValueAreaPercent = percent;
        s.ValueAreaStep = step;
        return s;
    };
    // Growth starts at the point of control and goes on while the sum is at most the target, each
    // time taking the side with more volume. At 100 percent the sum can never exceed the target,
    // so it stops only when both sides are used up.
    const Case cases[] = {
        {"no levels", {}, {}, std::nullopt},
        {"no positive volume", {{10, 0}, {11, 0}}, {}, std::nullopt},
        {"one level", {{10, 5}}, {}, ValueArea{10, 10, 10}},
        {"equal peaks: the lower tick is the point of control", {{10, 1}, {11, 9}, {12, 9}, {13, 1}}, {},
         ValueArea{11, 12, 11}},
        // total 20, target 12: 4 above and 4 below, the step goes up and reaches 13.
        {"a tie between the sides grows upwards", {{10, 1}, {11, 4}, {12, 9}, {13, 4}, {14, 2}}, pct(60),
         ValueArea{12, 13, 12}},
        {"percent 0: the point of control alone", {{10, 3}, {11, 5}, {12, 3}}, pct(0), ValueArea{11, 11, 11}},
        {"percent 100: both ends", {{10, 1}, {11, 5}, {12, 1}, {20, 1}}, pct(100), ValueArea{10, 20, 11}},
        {"percent above 100: both ends", {{10, 1}, {11, 5}, {12, 1}}, pct(150), ValueArea{10, 12, 11}},
        // total 10, target 5: the point of control holds exactly 5, so one more step is taken.
        {"at equality one more step", {{10, 2}, {11, 5}, {12, 3}}, pct(50), ValueArea{11, 12, 11}},
        // total 10, target 4.9: 5 already exceeds it.
        {"above the target no step", {{10, 2}, {11, 5}, {12, 3}}, pct(49), ValueArea{11, 11, 11}},
        // total 12, target 7.2. Step 3 counts traded levels: up = 1+1+1 (ticks 21, 25, 30) beats
        // down = 1+1 (ticks 15, 10, where the list ends).
        {"step 3 skips untraded prices", {{10, 1}, {15, 1}, {20, 6}, {21, 1}, {25, 1}, {30, 1}, {40, 1}}, pct(60, 3),
         ValueArea{20, 30, 20}},
        // total 10, target 7: 5 -> 7 (tick 12), still at most the target, -> 9 (tick 13).
        {"step below 1 counts as 1", {{10, 1}, {11, 5}, {12, 2}, {13, 2}}, pct(70, 0), ValueArea{11, 13, 11}},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeProfile::BuildValueArea(c.volume, c.settings), c.expected) << c.name;
}

TEST(VolumeProfileMathTest, CompleteByTickAndRuns) {
    // Both bounds are inclusive: gaps between them become 0, and levels outside them are dropped,
    // as 12 and 15 are for 9..11.
    const TickMap<double> volume{{12, 3}, {10, 1}, {15, 2}};
    EXPECT_EQ(VolumeProfile::CompleteByTick(volume, 10, 15),
              (TickMap<double>{{10, 1}, {11, 0}, {12, 3}, {13, 0}, {14, 0}, {15, 2}}));
    EXPECT_EQ(VolumeProfile::CompleteByTick(volume, 9, 11), (TickMap<double>{{9, 0}, {10, 1}, {11, 0}}));

    using R = VolumeProfile::Run;
    // The input is not sorted first: the drop from 8 to -1 simply starts a new run.
    const std::vector<std::int32_t> ticks{1, 2, 3, 5, 7, 8, -1, 0};
    EXPECT_EQ(VolumeProfile::Runs(ticks), (std::vector<R>{{1, 3}, {5, 5}, {7, 8}, {-1, 0}}));
    EXPECT_TRUE(VolumeProfile::Runs({}).empty());
}

TEST(VolumeProfileMathTest, ExtremeDelta) {
    // The 400 at tick 20 dwarfs the rest, so a range that wrongly read past its end would show at
    // once.
    const TickMap<double> delta{{10, 5}, {11, -7}, {12, 7}, {13, 0}, {20, 400}};
    struct Case {
        int from, to;
        double minimum;
        std::optional<int> tick;
        double peak;
    };
    const Case cases[] = {
        {10, 12, 0, 11, -7},   // the first of two equal magnitudes wins
        {12, 12, 0, 12, 7},
        {13, 19, 0, std::nullopt, 0},  // all zero or absent
        {10, 20, 500, std::nullopt, 0},  // peak 400 below the minimum 500
        {10, 20, 400, 20, 400},
        {10, 20, -1, 20, 400},  // a minimum of 0 or less filters nothing
    };
    for (const auto& c : cases) {
        // The peak keeps its sign although magnitudes are compared; without a tick it is 0.
        const auto [tick, peak] = VolumeProfile::ExtremeDelta(delta, c.from, c.to, c.minimum);
        EXPECT_EQ(tick, c.tick) << c.from << ".." << c.to;
        EXPECT_EQ(peak, c.peak) << c.from << ".." << c.to;
    }
}

TEST(VolumeProfileMathTest, SinglePrintZonesAndIsolatedLevels) {
    // Two different things end a zone here: tick 7 has two prints, and tick 9 is absent.
    const TickMap<int> prints{{5, 1}, {6, 1}, {7, 2}, {8, 1}, {10, 1}, {11, 3}};
    EXPECT_EQ(VolumeProfile::BuildSinglePrintZones(prints),
              (std::vector<SinglePrintZone>{{5, 6}, {8, 8}, {10, 10}}));
    EXPECT_EQ(SinglePrintZone({5, 6}).TickCount(), 2);

    struct Case {
        const char* name;
        TickMap<double> completed;
        std::vector<std::int32_t> expected;
    };
    // A level needs a neighbour on each side, at least twice the larger one's volume, and a larger
    // neighbour above 0. In the second row 10 >= 2 x 5 holds, and 10 also clears the 75th
    // percentile of 6.25; with 6 as neighbour it would need 12.
    const Case cases[] = {
        {"fewer than three ticks", {{1, 1}, {2, 10}}, {}},
        {"10 between 4 and 5", {{1, 4}, {2, 10}, {3, 5}, {4, 1}}, {2}},
        {"10 between 0 and 0", {{1, 0}, {2, 10}, {3, 0}, {4, 1}}, {}},
        {"not twice the larger neighbour", {{1, 4}, {2, 10}, {3, 6}, {4, 1}}, {}},
        {"the ends never qualify", {{1, 20}, {2, 1}, {3, 1}, {4, 1}, {5, 20}}, {}},
        // p75 of {1,1,1,1,1,6,20,30} is 9.5: 6 (between 1 and 1) is below it.
        {"below the 75th percentile", {{1, 1}, {2, 6}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 20}, {8, 30}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(VolumeProfile::BuildIsolatedHvn(c.completed), c.expected) << c.name;
}

}  // namespace
