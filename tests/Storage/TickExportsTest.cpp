#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Common/LocalTime.h"
#include "Core/Market/Tick.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/TickExports.h"
#include "Storage/TickStore.h"
#include "Storage/UnwrittenTicks.h"
#include "Support/FileText.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"

namespace tick_exports_test {

namespace fs = std::filesystem;
using vc::core::market::Tick;
using vc::storage::TickExports;
using vc::storage::TickStore;
using vc::storage::UnwrittenTicks;
using vc::test::ScopedVariable;

namespace {

// A data folder with the user's home, runtime and temporary folders beside it.
class TickExportsTest : public ::testing::Test {
protected:
    TickExportsTest() {
        for (const fs::path& f : {data_, home_, runtime_, temporary_}) fs::create_directories(f);
        fs::permissions(runtime_, fs::perms::owner_all);
        UnwrittenTicks::Process().Discard();
    }
    ~TickExportsTest() override { UnwrittenTicks::Process().Discard(); }

    // An export of the trades into the folder, naming `origin` (none: as older versions and the
    // exit's box make them).
    fs::path ExportInto(const fs::path& folder, std::vector<Tick> ticks, const fs::path& origin = {},
                        std::vector<Tick> nq = {}) {
        UnwrittenTicks::Process().Keep(store_, "ES", std::move(ticks), nullptr);
        UnwrittenTicks::Process().Keep(store_, "NQ", std::move(nq), nullptr);
        return UnwrittenTicks::Process().Export(folder, origin);
    }

    vc::test::TempFolder root_;
    fs::path data_ = root_ / "config" / "VeltranoCharts";
    fs::path home_ = root_ / "home";
    fs::path runtime_ = root_ / "run";
    fs::path temporary_ = root_ / "tmp";
    ScopedVariable homeVariable_{"HOME", home_.string()};
    ScopedVariable runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.string()};
    ScopedVariable temporaryVariable_{"TMPDIR", temporary_.string()};
    std::shared_ptr<TickStore> store_ = std::make_shared<TickStore>(root_ / "otro.sqlite");
};

Tick TradeAt(double time, double price, double size) { return {time, price, size}; }

// The places in order, the temporary one a folder of the user's own closed to others; a runtime
// folder open to others is no place.
TEST_F(TickExportsTest, ThePlacesAreBesideTheDataThenTheUsersOwnFolders) {
    const fs::path own = temporary_ / ("VeltranoCharts-" + std::to_string(::geteuid()));
    std::vector<fs::path> folders;
    for (const TickExports::Place& p : TickExports::Places(data_, true)) folders.push_back(p.Folder);
    EXPECT_EQ(folders, (std::vector<fs::path>{data_.parent_path(), home_, runtime_, own}));
    EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);

