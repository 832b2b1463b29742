/*
 * Runs settings files through real temporary folders in two ways: bundled into one JSON file and
 * restored from it, and copied between a local folder and a mirror by comparing file times. Most
 * bundle tests go through a helper that passes a callback and blocks until the transfer reports
 * its writes ended, so what they read afterwards is on disk. The mirror tests share a fixture with
 * two folders and a base time, and set file times by hand because those times decide what a pull
 * copies. Both halves also check which names count as settings files and when a `.bak-original`
 * copy is kept.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Settings/InvalidDataError.h"
#include "Core/Settings/SettingsMirror.h"
#include "Core/Settings/SettingsTransfer.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using vc::core::settings::InvalidDataError;
using vc::core::settings::SettingsMirror;
using vc::core::settings::SettingsTransfer;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Names = std::vector<std::string>;

struct Transferred {
    // What the call itself returned, stored before the wait for the writes begins.
    int Count = 0;
    std::string Error;  // empty once every file is written
};

// Export or Import with a callback for the end of their writes, waited for.
template <class Transfer>
Transferred Ended(Transfer transfer) {
    // The callback shares ownership of the promise, so a call that arrives after the 30 s wait has
    // given up still finds it alive. The shared_ptr also keeps the lambda copyable, which a
    // captured std::promise would not.
    const auto ended = std::make_shared<std::promise<std::string>>();
    std::future<std::string> told = ended->get_future();
    Transferred result;
    // A promise takes one value; a second call of the callback would throw std::future_error. The
    // transfer must therefore report once for all its files, not once per file.
    result.Count = transfer([ended](const std::string& error) { ended->set_value(error); });
    // get() is called only when the future is ready, so a callback that does not come ends in an
    // error text after 30 s instead of a test that hangs.
    result.Error = told.wait_for(30s) == std::future_status::ready ? told.get() : "the writes did not end";
    return result;
}

// Capturing the paths by reference is enough, because Ended runs the lambda before it returns.
Transferred Export(const fs::path& folder, const fs::path& bundle) {
    return Ended([&](auto written) { return SettingsTransfer::Export(folder, bundle, written); });
}

Transferred Import(const fs::path& bundle, const fs::path& folder) {
    return Ended([&](auto written) { return SettingsTransfer::Import(bundle, folder, written); });
}

// The files are created in a mixed order to show that the result follows its own: preferences,
// drawings, the pane's drawings, then the workspace. `connections.json`, `trades.json`, the
// capitalised `Drawings2.json` and the `.txt` file are left out. The mirrored list is the same one
// without the workspace.
TEST(SettingsTransferTest, SettingsFilesComeInTheirOrderAndTheWorkspaceIsNeverMirrored) {
    TempFolder folder;
    for (const char* name : {"workspace.net.json", "drawings_pane_top.json", "preferences.json", "drawings.json",
                             "connections.json", "trades.json", "Drawings2.json", "drawings.txt"})
        WriteAll(folder / name, "{}");
    // A folder with a `.json` name must not be listed as a file.
    fs::create_directories(folder / "drawings-folder.json");
    EXPECT_EQ(SettingsTransfer::SettingsFiles(folder.Path()),
              (Names{"preferences.json", "drawings.json", "drawings_pane_top.json", "workspace.net.json"}));
    EXPECT_EQ(SettingsTransfer::MirroredFiles(folder.Path()),
              (Names{"preferences.json", "drawings.json", "drawings_pane_top.json"}));
}

// Four files go in and three come out: `hotkeys.json` does not parse, so it is neither counted nor
// put in the bundle, and it does not make the export fail.
TEST(SettingsTransferTest, ExportLeavesOutAnInvalidFileAndImportRestoresTheRest) {
    TempFolder from;
    WriteAll(from / "preferences.json", R"({"tick_server": "http://h", "niveles": [1, 2.5]})");
    WriteAll(from / "hotkeys.json", "{ roto");
    WriteAll(from / "indicators-side1.json", R"(["VWAP"])");
    WriteAll(from / "workspace.json", "{\"windows\": []}");
    const fs::path bundle = from / "export.json";
    const Transferred exported = Export(from.Path(), bundle);
    EXPECT_EQ(exported.Count, 3);
    EXPECT_EQ(exported.Error, "");
    // ordered_json keeps the members as the file has them. The plain json type sorts its keys,
    // which would hide the order checked below.
    const auto root = nlohmann::ordered_json::parse(ReadAll(bundle));
    EXPECT_EQ(root["format"], "veltranocharts-settings");
    EXPECT_EQ(root["version"], 2);
    EXPECT_EQ(root.begin().key(), "format");
    Names members;
    for (const auto& [name, value] : root["files"].items()) members.push_back(name);
    EXPECT_EQ(members, (Names{"preferences.json", "indicators-side1.json", "workspace.json"}));

    TempFolder to;
    WriteAll(to / "preferences.json", "{\"antes\": true}");
    // The target folder does not exist yet, so the import has to create it.
    EXPECT_EQ(Import(bundle, to.Path() / "nueva").Count, 3);
    // Parsed values are compared rather than text, since the import may lay the JSON out
    // differently from the source file.
    EXPECT_EQ(nlohmann::json::parse(ReadAll(to.Path() / "nueva" / "preferences.json")),
              nlohmann::json::parse(R"({"tick_server": "http://h", "niveles": [1, 2.5]})"));
    const Transferred imported = Import(bundle, to.Path());
    EXPECT_EQ(imported.Count, 3);
    EXPECT_EQ(imported.Error, "");
    // The file that stood there before the import is kept byte for byte beside the new one.
    EXPECT_EQ(ReadAll(to / "preferences.json.bak-original"), "{\"antes\": true}");
}

TEST(SettingsTransferTest, AnExportThatFailsHalfWayLeavesThePreviousBundleWhole) {
    TempFolder folder;
    // 64 KiB of filler against the 16 KiB limit below, so the export cannot fit and has to fail
    // after it has begun to write.
    WriteAll(folder / "preferences.json", "{\"relleno\": \"" + std::string(64 * 1024, 'x') + "\"}");
    const fs::path bundle = folder / "export.json";
    const std::string previous = R"({"format": "veltranocharts-settings", "files": {}})";
    WriteAll(bundle, previous);
    // A write limit stands for a disk that fills up half-way through the export.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error that the export can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    limited.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Export waits for the end of the writes, so the limit holds during all of them; lifting it
    // earlier could let the export succeed.
    EXPECT_NE(Export(folder.Path(), bundle).Error, "");
    // The limit and the signal handler belong to the whole process. They are put back before the
    // checks that follow, and before other tests write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadAll(bundle), previous);
    EXPECT_FALSE(fs::exists(folder / "export.json.tmp"));
    // The same export works once the limit is lifted. The count is 1 because the bundle, which
    // lies in the exported folder, is not itself a settings file.
    EXPECT_EQ(Export(folder.Path(), bundle).Count, 1);
    EXPECT_NE(ReadAll(bundle).find("relleno"), std::string::npos);
}

// Of twelve names three are restored. Those refused hold a path separator, are `..`, carry a
// control character, differ in case (`Drawings.json`) or are not settings files
// (`connections.json`); `favorites.json` has an allowed name but a null value. The format member
// comes last and there is no version, and the bundle is accepted all the same.
TEST(SettingsTransferTest, OnlyAllowedNamesAreRestoredAndNullsAreSkipped) {
    TempFolder folder;
    const fs::path bundle = folder / "b.json";
    WriteAll(bundle, R"({"files": {"../preferences.json": {}, "sub/hotkeys.json": {}, "a\\hotkeys.json": {},
        "..": {}, "connections.json": {}, "Drawings.json": {}, "drawings_custom.json": {"x": 1},
        "indicators-side2.json": [], "drawings\u0001.json": {}, "drawings\n.json": {}, "favorites.json": null,
        "hotkeys.json": {"k": "F1"}}, "format": "veltranocharts-settings"})");
    const fs::path target = folder / "ajustes";
    EXPECT_EQ(Import(bundle, target).Count, 3);
    Names restored;
    for (const auto& e : fs::directory_iterator(target)) restored.push_back(e.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, (Names{"drawings_custom.json", "hotkeys.json", "indicators-side2.json"}));
    // Joined to the target folder, `../preferences.json` would land here, one level up.
    EXPECT_FALSE(fs::exists(folder / "preferences.json"));
}

// The second import finds the file the first one wrote, with `v` at 1. The backup must still hold
// the content from before both, so an existing backup is not replaced.
TEST(SettingsTransferTest, ImportOverAnExistingFileKeepsTheOriginalOnce) {
    TempFolder folder;
    WriteAll(folder / "hotkeys.json", "{\"original\": 1}");
    // One bundle has no version and the other has version 1, while an export writes 2; both are
    // imported.
    WriteAll(folder / "b1.json", R"({"format": "veltranocharts-settings", "files": {"hotkeys.json": {"v": 1}}})");
    WriteAll(folder / "b2.json", R"({"format": "veltranocharts-settings", "version": 1, "files": {"hotkeys.json": {"v": 2}}})");
    EXPECT_EQ(Import(folder / "b1.json", folder.Path()).Count, 1);
    EXPECT_EQ(Import(folder / "b2.json", folder.Path()).Count, 1);
    EXPECT_EQ(ReadAll(folder / "hotkeys.json.bak-original"), "{\"original\": 1}");
    // The exact text fixes the layout of a restored file: two spaces of indentation and no newline
    // at the end.
    EXPECT_EQ(ReadAll(folder / "hotkeys.json"), "{\n  \"v\": 2\n}");
}

TEST(SettingsTransferTest, ImportRefusesWhatIsNotABundleBeforeWriting) {
    TempFolder folder;
    struct Case {
        const char* Text;
        const char* Message;
    };
    // Text that does not parse has its own message. The others parse but are no bundle: an array
    // around one, a format name that differs only in case, and `files` given as an array.
    const Case cases[] = {
        {"{ no", "El fichero no es un JSON legible"},
        {R"([{"format": "veltranocharts-settings", "files": {}}])", "El fichero no es una exportación de ajustes de VeltranoCharts"},
        {R"({"format": "VeltranoCharts-settings", "files": {"hotkeys.json": {}}})", "El fichero no es una exportación de ajustes de VeltranoCharts"},
        {R"({"format": "veltranocharts-settings", "files": []})", "El fichero no es una exportación de ajustes de VeltranoCharts"},
    };
    for (const Case& c : cases) {
        WriteAll(folder / "b.json", c.Text);
        try {
            // Called without a callback, because the refusal is expected as an exception from the
            // call itself. The next line is reached only when nothing was thrown.
            SettingsTransfer::Import(folder / "b.json", folder / "ajustes");
            ADD_FAILURE() << c.Text;
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        // The target folder is not even created, so the checks come before any change on disk.
        EXPECT_FALSE(fs::exists(folder / "ajustes"));
    }
}

class SettingsMirrorTest : public ::testing::Test {
protected:
    static void SetTime(const fs::path& p, fs::file_time_type t) { fs::last_write_time(p, t); }

    TempFolder local_;
    TempFolder remote_;
    // An hour back, so that times such as base_ + 2s still lie in the past and a file just
    // written, with its time left alone, counts as far newer.
    const fs::file_time_type base_ = fs::file_time_type::clock::now() - 1h;
};

// Both mirror files are newer than the local ones. `preferences.json` leads by 500 ms and stays as
// it is; `hotkeys.json` leads by 2 s and is copied. The margin keeps small differences between
// clocks or file systems from counting as a change.
TEST_F(SettingsMirrorTest, ThePullCopiesOnlyFilesMoreThanASecondNewer) {
    const std::string local = R"({"lado": "local"})", mirror = R"({"lado": "espejo"})";
    WriteAll(local_ / "preferences.json", local);
    WriteAll(local_ / "hotkeys.json", local);
    SetTime(local_ / "preferences.json", base_);
    SetTime(local_ / "hotkeys.json", base_);
    WriteAll(remote_ / "preferences.json", mirror);
    WriteAll(remote_ / "hotkeys.json", mirror);
    // Its time is left at the moment of writing and there is no local copy, yet it must not be
    // pulled, because the workspace is not mirrored.
    WriteAll(remote_ / "workspace.json", mirror);
    SetTime(remote_ / "preferences.json", base_ + 500ms);
    SetTime(remote_ / "hotkeys.json", base_ + 2s);

    EXPECT_EQ(SettingsMirror::Pull(remote_.Path(), local_.Path()), 1);
    EXPECT_EQ(ReadAll(local_ / "preferences.json"), local);
    EXPECT_EQ(ReadAll(local_ / "hotkeys.json"), mirror);
    // The pulled file takes the mirror's time, not the time of the copy. With the copy's own time
    // it would look newer than the mirror and the push below would send it back.
    EXPECT_EQ(fs::last_write_time(local_ / "hotkeys.json"), base_ + 2s);
    EXPECT_EQ(ReadAll(local_ / "hotkeys.json.bak-original"), local);
    EXPECT_FALSE(fs::exists(local_ / "workspace.json"));
    EXPECT_FALSE(fs::exists(local_ / "hotkeys.json.tmp"));
    // What came in is not pushed back, and a second pull copies nothing.
    EXPECT_EQ(SettingsMirror::Push(local_.Path(), remote_.Path()), 0);
    EXPECT_EQ(SettingsMirror::Pull(remote_.Path(), local_.Path()), 0);
}

TEST_F(SettingsMirrorTest, ANewerMirrorFileThatDoesNotReadIsNotPulled) {
    // Empty, cut short, and two texts that are valid JSON but neither an object nor an array.
    for (const char* broken : {"", "{\"a\": ", "\"texto\"", "7"}) {
        TempFolder local, remote;
        WriteAll(local / "favorites.json", "{\"favorites\": [\"NQ\"]}");
        // The mirror file keeps its time of writing, about an hour later, so only its content can
        // stop the pull.
        SetTime(local / "favorites.json", base_);
        WriteAll(remote / "favorites.json", broken);
        EXPECT_EQ(SettingsMirror::Pull(remote.Path(), local.Path()), 0) << broken;
        EXPECT_EQ(ReadAll(local / "favorites.json"), "{\"favorites\": [\"NQ\"]}") << broken;
    }
}

// The two directions differ when the mirror folder is missing: a pull copies nothing and returns
// 0, a push throws. Neither creates the folder, so that has to happen before a push can fill it.
TEST_F(SettingsMirrorTest, AMissingMirrorIsNeverMadeAndOnceThereThePushFillsIt) {
    WriteAll(local_ / "favorites.json", "{}");
    const fs::path mirror = remote_ / "sin-crear";
    EXPECT_EQ(SettingsMirror::Pull(mirror, local_.Path()), 0);
    EXPECT_FALSE(fs::exists(mirror));
    EXPECT_THROW(SettingsMirror::Push(local_.Path(), mirror), vc::core::settings::MirrorFolderMissing);
    EXPECT_FALSE(fs::exists(mirror));
    fs::create_directory(mirror);
    EXPECT_EQ(SettingsMirror::Push(local_.Path(), mirror), 1);
    EXPECT_EQ(ReadAll(mirror / "favorites.json"), "{}");
    // The mirror held no such file before the push, so there was no original to keep.
    EXPECT_FALSE(fs::exists(mirror / "favorites.json.bak-original"));
}

TEST_F(SettingsMirrorTest, TheMirrorFolderIsAFullPathWhoseParentExists) {
    EXPECT_FALSE(SettingsMirror::SharedFolderIfDriveMounted(local_.Path()));
    const fs::path setting = local_ / "settings-mirror.txt";
    // Only the first line counts, trimmed of its spaces. The folder it names does not exist; its
    // parent does, and that is enough.
    WriteAll(setting, "  " + (remote_ / "ajustes").string() + "  \nlo demás se ignora\n");
    EXPECT_EQ(SettingsMirror::SharedFolderIfDriveMounted(local_.Path()), remote_ / "ajustes");
    // Here the parent is missing too. The folder still counts as configured but is not offered as
    // the shared one, which keeps a wrong setting apart from a drive that is not mounted.
    WriteAll(setting, (remote_ / "no-montada" / "ajustes").string());
    EXPECT_TRUE(SettingsMirror::ConfiguredFolder(local_.Path()));
    EXPECT_FALSE(SettingsMirror::SharedFolderIfDriveMounted(local_.Path()));
    // An empty line, a blank one and a relative path all count as no setting.
    for (const char* other : {"", "   ", "relativa/ajustes"}) {
        WriteAll(setting, other);
        EXPECT_FALSE(SettingsMirror::ConfiguredFolder(local_.Path())) << other;
    }
    // The setting itself is no settings file.
    EXPECT_TRUE(SettingsTransfer::SettingsFiles(local_.Path()).empty());
}

}  // namespace
