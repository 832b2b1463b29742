/*
 * Tests saving files through a temporary one that then takes the target's place, so the target
 * holds either the old content or the new. The first half of a save can be run on its own, which
 * is how an interrupted one is acted out. A corrupt file is moved aside under a dated name, and
 * the user hears of it through a process-wide list of notices that a caller reads from a mark.
 * Failures come out as exceptions with Spanish messages.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using namespace vc::core::common;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// Appending keeps the old extension and replacing drops it, so prefs.json and prefs.xml would
// share prefs.tmp under ReplaceExtension but not under AppendSuffix.
TEST(AtomicFileTest, TemporaryNames) {
    EXPECT_EQ(AtomicFile::TempPathFor("/d/prefs.json", TempNaming::AppendSuffix), fs::path("/d/prefs.json.tmp"));
    EXPECT_EQ(AtomicFile::TempPathFor("/d/indicators.json", TempNaming::ReplaceExtension), fs::path("/d/indicators.tmp"));
    EXPECT_EQ(AtomicFile::OriginalCopyPathFor("/d/prefs.json"), fs::path("/d/prefs.json.bak-original"));
}

TEST(AtomicFileTest, WritesCreatingTheFolderAndReplacesWholly) {
    TempFolder dir;
    const fs::path target = dir / "sub" / "prefs.json";
    AtomicFile::WriteText(target, "uno");
    EXPECT_EQ(ReadAll(target), "uno");
    AtomicFile::WriteText(target, "dos");
    EXPECT_EQ(AtomicFile::ReadText(target), "dos");
    EXPECT_FALSE(fs::exists(dir / "sub" / "prefs.json.tmp"));
    EXPECT_FALSE(fs::exists(dir / "sub" / "prefs.json.bak-original"));
}

TEST(AtomicFileTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    TempFolder dir;
    const fs::path target = dir / "workspace.json";
    WriteAll(target, "viejo");
    const fs::path temp = AtomicFile::WriteTemporary(target, "nuevo a medias");  // the writer stops here
    EXPECT_EQ(ReadAll(target), "viejo");
    EXPECT_EQ(ReadAll(temp), "nuevo a medias");
    AtomicFile::WriteText(target, "nuevo");  // the next save overwrites the stale temporary file
    EXPECT_EQ(ReadAll(target), "nuevo");
    EXPECT_FALSE(fs::exists(temp));
}

TEST(AtomicFileTest, KeepsTheOriginalCopyOnlyOnce) {
    TempFolder dir;
    const fs::path target = dir / "hotkeys.json";
    const AtomicWriteOptions keep{.KeepOriginalCopy = true};
    AtomicFile::WriteText(target, "primero", keep);  // nothing to keep yet
    EXPECT_FALSE(fs::exists(AtomicFile::OriginalCopyPathFor(target)));
    // The content on disk is copied before this write replaces it. The third write finds that copy
    // and leaves it alone, so the oldest content survives, not the one before last.
    AtomicFile::WriteText(target, "segundo", keep);
    AtomicFile::WriteText(target, "tercero", keep);
    EXPECT_EQ(ReadAll(AtomicFile::OriginalCopyPathFor(target)), "primero");
    EXPECT_EQ(ReadAll(target), "tercero");
}

TEST(AtomicFileTest, FailuresRaiseSpanishErrorsAndKeepTheTarget) {
    TempFolder dir;
    WriteAll(dir / "file", "x");
    // "file" is a regular file, so no folder can be made there to hold child.json.
    EXPECT_THROW(AtomicFile::WriteText(dir / "file" / "child.json", "y"), Error);
    EXPECT_THROW(AtomicFile::ReadText(dir / "missing.json"), Error);
    try {
        AtomicFile::ReadText(dir / "missing.json");
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("No se pudo abrir"), std::string::npos);
    }

    if (::geteuid() != 0) {  // root ignores permissions
        const fs::path ro = dir / "ro";
        fs::create_directory(ro);
        WriteAll(ro / "a.json", "viejo");
        // Without write permission on the folder no temporary file can be created or renamed in
        // it, even though a.json itself stays writable; the save has to fail without touching the
        // target.
        fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(AtomicFile::WriteText(ro / "a.json", "nuevo"), Error);
        // Write permission has to come back, or the folder's contents could not be deleted
        // afterwards.
        fs::permissions(ro, fs::perms::owner_all);
        EXPECT_EQ(ReadAll(ro / "a.json"), "viejo");
    }
}

TEST(AtomicFileTest, APipeOrAFolderInAFilesPlaceIsRefusedAtOnceAndNeverWaitedFor) {
    TempFolder dir;
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does here.
    ASSERT_EQ(::mkfifo((dir / "preferences.json").c_str(), 0600), 0);
    fs::create_directory(dir / "hotkeys.json");
    const struct {
        const char* Name;
        const char* Says;
    } cases[] = {{"preferences.json", "no es un fichero normal"}, {"hotkeys.json", "es una carpeta, no un fichero"}};
    for (const auto& c : cases) {
        const fs::path path = dir / c.Name;
        // Runs on its own thread, so a read that hangs becomes a reported failure instead of
        // stopping the whole run.
        auto read = std::async(std::launch::async, [&] {
            try {
                AtomicFile::ReadText(path);
                return std::string("leído");
            } catch (const Error& e) {
                return std::string(e.what());
            }
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << c.Name << ": the read waits for a writer";
            // Both get and the destructor of a future from std::async wait for the task, so a
            // stuck reader must be freed: opening the write end wakes it and closing it gives end
            // of file. O_NONBLOCK makes this open fail rather than block when nobody is reading.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // lets it go
            if (writer >= 0) ::close(writer);
        }
        EXPECT_EQ(read.get(), "\"" + path.string() + "\" " + c.Says);
    }
}

TEST(AtomicFileTest, KeepCorruptAsideUsesTheLocalTimeStamp) {
    TempFolder dir;
    const fs::path target = dir / "prefs.json";
    WriteAll(target, "{roto");
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    const fs::path aside = AtomicFile::KeepCorruptAside(target, when);
    EXPECT_EQ(aside, dir / "prefs.json.corrupt-20260315-090507");
    EXPECT_EQ(ReadAll(aside), "{roto");
    EXPECT_FALSE(fs::exists(target));

    WriteAll(target, "{otra vez");  // a second one in the same second does not clobber the first
    // Taken after the first file was moved aside, so just the notice about the second one is
    // returned below.
    std::size_t mark = FileNotices::Mark();
    const fs::path second = AtomicFile::KeepCorruptAside(target, when);
    EXPECT_NE(second, aside);
    EXPECT_EQ(ReadAll(aside), "{roto");
    EXPECT_EQ(ReadAll(second), "{otra vez");
    // The user is told.
    EXPECT_EQ(FileNotices::Since(mark), std::vector<std::string>{"«prefs.json» no se podía leer y se ha guardado aparte "
                                                                 "como «" + second.filename().string() + "»."});
}

TEST(FileNoticesTest, EachNoticeOnceFromTheMarkAndAKeyedOneOnceInTheRun) {
    std::size_t mark = FileNotices::Mark();
    std::vector<std::string> heard;
    // Declared after heard, so it disconnects first and later notices cannot reach a destroyed
    // vector.
    const boost::signals2::scoped_connection listening =
        FileNotices::Added().connect([&](const std::string& text) { heard.push_back(text); });
    EXPECT_TRUE(FileNotices::Add("uno"));
    EXPECT_TRUE(FileNotices::Add("dos", "clave-de-prueba-dos"));
    EXPECT_FALSE(FileNotices::Add("dos otra vez", "clave-de-prueba-dos"));
    EXPECT_EQ(FileNotices::Since(mark), (std::vector<std::string>{"uno", "dos"}));
    EXPECT_TRUE(FileNotices::Since(mark).empty());  // the mark moved on
    EXPECT_EQ(heard, (std::vector<std::string>{"uno", "dos"}));
    std::size_t old = mark;
    // Notices without a key may repeat, and the loop adds MaxNotices + 1 of them, one more than
    // the list holds.
    for (std::size_t i = 0; i <= FileNotices::MaxNotices; ++i) FileNotices::Add("relleno");
    EXPECT_EQ(FileNotices::Since(old).size(), FileNotices::MaxNotices);  // the oldest went
}

}  // namespace