    fs::permissions(runtime_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    folders.clear();
    for (const TickExports::Place& p : TickExports::Places(data_, false)) folders.push_back(p.Folder);
    EXPECT_EQ(folders, (std::vector<fs::path>{data_.parent_path(), home_, own}));
}

// When the usual name of the temporary place is taken by someone else (a link or a file put there,
// another user's folder), a fresh folder of the user's own takes its place: made once, closed to
// others, kept by the next exports and looked in by the next start; the planted entry is left alone.
TEST_F(TickExportsTest, AUsualTemporaryNameTakenBySomeoneElseGivesAFreshFolderOfTheUsersOwn) {
    const std::string name = "VeltranoCharts-" + std::to_string(::geteuid());
    const fs::path usual = temporary_ / name;
    std::vector<std::function<void()>> plants = {
        [&] { fs::create_directory_symlink(home_, usual); },
        [&] { vc::test::WriteAll(usual, "puesto por otro"); },
    };
    if (::geteuid() == 0)
        plants.push_back([&] {
            fs::create_directory(usual);
            fs::permissions(usual, fs::perms::owner_all);
            ASSERT_EQ(::chown(usual.c_str(), 4242, 4242), 0);
        });
    for (std::size_t i = 0; i < plants.size(); ++i) {
        SCOPED_TRACE(i);
        fs::remove_all(temporary_);
        fs::create_directories(temporary_);
        plants[i]();
        const auto status = fs::symlink_status(usual);

        const std::vector<TickExports::Place> places = TickExports::Places(data_, true);
        ASSERT_EQ(places.size(), 4u);
        const fs::path fresh = places.back().Folder;
        EXPECT_EQ(fresh.parent_path(), temporary_);
        EXPECT_TRUE(fresh.filename().string().starts_with(name + "-")) << fresh;
        EXPECT_EQ(fs::symlink_status(fresh).type(), fs::file_type::directory);
        EXPECT_EQ(fs::status(fresh).permissions(), fs::perms::owner_all);
        const fs::path file = ExportInto(fresh, {TradeAt(100, 5000, 1)}, data_);

        EXPECT_EQ(TickExports::Places(data_, true).back().Folder, fresh);  // no second one
        const TickExports::Found found = TickExports::Find(data_);
        ASSERT_EQ(found.Exports.size(), 1u);
        EXPECT_EQ(found.Exports[0].File, file);
        EXPECT_EQ(fs::symlink_status(usual).type(), status.type());
    }
}

// A start finds the exports of its own data folder: beside it any export (older versions named
// no data folder), elsewhere only those that name it; a damaged file beside it is told, and
// temporary files, links and other users' files are passed over.
TEST_F(TickExportsTest, AStartFindsItsOwnExportsOnly) {
    const fs::path own = temporary_ / ("VeltranoCharts-" + std::to_string(::geteuid()));
    TickExports::Places(data_, true);
    struct Row {
        fs::path Folder;
        std::optional<fs::path> Origin;  // none: an older version's
        bool Found;
    };
    const fs::path other = root_ / "otra" / "VeltranoCharts";
    const std::vector<Row> rows = {
        {data_.parent_path(), data_, true}, {data_.parent_path(), std::nullopt, true}, {home_, data_, true},
        {home_, other, false},              {home_, std::nullopt, false},              {runtime_, data_, true},
        {own, data_, true},                 {own, other, false},
    };
    std::vector<fs::path> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const fs::path file = ExportInto(rows[i].Folder, {TradeAt(100 + static_cast<double>(i), 5000, 1)},
                                         rows[i].Origin.value_or(fs::path()));
        ASSERT_FALSE(file.empty());
        // One per second of the name, oldest first.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(rows.size() - i));
        if (rows[i].Found) expected.push_back(file);
    }
    const fs::path damaged = data_.parent_path() / (std::string(UnwrittenTicks::ExportPrefix) + "roto.sqlite");
    vc::test::WriteAll(damaged, "no es una base de datos");
    vc::test::WriteAll(data_.parent_path() / (std::string(UnwrittenTicks::ExportPrefix) + "x.sqlite.tmp"), "");
    fs::create_symlink(expected.front(), home_ / (std::string(UnwrittenTicks::ExportPrefix) + "enlace.sqlite"));
    if (::geteuid() == 0) {
        const fs::path foreign = ExportInto(home_, {TradeAt(90, 5000, 1)}, data_);
        ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);
    }

    const TickExports::Found found = TickExports::Find(data_);
    std::vector<fs::path> files;
    for (const TickExports::Export& e : found.Exports) {
        files.push_back(e.File);
        EXPECT_EQ(e.Count, 1u);
        EXPECT_EQ(e.Symbols, std::vector<std::string>{"ES"});
    }
    EXPECT_EQ(files, expected);
    ASSERT_EQ(found.Damaged.size(), 1u);
    EXPECT_EQ(found.Damaged[0].File, damaged);
    EXPECT_FALSE(found.Damaged[0].Reason.empty());
}

