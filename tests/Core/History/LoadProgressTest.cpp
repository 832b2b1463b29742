/*
 * Checks a progress estimate driven only by the stage and the seconds spent in it. Within a stage
 * the value follows floor + (ceiling - floor) * (1 - e^(-t / T)), quick at first and then ever
 * slower. The bands join at 0.15 and 0.35, so moving on to the next stage does not set progress
 * back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/History/LoadProgress.h"

using vc::core::history::LoadProgress;
using vc::core::history::LoadStage;

namespace {

TEST(LoadProgressTest, FractionRunsFromTheStageFloorTowardsItsCeiling) {
    struct Case {
        LoadStage stage;
        double seconds, expected;
    };
    // T is 3 seconds for the connection, 2 for the contract and 8 for the history; after that time
    // about 63 percent of the band is done. Negative and NaN times count as zero.
    const Case cases[] = {
        {LoadStage::DownloadingHistory, 0, 0.35},
        {LoadStage::DownloadingHistory, 8, 0.35 + 0.6 * (1 - 1 / 2.718281828459045)},  // about 0.729
        {LoadStage::DownloadingHistory, 60, 0.94966},
        {LoadStage::DownloadingHistory, -5, 0.35},
        {LoadStage::DownloadingHistory, std::numeric_limits<double>::quiet_NaN(), 0.35},
        {LoadStage::DownloadingHistory, 1e9, 0.95},
        {LoadStage::WaitingForConnection, 0, 0},
        {LoadStage::WaitingForConnection, 3, 0.15 * (1 - 1 / 2.718281828459045)},
        {LoadStage::ResolvingContract, 0, 0.15},
        {LoadStage::ResolvingContract, 2, 0.15 + 0.2 * (1 - 1 / 2.718281828459045)},
        {static_cast<LoadStage>(7), 0, 0.35},  // any other stage reads as the history download
        {static_cast<LoadStage>(7), 8, 0.35 + 0.6 * (1 - 1 / 2.718281828459045)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LoadProgress::Fraction(c.stage, c.seconds), c.expected, 1e-5)
            << static_cast<int>(c.stage) << " after " << c.seconds << " s";
    EXPECT_NEAR(LoadProgress::Fraction(LoadStage::DownloadingHistory, 8), 0.729, 5e-4);
}

TEST(LoadProgressTest, FractionNeverReachesTheCeilingWithinAStage) {
    for (auto stage : {LoadStage::WaitingForConnection, LoadStage::ResolvingContract, LoadStage::DownloadingHistory}) {
        double previous = LoadProgress::Floor(stage);
        // Twenty seconds keeps the steps distinct in a double. Far longer times would stop growing
        // and fail the strict comparison with the previous value.
        for (double t = 0.5; t <= 20; t += 0.5) {
            const double f = LoadProgress::Fraction(stage, t);
            EXPECT_GT(f, previous);
            EXPECT_LT(f, LoadProgress::Ceiling(stage));
            previous = f;
        }
    }
}

}  // namespace
