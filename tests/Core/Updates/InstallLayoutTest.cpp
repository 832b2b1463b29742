/*
 * Runs the update installer against real folders, links and processes under a temporary root that
 * Layout builds afresh. The first test follows the required order: Prepare unpacks the archive
 * into its own version folder, Activate points "current" at it and clears out older versions, and
 * LaunchAfterExit starts the new program once a given process has ended. The second hands Prepare
 * a series of unacceptable archives and checks that each is refused with the installed version and
 * the link untouched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Core/Common/Text.h"
#include "Core/Updates/UpdateInstallError.h"
#include "Core/Updates/UpdateInstaller.h"
#include "Core/Updates/UpdateManifest.h"
#include "Support/FileText.h"
#include "Support/TarGz.h"
#include "Support/TempFolder.h"

namespace vc::core::updates::install_layout_test {

namespace fs = std::filesystem;
using test::TarEntry;

// An install root with "versions/0.1.0" running and "current" naming it.
struct Layout {
    // Declared before Root, whose initial value is built from it; members are initialised in this
    // order.
    test::TempFolder Temp;
    fs::path Root = Temp.Path() / "VeltranoCharts";

    Layout() {
        fs::create_directories(Root / "versions" / "0.1.0");
        test::WriteAll(Root / "versions" / "0.1.0" / "veltranocharts", "#!/bin/sh\n");
        // The target is relative, so it resolves from the install root, and the tests compare this
        // exact text.
        fs::create_directory_symlink("versions/0.1.0", Root / "current");
    }
    fs::path Archive(const std::string& bytes) const {
        const fs::path path = Temp.Path() / "VeltranoCharts-0.2.0.tar.gz";
        test::WriteAll(path, bytes);
        return path;
    }
    std::vector<std::string> Versions() const {
        std::vector<std::string> names;
        // Lists every entry, so a half-unpacked folder left behind would show up too. The sort is
        // needed because directory order is unspecified.
        for (const auto& e : fs::directory_iterator(Root / "versions")) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Leaves its mark beside the script itself, which shows which version folder was started.
const std::string StartScript = "#!/bin/sh\necho iniciado > \"$(dirname \"$0\")/iniciado.txt\"\n";

int ModeOf(const fs::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    // Keeps the permission, set-id and sticky bits and drops the file type. If stat fails, the
    // zeroed struct gives 0, which matches no expected mode.
    return static_cast<int>(info.st_mode & 07777);
}

TEST(InstallLayoutTest, TheArchiveLandsBesideTheOldVersionAndTheNewProgramStarts) {
    Layout layout;
    fs::create_directories(layout.Root / "versions" / "0.0.9");  // older than the previous one: goes
    const std::string bytes = test::MakeTar({{"./", "", 0755, TarEntry::Kind::Folder},
                                             {"./veltranocharts", StartScript, 0755},
                                             {"./lib/datos.txt", "datos", 0640},
                                             {"./bin", "", 0750, TarEntry::Kind::Folder}});
    const fs::path archive = layout.Archive(bytes);
    EXPECT_EQ(UpdateInstaller::RootOf(layout.Root / "versions" / "0.1.0" / "veltranocharts"), layout.Root);
    EXPECT_EQ(UpdateInstaller::RootOf(layout.Temp.Path() / "bin" / "veltranocharts"), std::nullopt);

    const UpdateInstaller installer(layout.Root);
    // The checksum is given in capitals to show that letter case does not matter, and the
    // "+build.5" suffix must not reach the folder name.
    const fs::path folder = installer.Prepare(archive, common::Text::ToUpperAscii(UpdateManifest::Sha256Of(archive)), "0.2.0+build.5");
    EXPECT_EQ(folder, layout.Root / "versions" / "0.2.0");
    EXPECT_EQ(ModeOf(folder / "veltranocharts"), 0755);
    EXPECT_EQ(ModeOf(folder / "lib" / "datos.txt"), 0640);
    EXPECT_EQ(ModeOf(folder / "bin"), 0750);
    EXPECT_EQ(fs::read_symlink(layout.Root / "current"), "versions/0.1.0");  // not yet

    installer.Activate(folder);
    EXPECT_EQ(fs::read_symlink(layout.Root / "current"), fs::path("versions") / "0.2.0");
    EXPECT_EQ(layout.Versions(), (std::vector<std::string>{"0.1.0", "0.2.0"}));

    // A process that has ended stands for this one: the shell starts the new program at once.
    const pid_t gone = ::fork();
    // Leaves without running the exit handlers or flushing the buffers copied from the test
    // process.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const pid_t shell = installer.LaunchAfterExit(gone);
    ::waitpid(shell, nullptr, 0);
    const fs::path mark = folder / "iniciado.txt";
    // The program may still be starting when the shell has ended, so the mark is awaited for up to
    // 100 × 20 ms, two seconds.
    for (int i = 0; i < 100 && !fs::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(test::ReadAll(mark), "iniciado\n");
}

TEST(InstallLayoutTest, RefusalsLeaveVersionsAndCurrentAlone) {
    const std::string program = StartScript;
    struct Case {
        const char* Why;
        std::string Bytes;
        bool ChangeAfterStaging = false;
    };
    // The archive cases mostly carry a valid program plus a single defect, so the refusal can be
    // put down to that defect.
    const Case cases[] = {
        {"dot-dot", test::MakeTar({{"veltranocharts", program, 0755}, {"../x", "fuera"}})},
        {"absolute", test::MakeTar({{"veltranocharts", program, 0755}, {"/tmp/vc-absoluto", "fuera"}})},
        {"link", test::MakeTar({{"veltranocharts", program, 0755}, {"enlace", "/etc", 0777, TarEntry::Kind::Link}})},
        {"changed", test::MakeTar({{"veltranocharts", program, 0755}}), true},
        {"not gzip", test::MakeTar({{"veltranocharts", program, 0755}}, false)},
        {"garbage", std::string(4096, 'g')},
        {"no program", test::MakeTar({{"otro", program, 0755}})},
        {"program not executable", test::MakeTar({{"veltranocharts", program, 0644}})},
    };
    for (const Case& c : cases) {
        Layout layout;
        const fs::path archive = layout.Archive(c.Bytes);
        const std::string sha = UpdateManifest::Sha256Of(archive);
        // The checksum was taken just above, so the added bytes make the file differ from what was
        // promised.
        if (c.ChangeAfterStaging) test::WriteAll(archive, c.Bytes + "cambio");
        const UpdateInstaller installer(layout.Root);
        try {
            installer.Prepare(archive, sha, "0.2.0");
            // Reached only if Prepare accepted the archive. It records the failure without leaving
            // the loop, so the remaining cases still run.
            ADD_FAILURE() << c.Why;
        } catch (const UpdateInstallError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("No se pudo instalar la actualización: ")) << e.what();
        }
        EXPECT_EQ(layout.Versions(), std::vector<std::string>{"0.1.0"}) << c.Why;
        EXPECT_EQ(fs::read_symlink(layout.Root / "current"), "versions/0.1.0") << c.Why;
        EXPECT_FALSE(fs::exists("/tmp/vc-absoluto")) << c.Why;
        // Where "../x" would land if it were followed from a folder under "versions".
        EXPECT_FALSE(fs::exists(layout.Root / "versions" / "x")) << c.Why;
    }
}

}  // namespace vc::core::updates::install_layout_test
