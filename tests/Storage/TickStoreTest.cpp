#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <vector>

#include "Core/Market/Tick.h"
#include "Core/Market/Timeframes.h"
#include "Storage/DatabaseFiles.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/SqliteError.h"
#include "Storage/SqliteStatement.h"
#include "Storage/TickStore.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"
#include "Support/TickSeries.h"

namespace tick_store_test {

using vc::core::market::Tick;
using vc::storage::SqliteDatabase;
using vc::storage::SqliteError;
using vc::storage::SqliteStatement;
using vc::storage::TickStore;
using vc::test::SeriesTick;
using vc::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// A whole second, so that the offsets of .5 and .25 added to it are exact in a double and times
// can be compared with ==.
constexpr double T0 = 1'700'000'000;

// Bid and Ask stay unset, so a tick made here compares equal to a loaded one only if that one has
// no quotes either.
Tick At(double time, double price, double size = 1) { return {time, price, size}; }

class TickStoreTest : public ::testing::Test {
protected:
    fs::path Path() const { return folder_ / "ticks.sqlite"; }
    // A connection of its own, apart from the store's, so that a test sees what is in the file and
    // not what the store reports.
    SqliteDatabase Raw() const { return SqliteDatabase(Path(), SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15)); }

    // Must stay above store_: the store's initializer calls Path(), which reads folder_, and
    // destruction in reverse order ends the store before its folder.
    TempFolder folder_;
    TickStore store_{Path()};
};

