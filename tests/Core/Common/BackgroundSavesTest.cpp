// The stores' settings files written off the caller's thread: a write that never returns (a pipe
// nobody reads in the place of the temporary file, as a stalled network or USB folder behaves)
// holds no save, the change is in use at once, and the exit's bound names the file; a write that
// fails is told once until one succeeds.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Core/AutoStrategies/AutoStrategySettingsStore.h"
#include "Core/Common/BackgroundFileWriter.h"
#include "Core/Common/BackgroundSaves.h"
#include "Core/Common/FileNotices.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Drawings/DrawingFileStore.h"
#include "Core/Drawings/DrawingMap.h"
#include "Core/Drawings/DrawingStore.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Support/DiskRefusingWrites.h"
#include "Support/Eventually.h"
#include "Support/FileText.h"
#include "Support/HeldWrite.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vc::core::common::BackgroundSaves;
using vc::core::common::FileNotices;

// The match is a plain byte search that respects case, so a test gives only the part of a notice
// it cares about. An empty list gives false.
bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

// Every store's save with its temporary file stalled: the save returns, the store (and another of
// the same file) shows the change, and the exit's wait ends within its bound naming the file and
// what it holds; the file is left as it was.
TEST(BackgroundSavesTest, EveryStoresSaveReturnsAtOnceWhileItsWriteNeverDoes) {
    // Declared before the stores so that it is destroyed after them, also when an ASSERT leaves
    // the test early: their files lie in this folder.
    const vc::test::TempFolder folder;
    struct Row {
        std::string File;
        std::string Temporary;
        std::string What;  // as the messages name it: "de los dibujos"
        std::string Initial;  // a usable file of its kind
        // May be null when no store has to exist beforehand. When set, it runs while the temporary
        // path is still free, so a write it causes can end normally.
        std::function<void(const fs::path&)> Before;  // the store made and settled, before the pipe
        std::function<void(const fs::path&)> Change;
        // Null skips the check of what is shown and leaves only the timing, the notice and the
        // untouched file to be tested.
        std::function<bool(const fs::path&)> Shown;
    };
    // The stores live out here and not in the rows because Before makes them while Change and
    // Shown use them later. The lambdas hold these pointers by reference, so Before has to run
    // first in its row.
    std::unique_ptr<vc::core::settings::HotkeyStore> hotkeys;
    std::unique_ptr<vc::core::connections::ConnectionStore> connections;
    std::unique_ptr<vc::core::quotes::FavoritesStore> favorites;
    std::unique_ptr<vc::core::settings::WorkspaceLayoutStore> workspace;
    std::unique_ptr<vc::core::autostrategies::AutoStrategySettingsStore> strategies;
    const std::vector<Row> rows = {
        {"hotkeys.json", "hotkeys.json.tmp", "de los atajos de teclado", "{}",
         [&](const fs::path& p) { hotkeys = std::make_unique<vc::core::settings::HotkeyStore>(p); },
         [&](const fs::path&) { hotkeys->SetSequence(hotkeys->Bindings().front().first, "Ctrl+Alt+J"); },
         [&](const fs::path&) { return hotkeys->Sequence(hotkeys->Bindings().front().first) == "Ctrl+Alt+J"; }},
        {"connections.json", "connections.json.tmp", "de las conexiones", "{}",
         [&](const fs::path& p) {
             connections = std::make_unique<vc::core::connections::ConnectionStore>(p);
             // A write started by making the store has to end before the pipe is made: mkfifo
             // fails when something already exists at the temporary path.
             BackgroundSaves::WaitFor(p, std::chrono::seconds(5));
         },
         [&](const fs::path&) { connections->MarkUsed("Otra"); },
         [&](const fs::path&) { return connections->LastUsed() == "Otra"; }},
        {"favorites.json", "favorites.json.tmp", "de los favoritos", "{}",
         [&](const fs::path& p) { favorites = std::make_unique<vc::core::quotes::FavoritesStore>(p); },
         [&](const fs::path&) { favorites->AddFavorite(*vc::core::market::Instruments::Find("MBT")); },
         [&](const fs::path& p) {
             // A second store on the same path, not the one that was changed, so the change has to
             // be visible through what the stores share while the file still holds the old text.
             // The test for empty comes first because back() on an empty list is undefined.
             const auto listed = vc::core::quotes::FavoritesStore(p).Favorites();
             return !listed.empty() && listed.back().Symbol == "MBT";
         }},
        {"workspace.net.json", "workspace.net.json.tmp", "del espacio de trabajo", "{}",
         [&](const fs::path& p) { workspace = std::make_unique<vc::core::settings::WorkspaceLayoutStore>(p); },
         [&](const fs::path&) { workspace->Save({{vc::core::settings::WindowLayout::DefaultWindow()}}); }, nullptr},
        {"drawings.json", "drawings.tmp", "de los dibujos", "{}", nullptr,
         [&](const fs::path& p) {
             // There is no store object in this row: Save and Load are called with the path alone,
             // so the pending change has to be found by its file.
             vc::core::drawings::Drawing line;
             line.Kind = vc::core::drawings::DrawingKind::HorizontalLine;
             line.Points = vc::core::drawings::MakePoints({{1700000000, 4512.25}});
             vc::core::drawings::DrawingMap map;
             map.Set("ES", {vc::core::drawings::MakeDrawing(line)});
             vc::core::drawings::DrawingStore::Save(p, map);
         },
         [&](const fs::path& p) {
             const vc::core::drawings::DrawingMap map = vc::core::drawings::DrawingStore::Load(p);
             return map.Find("ES") && map.Find("ES")->size() == 1;
         }},
        {"strategies_main.json", "strategies_main.tmp", "de las estrategias automáticas", "[]",
         [&](const fs::path& p) { strategies = std::make_unique<vc::core::autostrategies::AutoStrategySettingsStore>(p); },
         [&](const fs::path&) { strategies->Save(std::vector<vc::core::autostrategies::AutoStrategySettings>{{}}); },
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.File);
        const fs::path file = folder.Path() / row.File;
        vc::test::WriteAll(file, row.Initial);
        if (row.Before) row.Before(file);
        const fs::path pipe = folder.Path() / row.Temporary;
        // Opening a pipe for writing blocks until somebody opens it for reading, so the writer
        // that opens this path as its temporary file stays stuck there. Nothing may exist at the
        // path yet, or mkfifo fails.
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Notices given before this point, such as those of the earlier rows, are left out of what
        // Since returns for this row.
        std::size_t mark = FileNotices::Mark();

        // The change runs on a thread of its own so that the test can put a limit on it. Called
        // directly, a save that waited for its write would block the test itself.
        auto saved = std::async(std::launch::async, [&] { row.Change(file); });
        ASSERT_EQ(saved.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the save waited for the write";
        if (row.Shown) EXPECT_TRUE(row.Shown(file));
        // WaitFor has three outcomes: no value when the time runs out with the write still going,
        // an empty string when the file was written, and otherwise the reason of the failure. Here
        // the write is stuck, so 50 ms are enough to get no value.
        EXPECT_EQ(BackgroundSaves::WaitFor(file, std::chrono::milliseconds(50)), std::nullopt);

        // FinishAll has to give up by itself after EndWait. The five extra seconds only allow for
        // a loaded machine, and the separate thread keeps the limit measurable.
        auto finished = std::async(std::launch::async, [] { BackgroundSaves::FinishAll(); });
        EXPECT_EQ(finished.wait_for(BackgroundSaves::EndWait + std::chrono::seconds(5)), std::future_status::ready);
        // For the first row the text looked for is "No se guardaron en «hotkeys.json» los últimos
        // cambios de los atajos de teclado: su escritura no terminó a tiempo". What carries its
        // own preposition because Spanish joins "de el" into "del", as in the workspace row.
        EXPECT_TRUE(AnyContains(FileNotices::Since(mark), "No se guardaron en «" + row.File +
                                                              "» los últimos cambios " + row.What +
                                                              ": su escritura no terminó a tiempo"));
        // The new text goes to the temporary path first, so a write stuck there must leave the
        // real file with its initial content.
        EXPECT_EQ(vc::test::ReadAll(file), row.Initial);
        // The order matters: the stuck writer is let go, its write gets time to end, and only then
        // is the pipe removed. Removing the name alone would not wake a writer already blocked in
        // opening it.
        vc::test::ReleaseHeldWrite(pipe);
        BackgroundSaves::WaitFor(file, std::chrono::seconds(5));
        fs::remove(pipe);
    }
    // The stores go only after the last pipe was released. A store waits for its file's write when
    // it is destroyed, so letting one go earlier would stall the test.
    hotkeys.reset();
    connections.reset();
    favorites.reset();
    workspace.reset();
    strategies.reset();
}

// Every store of a file read again while the write of its first change is held (a pipe nobody
// reads in the place of the temporary file): the new store shows that change at once, its own
// change keeps it, and once the hold ends the file holds both.
TEST(BackgroundSavesTest, AStoreReadWhileItsFilesWriteIsHeldSeesTheChangeAndItsSaveLosesNone) {
    namespace autostrategies = vc::core::autostrategies;
    namespace connections = vc::core::connections;
    namespace drawings = vc::core::drawings;
    namespace settings = vc::core::settings;
    const vc::test::TempFolder folder;
    // Only the price differs between the lines made here. The checks count the drawings of each
    // symbol and do not compare prices.
    const auto line = [](double price) {
        drawings::Drawing d;
        d.Kind = drawings::DrawingKind::HorizontalLine;
        d.Points = drawings::MakePoints({{1700000000, price}});
        return drawings::MakeDrawing(d);
    };
    // The name is what the checks look a connection up by; the rest stays as in the default
    // connection.
    const auto profile = [](const std::string& name) {
        connections::Connection c = connections::ConnectionStore::DefaultConnection();
        c.Name = name;
        return c;
    };
    const auto window = [](const std::string& symbol) {
        settings::WindowLayout w = settings::WindowLayout::DefaultWindow();
        w.Symbol = symbol;
        return w;
    };
    // Reduces a layout to its symbols in window order, so that one comparison covers the number of
    // windows, their order and their symbols.
    const auto symbols = [](const settings::WorkspaceLayout& layout) {
        std::vector<std::string> out;
        for (const settings::WindowLayout& w : layout.Windows) out.push_back(w.Symbol);
        return out;
    };
    // The two actions come from the store's own list, through a store without a file, so the test
    // does not depend on the name of an action. Both at() calls throw if the list is shorter than
    // two.
    const std::string firstAction = settings::HotkeyStore(std::nullopt).Bindings().at(0).first;
    const std::string secondAction = settings::HotkeyStore(std::nullopt).Bindings().at(1).first;
    const auto hotkeys = [](const fs::path& p) {
        auto store = std::make_unique<settings::HotkeyStore>(p);
        store->Load();
        return store;
    };

    // The stores stay until the hold ends: one that goes waits for its file's write.
    std::vector<std::shared_ptr<void>> kept;
    // The raw pointer is taken before the move, which leaves the unique_ptr null. A
    // shared_ptr<void> made from a unique_ptr keeps the deleter of the real type, so stores of
    // different classes can share one vector and each is still destroyed correctly.
    const auto keep = [&](auto store) {
        auto* raw = store.get();
        kept.push_back(std::shared_ptr<void>(std::move(store)));
        return raw;
    };
    struct Row {
        std::string File;
        std::string Temporary;
        std::string Initial;
        std::function<void(const fs::path&)> First;    // the first change, by a store of the file
        // The result is read before the second change is made, so a true value can only come from
        // the first change and not from what this step adds.
        std::function<bool(const fs::path&)> Second;   // a new store shows it, then makes its own
        std::function<bool(const fs::path&)> Both;     // a store made afterwards shows both
    };
    const std::vector<Row> rows = {
        {"hotkeys.json", "hotkeys.json.tmp", "{}",
         [&](const fs::path& p) { keep(hotkeys(p))->SetSequence(firstAction, "Ctrl+Alt+J"); },
         [&](const fs::path& p) {
             settings::HotkeyStore* store = keep(hotkeys(p));
             // Asked before the second sequence is set: the new store has to know the first change
             // from the pending text, since the file still holds "{}".
             const bool shown = store->Sequence(firstAction) == "Ctrl+Alt+J";
             store->SetSequence(secondAction, "Ctrl+Alt+K");
             return shown;
         },
         [&](const fs::path& p) {
             const auto store = hotkeys(p);
             return store->Sequence(firstAction) == "Ctrl+Alt+J" && store->Sequence(secondAction) == "Ctrl+Alt+K";
         }},
        {"connections.json", "connections.json.tmp", "{\"version\": 1, \"connections\": []}",
         [&](const fs::path& p) { keep(std::make_unique<connections::ConnectionStore>(p))->Add(profile("Primera")); },
         [&](const fs::path& p) {
             auto* store = keep(std::make_unique<connections::ConnectionStore>(p));
             const bool shown = store->Find("Primera").has_value();
             store->Add(profile("Segunda"));
             return shown;
         },
         [&](const fs::path& p) {
             const connections::ConnectionStore store(p);
             return store.Find("Primera") && store.Find("Segunda");
         }},
        {"favorites.json", "favorites.json.tmp", "{}",
         [&](const fs::path& p) {
             keep(std::make_unique<vc::core::quotes::FavoritesStore>(p))
                 ->AddFavorite(*vc::core::market::Instruments::Find("MBT"));
         },
         [&](const fs::path& p) {
             auto* store = keep(std::make_unique<vc::core::quotes::FavoritesStore>(p));
             const auto listed = store->Favorites();
             const bool shown = !listed.empty() && listed.back().Symbol == "MBT";
             store->AddFavorite(*vc::core::market::Instruments::Find("MGC"));
             return shown;
         },
         [&](const fs::path& p) {
             const auto listed = vc::core::quotes::FavoritesStore(p).Favorites();
             // The list may hold other favourites before these two, so only its last two places
             // are checked. The size comes first because size() - 2 on an unsigned size would wrap
             // round for a shorter list.
             return listed.size() >= 2 && listed[listed.size() - 2].Symbol == "MBT" && listed.back().Symbol == "MGC";
         }},
        {"workspace.net.json", "workspace.net.json.tmp", "{}",
         [&](const fs::path& p) { keep(std::make_unique<settings::WorkspaceLayoutStore>(p))->Save({{window("NQ")}}); },
         [&](const fs::path& p) {
             auto* store = keep(std::make_unique<settings::WorkspaceLayoutStore>(p));
             // The second save hands over the whole layout built on what Load returned. Had Load
             // given the old file, the window with NQ would be missing from the layout and the
             // save would drop it.
             settings::WorkspaceLayout layout = store->Load();
             const bool shown = symbols(layout) == std::vector<std::string>{"NQ"};
             layout.Windows.push_back(window("CL"));
             store->Save(layout);
             return shown;
         },
         [&](const fs::path& p) {
             return symbols(settings::WorkspaceLayoutStore(p).Load()) == std::vector<std::string>{"NQ", "CL"};
         }},
        {"drawings.json", "drawings.tmp", "{}",
         [&](const fs::path& p) { drawings::DrawingFileStore::For(p).Replace("ES", {line(4512.25)}, nullptr); },
         [&](const fs::path& p) {
             const drawings::DrawingMap map = drawings::DrawingStore::Load(p);
             const bool shown = map.Find("ES") && map.Find("ES")->size() == 1;
             // Only the drawings of NQ are handed over here. Those of ES have to survive from the
             // change still waiting, which Both checks by finding one drawing under each symbol.
             drawings::DrawingFileStore::For(p).Replace("NQ", {line(17000)}, nullptr);
             return shown;
         },
         [&](const fs::path& p) {
             const drawings::DrawingMap map = drawings::DrawingStore::Load(p);
             return map.Find("ES") && map.Find("ES")->size() == 1 && map.Find("NQ") && map.Find("NQ")->size() == 1;
         }},
        {"strategies_main.json", "strategies_main.tmp", "[]",
         [&](const fs::path& p) {
             keep(std::make_unique<autostrategies::AutoStrategySettingsStore>(p))
                 ->Save(std::vector<autostrategies::AutoStrategySettings>{{}});
         },
         [&](const fs::path& p) {
             auto* store = keep(std::make_unique<autostrategies::AutoStrategySettingsStore>(p));
             std::vector<autostrategies::AutoStrategySettings> list = store->Load();
             const bool shown = list.size() == 1;
             autostrategies::AutoStrategySettings more;
             // A value to tell the second entry by: the first one has the defaults, and Both
             // expects exactly two entries with 3 contracts in the second.
             more.Contracts = 3;
             list.push_back(more);
             store->Save(list);
             return shown;
         },
         [&](const fs::path& p) {
             const auto list = autostrategies::AutoStrategySettingsStore(p).Load();
             return list.size() == 2 && list[1].Contracts == 3;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.File);
        const fs::path file = folder.Path() / row.File;
        vc::test::WriteAll(file, row.Initial);
        const fs::path pipe = folder.Path() / row.Temporary;
        // The hold has to be in place before the first change, or its write could reach the file
        // and the new store would simply read it from there.
        ASSERT_TRUE(vc::test::HoldWrites(pipe));

        row.First(file);
        // An EXPECT and not an ASSERT, so that a failure still reaches the release below. Leaving
        // here would destroy the kept stores while their write is held.
        EXPECT_TRUE(row.Second(file)) << "the store read while the write is held shows the old file";
        // Shows that the change seen by the second store did not come from the disk: the file has
        // not moved from its initial text.
        EXPECT_EQ(vc::test::ReadAll(file), row.Initial);
        vc::test::ReleaseHeldWrite(pipe);  // the held write goes on, and fails on the pipe
        // An empty string means written, although the held write itself fails on the pipe. The
        // text with both changes therefore has to reach the file in a write after that one.
        EXPECT_EQ(BackgroundSaves::WaitFor(file, std::chrono::seconds(5)), std::string());
        EXPECT_EQ(BackgroundSaves::Unwritten(file), std::nullopt);  // what follows reads the file
        EXPECT_TRUE(row.Both(file)) << vc::test::ReadAll(file);
        kept.clear();
        fs::remove(pipe);
    }
}

// A write that fails is told when saving starts failing, once, and again only after one succeeded;
// the wait says why.
// The threads of this process with the name given.
std::size_t ThreadsNamed(const std::string& name) {
    std::size_t count = 0;
    // On Linux /proc/self/task has one folder for each thread of the process, and its comm file
    // holds the thread's name on one line.
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        // A thread that ends between the listing and this read leaves nothing to read and is not
        // counted. The comparison is with the whole name, so the caller has to pass it as the
        // system cut it.
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

// The end of a process: what was handed over is written and no writer's watch is left running (a
// thread alive at the end is one whose own storage a leak check may not see); a save after it
// starts a writer again.
TEST(BackgroundSavesTest, EndAllWritesWhatWasHandedOverAndLeavesNoWatchRunning) {
    const vc::test::TempFolder folder;
    const fs::path file = folder.Path() / "hotkeys.json";
    BackgroundSaves::Save(file, {}, "los atajos", "{\"a\": 1}");
    // The writer's watch names itself once it runs (the system keeps 15 characters of a name).
    EXPECT_TRUE(vc::test::Eventually([] { return ThreadsNamed("file-writer-wat") > 0; }));
    // The file and the thread count are checked right after this call, with no wait between, so
    // EndAll may return only when the text is written and the watch thread has really ended, not
    // merely been asked to.
    BackgroundSaves::EndAll();
    EXPECT_EQ(vc::test::ReadAll(file), "{\"a\": 1}");
    EXPECT_EQ(ThreadsNamed("file-writer-wat"), 0u);
    BackgroundSaves::Save(file, {}, "los atajos", "{\"a\": 2}");
    EXPECT_EQ(BackgroundSaves::WaitFor(file, std::chrono::seconds(5)), std::string());
    EXPECT_EQ(vc::test::ReadAll(file), "{\"a\": 2}");
}

// Four saves in a row: two fail, one succeeds, one fails. The notices expected are one for the
// first pair, none for the success and one for the last.
TEST(BackgroundSavesTest, AFailingWriteIsToldWhenSavingStartsFailing) {
    const vc::test::TempFolder folder;
    const fs::path blocker = folder.Path() / "carpeta";
    // A plain file stands where the path needs a folder, so nothing can be opened below it. Unlike
    // a folder without write permission, this also stops a process running as root.
    vc::test::WriteAll(blocker, "no es una carpeta");
    const fs::path file = blocker / "hotkeys.json";
    const std::string told = "No se pudieron guardar los atajos en «hotkeys.json»";
    // Waiting after each save makes each text a write of its own. Saves handed over together could
    // end as a single write, and a single notice would then prove nothing.
    const auto save = [&](const std::string& text) {
        BackgroundSaves::Save(file, {}, "los atajos", text);
        return BackgroundSaves::WaitFor(file, std::chrono::seconds(5));
    };
    std::size_t mark = FileNotices::Mark();
    // A wait that times out has no value and becomes an empty string here, which fails the check.
    // Only a reason given by the writer passes.
    EXPECT_NE(save("{\"a\": 1}").value_or(""), "");
    EXPECT_NE(save("{\"a\": 2}").value_or(""), "");
    std::vector<std::string> notices = FileNotices::Since(mark);
    // Counts only the notices with this wording, so others given meanwhile do not matter. The
    // second failure must have added none.
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(), [&](const std::string& n) { return n.find(told) != std::string::npos; }), 1);

    // The file has to go before a folder can take its name. From here the same path can be
    // written, and the success makes the next failure news again.
    fs::remove(blocker);
    fs::create_directories(blocker);
    EXPECT_EQ(save("{\"a\": 3}"), std::string());
    EXPECT_EQ(vc::test::ReadAll(file), "{\"a\": 3}");
    fs::remove_all(blocker);
    vc::test::WriteAll(blocker, "otra vez");
    EXPECT_NE(save("{\"a\": 4}").value_or(""), "");
    // Since moves the mark on, so this holds only what came after the previous call. That is why
    // one notice is expected here and not two.
    notices = FileNotices::Since(mark);
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(), [&](const std::string& n) { return n.find(told) != std::string::npos; }), 1);
}

