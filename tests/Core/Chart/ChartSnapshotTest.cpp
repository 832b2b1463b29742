/*
 * Pins what a chart snapshot holds before any data arrives, and how CandleList joins a shared
 * vector of closed candles with one live candle. The list shows only as many closed candles as its
 * count says, so the vector may be longer than what a reader sees.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Chart/ChartSnapshot.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

using namespace vc::core::chart;
using namespace vc::core::market;

namespace {

TEST(ChartSnapshotTest, EmptySnapshotHasNoCandlesAndEmptyLists) {
    const Instrument mes = Instruments::Get("MES");
    const ChartSnapshot empty = ChartSnapshot::EmptyFor(mes, Timeframes::M15);
    EXPECT_EQ(empty.Revision, 0);
    EXPECT_EQ(empty.Instrument, mes);
    EXPECT_EQ(empty.Timeframe, Timeframes::M15);
    EXPECT_EQ(empty.Candles.Count(), 0);
    EXPECT_FALSE(empty.LastPrice || empty.Bid || empty.Ask || empty.Hud);
    EXPECT_EQ(empty.DiscardedTicks, 0);
    EXPECT_EQ(empty.HistoryLoads, 0);
    // These two lists are present but empty, so readers can dereference them without a check.
    // RangeProfiles is null instead, and Ranges() covers that by returning an empty range.
    ASSERT_TRUE(empty.CrtResults);
    EXPECT_TRUE(empty.CrtResults->empty());
    ASSERT_TRUE(empty.Overlays);
    EXPECT_TRUE(empty.Overlays->empty());
    EXPECT_EQ(empty.RangeProfiles, nullptr);
    EXPECT_TRUE(empty.Ranges().empty());
    // Two separately built snapshots must compare equal, so equality goes by content; a different
    // timeframe alone is enough to break it.
    EXPECT_EQ(empty, ChartSnapshot::EmptyFor(mes, Timeframes::M15));
    EXPECT_FALSE(empty == ChartSnapshot::EmptyFor(mes, Timeframes::M5));
}

TEST(ChartSnapshotTest, CandleListEnumeratesClosedThenLive) {
    auto closed = std::make_shared<std::vector<FrozenCandle>>();
    // Opens at 0, 60 and 120. With a count of 2 the list stops after 60 and then gives the live
    // candle at 120; ignoring the count would yield 120 twice.
    for (int i = 0; i < 3; ++i) closed->emplace_back(FootprintCandle(60.0 * i, 10, 11, 9, 10, 0.25));
    const auto live = std::make_shared<const FrozenCandle>(FootprintCandle(120, 10, 11, 9, 10, 0.25));
    std::vector<double> times;
    for (const FrozenCandle& candle : CandleList(closed, 2, live)) times.push_back(candle.OpenTime());
    EXPECT_EQ(times, (std::vector<double>{0, 60, 120}));
    // Built from the same vector, count and live candle, two lists are the same. Changing only the
    // count to 3 makes them differ, although the vector is unchanged.
    EXPECT_TRUE(CandleList(closed, 2, live).SameAs(CandleList(closed, 2, live)));
    EXPECT_FALSE(CandleList(closed, 2, live).SameAs(CandleList(closed, 3, live)));
    EXPECT_EQ(CandleList::Empty().begin(), CandleList::Empty().end());
}

}  // namespace
