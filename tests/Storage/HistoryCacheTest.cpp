/*
 * Checks the SQLite cache of historical bars, whose rows are keyed by symbol, contract, timeframe
 * and open time. Beside the bars it keeps, for each series, the time from which history is
 * covered, so a series can be covered without holding a bar. Tests pass Store the current time to
 * decide which bars are closed, then read back through Load, NewestOpenTime, CoveredFrom and
 * LatestContract. Raw connections to the same file prepare an older table layout or look at what
 * remains after clearing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Timeframes.h"
#include "Storage/HistoryCache.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteStatement.h"
#include "Support/TempFolder.h"

namespace history_cache_test {

using vc::core::market::FootprintCandle;
using vc::core::market::Timeframes;
using vc::storage::HistoryCache;
using vc::storage::SqliteDatabase;
using vc::storage::SqliteStatement;
using vc::test::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr double T0 = 1'700'000'100;  // an M5 open time
constexpr double Tick = 0.25;
constexpr const char* Contract = "ESZ3@CME";

// Derives the prices from the close: 5000 gives open 4999, high 5001 and low 4998. A traded volume
// above 0 also puts one trade at the close's tick, so the bar volume and the traded volume can
// disagree.
FootprintCandle Bar(double openTime, double close, double barVolume, double tradedVolume = 0) {
    FootprintCandle candle(openTime, close - 1, close + 1, close - 2, close, Tick);
    candle.SetBarVolume(barVolume);
    if (tradedVolume > 0) candle.AddVolume(static_cast<int>(close / Tick), tradedVolume, true);
    return candle;
}

// Holds no cache of its own: each test opens one when it is ready, which lets a test prepare the
// file first. Those local caches close before folder_ is destroyed.
class HistoryCacheTest : public ::testing::Test {
protected:
    fs::path Path() const { return folder_ / "sub" / "history.sqlite"; }
    SqliteDatabase Raw() const {
        return SqliteDatabase(Path(), SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(10));
    }
    // Reads the first column of the first row over a separate connection, so it sees what the
    // cache has committed. The query must return a row.
    std::int64_t Count(const char* sql) const {
        SqliteDatabase db = Raw();
        SqliteStatement query(db, sql);
        query.Step();
        return query.Int64(0);
    }

    TempFolder folder_;
};

TEST_F(HistoryCacheTest, StoresClosedBarsAndLoadsThemBackWithTheLargerVolume) {
    HistoryCache cache(Path());
    const std::vector<FootprintCandle> bars{Bar(T0, 5000, 120), Bar(T0 + 300, 5001, 10, 35), Bar(T0 + 600, 5002, 7)};
    // The current time is T0 + 900, exactly when the third bar ends, so all three count as closed.
    EXPECT_EQ(cache.Store("ES", Contract, Timeframes::M5, bars, T0 - 86400, T0 + 900), 3);
    // The start is inclusive: the bar opening at T0 + 300 is returned and the one at T0 is not.
    const auto loaded = cache.Load("ES", Contract, "M5", T0 + 300, Tick);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].OpenTime(), T0 + 300);
    EXPECT_EQ(loaded[0].Close(), 5001);
    EXPECT_EQ(loaded[0].High(), 5002);
    EXPECT_EQ(loaded[0].BarVolume(), 35);  // the traded volume exceeded the bar's
    // The price levels are not kept; of the traded volume just its total survives, as the bar
    // volume.
    EXPECT_EQ(loaded[0].Levels().Count(), 0);
    EXPECT_EQ(loaded[1].BarVolume(), 7);
    EXPECT_EQ(cache.NewestOpenTime("ES", Contract, "M5"), T0 + 600);
    EXPECT_EQ(cache.CoveredFrom("ES", Contract, "M5"), T0 - 86400);
    EXPECT_TRUE(cache.Load("ES", Contract, "H1", 0, Tick).empty());
}

// A series without rows gives empty optionals rather than 0, which would read as a real time.
TEST_F(HistoryCacheTest, AnUnknownSeriesHasNothing) {
    HistoryCache cache(Path());
    EXPECT_FALSE(cache.CoveredFrom("ES", Contract, "M5"));
    EXPECT_FALSE(cache.NewestOpenTime("ES", Contract, "M5"));
    EXPECT_TRUE(cache.Load("ES", Contract, "M5", 0, Tick).empty());
    EXPECT_FALSE(cache.LatestContract("ES"));
}

// The bar opening at T0 closes at T0 + 300, so a current time of T0 + 299 is one second short. A
// daily bar is accepted at 86400 s, whereas FootprintCandleCache::IsClosed waits two hours longer.
TEST_F(HistoryCacheTest, OnlyClosedBarsAreStoredYetCoverageOnlyMovesEarlier) {
    HistoryCache cache(Path());
    // The forming bar alone: nothing written, the coverage row still made.
    EXPECT_EQ(cache.Store("ES", Contract, Timeframes::M5, std::vector{Bar(T0, 5000, 1)}, T0 - 1000, T0 + 299), 0);
    EXPECT_FALSE(cache.NewestOpenTime("ES", Contract, "M5"));
    EXPECT_EQ(cache.CoveredFrom("ES", Contract, "M5"), T0 - 1000);
    // Later coverage is kept, earlier lowers it.
    cache.Store("ES", Contract, Timeframes::M5, {}, T0 - 500, T0);
    // Store updates the coverage even with an empty list of bars. T0 - 500 would shrink the
    // covered range, so T0 - 1000 stands.
    EXPECT_EQ(cache.CoveredFrom("ES", Contract, "M5"), T0 - 1000);
    cache.Store("ES", Contract, Timeframes::M5, {}, T0 - 5000, T0);
    EXPECT_EQ(cache.CoveredFrom("ES", Contract, "M5"), T0 - 5000);
    // The nominal length closes a bar, with no allowance for daily bars.
    EXPECT_EQ(cache.Store("ES", Contract, Timeframes::D1, std::vector{Bar(T0, 5000, 1)}, T0, T0 + 86400), 1);
}

// The two bars share a key, so the second takes the first one's place whole: the volume becomes
// 25, not the sum of 35.
TEST_F(HistoryCacheTest, StoringABarAgainReplacesIt) {
    HistoryCache cache(Path());
    cache.Store("ES", Contract, Timeframes::M5, std::vector{Bar(T0, 5000, 10)}, T0, T0 + 300);
    cache.Store("ES", Contract, Timeframes::M5, std::vector{Bar(T0, 4990, 25)}, T0, T0 + 300);
    const auto loaded = cache.Load("ES", Contract, "M5", 0, Tick);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Close(), 4990);
    EXPECT_EQ(loaded[0].BarVolume(), 25);
}

TEST_F(HistoryCacheTest, LatestContractAndForgetting) {
    HistoryCache cache(Path());
    cache.Store("ES", "ESU3@CME", Timeframes::M5, std::vector{Bar(T0, 5000, 1)}, T0, T0 + 900);
    cache.Store("ES", Contract, Timeframes::H1, std::vector{Bar(T0 + 3600, 5000, 1)}, T0, T0 + 9000);
    cache.Store("ES", Contract, Timeframes::M5, std::vector{Bar(T0 + 300, 5000, 1), Bar(T0 + 600, 5000, 1)}, T0,
                T0 + 900);
    cache.Store("NQ", "NQZ3@CME", Timeframes::M5, std::vector{Bar(T0 + 9000, 15000, 1)}, T0, T0 + 9900);
    // This contract's H1 bar opens at T0 + 3600, later than the single ESU3 bar at T0.
    EXPECT_EQ(cache.LatestContract("ES"), Contract);

    // Removes the timeframe across contracts, one ESU3 bar and two ESZ3 bars. The result counts
    // bars, not the coverage rows that go with them.
    EXPECT_EQ(cache.ForgetTimeframe("ES", "M5"), 3);
    EXPECT_FALSE(cache.CoveredFrom("ES", Contract, "M5"));
    EXPECT_TRUE(cache.CoveredFrom("ES", Contract, "H1"));
    // The H1 bar is the last one left for ES; the NQ series must survive this call.
    EXPECT_EQ(cache.ForgetSymbol("ES"), 1);
    EXPECT_FALSE(cache.LatestContract("ES"));
    EXPECT_EQ(cache.LatestContract("NQ"), "NQZ3@CME");

    EXPECT_EQ(cache.Clear(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM coverage"), 0);
    EXPECT_EQ(cache.Clear(), 0);
    EXPECT_EQ(Count("PRAGMA freelist_count"), 0);  // compacted
}

TEST_F(HistoryCacheTest, BarsWithoutAVolumeColumnAreDroppedWithTheirCoverage) {
    // SQLite creates a missing file but not its folder, and no cache has run yet to make it.
    fs::create_directories(Path().parent_path());
    {
        // The block closes this connection before the cache opens the file and changes its tables.
        SqliteDatabase db = Raw();
        db.Exec("CREATE TABLE bars (symbol TEXT NOT NULL, contract TEXT NOT NULL, timeframe TEXT NOT NULL, "
                "open_time REAL NOT NULL, open REAL NOT NULL, high REAL NOT NULL, low REAL NOT NULL, "
                "close REAL NOT NULL, PRIMARY KEY (symbol, contract, timeframe, open_time)) WITHOUT ROWID");
        db.Exec("CREATE TABLE coverage (symbol TEXT NOT NULL, contract TEXT NOT NULL, timeframe TEXT NOT NULL, "
                "covered_from REAL NOT NULL, PRIMARY KEY (symbol, contract, timeframe)) WITHOUT ROWID");
        db.Exec("INSERT INTO bars VALUES ('ES', 'ESZ3@CME', 'M5', 1700000100, 1, 2, 0, 1)");
        db.Exec("INSERT INTO coverage VALUES ('ES', 'ESZ3@CME', 'M5', 1600000000)");
    }
    {
        HistoryCache cache(Path());
        EXPECT_TRUE(cache.Load("ES", Contract, "M5", 0, Tick).empty());
        // Coverage left behind would claim that the range is already held, although its bars are
        // gone.
        EXPECT_FALSE(cache.CoveredFrom("ES", Contract, "M5"));
        // A successful store shows that the table now takes a volume.
        EXPECT_EQ(cache.Store("ES", Contract, Timeframes::M5, std::vector{Bar(T0, 5000, 3)}, T0, T0 + 300), 1);
    }
    // A current file is left as it is.
    HistoryCache again(Path());
    EXPECT_EQ(again.Load("ES", Contract, "M5", 0, Tick).size(), 1u);
    EXPECT_EQ(again.CoveredFrom("ES", Contract, "M5"), T0);
}

}  // namespace

}  // namespace history_cache_test
