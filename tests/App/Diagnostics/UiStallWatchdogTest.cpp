/*
 * Blocks the UI thread for known times while the watchdog runs, then reads the log back to see
 * what was reported. A block longer than 0.7 s must give a warning and, once it is over, a
 * recovery message with its length; a shorter one gives neither.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <QTest>

#include "App/Diagnostics/UiStallWatchdog.h"
#include "Core/Common/AppLog.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

namespace vc::app::diagnostics::ui_stall_watchdog_test {

using core::common::AppLog;
using namespace std::chrono_literals;

// Runs the watchdog on this (UI) thread's event loop, blocking it for each of the given times
// between normal beats, and returns the log's text.
std::string LogOfBlocks(const std::vector<std::chrono::milliseconds>& blocks) {
    test::TempFolder folder;
    AppLog::Configure(folder.Path());
    {
        // The inner scope destroys the watchdog before the log it writes to is shut down.
        UiStallWatchdog watchdog;
        watchdog.Start();
        // qWait keeps the event loop turning, so the beats go on; sleep_for below stops the loop,
        // as a frozen interface would.
        QTest::qWait(300);
        for (const auto block : blocks) {
            std::this_thread::sleep_for(block);
            QTest::qWait(400);
        }
    }
    AppLog::Shutdown();
    // Read after the shutdown but before folder is destroyed on return.
    return test::ReadAll(*AppLog::CurrentFile());
}

std::vector<double> RecoveredAfter(const std::string& log) {
    static const std::regex line("La interfaz se recuperó tras (\\d+\\.\\d) s bloqueada \\(\\d+ s desde el arranque\\)");
    std::vector<double> seconds;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        seconds.push_back(std::stod((*it)[1].str()));
    return seconds;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(UiStallWatchdogTest, ABlockOfTwoSecondsGivesOnePairOfWarnings) {
    const std::string log = LogOfBlocks({2000ms});
    EXPECT_EQ(Count(log, "Interfaz bloqueada más de 0.7 s"), 1) << log;
    const std::vector<double> recovered = RecoveredAfter(log);
    ASSERT_EQ(recovered.size(), 1u) << log;
    // The log gives one decimal, so 1.8 to 2.2 pass; the extra 0.01 absorbs floating-point error
    // at the ends.
    EXPECT_NEAR(recovered[0], 2.0, 0.21);
    EXPECT_LT(log.find("Interfaz bloqueada"), log.find("La interfaz se recuperó"));
}

TEST(UiStallWatchdogTest, AShortBlockLogsNothingAndTwoBlocksLogTwoPairs) {
    const std::string quiet = LogOfBlocks({500ms});
    EXPECT_EQ(Count(quiet, "Interfaz bloqueada"), 0) << quiet;
    EXPECT_TRUE(RecoveredAfter(quiet).empty());

    // The 400 ms of normal beats after each block separate the two, so they count as two stalls
    // and not as one.
    const std::string twice = LogOfBlocks({1200ms, 1200ms});
    EXPECT_EQ(Count(twice, "Interfaz bloqueada más de 0.7 s"), 2) << twice;
    EXPECT_EQ(RecoveredAfter(twice).size(), 2u) << twice;
}

}  // namespace vc::app::diagnostics::ui_stall_watchdog_test