// Hotkeys, connections and favourites changed on a full disk: each failure told once, saying it is
// tried again; the exit while the disk is still full names each file with its reason; once the disk
// takes bytes again, with no further change, the exit writes every one.
TEST(BackgroundSavesTest, SavesAFullDiskRefusedAreNamedAtTheExitAndWrittenOnceItTakesThemAgain) {
    const vc::test::TempFolder folder;
    const fs::path hotkeysFile = folder / "hotkeys.json";
    const fs::path connectionsFile = folder / "connections.json";
    const fs::path favoritesFile = folder / "favorites.json";
    vc::test::WriteAll(connectionsFile, "{\"version\": 1, \"connections\": []}");
    auto hotkeys = std::make_unique<vc::core::settings::HotkeyStore>(hotkeysFile);
    auto connections = std::make_unique<vc::core::connections::ConnectionStore>(connectionsFile);
    auto favorites = std::make_unique<vc::core::quotes::FavoritesStore>(favoritesFile);
    const std::string action = hotkeys->Bindings().front().first;
    vc::core::connections::Connection other = vc::core::connections::ConnectionStore::DefaultConnection();
    other.Name = "Otra";
    std::size_t mark = FileNotices::Mark();

    // Made after the stores, so that they are set up on a disk that works and only the changes
    // below meet the refusal, which lasts until Lift.
    auto full = std::make_unique<vc::test::DiskRefusingWrites>();
    hotkeys->SetSequence(action, "Ctrl+Alt+J");
    connections->Add(other);
    favorites->AddFavorite(*vc::core::market::Instruments::Find("MBT"));
    // Returns although nothing could be written. Each of the three files is then expected to have
    // two notices: the one for the failing save and the one for the exit.
    BackgroundSaves::FinishAll();
    const struct {
        std::string File;
        std::string What;
    } files[] = {{"hotkeys.json", "los atajos de teclado"}, {"connections.json", "las conexiones"},
                 {"favorites.json", "los favoritos"}};
    const std::vector<std::string> told = FileNotices::Since(mark);
    for (const auto& file : files) {
        SCOPED_TRACE(file.File);
        // Compares only the start and the end of a notice. The reason between them depends on the
        // system's own message, so it is left open.
        const auto with = [&](const std::string& start, const std::string& end) {
            return std::count_if(told.begin(), told.end(), [&](const std::string& n) {
                return n.starts_with(start) && n.ends_with(end);
            });
        };
        EXPECT_EQ(with("No se pudieron guardar " + file.What + " en «" + file.File + "»: ",
                       ". Los cambios siguen en uso y se vuelve a intentar guardarlos cada 10 s y al salir."),
                  1);
        EXPECT_EQ(with("No se guardaron en «" + file.File + "» los últimos cambios de " + file.What + ": No se pudo ",
                       "."),
                  1);
    }
    // This file did not exist before the test, so a refused write must not leave an empty or
    // partial one at the real path.
    EXPECT_FALSE(fs::exists(hotkeysFile));

    full->Lift();
    // No store was changed since the failure, so the texts written now have to be the ones kept
    // from the refused saves.
    BackgroundSaves::FinishAll();
    // The earlier notices were already taken by the previous Since, so an empty list means that
    // the saves that now succeed are silent.
    EXPECT_TRUE(FileNotices::Since(mark).empty());
    // With nothing left unwritten, the stores made below take their content from the files and not
    // from a change still in memory.
    for (const fs::path& file : {hotkeysFile, connectionsFile, favoritesFile})
        EXPECT_EQ(BackgroundSaves::Unwritten(file), std::nullopt) << file;
    vc::core::settings::HotkeyStore hotkeysRead(hotkeysFile);
    hotkeysRead.Load();
    EXPECT_EQ(hotkeysRead.Sequence(action), "Ctrl+Alt+J");
    EXPECT_TRUE(vc::core::connections::ConnectionStore(connectionsFile).Find("Otra"));
    EXPECT_EQ(vc::core::quotes::FavoritesStore(favoritesFile).Favorites().back().Symbol, "MBT");
}