TEST_F(TickStoreTest, NewFileIsInWriteAheadLogMode) {
    // Write-ahead logging is a lasting property of the file, so a connection that did not set it
    // reads it back too.
    SqliteDatabase db = Raw();
    SqliteStatement mode(db, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
}

TEST_F(TickStoreTest, EmptySaveOpensNothing) {
    // With the file gone, a save that opened the database in a creating mode would bring it back
    // and be noticed.
    fs::remove(Path());
    store_.Save("ES", {});
    EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(TickStoreTest, TicksWithoutBidOrAskComeBackWithoutThem) {
    Tick quoted = At(T0, 5000.25, 3);
    quoted.Bid = 5000;
    quoted.Ask = 5000.25;
    Tick bare = At(T0 + 1, 5000.5, 2);
    Tick bidOnly = At(T0 + 2, 5000.75, 1);
    bidOnly.Bid = 5000.5;
    const std::vector<Tick> saved{quoted, bare, bidOnly};
    store_.Save("ES", saved);
    EXPECT_EQ(store_.Load("ES", T0, T0 + 10), saved);

    SqliteDatabase db = Raw();
    // Only `bare` counts: `quoted` has both prices and `bidOnly` has one, so a missing price
    // stored as 0 instead of NULL would make this 0.
    SqliteStatement nulls(db, "SELECT COUNT(*) FROM ticks WHERE bid IS NULL AND ask IS NULL");
    ASSERT_TRUE(nulls.Step());
    EXPECT_EQ(nulls.Int64(0), 1);
}

TEST_F(TickStoreTest, LoadIsHalfOpen) {
    store_.Save("ES", std::vector<Tick>{At(T0, 1), At(T0 + 10, 2), At(T0 + 20, 3)});
    // Another symbol inside the same window: its price 9 would show up in the results if a load
    // did not filter by symbol.
    store_.Save("NQ", std::vector<Tick>{At(T0 + 10, 9)});
    struct Case {
        double From, To;
        std::vector<double> Prices;
    };
    // In order: an empty window, the end left out, the start taken in, an end just past the last
    // tick that takes it in, and a reversed window that yields nothing instead of failing.
    for (const Case& c : std::vector<Case>{{T0 + 10, T0 + 10, {}},
                                           {T0 + 10, T0 + 20, {2}},
                                           {T0, T0 + 20, {1, 2}},
                                           {T0 - 1, T0 + 20.001, {1, 2, 3}},
                                           {T0 + 20, T0, {}}}) {
        std::vector<double> prices;
        for (const Tick& t : store_.Load("ES", c.From, c.To)) prices.push_back(t.Price);
        EXPECT_EQ(prices, c.Prices) << "[" << c.From - T0 << ", " << c.To - T0 << ")";
    }
}

TEST_F(TickStoreTest, EqualTimesComeBackInSaveOrderAcrossSaves) {
    store_.Save("ES", std::vector<Tick>{At(T0, 3), At(T0, 1), At(T0, 2)});
    // The second save adds one tick at a time already stored and one before it. The prices at T0
    // follow no order of their own, so sorting by price would not give 3, 1, 2, 0.
    store_.Save("ES", std::vector<Tick>{At(T0, 0), At(T0 - 1, 9)});
    std::vector<double> prices;
    for (const Tick& t : store_.Load("ES", T0 - 5, T0 + 5)) prices.push_back(t.Price);
    EXPECT_EQ(prices, (std::vector<double>{9, 3, 1, 2, 0}));

    SqliteDatabase db = Raw();
    SqliteStatement seq(db, "SELECT seq FROM ticks WHERE symbol = 'ES' AND ts = $ts ORDER BY seq");
    seq.Bind("$ts", T0);
    std::vector<std::int64_t> numbers;
    while (seq.Step()) numbers.push_back(seq.Int64(0));
    ASSERT_EQ(numbers.size(), 4u);
    // The numbering must go on across saves: were it to start again at each one, the tick of the
    // second save would tie or collide with one of the first.
    for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
}

TEST_F(TickStoreTest, EarliestAndLatestTimes) {
    EXPECT_FALSE(store_.EarliestTime("ES"));
    EXPECT_FALSE(store_.LatestTime("ES"));
    // The earliest time is in the middle of the batch, so that taking the first saved tick for the
    // earliest would fail.
    store_.Save("ES", std::vector<Tick>{At(T0 + 5, 1), At(T0 - 2.5, 1), At(T0 + 7.25, 1)});
    EXPECT_EQ(store_.EarliestTime("ES"), T0 - 2.5);
    EXPECT_EQ(store_.LatestTime("ES"), T0 + 7.25);
    EXPECT_FALSE(store_.LatestTime("NQ"));
}

TEST_F(TickStoreTest, GapsAreThePausesAfterSinceNewestFirst) {
    // Pauses: 100 s before T0 (starts before since), 50 s, 40 s (exactly the minimum), 39 s.
    store_.Save("ES", std::vector<Tick>{At(T0 - 100, 1), At(T0, 1), At(T0 + 50, 1), At(T0 + 90, 1), At(T0 + 129, 1)});
    // Lies inside the ES pause from T0 + 50 to T0 + 90 and would split it into 10 s and 30 s if
    // symbols were mixed.
    store_.Save("NQ", std::vector<Tick>{At(T0 + 60, 1)});
    using Gap = TickStore::Gap;
    // The minimum is inclusive, so the 40 s pause counts and the 39 s one does not. The 100 s
    // pause ends at T0 but starts before it and is left out.
    EXPECT_EQ(store_.Gaps("ES", T0, 40), (std::vector<Gap>{{T0 + 50, T0 + 90}, {T0, T0 + 50}}));
    // An earlier since takes in the 100 s pause, whose start equals it, and a minimum of 41 drops
    // the 40 s one.
    EXPECT_EQ(store_.Gaps("ES", T0 - 100, 41), (std::vector<Gap>{{T0, T0 + 50}, {T0 - 100, T0}}));
    EXPECT_TRUE(store_.Gaps("ES", T0 + 129, 1).empty());  // one tick after since
    EXPECT_TRUE(store_.Gaps("NQ", 0, 1).empty());
    EXPECT_TRUE(store_.Gaps("CL", 0, 1).empty());
}

TEST_F(TickStoreTest, FailedSaveLeavesNothingOfItsBatch) {
    {
        SqliteDatabase db = Raw();
        // Makes SQLite itself refuse a row with a negative price, which fails a save from within
        // its batch. The block closes this connection before the store writes.
        db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON ticks WHEN NEW.price < 0 BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    store_.Save("ES", std::vector<Tick>{At(T0, 1)});
    std::vector<Tick> batch;
    // The refused row comes after 150 good ones, so rows kept from a half-done batch would raise
    // the count below above the single earlier tick.
    for (int i = 0; i < 200; ++i) batch.push_back(At(T0 + 1 + i, i == 150 ? -1 : 2));
    EXPECT_THROW(store_.Save("ES", batch), SqliteError);
    EXPECT_EQ(store_.Load("ES", 0, T0 + 1000).size(), 1u);
}

TEST_F(TickStoreTest, WideReadsInParallelSlicesKeepTheOrder) {
    // 30 hours of ticks, bunched in bursts of equal times, read across the slice bounds.
    std::vector<Tick> saved;
    for (int i = 0; i < 30'000; ++i) {
        Tick t = SeriesTick(i, T0, 3.6);
        // Integer division gives ten ticks the same time: 30,000 ticks make 3,000 times 36 s
        // apart, which is 108,000 s or 30 hours.
        t.Timestamp = T0 + 36 * (i / 10);  // ten trades per time
        saved.push_back(t);
    }
    // Blocks of 5000 hold 500 whole groups, so no group of equal times is split between two saves.
    for (std::size_t at = 0; at < saved.size(); at += 5000)
        store_.Save("ES", std::span<const Tick>(saved).subspan(at, 5000));
    EXPECT_EQ(store_.Load("ES", T0, T0 + 200'000), saved);

    std::vector<Tick> streamed;
    int chunks = 0;
    store_.Stream("ES", T0 + 3600, T0 + 20 * 3600, [&](std::vector<Tick>& chunk) {
        ++chunks;
        streamed.insert(streamed.end(), chunk.begin(), chunk.end());
    });
    EXPECT_GT(chunks, 1);
    // The start at 3600 s is the 100th time step, index 1000, and the end at 72,000 s is the
    // 2000th, index 20,000, which the half-open window leaves out.
    EXPECT_EQ(streamed, std::vector<Tick>(saved.begin() + 1000, saved.begin() + 20'000));
}

// Thirty hours of trades, dense in three hours of each ten and sparse in the rest, so that the
// slices of a parallel read differ a hundredfold in size.
std::vector<Tick> UnevenDay() {
    std::vector<Tick> ticks;
    double time = T0;
    for (int i = 0; time < T0 + 30 * 3600; ++i) {
        Tick t = SeriesTick(i, T0, 1);
        t.Timestamp = time;
        ticks.push_back(t);
        // The first 10,800 s of each 36,000 s get a tick every 0.5 s (21,600 ticks) and the other
        // 25,200 s one every 50 s (504 ticks), so three rounds give 66,312 ticks.
        time += std::fmod(time - T0, 36'000) < 3 * 3600 ? 0.5 : 50;
    }
    return ticks;
}

TEST_F(TickStoreTest, UnevenSlicesComeBackInOrderAndTheSettledCandlesAsTheyClose) {
    const std::vector<Tick> saved = UnevenDay();
    // The total is no multiple of 5000, so the last block is cut to what remains; a subspan past
    // the end would be undefined.
    for (std::size_t at = 0; at < saved.size(); at += 5000)
        store_.Save("ES", std::span<const Tick>(saved).subspan(at, std::min<std::size_t>(5000, saved.size() - at)));

    std::vector<Tick> streamed;
    store_.Stream("ES", T0, T0 + 31 * 3600,
                  [&](std::vector<Tick>& chunk) { streamed.insert(streamed.end(), chunk.begin(), chunk.end()); });
    EXPECT_EQ(streamed, saved);

    const auto& m5 = vc::core::market::Timeframes::M5;
    std::vector<vc::core::market::FootprintCandle> settled;
    int handOvers = 0;
    std::int64_t read = 0;
    const auto built = store_.BuildCandles("ES", T0, T0 + 31 * 3600, m5, 0.25, &read, [&](auto candles) {
        ++handOvers;
        settled.insert(settled.end(), candles.begin(), candles.end());
    });
    EXPECT_EQ(read, static_cast<std::int64_t>(saved.size()));
    // More than one call shows that candles are handed over while the read goes on and not in one
    // piece at its end.
    EXPECT_GT(handOvers, 1);
    // One pass over the whole vector is the reference: a candle that a slice bound cuts in two
    // must come out of the parallel build with the same volume.
    const auto expected = TickStore::ToCandles(saved, m5, 0.25);
    ASSERT_EQ(built.size(), expected.size());
    // The last candle is returned but not handed over as settled, since later ticks could still
    // fall into it.
    ASSERT_EQ(settled.size(), built.size() - 1);
    for (std::size_t i = 0; i < built.size(); ++i) {
        EXPECT_EQ(built[i].OpenTime(), expected[i].OpenTime()) << i;
        EXPECT_EQ(built[i].TotalVolume(), expected[i].TotalVolume()) << i;
        if (i < settled.size()) {
            EXPECT_EQ(settled[i].OpenTime(), built[i].OpenTime()) << i;
            EXPECT_EQ(settled[i].TotalVolume(), built[i].TotalVolume()) << i;
        }
    }
}

TEST_F(TickStoreTest, AFailingSinkStopsAParallelReadAndTheStoreGoesOn) {
    const std::vector<Tick> saved = UnevenDay();
    store_.Save("ES", saved);
    int chunks = 0;
    EXPECT_THROW(store_.Stream("ES", T0, T0 + 31 * 3600,
                               [&](std::vector<Tick>&) {
                                   if (++chunks == 2) throw std::runtime_error("sink");
                               }),
                 std::runtime_error);
    // The sink is not called again once it has thrown, although more data was waiting to be read.
    EXPECT_EQ(chunks, 2);
    // No connection was left inside a read: a write and a whole read still go through.
    store_.Save("ES", std::vector<Tick>{At(T0 + 40 * 3600, 1)});
    EXPECT_EQ(store_.Load("ES", T0, T0 + 41 * 3600).size(), saved.size() + 1);
}

TEST_F(TickStoreTest, ANewFileGetsLargePagesAndAnOlderFileKeepsItsOwn) {
    const auto pageSize = [](const fs::path& path) {
        SqliteDatabase db(path, SqliteDatabase::Mode::ReadOnly, std::chrono::seconds(1));
        SqliteStatement size(db, "PRAGMA page_size");
        // Without a row the result is 0, which matches neither expected page size.
        return size.Step() ? size.Int64(0) : 0;
    };
    EXPECT_EQ(pageSize(Path()), TickStore::NewFilePageSize);

    const fs::path older = folder_ / "older.sqlite";
    {
        SqliteDatabase db(older, SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(1));
        // Must come before the first table: SQLite fixes the page size when it writes the
        // database, and setting it afterwards changes nothing without a rebuild.
        db.Exec("PRAGMA page_size=4096");
        db.Exec("CREATE TABLE ticks (symbol TEXT NOT NULL, ts REAL NOT NULL, seq INTEGER NOT NULL, price REAL NOT NULL, "
                "size REAL NOT NULL, bid REAL, ask REAL, PRIMARY KEY (symbol, ts, seq)) WITHOUT ROWID");
        db.Exec("INSERT INTO ticks VALUES ('ES', 1700000000, 1, 5000, 2, NULL, NULL)");
    }
    TickStore store(older);
    store.Save("ES", std::vector<Tick>{At(T0 + 1, 5000.25)});
    // The row inserted by hand and the one the store adds must read back as one series, which
    // shows that the store works on the older table as it stands.
    EXPECT_EQ(store.Load("ES", T0, T0 + 2), (std::vector<Tick>{At(T0, 5000, 2), At(T0 + 1, 5000.25)}));
    EXPECT_EQ(pageSize(older), 4096);
}

TEST_F(TickStoreTest, ToCandlesAggregatesInTheGivenOrder) {
    // The first two ticks are 10 s apart and share a five-minute candle with volume 2 + 3 = 5; the
    // third, 300 s after the first, must open the next one.
    const std::vector<Tick> ticks{At(T0, 5000, 2), At(T0 + 10, 5000.25, 3), At(T0 + 300, 4999.75, 1)};
    const auto candles = TickStore::ToCandles(ticks, vc::core::market::Timeframes::M5, 0.25);
    ASSERT_EQ(candles.size(), 2u);
    EXPECT_EQ(candles[0].TotalVolume(), 5);
    EXPECT_EQ(candles[0].High(), 5000.25);
    EXPECT_EQ(candles[1].Close(), 4999.75);
}

TEST_F(TickStoreTest, BackupIsMadeOnce) {
    store_.Save("ES", std::vector<Tick>{At(T0, 1), At(T0 + 1, 2)});
    const fs::path backup = folder_ / "ticks.sqlite.bak-original";
    // A missing source is no error: the call returns false and makes neither a backup nor an empty
    // database.
    EXPECT_FALSE(TickStore::CreateBackupOnce(folder_ / "missing.sqlite", folder_ / "missing.bak"));
    EXPECT_FALSE(fs::exists(folder_ / "missing.bak"));
    EXPECT_TRUE(TickStore::CreateBackupOnce(Path(), backup));
    EXPECT_FALSE(fs::exists(folder_ / "ticks.sqlite.bak-original.tmp"));
    // Tells the two copies apart: a second backup would hold three ticks where the first holds
    // two.
    store_.Save("ES", std::vector<Tick>{At(T0 + 2, 3)});
    EXPECT_FALSE(TickStore::CreateBackupOnce(Path(), backup));
    EXPECT_EQ(TickStore(backup).Load("ES", 0, T0 + 10).size(), 2u);  // the first copy stays
}

TEST_F(TickStoreTest, TheBackupTellsItsProgressUpToTheWhole) {
    std::vector<Tick> ticks;
    // Enough rows for the copy to take several steps, since a small file could be done in one and
    // report a single share.
    for (int i = 0; i < 120000; ++i) ticks.push_back(At(T0 + i, 5000 + i % 40));
    store_.Save("ES", ticks);
    std::vector<double> shares;
    EXPECT_TRUE(TickStore::CreateBackupOnce(Path(), folder_ / "copia", [&](double share) { shares.push_back(share); }));
    ASSERT_GE(shares.size(), 2u);  // more than one step
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GT(shares.front(), 0.0);
    EXPECT_EQ(shares.back(), 1.0);
    EXPECT_EQ(TickStore(folder_ / "copia").Load("ES", 0, T0 + 1e6).size(), ticks.size());
}

TEST_F(TickStoreTest, ADamagedFileIsToldFromOtherFailuresAndSetAsideWithItsLog) {
    using vc::storage::DatabaseFiles;
    const fs::path bad = folder_ / "bad.sqlite";
    // A full block of text without SQLite's file header, so the file exists and can be read but is
    // no database.
    vc::test::WriteAll(bad, std::string(4096, 'x'));
    vc::test::WriteAll(folder_ / "bad.sqlite-wal", "registro");
    std::exception_ptr damage;
    try {
        DatabaseFiles::CheckReadable(bad);
    } catch (...) {
        damage = std::current_exception();
    }
    EXPECT_TRUE(DatabaseFiles::IsDamage(damage));
    std::exception_ptr missing;
    try {
        DatabaseFiles::CheckReadable(folder_ / "no-existe.sqlite");
    } catch (...) {
        missing = std::current_exception();
    }
    // Checked first because a null pointer, meaning that nothing was thrown, would say nothing
    // about how a missing file is classed.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(DatabaseFiles::IsDamage(missing));
    EXPECT_NO_THROW(DatabaseFiles::CheckReadable(Path()));

    const fs::path aside = DatabaseFiles::SetAside(bad);
    EXPECT_FALSE(fs::exists(bad));
    // The log must move along with its database: SQLite finds it by name, and one left behind
    // would sit beside any new file created under the old name.
    EXPECT_FALSE(fs::exists(folder_ / "bad.sqlite-wal"));
    EXPECT_EQ(vc::test::ReadAll(aside), std::string(4096, 'x'));
    EXPECT_EQ(vc::test::ReadAll(aside.string() + "-wal"), "registro");
}

TEST_F(TickStoreTest, BackupOfAFileThatIsNotADatabaseFailsAndLeavesNoBackup) {
    const fs::path bad = folder_ / "bad.sqlite";
    vc::test::WriteAll(bad, std::string(4096, 'x'));
    EXPECT_THROW(TickStore::CreateBackupOnce(bad, folder_ / "bad.bak"), SqliteError);
    EXPECT_FALSE(fs::exists(folder_ / "bad.bak"));
    // Neither the final name nor the temporary one may remain, or a later call could take the
    // leftover for a finished backup.
    EXPECT_FALSE(fs::exists(folder_ / "bad.bak.tmp"));
}

}  // namespace

}  // namespace tick_store_test
