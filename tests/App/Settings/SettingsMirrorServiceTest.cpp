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
        WriteAll(data_ / "workspace.net.json", "{}");
    }
    void UseMirror(const fs::path& folder) { WriteAll(data_ / "settings-mirror.txt", folder.string() + "\n"); }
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
    fs::last_write_time(data_ / "preferences.json", fs::file_time_type::clock::now() - 1h);
    UseMirror(mirror);
    SettingsMirrorService::PullAtStartup(data_.Path());
    EXPECT_EQ(ReadAll(data_ / "preferences.json"), "{\"mirror\": 1}");
    EXPECT_EQ(ReadAll(data_ / "hotkeys.json"), "{\"k\": 1}");
    EXPECT_NE(Log().find("Ajustes traidos de " + mirror.string() + ": 2 ficheros"), std::string::npos);
}

TEST_F(SettingsMirrorServiceTest, WithoutAMountedDriveNothingHappens) {
    const fs::path mirror = drive_ / "no-montada" / "ajustes";
    UseMirror(mirror);
    SettingsMirrorService::PullAtStartup(data_.Path());
    {
        QObject lifetime;
        SettingsMirrorService::StartPushing(data_.Path(), lifetime, 10ms);
        EXPECT_TRUE(lifetime.children().isEmpty());  // no timer
    }
    EXPECT_FALSE(fs::exists(drive_ / "no-montada"));
    EXPECT_EQ(Log().find("Ajustes"), std::string::npos);
}

TEST_F(SettingsMirrorServiceTest, PushesRunOnTheTimerAndOnceMoreAtTheEndButNeverTogether) {
    const fs::path mirror = drive_ / "ajustes";  // not there yet: the first push makes it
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
        WriteAll(data_ / "favorites.json", "[]");
        EXPECT_FALSE(SettingsMirrorService::PushIfIdle(data_.Path(), mirror));
        EXPECT_FALSE(fs::exists(mirror / "favorites.json"));
        busy.unlock();
        // Wait for detached timer pushes to let go before the last push.
        std::lock_guard settled(SettingsMirrorService::PushLock());
        fs::remove(mirror / "favorites.json");
    }
    // The end of the lifetime pushed once more.
    EXPECT_EQ(ReadAll(mirror / "favorites.json"), "[]");
}

TEST_F(SettingsMirrorServiceTest, AFailedPushIsLogged) {
    WriteAll(drive_ / "ajustes", "un fichero donde debería haber una carpeta");
    SettingsMirrorService::Push(data_.Path(), drive_ / "ajustes");
    EXPECT_NE(Log().find("No se pudieron guardar los ajustes en " + (drive_ / "ajustes").string()), std::string::npos);
}

}  // namespace