// A write that runs long is told while it runs, naming the file and what its change holds; the
// store's change returned at once.
TEST(BackgroundSavesTest, AWriteThatRunsLongIsToldWhileItRuns) {
    const vc::test::TempFolder folder;
    const fs::path file = folder.Path() / "hotkeys.json";
    const fs::path pipe = folder.Path() / "hotkeys.json.tmp";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::size_t mark = FileNotices::Mark();
    {
        // The store has a scope of its own because its end waits for the file's write: the pipe
        // has to be released before the closing brace.
        vc::core::settings::HotkeyStore hotkeys(file);
        EXPECT_EQ(hotkeys.SetSequence("close_all", "Ctrl+Alt+J"), "");
        std::vector<std::string> told;
        // The limit starts from the writer's own threshold, so it follows if that changes, with
        // ten seconds to spare. The steady clock is not moved by changes of the system time.
        const auto until = std::chrono::steady_clock::now() + vc::core::common::BackgroundFileWriter::SlowAfter +
                           std::chrono::seconds(10);
        while (told.empty() && std::chrono::steady_clock::now() < until) {
            // Each pass sees only the notices new since the last one, so a notice is not collected
            // twice.
            for (const std::string& notice : FileNotices::Since(mark))
                if (notice.starts_with("«hotkeys.json» lleva ")) told.push_back(notice);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Exactly one, which also makes the access to told[0] below valid.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("los últimos cambios de los atajos de teclado aún no están guardados"), std::string::npos)
            << told[0];
        vc::test::ReleaseHeldWrite(pipe);
    }
}

}  // namespace
