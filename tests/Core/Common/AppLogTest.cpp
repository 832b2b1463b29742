/*
 * Exercises the application log end to end: how an entry is laid out, how a run's file is named
 * and older ones are pruned, and how repeated failures are thinned out. The log is process-wide
 * state reached through static calls, so a test opens it with Configure on its own temporary
 * folder and the fixture closes it afterwards. Checks on the written file read it back as text,
 * allowing for the two banner lines that Configure puts first.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/RepeatedErrorThrottle.h"
#include "Core/Common/RunLogFiles.h"
#include "Core/Common/ThreadName.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using namespace vc::core::common;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// Builds a time point from local wall-clock fields, to match names and entries that show local
// time. tm counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2; a
// tm_isdst of -1 leaves mktime to work out daylight saving. Milliseconds are added afterwards
// because tm holds whole seconds.
std::chrono::system_clock::time_point Local(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

// getline treats the newline as an end mark, so text ending in one gives no extra empty line and
// the expected counts are of real entries. A carriage return would stay in its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

class AppLogTest : public ::testing::Test {
protected:
    // Runs before folder_ is destroyed, so the log is closed before its folder goes. It also runs
    // after a failed assertion, so no open log is carried into the next test.
    void TearDown() override { AppLog::Shutdown(); }
    TempFolder folder_;
};

TEST_F(AppLogTest, RunFileName) {
    EXPECT_EQ(RunLogFiles::NewRunFileName("veltranocharts", Local(2026, 3, 15, 9, 5, 7), 4242),
              "veltranocharts-20260315-090507-4242.log");
    EXPECT_EQ(RunLogFiles::FolderIn("/data/VeltranoCharts"), fs::path("/data/VeltranoCharts/logs"));
}

TEST_F(AppLogTest, FormatOfOneEntry) {
    const auto t = Local(2026, 3, 15, 9, 5, 7, 123);
    // The level is padded to eight characters, the length of CRITICAL, so the thread name starts
    // in the same column at the three levels tried here.
    EXPECT_EQ(AppLog::Format(t, LogLevel::Info, "hilo-1", "hola", nullptr),
              "2026-03-15 09:05:07.123 INFO     [hilo-1] hola");
    EXPECT_EQ(AppLog::Format(t, LogLevel::Critical, "ui", "x", nullptr), "2026-03-15 09:05:07.123 CRITICAL [ui] x");
    EXPECT_EQ(AppLog::Format(t, LogLevel::Warning, "ui", "x", nullptr), "2026-03-15 09:05:07.123 WARNING  [ui] x");

    std::exception_ptr error;
    try {
        try {
            throw std::out_of_range("índice");
        } catch (...) {
            std::throw_with_nested(Error("fallo al leer"));
        }
    } catch (...) {
        error = std::current_exception();
    }
    const auto lines = Lines(AppLog::Format(t, LogLevel::Warning, "ui", "aviso", error));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "2026-03-15 09:05:07.123 WARNING  [ui] aviso");
    EXPECT_NE(lines[1].find("fallo al leer"), std::string::npos);
    EXPECT_NE(lines[1].find("---> std::out_of_range: índice"), std::string::npos);  // inner error
    EXPECT_NE(lines.back().find("AppLogTest.cpp"), std::string::npos);               // where it was thrown
}

TEST_F(AppLogTest, ControlCharactersOfAMessageAreEscapedOnItsLine) {
    const auto t = Local(2026, 3, 15, 9, 5, 7, 123);
    // Carriage return, newline and tab get their short escapes, other single-byte controls two hex
    // digits, and control or separator characters of several bytes four. Accented letters and the
    // euro sign pass through, as does the last sequence of the "sep" row, though it shares two
    // bytes with the separators before it. The explicit length of 5 keeps the zero byte, where a
    // plain C string would end.
    const std::pair<std::string, std::string> cases[] = {
        {"sin nada que escapar: año, €", "sin nada que escapar: año, €"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {std::string("nul\0x", 5) + "\x1b[2J\x7f", "nul\\x00x\\x1B[2J\\x7F"},
        {"c1 \xc2\x85 \xc2\x9b fin", "c1 \\u0085 \\u009B fin"},
        {"sep \xe2\x80\xa8 \xe2\x80\xa9 \xe2\x80\xa6", "sep \\u2028 \\u2029 \xe2\x80\xa6"},
        {"final\n", "final\\n"},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(AppLog::Format(t, LogLevel::Info, "ui", message, nullptr), "2026-03-15 09:05:07.123 INFO     [ui] " + shown)
            << shown;
}

TEST_F(AppLogTest, TheLogIsTheOwnersAloneAndAPeersTextCannotForgeALine) {
    const fs::path folder = folder_ / "logs";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::all);  // left open by an earlier run
    const auto started = Local(2026, 3, 15, 9, 5, 7);
    // Uses the same start time and number as the Configure call below, so the new run lands on a
    // file that already exists with wider permissions.
    const fs::path earlier = folder / RunLogFiles::NewRunFileName(RunLogFiles::FilePrefix, started, 4242);
    WriteAll(earlier, "");
    fs::permissions(earlier, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    const fs::path file = AppLog::Configure(folder, started, 4242);
    ASSERT_EQ(file, earlier);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const std::string forged = "2026-03-15 09:05:07.123 INFO     [hilo-1] Orden enviada";
    AppLog::Warning("Gateway id 7 codigo 200: sin definicion\r\n" + forged);
    AppLog::Error("Orden rechazada", std::make_exception_ptr(Error("rechazo del servidor\n" + forged)));
    AppLog::Shutdown();
    const std::vector<std::string> lines = Lines(ReadAll(file));
    // rfind with position 0 matches at the start of the line alone; the text may still stand
    // further in, after the escaped break.
    for (const std::string& line : lines) EXPECT_NE(line.rfind(forged, 0), 0u) << line;
    EXPECT_EQ(Count(ReadAll(file), "codigo 200: sin definicion\\r\\n" + forged), 1u);
    EXPECT_EQ(Count(ReadAll(file), "rechazo del servidor\\n" + forged), 1u);
}

TEST_F(AppLogTest, ConfigureKeepsTheFifteenNewestRunsAndLeavesOtherFiles) {
    // The file times run from 100 to 81 hours ago, all in the past, so the file made by Configure
    // is the newest.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(100);
    std::vector<fs::path> runs;
    for (int i = 0; i < 20; ++i) {
        const fs::path p = folder_ / ("veltranocharts-202601" + std::to_string(10 + i) + "-000000-1.log");
        vc::test::WriteAll(p, "x");
        fs::last_write_time(p, base + std::chrono::hours(i));
        runs.push_back(p);
    }
    // Near misses that pruning must pass over: another prefix, another extension, and a folder
    // whose name fits both.
    vc::test::WriteAll(folder_ / "other-20260101-000000-1.log", "x");
    vc::test::WriteAll(folder_ / "veltranocharts-20260101-000000-1.txt", "x");
    fs::create_directory(folder_ / "veltranocharts-sub.log");

    const fs::path file = AppLog::Configure(folder_.Path(), Local(2026, 3, 15, 9, 5, 7), 4242);
    EXPECT_EQ(file, folder_ / "veltranocharts-20260315-090507-4242.log");
    EXPECT_EQ(AppLog::CurrentFile(), file);
    // Runs 0 to 4 go and 5 to 19 stay: fifteen earlier files are kept besides the one just opened,
    // sixteen in all.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(fs::exists(runs[static_cast<size_t>(i)]), i >= 5) << i;
    EXPECT_TRUE(fs::exists(folder_ / "other-20260101-000000-1.log"));
    EXPECT_TRUE(fs::exists(folder_ / "veltranocharts-20260101-000000-1.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "veltranocharts-sub.log"));

    const auto lines = Lines(ReadAll(file));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("INFO     [") , std::string::npos);
    EXPECT_TRUE(lines[0].ends_with("] " + std::string(78, '=')));
    EXPECT_NE(lines[1].find("] Arranque de VeltranoCharts "), std::string::npos);
    EXPECT_TRUE(lines[1].ends_with(" · logs en " + folder_.Path().string()));
}

TEST_F(AppLogTest, EntriesWhileClosedLeaveNoTrace) {
    AppLog::Shutdown();
    EXPECT_NO_THROW(AppLog::Info("antes"));
    const fs::path file = AppLog::Configure(folder_.Path());
    AppLog::Info("durante");
    AppLog::Shutdown();
    EXPECT_NO_THROW(AppLog::Error("después"));
    const std::string text = ReadAll(file);
    EXPECT_EQ(Count(text, "antes"), 0u);
    EXPECT_EQ(Count(text, "durante"), 1u);
    EXPECT_EQ(Count(text, "después"), 0u);
    EXPECT_EQ(AppLog::CurrentFile(), file);  // kept after Shutdown
}

TEST_F(AppLogTest, ConfigureFailsWhenTheFolderCannotBeMade) {
    vc::test::WriteAll(folder_ / "blocker", "x");
    // A regular file stands where a parent folder is needed, so the folder cannot be made whatever
    // the user's permissions. Logging afterwards must still not throw.
    EXPECT_THROW(AppLog::Configure(folder_ / "blocker" / "logs"), Error);
    EXPECT_NO_THROW(AppLog::Info("perdido"));
}

TEST_F(AppLogTest, UncaughtIsThrottledPerThrowSite) {
    const fs::path file = AppLog::Configure(folder_.Path());
    // The two throws differ in nothing but their place, so a count kept by type and message would
    // merge them.
    auto raise = [](int site) {
        try {
            if (site == 0) throw Error("fallo repetido");
            throw Error("fallo repetido");  // same type and message, another place
        } catch (...) {
            return std::current_exception();
        }
    };
    for (int i = 0; i < 250; ++i) AppLog::Uncaught("hilo de prueba", raise(0));
    AppLog::Uncaught("hilo de prueba", raise(1));

    const std::string text = ReadAll(file);
    // Site 0 is written at occurrences 1, 100 and 200 out of 250, and site 1 at its first: 3 + 1 =
    // 4. A first report carries no occurrence number, which is why that text appears just twice.
    EXPECT_EQ(Count(text, "CRITICAL [" + CurrentThreadName() + "] Excepcion no capturada en hilo de prueba"), 4u);
    EXPECT_EQ(Count(text, "hilo de prueba (ocurrencia 100)"), 1u);
    EXPECT_EQ(Count(text, "hilo de prueba (ocurrencia 200)"), 1u);
    EXPECT_EQ(Count(text, "(ocurrencia"), 2u);
}

TEST_F(AppLogTest, ThrottleReportsFirstAndEveryHundredth) {
    RepeatedErrorThrottle throttle;
    const auto error = std::make_exception_ptr(std::runtime_error("x"));
    std::vector<int> reported;
    for (int i = 1; i <= 300; ++i) {
        const auto r = throttle.Register(error);
        EXPECT_EQ(r.Count, i);
        if (r.Report) reported.push_back(i);
    }
    EXPECT_EQ(reported, (std::vector<int>{1, 100, 200, 300}));
    EXPECT_EQ(RepeatedErrorThrottle::TopFrame(error), "");  // a foreign error has no stack trace
}

TEST_F(AppLogTest, ThreadsWithoutANameLogAsHiloAndLinesNeverInterleave) {
    const fs::path file = AppLog::Configure(folder_.Path());
    std::set<std::string> names;
    std::vector<std::thread> threads;
    std::mutex m;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            if (t == 0) SetCurrentThreadName("motor-ES");
            {
                // Guards the shared set of names alone; the log calls below run outside it, so the
                // threads really compete for the file.
                std::lock_guard lock(m);
                names.insert(CurrentThreadName());
            }
            for (int i = 0; i < 200; ++i) AppLog::Info("linea " + std::string(100, static_cast<char>('a' + t)));
        });
    for (auto& th : threads) th.join();
    EXPECT_TRUE(names.contains("motor-ES"));
    int unnamed = 0;
    for (const auto& n : names) unnamed += n.starts_with("hilo-") ? 1 : 0;
    EXPECT_EQ(unnamed, 3);

    const auto lines = Lines(ReadAll(file));
    EXPECT_EQ(lines.size(), 2u + 800u);
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        // A thread repeats one letter 100 times, so the last character tells which thread wrote
        // the line, and a different letter in that tail would mean two entries had mixed.
        const char c = l.back();
        EXPECT_EQ(l.substr(l.size() - 100), std::string(100, c));
        const std::string expectedThread = c == 'a' ? "[motor-ES]" : "[hilo-";
        EXPECT_NE(l.find(expectedThread), std::string::npos) << l;
    }
}

}  // namespace
