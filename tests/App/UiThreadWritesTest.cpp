/*
 * Checks on which thread files get written, with the thread that runs the tests acting as the UI
 * thread. The first test proves the guard itself by provoking its failure and then writing in the
 * two permitted ways. The second test relies on that guard without mentioning it: it runs a table
 * of save calls directly, so a write on this thread would fail the test by itself. After each call
 * it asks for the outcome of the save, then looks at the file. The table's entries share one
 * temporary folder and build on each other's files, so their order counts.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "App/Chains/OptionChainWindowState.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Greeks/GreeksWindowState.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Hedge/HedgeRealStateStore.h"
#include "Core/Hedge/HedgeSettingsStore.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Profiles/ProfileRangeStore.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Replay/TickTapeFolder.h"
#include "Core/Settings/SettingsTransfer.h"
#include "Core/Updates/SkippedVersionStore.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"

namespace fs = std::filesystem;
using vc::core::common::AtomicFile;
using vc::test::ReadAll;
using vc::test::TempFolder;

namespace {

// The guard itself: on the UI thread a write fails the test, on another thread or in a test's own
// set-up it does not.
TEST(UiThreadWritesTest, AFileWrittenOnTheUiThreadFailsTheTestThatWritesIt) {
    const TempFolder folder;
    // The macro catches the guard's failure and passes only if there is exactly one whose text
    // contains the given part. The guard reports but does not stop the write, which is why ui.json
    // is read back below like the others.
    EXPECT_NONFATAL_FAILURE(AtomicFile::WriteText(folder / "ui.json", "{}"), "ui.json\" is written on the UI thread");
    // Joined at once, so the file is complete before it is read. A guard failure raised here would
    // be outside the macro above and would fail the test.
    std::thread([&] { AtomicFile::WriteText(folder / "worker.json", "{}"); }).join();
    {
        const vc::test::FixtureWrites fixture;
        AtomicFile::WriteText(folder / "fixture.json", "{}");
    }
    for (const char* name : {"ui.json", "worker.json", "fixture.json"}) EXPECT_EQ(ReadAll(folder / name), "{}") << name;
}

// Every store the program saves through, called on the UI thread as the windows call them: none
// writes there (each hands its file to the file's writer thread), and each file is written.
TEST(UiThreadWritesTest, EveryStoreHandsItsFileToAWriterThread) {
    const TempFolder folder;
    // The settings have no "Exchange" on purpose: the last entry of the table loads this file and
    // expects it to be rewritten with that field added.
    vc::test::WriteAll(folder / "legacy.json", R"({"Host":"gw","Port":4002,"ClientId":17})");
    const fs::path bundle = folder / "ajustes-exportados.json";
    struct Store {
        const char* Name;
        std::function<void()> Save;
        fs::path File;
        const char* Holds = "";  // a part of the file's new text
    };
    // The export follows the entries that fill the folder, and the import reads the exported
    // bundle. The import's expected indicators.json comes from the first entry, by way of that
    // bundle.
    const std::vector<Store> stores = {
        {"indicadores", [&] { vc::core::indicators::ActiveIndicators::Defaults().Save(folder / "indicators.json"); },
         folder / "indicators.json"},
        {"rangos",
         [&] { vc::core::indicators::ProfileRangeStore::For(folder / "profile_ranges.json").Replace("ES", {{1, 2, false}}); },
         folder / "profile_ranges.json"},
        {"griegas", [&] { vc::app::greeks::GreeksWindowState::Write(folder / "greeks_window.json", {}); },
         folder / "greeks_window.json"},
        {"cadena", [&] { vc::app::chains::OptionChainWindowState::Write(folder / "option_chain_window.json", {}); },
         folder / "option_chain_window.json"},
        {"cobertura", [&] { vc::core::hedge::HedgeSettingsStore(folder / "hedge.json").Save({}); }, folder / "hedge.json"},
        {"cobertura real", [&] { vc::core::hedge::HedgeRealStateStore(folder / "hedge-real.json").Save({}); },
         folder / "hedge-real.json"},
        {"grupos", [&] { vc::core::copy::CopyGroupStore(folder / "copy_groups.json", 5).Save({}); },
         folder / "copy_groups.json"},
        {"condiciones", [&] { vc::core::legal::LegalAcceptance(folder / "legal_acceptance.json").AcceptTerms(); },
         folder / "legal_acceptance.json"},
        {"exportación", [&] { vc::core::settings::SettingsTransfer::Export(folder.Path(), bundle); }, bundle},
        {"importación", [&] { vc::core::settings::SettingsTransfer::Import(bundle, folder / "importados"); },
         folder / "importados" / "indicators.json"},
        {"carpeta de cintas", [&] { vc::core::replay::TickTapeFolder::SaveFolder("/cintas", folder.Path()); },
         folder / "replay-folder.txt"},
        {"versión omitida", [&] { vc::core::updates::SkippedVersionStore(folder.Path()).Skip("9.9.9"); },
         folder / "skipped_update.txt"},
        {"conexión de IBKR", [&] { (void)vc::app::connections::IbkrConnection::LoadSettings(folder / "legacy.json"); },
         folder / "legacy.json", "\"Exchange\":\"CME\""},
    };
    for (const Store& store : stores) {
        // Names the store in a guard failure too, since that is raised inside Save and not by a
        // check here.
        SCOPED_TRACE(store.Name);
        store.Save();
        // Asked before the file is looked at, because the writer thread may still be busy when
        // Save returns. It also settles each file before the next entry needs it.
        EXPECT_EQ(vc::test::SaveOutcome(store.File), "");
        EXPECT_TRUE(fs::exists(store.File));
        EXPECT_NE(ReadAll(store.File).find(store.Holds), std::string::npos) << ReadAll(store.File);
    }
}

}  // namespace
