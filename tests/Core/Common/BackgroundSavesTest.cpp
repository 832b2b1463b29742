// The stores' settings files written off the caller's thread: a write that never returns (a pipe
// nobody reads in the place of the temporary file, as a stalled network or USB folder behaves)
// holds no save, the change is in use at once, and the exit's bound names the file; a write that
// fails is told once until one succeeds.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "Core/Drawings/DrawingMap.h"
#include "Core/Drawings/DrawingStore.h"
#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Core/Settings/HotkeyStore.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vc::core::common::BackgroundSaves;
using vc::core::common::FileNotices;

// Lets a write blocked on the pipe go on: its reader opens and drains it.
void Drain(const fs::path& pipe) {
    const int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

// Every store's save with its temporary file stalled: the save returns, the store (and another of
// the same file) shows the change, and the exit's wait ends within its bound naming the file and
// what it holds; the file is left as it was.
TEST(BackgroundSavesTest, EveryStoresSaveReturnsAtOnceWhileItsWriteNeverDoes) {
    const vc::test::TempFolder folder;
    struct Row {
        std::string File;
        std::string Temporary;
        std::string What;
        std::string Initial;  // a usable file of its kind
        std::function<void(const fs::path&)> Before;  // the store made and settled, before the pipe
        std::function<void(const fs::path&)> Change;
        std::function<bool(const fs::path&)> Shown;
    };
    std::unique_ptr<vc::core::settings::HotkeyStore> hotkeys;
    std::unique_ptr<vc::core::connections::ConnectionStore> connections;
    std::unique_ptr<vc::core::quotes::FavoritesStore> favorites;
    std::unique_ptr<vc::core::settings::WorkspaceLayoutStore> workspace;
    std::unique_ptr<vc::core::autostrategies::AutoStrategySettingsStore> strategies;
    const std::vector<Row> rows = {
        {"hotkeys.json", "hotkeys.json.tmp", "los atajos de teclado", "{}",
         [&](const fs::path& p) { hotkeys = std::make_unique<vc::core::settings::HotkeyStore>(p); },
         [&](const fs::path&) { hotkeys->SetSequence(hotkeys->Bindings().front().first, "Ctrl+Alt+J"); },
         [&](const fs::path&) { return hotkeys->Sequence(hotkeys->Bindings().front().first) == "Ctrl+Alt+J"; }},
        {"connections.json", "connections.json.tmp", "las conexiones", "{}",
         [&](const fs::path& p) {
             connections = std::make_unique<vc::core::connections::ConnectionStore>(p);
             BackgroundSaves::WaitFor(p, std::chrono::seconds(5));
         },
         [&](const fs::path&) { connections->MarkUsed("Otra"); },
         [&](const fs::path&) { return connections->LastUsed() == "Otra"; }},
        {"favorites.json", "favorites.json.tmp", "los favoritos", "{}",
         [&](const fs::path& p) { favorites = std::make_unique<vc::core::quotes::FavoritesStore>(p); },
         [&](const fs::path&) { favorites->AddFavorite(*vc::core::market::Instruments::Find("MBT")); },
         [&](const fs::path& p) {
             const auto listed = vc::core::quotes::FavoritesStore(p).Favorites();
             return !listed.empty() && listed.back().Symbol == "MBT";
         }},
        {"workspace.net.json", "workspace.net.json.tmp", "el workspace", "{}",
         [&](const fs::path& p) { workspace = std::make_unique<vc::core::settings::WorkspaceLayoutStore>(p); },
         [&](const fs::path&) { workspace->Save({{vc::core::settings::WindowLayout::DefaultWindow()}}); }, nullptr},
        {"drawings.json", "drawings.tmp", "los dibujos", "{}", nullptr,
         [&](const fs::path& p) {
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
        {"strategies_main.json", "strategies_main.tmp", "las estrategias automáticas", "[]",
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
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::size_t mark = FileNotices::Mark();

        auto saved = std::async(std::launch::async, [&] { row.Change(file); });
        ASSERT_EQ(saved.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the save waited for the write";
        if (row.Shown) EXPECT_TRUE(row.Shown(file));
        EXPECT_EQ(BackgroundSaves::WaitFor(file, std::chrono::milliseconds(50)), std::nullopt);

        auto finished = std::async(std::launch::async, [] { BackgroundSaves::FinishAll(); });
        EXPECT_EQ(finished.wait_for(BackgroundSaves::EndWait + std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_TRUE(AnyContains(FileNotices::Since(mark), "No se guardaron en «" + row.File +
                                                              "» los últimos cambios de " + row.What +
                                                              ": su escritura no terminó a tiempo"));
        EXPECT_EQ(vc::test::ReadAll(file), row.Initial);
        Drain(pipe);
        BackgroundSaves::WaitFor(file, std::chrono::seconds(5));
        fs::remove(pipe);
    }
    hotkeys.reset();
    connections.reset();
    favorites.reset();
    workspace.reset();
    strategies.reset();
}

// A write that fails is told when saving starts failing, once, and again only after one succeeded;
// the wait says why.
TEST(BackgroundSavesTest, AFailingWriteIsToldWhenSavingStartsFailing) {
    const vc::test::TempFolder folder;
    const fs::path blocker = folder.Path() / "carpeta";
    vc::test::WriteAll(blocker, "no es una carpeta");
    const fs::path file = blocker / "hotkeys.json";
    const std::string told = "No se pudieron guardar los atajos en «hotkeys.json»";
    const auto save = [&](const std::string& text) {
        BackgroundSaves::Save(file, {}, "los atajos", text);
        return BackgroundSaves::WaitFor(file, std::chrono::seconds(5));
    };
    std::size_t mark = FileNotices::Mark();
    EXPECT_NE(save("{\"a\": 1}").value_or(""), "");
    EXPECT_NE(save("{\"a\": 2}").value_or(""), "");
    std::vector<std::string> notices = FileNotices::Since(mark);
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(), [&](const std::string& n) { return n.find(told) != std::string::npos; }), 1);

    fs::remove(blocker);
    fs::create_directories(blocker);
    EXPECT_EQ(save("{\"a\": 3}"), std::string());
    EXPECT_EQ(vc::test::ReadAll(file), "{\"a\": 3}");
    fs::remove_all(blocker);
    vc::test::WriteAll(blocker, "otra vez");
    EXPECT_NE(save("{\"a\": 4}").value_or(""), "");
    notices = FileNotices::Since(mark);
    EXPECT_EQ(std::count_if(notices.begin(), notices.end(), [&](const std::string& n) { return n.find(told) != std::string::npos; }), 1);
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
        vc::core::settings::HotkeyStore hotkeys(file);
        EXPECT_EQ(hotkeys.SetSequence("close_all", "Ctrl+Alt+J"), "");
        std::vector<std::string> told;
        const auto until = std::chrono::steady_clock::now() + vc::core::common::BackgroundFileWriter::SlowAfter +
                           std::chrono::seconds(10);
        while (told.empty() && std::chrono::steady_clock::now() < until) {
            for (const std::string& notice : FileNotices::Since(mark))
                if (notice.starts_with("«hotkeys.json» lleva ")) told.push_back(notice);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("los últimos cambios de los atajos de teclado aún no están guardados"), std::string::npos)
            << told[0];
        Drain(pipe);
    }
}

}  // namespace