// Bringing an export in adds each of its trades once, judged on the trade itself: of n equal
// trades (symbol, second, price, size) in the export only those beyond the equal ones the store
// holds go in (recorded or filled in from the broker, whenever); another symbol's equal trade is
// its own; a second time (the file left by a stop between the write and the removal, or a later
// export of the same trades) adds nothing, whatever the clock said when either was written. The file goes only once its trades are in; a damaged
// one stays.
TEST_F(TickExportsTest, BringingAnExportInAddsEachTradeOnce) {
    TickStore store(data_ / "ticks.sqlite");
    store.Save("ES", std::vector<Tick>{TradeAt(100, 5000, 1)});  // recorded
    const std::vector<Tick> exported = {TradeAt(100, 5000, 1), TradeAt(100, 5000, 1), TradeAt(101, 5000.25, 2),
                                        TradeAt(102, 5000.5, 1)};
    const fs::path file = ExportInto(home_, exported, data_, {TradeAt(102, 5000.5, 1)});
    store.Save("ES", std::vector<Tick>{TradeAt(102, 5000.5, 1)});  // filled in from the broker since
    // ... after the computer's clock was set back: its write sequence comes before the export's.
    vc::storage::SqliteDatabase(data_ / "ticks.sqlite", vc::storage::SqliteDatabase::Mode::ReadWriteCreate,
                                std::chrono::seconds(15))
        .Exec("UPDATE ticks SET seq = 1 WHERE symbol = 'ES' AND ts = 102");
    const fs::path copy = root_ / "copia.sqlite";
    fs::copy_file(file, copy);
    const std::vector<Tick> all = {TradeAt(100, 5000, 1), TradeAt(100, 5000, 1), TradeAt(101, 5000.25, 2),
                                   TradeAt(102, 5000.5, 1)};
    const std::vector<Tick> nq = {TradeAt(102, 5000.5, 1)};

    EXPECT_EQ(TickExports::BringIn(file, store).Added, 3u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(store.Load("ES", 0, 1000), all);
    EXPECT_EQ(store.Load("NQ", 0, 1000), nq);
    EXPECT_EQ(TickExports::BringIn(copy, store).Added, 0u);
    const fs::path later = ExportInto(home_, exported, data_, {TradeAt(102, 5000.5, 1)});
    EXPECT_EQ(TickExports::BringIn(later, store).Added, 0u);
    EXPECT_EQ(store.Load("ES", 0, 1000), all);
    EXPECT_EQ(store.Load("NQ", 0, 1000), nq);

    const fs::path damaged = home_ / (std::string(UnwrittenTicks::ExportPrefix) + "roto.sqlite");
    vc::test::WriteAll(damaged, "no es una base de datos");
    EXPECT_THROW(TickExports::BringIn(damaged, store), std::exception);
    EXPECT_TRUE(fs::exists(damaged));
    EXPECT_EQ(store.Load("ES", 0, 1000), all);
}

// The rows of an export pass the checks of a live trade: those that would not are left out,
// counted and described.
TEST_F(TickExportsTest, RowsThatAreNoTradesAreLeftOutCountedAndNamed) {
    TickStore store(data_ / "ticks.sqlite");
    std::vector<Tick> rows;
    for (int i = 0; i < 6; ++i) rows.push_back(TradeAt(1'700'000'000 + i, 5000 + 0.25 * i, 1));
    const std::vector<Tick> good = rows;
    rows.insert(rows.begin() + 1, TradeAt(1'700'000'000.5, 1e308, 1));
    rows.insert(rows.begin() + 2, TradeAt(1'700'000'000.6, -5, 1));
    rows.insert(rows.begin() + 3, TradeAt(1'700'000'000.7, 0, 1));
    rows.push_back(TradeAt(32'503'680'000, 5000, 1));  // the year 3000
    rows.push_back(TradeAt(1'700'000'001.5, 5000, -3));
    rows.push_back(TradeAt(1'700'000'001.6, 5000, 1e12));
    UnwrittenTicks::Process().Keep(store_, "", {TradeAt(1'700'000'002, 5000, 1)}, nullptr);
    const fs::path file = ExportInto(home_, rows, data_);

    const TickStore::Imported imported = TickExports::BringIn(file, store);
    EXPECT_EQ(imported.Added, good.size());
    EXPECT_EQ(imported.LeftOut, 7u);
    ASSERT_EQ(imported.LeftOutRows.size(), TickStore::Imported::RowsNamed);
    const auto at = [](double stamp) {
        return vc::core::common::FormatLocalTime(stamp, vc::core::common::LocalTimeFormat::LogStamp);
    };
    EXPECT_EQ(imported.LeftOutRows[0], "(sin símbolo), hora " + at(1'700'000'002) + ", precio 5000, tamaño 1");
    EXPECT_EQ(imported.LeftOutRows[1], "«ES», hora " + at(1'700'000'000.5) + ", precio 1e+308, tamaño 1");
    std::vector<Tick> stored = store.Load("ES", 0, 1e12);
    EXPECT_EQ(stored, good);
    EXPECT_TRUE(store.Load("", 0, 1e12).empty());
}

// The computer's clock 5 min slow: an export this program made holds trades it recorded at the
// market's time, beyond the computer's clock, and they go in whole. An export that says nothing of
// its rows (an older version's, one made by hand) has its rows pass the live checks: those whose
// time has not come stay in the file, which is kept, and go in at a later import; rows beyond what
// a clock can be off are no trades and do not keep it.
TEST_F(TickExportsTest, AnExportsRowsWhoseTimeHasNotComeStayInItsFileAndOneMadeHereGoesInWhole) {
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<Tick> onTime, ahead;
    for (int i = 0; i < 5; ++i) onTime.push_back(TradeAt(std::floor(now) - 600 + i, 5000, 1));
    for (int i = 0; i < 10; ++i) ahead.push_back(TradeAt(std::floor(now) + 300 + i, 5000.25, 1));
    const std::vector<Tick> farAhead = {TradeAt(std::floor(now) + 2 * 3600, 5000, 1)};
    const auto join = [](std::vector<Tick> a, const std::vector<Tick>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* Name;
        bool MadeHere;
        std::vector<Tick> Rows;
        std::size_t Added, NotYet, LeftOut;
    };
    const Case cases[] = {
        {"made here, the last trades of a run", true, ahead, 10, 0, 0},
        {"made here, with a stamp hours ahead", true, join(ahead, farAhead), 10, 0, 1},
        {"an older version's, the last trades of a run", false, ahead, 0, 10, 0},
        {"an older version's, trades before them", false, join(onTime, ahead), 5, 10, 0},
        {"an older version's, a stamp hours ahead", false, join(onTime, farAhead), 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        vc::test::TempFolder folder;
        TickStore store(folder / "ticks.sqlite");
        const fs::path file = ExportInto(home_, c.Rows, data_);
        if (!c.MadeHere)
            vc::storage::SqliteDatabase(file, vc::storage::SqliteDatabase::Mode::ReadWriteCreate, std::chrono::seconds(15))
                .Exec("DROP TABLE checked");
        for (int time = 0; time < 2; ++time) {
            SCOPED_TRACE(time);
            const TickStore::Imported imported = TickExports::BringIn(file, store);
            EXPECT_EQ(imported.Added, time == 0 ? c.Added : 0u);
            EXPECT_EQ(imported.NotYet, c.NotYet);
            EXPECT_EQ(imported.LeftOut, c.LeftOut);
            EXPECT_EQ(fs::exists(file), c.NotYet > 0);
            EXPECT_EQ(store.Load("ES", 0, 1e12).size(), c.Added);
            if (!fs::exists(file)) break;
        }
    }
}

// An import goes in batches, each written when it ends: asked to stop, it stops at the end of a
// batch with that batch in the store and the file kept, and the next import brings in the rest,
// each trade once, also the copies of a trade split between two batches.
TEST_F(TickExportsTest, AnImportAskedToStopEndsAfterABatchAndTheNextBringsInTheRestEachTradeOnce) {
    // Four equal trades a second (the gateway's whole-second stamps); the second at the end of the
    // first batch is split between two.
    const std::size_t count = 2 * TickStore::ImportBatchRows + TickStore::ImportBatchRows / 2;
    std::vector<Tick> rows;
    for (std::size_t i = 0; i < count; ++i) rows.push_back(TradeAt(1'700'000'000 + double((i + 2) / 4), 5000, 1));
    const double split = rows[TickStore::ImportBatchRows].Timestamp;
    ASSERT_EQ(rows[TickStore::ImportBatchRows - 1].Timestamp, split);
    TickStore store(data_ / "ticks.sqlite");
    store.Save("ES", std::vector<Tick>{TradeAt(split, 5000, 1)});  // one of them recorded
    const fs::path file = ExportInto(home_, rows, data_);

    std::stop_source stop;
    std::vector<std::size_t> told;
    const TickStore::Imported first = TickExports::BringIn(file, store, stop.get_token(), [&](std::size_t read) {
        told.push_back(read);
        stop.request_stop();
    });
    EXPECT_TRUE(first.Stopped);
    EXPECT_EQ(told, std::vector<std::size_t>{TickStore::ImportBatchRows});
    EXPECT_EQ(first.Added, TickStore::ImportBatchRows - 1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(TickStore(data_ / "ticks.sqlite").Load("ES", 0, 1e12).size(), TickStore::ImportBatchRows);

    const TickStore::Imported rest = TickExports::BringIn(file, store);
    EXPECT_FALSE(rest.Stopped);
    EXPECT_EQ(rest.Added, count - TickStore::ImportBatchRows);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(store.Load("ES", 0, 1e12), rows);
}

// A loss is noted by a file's name alone, so a disk that takes no more bytes still keeps it; two
// in one second are two notes.
TEST_F(TickExportsTest, ALossIsNotedByANameAndFoundByTheNextStart) {
    ASSERT_TRUE(TickExports::NoteLoss(data_, 548));
    ASSERT_TRUE(TickExports::NoteLoss(data_, 3));
    const std::vector<TickExports::Loss> losses = TickExports::Losses(data_);
    std::multiset<std::size_t> counts;
    for (const TickExports::Loss& loss : losses) {
        counts.insert(loss.Count);
        EXPECT_EQ(loss.Note.parent_path(), data_);
        EXPECT_EQ(fs::file_size(loss.Note), 0u);
    }
    EXPECT_EQ(counts, (std::multiset<std::size_t>{3, 548}));
}

}  // namespace

}  // namespace tick_exports_test
