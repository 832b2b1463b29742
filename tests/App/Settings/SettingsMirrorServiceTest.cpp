/*
 * Runs the settings mirror against real temporary folders: one holds the local settings, one
 * stands for the drive and one takes the log. The service learns the mirror's place from
 * settings-mirror.txt in the data folder, so a test writes that file before pulling or starting to
 * push, unless it hands the folder to Push itself. Results are judged by the files on both sides,
 * by the notices added since a mark and by the log text. Timer pushes need Qt events to be
 * processed and may outlast the call that started them, so those tests pump events in loops with a
 * deadline and take PushLock before the scope ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QObject>

#include "App/Settings/SettingsMirrorService.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/FileNotices.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using vc::app::settings::SettingsMirrorService;
using vc::core::common::AppLog;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class SettingsMirrorServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLog::Configure(logs_.Path());
        WriteAll(data_ / "preferences.json", "{\"local\": 1}");
        // Gives a push something it has to leave behind: the timer test checks that this file does
        // not reach the mirror.
        WriteAll(data_ / "workspace.net.json", "{}");
    }
    // The path is written with a line end, while the tests look for folders and messages without
    // it, so the service has to drop it when reading.
    void UseMirror(const fs::path& folder) { WriteAll(data_ / "settings-mirror.txt", folder.string() + "\n"); }
    // Ends the log before reading it, so call it after the last step that should log. Tests that
    // need the text midway read CurrentFile() directly and leave the log running.
    std::string Log() {
        AppLog::Shutdown();
        return ReadAll(*AppLog::CurrentFile());
    }

    TempFolder logs_;
    TempFolder data_;
    TempFolder drive_;
};

TEST_F(SettingsMirrorServiceTest, ThePullBringsNewerFilesAndTellsHowMany) {
    const fs::path mirror = drive_ / "ajustes";
    fs::create_directories(mirror);
    WriteAll(mirror / "hotkeys.json", "{\"k\": 1}");
    WriteAll(mirror / "preferences.json", "{\"mirror\": 1}");
    // The pull prefers the newer file. An hour's difference settles which one that is, whatever
    // the resolution of the file system's clock.
    fs::last_write_time(data_ / "preferences.json", fs::file_time_type::clock::now() - 1h);
    UseMirror(mirror);
    SettingsMirrorService::PullAtStartup(data_.Path());
    EXPECT_EQ(ReadAll(data_ / "preferences.json"), "{\"mirror\": 1}");
    EXPECT_EQ(ReadAll(data_ / "hotkeys.json"), "{\"k\": 1}");
    // The count is two: preferences.json replaced an older local file, and hotkeys.json had no
    // local counterpart.
    EXPECT_NE(Log().find("Ajustes traidos de " + mirror.string() + ": 2 ficheros"), std::string::npos);
}

TEST_F(SettingsMirrorServiceTest, AMirrorFolderThatIsNotThereIsToldAndNeitherPulledNorPushedNorMade) {
    // The drive not mounted, or mounted without the folder (the mount point of an unplugged drive).
    for (const fs::path& mirror : {drive_ / "no-montada" / "ajustes", drive_ / "ajustes"}) {
        UseMirror(mirror);
        // Notices pile up across rounds and tests, so the mark limits Since() to what this round
        // adds.
        std::size_t mark = vc::core::common::FileNotices::Mark();
        SettingsMirrorService::PullAtStartup(data_.Path());
        {
            QObject lifetime;
            SettingsMirrorService::StartPushing(data_.Path(), lifetime, 10ms);
            // The push timer would be a child of this object, so an empty list of children shows
            // that none was started.
            EXPECT_TRUE(lifetime.children().isEmpty()) << mirror;  // no timer
        }
        EXPECT_FALSE(fs::exists(mirror)) << mirror;
        // In the second round the parent is the drive folder itself, which does exist. Settings
        // written straight into the mount point would show up here.
        EXPECT_FALSE(fs::exists(mirror.parent_path() / "preferences.json")) << mirror;
        const std::string told = "No se encuentra la carpeta del espejo de ajustes «" + mirror.string() +
                                 "» (¿está desconectada la unidad?): en esta sesión los ajustes no se traen de ella "
                                 "ni se guardan en ella.";
        // Comparing the whole list also proves that the notice comes once, although both the pull
        // and the start of pushing met the missing folder.
        EXPECT_EQ(vc::core::common::FileNotices::Since(mark), std::vector<std::string>{told}) << mirror;
        EXPECT_NE(ReadAll(*AppLog::CurrentFile()).find(told), std::string::npos) << mirror;
    }
}

TEST_F(SettingsMirrorServiceTest, AMirrorUnpluggedDuringTheRunIsToldOnceAndNeverMadeAgain) {
    const fs::path mirror = drive_ / "ajustes";
    fs::create_directories(mirror);
    UseMirror(mirror);
    std::size_t mark = vc::core::common::FileNotices::Mark();
    {
        // The end of this object's life triggers the last push, so the inner scope puts that push
        // before the checks that follow it.
        QObject lifetime;
        SettingsMirrorService::StartPushing(data_.Path(), lifetime, 10ms);
        const auto pushed = [&] { return fs::exists(mirror / "preferences.json"); };
        // The timer fires only while events are processed. The 20 seconds are a ceiling for slow
        // machines; the loop ends as soon as the file appears.
        for (const auto until = std::chrono::steady_clock::now() + 20s; !pushed() && std::chrono::steady_clock::now() < until;) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        // Stops here if nothing was pushed: removing a folder that had never been in use would not
        // test a mirror lost during the run.
        ASSERT_TRUE(pushed());
        fs::remove_all(mirror);  // the drive goes; its mount point stays
        const auto told = [&] { return !vc::core::common::FileNotices::Since(mark).empty(); };
        for (const auto until = std::chrono::steady_clock::now() + 20s; !told() && std::chrono::steady_clock::now() < until;) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        // A few more pushes, then the last one at the end.
        for (int i = 0; i < 10; ++i) {
            // Ten rounds of 10 ms against a 10 ms timer leave room for several more pushes, each
            // of which could repeat the message or create the folder again.
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(10ms);
        }
        // Waits for a push still running on another thread. Being declared after lifetime, the
        // guard is released before lifetime is destroyed, so the last push finds the lock free.
        std::lock_guard settled(SettingsMirrorService::PushLock());
    }
    EXPECT_FALSE(fs::exists(mirror));
    const std::string log = Log();
    const std::string line = "La carpeta del espejo de ajustes «" + mirror.string() + "» ya no está";
    // Searching again from one past the first match and finding nothing proves that the line was
    // logged exactly once.
    const auto first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(SettingsMirrorServiceTest, PushesRunOnTheTimerAndOnceMoreAtTheEndButNeverTogether) {
    const fs::path mirror = drive_ / "ajustes";  // empty yet: the first push fills it
    fs::create_directories(mirror);
    UseMirror(mirror);
    {
        QObject lifetime;
        SettingsMirrorService::StartPushing(data_.Path(), lifetime, 20ms);
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(mirror / "preferences.json") && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(ReadAll(mirror / "preferences.json"), "{\"local\": 1}");
        EXPECT_FALSE(fs::exists(mirror / "workspace.net.json"));

        // A push under way: the timer's push is skipped.
        std::unique_lock busy(SettingsMirrorService::PushLock());
        // Written while the lock is held, so no earlier push can have carried it. Its absence from
        // the mirror below therefore shows that PushIfIdle copied nothing.
        WriteAll(data_ / "favorites.json", "[]");
        EXPECT_FALSE(SettingsMirrorService::PushIfIdle(data_.Path(), mirror));
        EXPECT_FALSE(fs::exists(mirror / "favorites.json"));
        busy.unlock();
        // Wait for detached timer pushes to let go before the last push.
        std::lock_guard settled(SettingsMirrorService::PushLock());
        // Removes any copy made since the lock was let go, still under the lock. The "[]" found
        // after the scope can then come only from the push at the end of lifetime.
        fs::remove(mirror / "favorites.json");
    }
    // The end of the lifetime pushed once more.
    EXPECT_EQ(ReadAll(mirror / "favorites.json"), "[]");
}

TEST_F(SettingsMirrorServiceTest, AFailedPushIsLoggedOnceUntilAPushSucceeds) {
    // A plain file in the folder's place makes the push fail without needing special permissions.
    WriteAll(drive_ / "ajustes", "un fichero donde debería haber una carpeta");
    for (int minute = 0; minute < 3; ++minute) SettingsMirrorService::Push(data_.Path(), drive_ / "ajustes");
    fs::remove(drive_ / "ajustes");
    fs::create_directory(drive_ / "ajustes");
    SettingsMirrorService::Push(data_.Path(), drive_ / "ajustes");  // succeeds
    fs::remove_all(drive_ / "ajustes");
    WriteAll(drive_ / "ajustes", "otra vez un fichero");
    SettingsMirrorService::Push(data_.Path(), drive_ / "ajustes");
    const std::string log = Log();
    const std::string line = "No se pudieron guardar los ajustes en " + (drive_ / "ajustes").string();
    std::size_t count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    // Three failures in a row give one line, the success in between resets that memory, and the
    // failure after it gives the second: 2 lines from 4 failed pushes.
    EXPECT_EQ(count, 2u) << log;
}

TEST_F(SettingsMirrorServiceTest, AHugeMirrorSettingIsReadOnlyUpToItsLimitAndNeverLogged) {
    // A megabyte of one line that starts like a path.
    WriteAll(data_ / "settings-mirror.txt", (drive_ / "").string() + std::string(1024 * 1024, 'a'));
    SettingsMirrorService::PullAtStartup(data_.Path());
    {
        QObject lifetime;
        SettingsMirrorService::StartPushing(data_.Path(), lifetime, 10ms);
        EXPECT_TRUE(lifetime.children().isEmpty());  // no mirror, no timer
    }
    // The setting is 1 MiB and the log stays under 64 KiB, so the text cannot have been copied
    // into it whole, not even once by either of the two calls.
    EXPECT_LT(fs::file_size(*AppLog::CurrentFile()), 64u * 1024);
    EXPECT_NE(Log().find("pasa de 4096 bytes"), std::string::npos);
}

TEST_F(SettingsMirrorServiceTest, ANewerMirrorFileThatDoesNotReadLeavesTheLocalOneAndIsTold) {
    const fs::path mirror = drive_ / "ajustes";
    fs::create_directories(mirror);
    WriteAll(mirror / "preferences.json", "{\"mirror\": ");  // cut short by the sync service
    WriteAll(mirror / "hotkeys.json", "{\"k\": 1}");
    // Makes the broken mirror file the newer one, so that it is a candidate for the pull and is
    // turned down for its content, not for its age.
    fs::last_write_time(data_ / "preferences.json", fs::file_time_type::clock::now() - 1h);
    UseMirror(mirror);
    std::size_t mark = vc::core::common::FileNotices::Mark();
    SettingsMirrorService::PullAtStartup(data_.Path());
    EXPECT_EQ(ReadAll(data_ / "preferences.json"), "{\"local\": 1}");
    // No backup either: the local file was not moved aside before the mirror's copy proved
    // unreadable.
    EXPECT_FALSE(fs::exists(data_ / "preferences.json.bak-original"));
    EXPECT_EQ(ReadAll(data_ / "hotkeys.json"), "{\"k\": 1}");  // the rest comes
    const auto notices = vc::core::common::FileNotices::Since(mark);
    ASSERT_EQ(notices.size(), 1u);
    // Only the start and the end of the notice are fixed; the reason between them is left open,
    // and the failed check prints the full text.
    EXPECT_TRUE(notices[0].starts_with("«preferences.json» del espejo de ajustes (" + mirror.string() +
                                       ") no se puede leer"))
        << notices[0];
    EXPECT_TRUE(notices[0].ends_with("se mantiene el de este equipo.")) << notices[0];
    const std::string log = Log();
    // Of the two files in the mirror only hotkeys.json counts, so the file that was refused is not
    // reported as brought.
    EXPECT_NE(log.find("Ajustes traidos de " + mirror.string() + ": 1 ficheros"), std::string::npos);
    EXPECT_NE(log.find("«preferences.json» del espejo de ajustes"), std::string::npos);
}

}  // namespace
