#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/Tick.h"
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

// Bringing an export in adds each of its trades once: a trade of the same second, price and size
// that was recorded before the export is another trade and goes in; one that was filled in from
// the broker after it is held already; another symbol's equal trade is its own; a second time (the
// file left by a stop between the write and the removal) adds nothing. The file goes only once its
// trades are in; a damaged one stays.
TEST_F(TickExportsTest, BringingAnExportInAddsEachTradeOnce) {
    TickStore store(data_ / "ticks.sqlite");
    store.Save("ES", std::vector<Tick>{TradeAt(100, 5000, 1), TradeAt(100, 5000, 1)});  // recorded
    const fs::path file = ExportInto(home_, {TradeAt(100, 5000, 1), TradeAt(101, 5000.25, 2), TradeAt(102, 5000.5, 1)},
                                     data_, {TradeAt(102, 5000.5, 1)});
    store.Save("ES", std::vector<Tick>{TradeAt(102, 5000.5, 1)});  // filled in from the broker since
    const fs::path copy = root_ / "copia.sqlite";
    fs::copy_file(file, copy);
    const std::vector<Tick> all = {TradeAt(100, 5000, 1), TradeAt(100, 5000, 1), TradeAt(100, 5000, 1),
                                   TradeAt(101, 5000.25, 2), TradeAt(102, 5000.5, 1)};
    const std::vector<Tick> nq = {TradeAt(102, 5000.5, 1)};

    EXPECT_EQ(TickExports::BringIn(file, store), 3u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(store.Load("ES", 0, 1000), all);
    EXPECT_EQ(store.Load("NQ", 0, 1000), nq);
    EXPECT_EQ(TickExports::BringIn(copy, store), 0u);
    EXPECT_EQ(store.Load("ES", 0, 1000), all);
    EXPECT_EQ(store.Load("NQ", 0, 1000), nq);

    const fs::path damaged = home_ / (std::string(UnwrittenTicks::ExportPrefix) + "roto.sqlite");
    vc::test::WriteAll(damaged, "no es una base de datos");
    EXPECT_THROW(TickExports::BringIn(damaged, store), std::exception);
    EXPECT_TRUE(fs::exists(damaged));
    EXPECT_EQ(store.Load("ES", 0, 1000), all);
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
