#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "Core/Common/FileNotices.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/FootprintCandleCache.h"
#include "Storage/FootprintCandleLoader.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/TickStore.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/TempFolder.h"
#include "Support/TickSeries.h"

namespace footprint_candle_loader_test {

using vc::core::market::FootprintCandle;
using vc::core::market::Instrument;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;
using vc::storage::FootprintCandleCache;
using vc::storage::FootprintCandleLoader;
using vc::storage::SqliteDatabase;
using vc::storage::TickStore;
using vc::test::TempFolder;
namespace fs = std::filesystem;

namespace {

constexpr double Start = 1'700'000'100;  // an M5 open time
constexpr int Candles = 12;

// Ten trades a second over twelve five-minute candles.
// (A candle read back from the cache recomputes its point of control from its levels in their
// order; among levels of equal volume that may be another one than the trades first made the
// peak, so candles are compared by what the cache stores.)
std::vector<Tick> Recorded() {
    std::vector<Tick> ticks;
    for (int i = 0; i < Candles * 3000; ++i) ticks.push_back(vc::test::SeriesTick(i, Start, 0.1));
    return ticks;
}

std::vector<double> OpenTimes(const std::vector<FootprintCandle>& candles) {
    std::vector<double> times;
    for (const auto& c : candles) times.push_back(c.OpenTime());
    return times;
}

void ExpectSameCandles(const std::vector<FootprintCandle>& actual, const std::vector<FootprintCandle>& expected) {
    ASSERT_EQ(OpenTimes(actual), OpenTimes(expected));
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(FootprintCandleCache::Encode(actual[i]), FootprintCandleCache::Encode(expected[i])) << i;
    }
}

class FootprintCandleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        store_ = std::make_unique<TickStore>(folder_ / "ticks.sqlite");
        store_->Save("ES", Recorded());
    }
    std::vector<FootprintCandle> Load(double from, double to) {
        return FootprintCandleLoader::Load(*store_, es_, Timeframes::M5, from, to);
    }
    std::vector<FootprintCandle> Cached() {
        return store_->FootprintCache()->Load("ES", Timeframes::M5, es_.TickSize, 0);
    }
    void DeleteTicksBefore(double time) {
        SqliteDatabase db(folder_ / "ticks.sqlite", SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15));
        db.Exec("DELETE FROM ticks WHERE ts < " + std::to_string(static_cast<long long>(time)));
    }

    TempFolder folder_;
    std::unique_ptr<TickStore> store_;
    Instrument es_ = Instruments::Get("ES");
};

TEST_F(FootprintCandleLoaderTest, FirstLoadBuildsFromTicksAndCachesTheClosedCandles) {
    const double to = Start + 11 * 300 + 100;  // inside the last candle
    const auto candles = Load(Start, to);
    ExpectSameCandles(candles, TickStore::ToCandles(store_->Load("ES", Start, to), Timeframes::M5, es_.TickSize));
    ASSERT_EQ(candles.size(), static_cast<std::size_t>(Candles));
    std::vector<double> closed = OpenTimes(candles);
    closed.pop_back();
    EXPECT_EQ(OpenTimes(Cached()), closed);
}

TEST_F(FootprintCandleLoaderTest, SecondLoadReadsTheCacheAndRebuildsFromItsLastCandle) {
    const double to = Start + Candles * 300;
    const auto first = Load(Start, to);
    // Without the ticks before the last cached candle only the cache can give the older candles.
    DeleteTicksBefore(Start + 11 * 300);
    ExpectSameCandles(Load(Start, to), first);
}

TEST_F(FootprintCandleLoaderTest, ACachedCandleHoldingFromIsRebuiltWholeNotTwice) {
    const double to = Start + Candles * 300;
    Load(Start, Start + 300);  // caches only the first candle
    ASSERT_EQ(Cached().size(), 1u);
    const auto candles = Load(Start + 120, to);
    ExpectSameCandles(candles, Load(Start, to));
}

TEST_F(FootprintCandleLoaderTest, ACacheFileThatIsNotADatabaseIsSetAsideAndANewCacheIsFilledFromTicks) {
    const double to = Start + Candles * 300;
    const auto expected = TickStore::ToCandles(store_->Load("ES", Start, to), Timeframes::M5, es_.TickSize);
    const std::string garbage(8192, 'x');
    vc::test::WriteAll(folder_ / "footprint-cache.sqlite", garbage);
    std::size_t mark = vc::core::common::FileNotices::Mark();
    ExpectSameCandles(Load(Start, to), expected);
    ASSERT_NE(store_->FootprintCache(), nullptr);
    EXPECT_FALSE(Cached().empty());
    const auto aside = vc::test::FilesIn(folder_.Path(), "footprint-cache.sqlite.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(vc::test::ReadAll(folder_ / aside[0]), garbage);
    const auto notices = vc::core::common::FileNotices::Since(mark);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "«footprint-cache.sqlite» no se podía leer y se ha guardado aparte como «" + aside[0] + "».");
}

TEST_F(FootprintCandleLoaderTest, AWideLoadCachesEveryClosedCandleWhileItReads) {
    // After the first hour, a trade every 3 s up to 30 hours: read in parallel slices and written
    // to the cache in batches.
    std::vector<Tick> ticks;
    for (int i = 1200; i < 36'000; ++i) ticks.push_back(vc::test::SeriesTick(i, Start, 3));
    store_->Save("ES", ticks);
    const double to = Start + 30 * 3600 - 100;  // inside the last candle
    const auto candles = Load(Start, to);
    ExpectSameCandles(candles, TickStore::ToCandles(store_->Load("ES", Start, to), Timeframes::M5, es_.TickSize));
    std::vector<double> closed = OpenTimes(candles);
    closed.pop_back();
    EXPECT_EQ(OpenTimes(Cached()), closed);
}

TEST_F(FootprintCandleLoaderTest, ACacheThatRefusesWritesStillGivesTheCandles) {
    const double to = Start + Candles * 300;
    const auto expected = TickStore::ToCandles(store_->Load("ES", Start, to), Timeframes::M5, es_.TickSize);
    {
        SqliteDatabase db(store_->FootprintCache()->Path(), SqliteDatabase::Mode::ReadWriteCreate,
                          std::chrono::seconds(10));
        db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON candles BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    ExpectSameCandles(Load(Start, to), expected);
    EXPECT_TRUE(Cached().empty());
    ExpectSameCandles(Load(Start, to), expected);
}

TEST_F(FootprintCandleLoaderTest, WithAReadOnlyFolderTheCandlesComeFromTicks) {
    const double to = Start + Candles * 300;
    const auto expected = TickStore::ToCandles(store_->Load("ES", Start, to), Timeframes::M5, es_.TickSize);
    // (The store's idle connections keep the write-ahead log files, so the ticks stay readable.)
    fs::permissions(folder_.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    const bool permissionsApply = ::geteuid() != 0;
    if (!permissionsApply) {
        // The superuser writes anywhere: a folder at the cache's place stands in for the refusal.
        fs::create_directory(folder_ / "footprint-cache.sqlite");
    }
    ExpectSameCandles(Load(Start, to), expected);
    EXPECT_EQ(store_->FootprintCache(), nullptr);
    fs::permissions(folder_.Path(), fs::perms::owner_all);
}

}  // namespace

}  // namespace footprint_candle_loader_test
