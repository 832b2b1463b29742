/*
 * Checks how footprint candles turn into JSON payloads and back, and how the cache keeps them as
 * rows in a SQLite file. Encode and Decode are tried directly, then through Store and Load, where
 * symbol, timeframe and tick size select the rows. Rows that Store would not write go in through a
 * second connection, to see what Load makes of them. The remaining tests cover when a candle
 * counts as closed and which candles InvalidateFrom removes. Each test gets a fresh folder and
 * cache, so no rows carry over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframes.h"
#include "Storage/FootprintCandleCache.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Support/TempFolder.h"

using vc::core::market::FootprintCandle;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::storage::FootprintCandleCache;
using vc::storage::SqliteDatabase;
using vc::storage::SqliteStatement;
using vc::test::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr double Tick = 0.25;
const double DayOpen = Timeframes::D1.OpenTime(1'700'000'000);  // a session open

// Builds a candle whose levels exercise both sides. With base 5000, b is 20000: that level gets 3
// on one side and 2 on the other, 20002 gets 12.5, and 19997 and 20006 sit exactly on the low
// (4999.25) and the high (5001.5). The volumes add up to 58.5 over five trades on four levels.
FootprintCandle Traded(double openTime, double base = 5000) {
    FootprintCandle candle(openTime, base, base + 1.5, base - 0.75, base + 0.25, Tick);
    // The cast truncates, so base has to be a multiple of Tick for the levels to line up with the
    // prices.
    const int b = static_cast<int>(base / Tick);
    candle.AddVolume(b, 3, true);
    candle.AddVolume(b + 2, 12.5, false);
    candle.AddVolume(b - 3, 1, true);
    candle.AddVolume(b + 6, 40, true);
    candle.AddVolume(b, 2, false);
    return candle;
}

// Compares doubles exactly, with no tolerance: the text form of a number has to give back the same
// value.
void ExpectSameCandle(const FootprintCandle& actual, const FootprintCandle& expected) {
    EXPECT_EQ(actual.OpenTime(), expected.OpenTime());
    EXPECT_EQ(actual.Open(), expected.Open());
    EXPECT_EQ(actual.High(), expected.High());
    EXPECT_EQ(actual.Low(), expected.Low());
    EXPECT_EQ(actual.Close(), expected.Close());
    EXPECT_EQ(actual.TickSize(), expected.TickSize());
    EXPECT_EQ(actual.TradeCount(), expected.TradeCount());
    EXPECT_EQ(actual.TradeSizeSum(), expected.TradeSizeSum());
    EXPECT_EQ(actual.TotalVolume(), expected.TotalVolume());
    EXPECT_EQ(actual.Delta(), expected.Delta());
    EXPECT_EQ(actual.PointOfControlTicks(), expected.PointOfControlTicks());
    EXPECT_EQ(actual.TopTrades(), expected.TopTrades());
    // Stops here when the counts differ, since the loop indexes both candles by the actual count.
    // ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(actual.Levels().Count(), expected.Levels().Count());
    for (int i = 0; i < actual.Levels().Count(); ++i) {
        EXPECT_EQ(actual.Levels().TicksAt(i), expected.Levels().TicksAt(i));
        EXPECT_EQ(actual.Levels().At(i).BuyVolume, expected.Levels().At(i).BuyVolume);
        EXPECT_EQ(actual.Levels().At(i).SellVolume, expected.Levels().At(i).SellVolume);
    }
}

class FootprintCandleCacheTest : public ::testing::Test {
protected:
    // Nothing in the fixture creates "sub", so the cache has to make the parent folder itself.
    fs::path Path() const { return folder_ / "sub" / "footprint-cache.sqlite"; }
    // Writes a row past Encode, with a payload of the caller's choice. The table has to exist
    // already, and VALUES names no columns, so the five values must follow the table's column
    // order.
    void InsertRaw(double openTime, const std::string& payload) {
        SqliteDatabase db(Path(), SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(10));
        SqliteStatement insert(db, "INSERT INTO candles VALUES ('ES', 'M5', 0.25, $t, $p)");
        insert.Bind("$t", openTime);
        insert.Bind("$p", std::string_view(payload));
        insert.Run();
    }
    // Loads from time 0, so the result holds the open time of each ES candle of the timeframe that
    // still decodes.
    std::vector<double> OpenTimes(const Timeframe& timeframe) const {
        std::vector<double> times;
        for (const auto& c : cache_.Load("ES", timeframe, Tick, 0)) times.push_back(c.OpenTime());
        return times;
    }

    // Declared before cache_, which is opened inside it; destruction runs in reverse, so the cache
    // goes before its folder.
    TempFolder folder_;
    FootprintCandleCache cache_{Path()};
};

TEST_F(FootprintCandleCacheTest, PayloadIsCompactJsonWithTheShortestNumbers) {
    FootprintCandle candle(DayOpen, 5000, 5000.5, 4999.75, 5000.25, Tick);
    candle.AddVolume(20000, 3, true);
    candle.AddVolume(20001, 0.1, false);
    // A level is its price in ticks and then the two volumes: a trade added with true fills the
    // first, with false the second. A top trade instead carries its size and a 1 or 0 for that
    // flag. N counts the trades and S sums their sizes, 3 + 0.1 = 3.1. Changing this text affects
    // payloads already stored.
    EXPECT_EQ(FootprintCandleCache::Encode(candle),
              "{\"O\":5000,\"H\":5000.5,\"L\":4999.75,\"C\":5000.25,\"N\":2,\"S\":3.1,"
              "\"Levels\":[[20000,3,0],[20001,0,0.1]],\"Top\":[[20000,3,1],[20001,0.1,0]]}");
}

TEST_F(FootprintCandleCacheTest, CandleWithLevelsAndTopTradesComesBackWhole) {
    const FootprintCandle candle = Traded(DayOpen);
    const auto decoded = FootprintCandleCache::Decode(FootprintCandleCache::Encode(candle), DayOpen, Tick);
    ASSERT_TRUE(decoded);
    ExpectSameCandle(*decoded, candle);
    // The payload has no key for the bar volume, so a decoded candle reports 0.
    EXPECT_EQ(decoded->BarVolume(), 0);

    cache_.Store("ES", Timeframes::M5, std::vector{candle, Traded(DayOpen + 300, 5010)}, Tick);
    const auto loaded = cache_.Load("ES", Timeframes::M5, Tick, DayOpen);
    ASSERT_EQ(loaded.size(), 2u);
    ExpectSameCandle(loaded[0], candle);
    EXPECT_TRUE(cache_.Load("ES", Timeframes::M5, 0.5, 0).empty());  // another tick size
}

// Absent fields are accepted, even all of them, as are unknown keys and a null list. Broken
// syntax, text after the object, a short level or a number of the wrong kind rejects the whole
// payload.
TEST_F(FootprintCandleCacheTest, PayloadsThatDoNotDecode) {
    struct Case {
        const char* Payload;
        bool Decodes;
    };
    for (const Case& c : std::vector<Case>{
             {"null", false},
             {"{\"O\":1,\"H\":2", false},
             {"[1,2]", false},
             {"{\"O\":1,\"Levels\":[[4,1]]}", false},        // a level of two numbers
             {"{\"O\":1,\"Top\":[[4,1,\"x\"]]}", false},      // not a number
             {"{\"O\":1,\"N\":2.5}", false},                  // not a whole count
             {"{\"O\":1,\"N\":3000000000}", false},           // beyond 32 bits
             {"{\"O\":NaN}", false},
             {"{\"O\":1} x", false},
             {"{}", true},
             {" {\"O\":1,\"extra\":{\"a\":[true,null,\"\\\"\"]},\"Levels\":null} ", true},
             {"{\"Levels\":[[4,1,2,9]],\"Top\":[]}", true},  // numbers beyond three are ignored
         }) {
        EXPECT_EQ(FootprintCandleCache::Decode(c.Payload, DayOpen, Tick).has_value(), c.Decodes) << c.Payload;
    }
    // A price beyond the int range is clamped, unlike an oversized N, which rejects the payload.
    // The total is 1 + 2 + 1 + 0 = 4, so the ignored fourth number, 9, adds nothing.
    const auto levels = FootprintCandleCache::Decode("{\"Levels\":[[4,1,2,9],[3e10,1,0]]}", DayOpen, Tick);
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->Levels().TicksAt(0), 4);
    EXPECT_EQ(levels->Levels().TicksAt(1), 2147483647);  // saturated
    EXPECT_EQ(levels->TotalVolume(), 4);
}

// One bad row lies between the two good ones and one after them, so a failed decode must neither
// end the load nor lose its neighbours. The second is valid JSON with a level too short to use.
TEST_F(FootprintCandleCacheTest, UndecodableRowsAreSkipped) {
    cache_.Store("ES", Timeframes::M5, std::vector{Traded(DayOpen), Traded(DayOpen + 600)}, Tick);
    InsertRaw(DayOpen + 300, "{not json");
    InsertRaw(DayOpen + 900, "{\"O\":1,\"Levels\":[[1,2]]}");
    EXPECT_EQ(OpenTimes(Timeframes::M5), (std::vector<double>{DayOpen, DayOpen + 600}));
}

TEST_F(FootprintCandleCacheTest, DailyAndWeeklyCandlesCloseTwoHoursLate) {
    struct Case {
        const Timeframe* Frame;
        double After;
        bool Closed;
    };
    // The closing instant itself counts as closed: M5 at exactly 300 s. D1 and W1 need 7200 s more
    // than their length, while H8 closes at its plain 28800 s.
    for (const Case& c : std::vector<Case>{{&Timeframes::M5, 299, false},
                                           {&Timeframes::M5, 300, true},
                                           {&Timeframes::H8, 28800, true},
                                           {&Timeframes::D1, 86400, false},
                                           {&Timeframes::D1, 86400 + 7199, false},
                                           {&Timeframes::D1, 86400 + 7200, true},
                                           {&Timeframes::W1, 604800 + 7199, false},
                                           {&Timeframes::W1, 604800 + 7200, true}}) {
        const FootprintCandle candle(DayOpen, 1, 1, 1, 1, Tick);
        EXPECT_EQ(FootprintCandleCache::IsClosed(candle, *c.Frame, DayOpen + c.After), c.Closed)
            << c.Frame->Code << " +" << c.After;
    }
}

TEST_F(FootprintCandleCacheTest, InvalidateFromDropsEveryCandleThatCouldHoldTheTime) {
    const double time = DayOpen + 3 * 3600 + 130;  // inside the M5 candle at +3 h +2 min
    std::vector<FootprintCandle> fives;
    // Opens run from 20 candles before +3 h to 19 after it. The candle with i = 20 opens at +3 h
    // and holds the time, so i = 0 to 19 stay and i = 20 to 39 go.
    for (int i = 0; i < 40; ++i) fives.push_back(Traded(DayOpen + 3 * 3600 - 20 * 300 + i * 300));
    cache_.Store("ES", Timeframes::M5, fives, Tick);
    cache_.Store("ES", Timeframes::D1, std::vector{Traded(DayOpen - 86400), Traded(DayOpen)}, Tick);
    cache_.Store("NQ", Timeframes::M5, fives, Tick);

    // One call covers the symbol's timeframes together: 20 M5 candles plus the daily one opened at
    // DayOpen, which began before the time but holds it.
    EXPECT_EQ(cache_.InvalidateFrom("ES", time), 20 + 1);
    const auto kept = OpenTimes(Timeframes::M5);
    ASSERT_EQ(kept.size(), 20u);
    // This candle ends exactly at +3 h, before the given time, so it cannot hold it.
    EXPECT_EQ(kept.back(), DayOpen + 3 * 3600 - 300);
    EXPECT_EQ(OpenTimes(Timeframes::D1), std::vector<double>{DayOpen - 86400});
    EXPECT_EQ(cache_.Load("NQ", Timeframes::M5, Tick, 0).size(), 40u);
}

}  // namespace
