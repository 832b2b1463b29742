/*
 * Checks profit and loss kept per strategy and per trading day. Fills build a position with an
 * average price, closing fills add to today's realised points, and the time given with a fill or a
 * roll decides whether those points first go back to zero. The position itself outlives the day
 * change, and the limit check turns the points into dollars with the caller's point value.
 */
#include <gtest/gtest.h>

#include "Core/Brokers/StrategyLedger.h"

using namespace vc::core::brokers;
using vc::core::common::TimeZone;

namespace {

// 2024-03-05 22:30 UTC: 23:30 in Madrid, 17:30 in New York.
constexpr double Evening = 1709677800;

StrategyLedger InMadrid() { return StrategyLedger(TimeZone::Find("Europe/Madrid")); }

TEST(StrategyLedgerTest, PositionAndRealisedPoints) {
    StrategyLedger ledger = InMadrid();
    ledger.RecordFill(Side::Buy, 2, 100, Evening);
    // The average is weighted by quantity: (2 * 100 + 1 * 103) / 3 = 101.
    ledger.RecordFill(Side::Buy, 1, 103, Evening);
    EXPECT_EQ(ledger.PositionQuantity(), 3);
    EXPECT_EQ(ledger.AveragePrice(), 101);
    // Closing part of the position realises 2 * (104 - 101) = 6 and leaves the average alone.
    ledger.RecordFill(Side::Sell, 2, 104, Evening);
    EXPECT_EQ(ledger.RealizedPointsToday(), 6);
    EXPECT_EQ(ledger.PositionQuantity(), 1);
    EXPECT_EQ(ledger.AveragePrice(), 101);
    // Sells more than the one contract held: that one closes at 100 - 101 = -1, and the other two
    // open a short whose average is the fill price.
    ledger.RecordFill(Side::Sell, 3, 100, Evening);
    EXPECT_EQ(ledger.RealizedPointsToday(), 5);
    EXPECT_EQ(ledger.PositionQuantity(), -2);
    EXPECT_EQ(ledger.AveragePrice(), 100);

    StrategyLedger shortOne = InMadrid();
    shortOne.RecordFill(Side::Sell, 1, 50, Evening);
    shortOne.RecordFill(Side::Buy, 1, 48, Evening);
    EXPECT_EQ(shortOne.RealizedPointsToday(), 2);
    EXPECT_EQ(shortOne.AveragePrice(), 0);

    shortOne.RecordFill(Side::Buy, 1, 48, Evening);
    // Drops the open long without realising anything, so the 2 points already earned today stay.
    shortOne.ResetPosition();
    EXPECT_EQ(shortOne.PositionQuantity(), 0);
    EXPECT_EQ(shortOne.AveragePrice(), 0);
    EXPECT_EQ(shortOne.RealizedPointsToday(), 2);
}

TEST(StrategyLedgerTest, TheDayRollsAtLocalMidnightOfItsZone) {
    struct Case {
        const char* zone;
        double later;  // seconds after Evening of the second fill
        double realized;
    };
    const Case cases[] = {
        {"Europe/Madrid", 1799, -2},      // 23:59:59 in Madrid: same day
        {"Europe/Madrid", 1800, -1},      // midnight in Madrid: a new day, reset before the fill
        {"America/New_York", 1800, -2},   // 18:00 in New York: same day
        {"America/New_York", 23400, -1},  // 00:00 in New York
    };
    for (const Case& c : cases) {
        StrategyLedger ledger(TimeZone::Find(c.zone));
        ledger.RecordFill(Side::Buy, 2, 100, Evening);
        ledger.RecordFill(Side::Sell, 1, 99, Evening);  // -1
        ledger.RecordFill(Side::Sell, 1, 99, Evening + c.later);
        EXPECT_EQ(ledger.RealizedPointsToday(), c.realized) << c.zone << " +" << c.later;
        EXPECT_EQ(ledger.PositionQuantity(), 0);
    }

    // Carried over night, the position keeps its average; only a fill rolls the day.
    StrategyLedger ledger = InMadrid();
    ledger.RecordFill(Side::Buy, 2, 100, Evening);
    ledger.RecordFill(Side::Sell, 1, 90, Evening);
    EXPECT_TRUE(ledger.DailyLimitBreached(500, 50));
    ledger.RollDayIfNeeded(Evening + 60);
    EXPECT_EQ(ledger.RealizedPointsToday(), -10);
    // 00:30 of the next day in Madrid: an explicit roll clears the points without any fill.
    ledger.RollDayIfNeeded(Evening + 3600);
    EXPECT_EQ(ledger.RealizedPointsToday(), 0);
    EXPECT_EQ(ledger.AveragePrice(), 100);
    EXPECT_EQ(ledger.PositionQuantity(), 1);
}

TEST(StrategyLedgerTest, DailyLimit) {
    StrategyLedger ledger = InMadrid();
    ledger.RecordFill(Side::Buy, 1, 110, Evening);
    ledger.RecordFill(Side::Sell, 1, 100.25, Evening);  // -9.75 points
    // -9.75 * 50 = -$487.50, still short of the limit.
    EXPECT_FALSE(ledger.DailyLimitBreached(500, 50));
    ledger.RecordFill(Side::Buy, 1, 100.25, Evening);
    ledger.RecordFill(Side::Sell, 1, 100, Evening);  // -10 in all: -$500
    // A loss exactly equal to the limit already counts as a breach.
    EXPECT_TRUE(ledger.DailyLimitBreached(500, 50));
    // A limit of 0 switches the check off, even with $500 lost.
    EXPECT_FALSE(ledger.DailyLimitBreached(0, 50));
    EXPECT_EQ(ledger.RealizedDollarsToday(50), -500);
}

TEST(StrategyLedgerTest, WithoutAZoneTheComputersClockDecides) {
    StrategyLedger ledger;  // the tests run with TZ=UTC
    ledger.RecordFill(Side::Buy, 1, 100, Evening);
    ledger.RecordFill(Side::Sell, 1, 99, Evening + 5399);  // 23:59:59 UTC
    EXPECT_EQ(ledger.RealizedPointsToday(), -1);
    // Opening from flat realises nothing, so the 0 below shows that the old -1 was cleared.
    ledger.RecordFill(Side::Buy, 1, 100, Evening + 5400);
    EXPECT_EQ(ledger.RealizedPointsToday(), 0);
}

}  // namespace
