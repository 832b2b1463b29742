/*
 * Checks the state behind a loading veil: its texts, whether it is up and what takes it down.
 * Cover raises it and sets the condition, DataArrived lowers it once that condition is met and
 * returns true for that call, and Release lowers it unconditionally.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/History/LoadingState.h"

using vc::core::history::LoadingState;

namespace {

TEST(LoadingStateTest, StartsDownWithTheDefaultTitle) {
    LoadingState state;
    EXPECT_FALSE(state.IsCovering());
    EXPECT_EQ(state.Title(), "Cargando...");
    EXPECT_EQ(state.Detail(), "");
    EXPECT_FALSE(state.DataArrived(10, 10));  // nothing to take down
}

TEST(LoadingStateTest, CoverReportsWhetherTheVeilWasUp) {
    LoadingState state;
    EXPECT_FALSE(state.Cover("Conectando...", "IB"));
    EXPECT_TRUE(state.IsCovering());
    EXPECT_EQ(state.Title(), "Conectando...");
    EXPECT_EQ(state.Detail(), "IB");
    // Covering again without a detail clears the old one, so IB does not linger under the new
    // title.
    EXPECT_TRUE(state.Cover("Descargando histórico..."));
    EXPECT_EQ(state.Detail(), "");
    state.Release();
    EXPECT_FALSE(state.IsCovering());
    EXPECT_FALSE(state.Cover("Cargando..."));
}

TEST(LoadingStateTest, DataArrivedTakesTheVeilDownWhenItsConditionIsMet) {
    struct Call {
        int candles;
        long long historyLoads;
        bool takesDown;
    };
    struct Case {
        // The number of history loads already seen when covering, or no value to wait for a candle
        // instead.
        std::optional<long long> loadsBeforeCover;
        std::vector<Call> calls;
    };
    // From 3 loads, only a higher count lowers the veil, even with zero candles. The last call of
    // both rows finds it already down and returns false.
    const Case cases[] = {
        // Waiting for a later history load: the candle count does not matter.
        {3, {{0, 3, false}, {500, 3, false}, {500, 2, false}, {0, 4, true}, {0, 5, false}}},
        // Waiting for any candle.
        {std::nullopt, {{0, 0, false}, {0, 9, false}, {1, 0, true}, {2, 0, false}}},
    };
    for (const auto& c : cases) {
        LoadingState state;
        state.Cover("Cargando...", "", c.loadsBeforeCover);
        for (const auto& call : c.calls) {
            EXPECT_EQ(state.DataArrived(call.candles, call.historyLoads), call.takesDown)
                << call.candles << " candles, " << call.historyLoads << " loads";
        }
        EXPECT_FALSE(state.IsCovering());
    }
}

TEST(LoadingStateTest, ANewCoverForgetsTheHistoryLoadsOfThePreviousOne) {
    LoadingState state;
    state.Cover("Cargando...", "", 7);
    state.Cover("Cargando...");
    // Were the 7 still in force, zero loads would keep the veil up.
    EXPECT_TRUE(state.DataArrived(1, 0));
}

}  // namespace
