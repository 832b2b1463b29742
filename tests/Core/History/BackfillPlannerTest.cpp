/*
 * Checks the planner that decides which stretches of tick history are still to be fetched. One
 * calculation gives the single recent window up to the live cutoff, the other a list of windows
 * going back day by day. The current time is an argument, so a fixed Now makes each expected
 * window exact.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/History/BackfillPlanner.h"

using vc::core::history::BackfillPlanner;
using vc::core::history::BackfillWindow;

namespace {

constexpr double Now = 1'700'000'000;
constexpr double Day = 86400;

TEST(BackfillPlannerTest, GapWindowRunsFromTheRecentStartToTheLiveCutoff) {
    struct Case {
        const char* name;
        double firstOpen;
        std::optional<double> newest;
        double cutoff;
        std::optional<BackfillWindow> expected;
    };
    // The start is the latest of the first open, one day before now and the newest tick plus one
    // second, so Now - 600.5 gives Now - 599.5. A newest tick at Now - 6 moves the start onto the
    // cutoff, and an empty window is reported as no value.
    const Case cases[] = {
        {"first candle within the day", Now - 3600, std::nullopt, Now - 5, BackfillWindow{Now - 3600, Now - 5}},
        {"first candle days ago: one day back", Now - 5 * Day, std::nullopt, Now - 5,
         BackfillWindow{Now - Day, Now - 5}},
        {"after the newest recorded tick", Now - 3600, Now - 600.5, Now - 5, BackfillWindow{Now - 599.5, Now - 5}},
        {"newest recorded before the start", Now - 3600, Now - 7200, Now - 5, BackfillWindow{Now - 3600, Now - 5}},
        {"newest recorded after the cutoff", Now - 3600, Now - 1, Now - 5, std::nullopt},
        {"newest recorded one second before the cutoff", Now - 3600, Now - 6, Now - 5, std::nullopt},
        {"cutoff before the first candle", Now - 3600, std::nullopt, Now - 7200, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackfillPlanner::GapWindow(c.firstOpen, Now, c.newest, c.cutoff), c.expected) << c.name;
}

TEST(BackfillPlannerTest, EarlierDayWindowsWalkBackFromTheOldestTickToTheHorizon) {
    using Windows = std::vector<BackfillWindow>;
    struct Case {
        const char* name;
        std::optional<double> oldest;
        int historyDays;
        Windows expected;
    };
    // Windows come newest first and touch each other. The horizon lies historyDays before now and
    // cuts the last window short: 1.5 days recorded out of 2 leave half a day. The limit of seven
    // counts from the oldest tick, so it reaches Now - 7.5 days.
    const Case cases[] = {
        {"half a day left before the horizon", Now - 1.5 * Day, 2, Windows{{Now - 2 * Day, Now - 1.5 * Day}}},
        {"nothing recorded: from now", std::nullopt, 2, Windows{{Now - Day, Now}, {Now - 2 * Day, Now - Day}}},
        {"oldest tick in the future counts as now", Now + 100, 1, Windows{{Now - Day, Now}}},
        {"oldest tick at the horizon", Now - 3 * Day, 3, Windows{}},
        {"at most seven days",
         Now - 0.5 * Day,
         30,
         Windows{{Now - 1.5 * Day, Now - 0.5 * Day},
                 {Now - 2.5 * Day, Now - 1.5 * Day},
                 {Now - 3.5 * Day, Now - 2.5 * Day},
                 {Now - 4.5 * Day, Now - 3.5 * Day},
                 {Now - 5.5 * Day, Now - 4.5 * Day},
                 {Now - 6.5 * Day, Now - 5.5 * Day},
                 {Now - 7.5 * Day, Now - 6.5 * Day}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackfillPlanner::EarlierDayWindows(c.oldest, Now, c.historyDays), c.expected) << c.name;
}

}  // namespace
