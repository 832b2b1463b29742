/*
 * Runs the program's "--crt-backtest" mode inside the test process and checks its exit code, its
 * standard output and its error output. The fixture points XDG_CONFIG_HOME at a temporary folder
 * and creates the data folder there, so a test can put a tick database in place before it calls
 * Run. Run captures both streams and leaves them in the fixture for the checks that follow. The
 * cases cover recorded ticks, a symbol with none, and requests that must fail with a message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "App/Program.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/TickStore.h"
#include "Support/TempFolder.h"

using vc::app::Program;
namespace fs = std::filesystem;

namespace crt_backtest_probe_test {

constexpr double End = 1'718'064'000;

// "--crt-backtest" through the process entry, with the data folder in a temporary folder.
class CrtBacktestProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // after setenv. If the variable was not set, oldConfig_ stays empty and TearDown removes
        // it again.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
        fs::create_directories(DataFolder());
    }
    void TearDown() override {
        if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::path DataFolder() const { return folder_.Path() / "VeltranoCharts"; }

    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "veltranocharts");
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must not change from here until Main
        // returns; that is why the program name is inserted first.
        for (std::string& a : args) argv.push_back(a.data());
        // argv ends with a null pointer as in a real process start, and the count passed to Main
        // leaves it out.
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = Program::Main(static_cast<int>(args.size()), argv.data());
        stderr_ = ::testing::internal::GetCapturedStderr();
        std::istringstream out(::testing::internal::GetCapturedStdout());
        // Run may be called several times in one test, so the lines of the previous run are
        // dropped first.
        lines_.clear();
        for (std::string line; std::getline(out, line);) lines_.push_back(line);
        return code;
    }

    vc::test::TempFolder folder_;
    std::optional<std::string> oldConfig_;
    std::vector<std::string> lines_;
    std::string stderr_;
};

TEST_F(CrtBacktestProbeTest, PrintsTheCountsTheResultAndTheSummaryOfTheRecordedTicks) {
    {
        // The inner block closes the store before the program opens the same database file.
        vc::storage::TickStore store(DataFolder() / "ticks.sqlite");
        vc::core::chart::SimulatedTickSource source(vc::core::market::Instruments::Get("ES"), 5);
        store.Save("ES", source.InitialTicks(vc::core::market::Timeframes::M5, 60, End, 300));
    }
    ASSERT_EQ(Run({"--crt-backtest", "ES", "M5", "20"}), 0) << stderr_;
    ASSERT_GE(lines_.size(), 6u);
    // 60 candles of 300 ticks make 18000. This line counts what was recorded, while the next one
    // shows the 20 candles asked for.
    EXPECT_EQ(lines_.front(), "ES M5: 18000 ticks, 60 velas");
    EXPECT_EQ(lines_[1], "CRT por ticks · últimas 20 velas");
    EXPECT_EQ(lines_[2].rfind("Ganados ", 0), 0u) << lines_[2];
    // Every candle's trades were recorded: none is left unverified; amounts in the Spanish form.
    static const std::regex summary(
        R"(wins=\d+ losses=\d+ open=[01] notFilled=\d+ pending=[01] unverifiable=0 points=-?\d+,\d\d R=-?\d+,\d{3})");
    EXPECT_TRUE(std::regex_match(lines_.back(), summary)) << lines_.back();
    EXPECT_FALSE(fs::exists(DataFolder() / "logs"));
}

TEST_F(CrtBacktestProbeTest, ASymbolWithoutTicksGivesZeros) {
    ASSERT_EQ(Run({"--crt-backtest", "NQ", "H1", "50"}), 0) << stderr_;
    ASSERT_GE(lines_.size(), 3u);
    EXPECT_EQ(lines_.front(), "NQ H1: 0 ticks, 0 velas");
    // Having no ticks is not an error: the exit status is 0 and the summary keeps its full form.
    EXPECT_EQ(lines_.back(), "wins=0 losses=0 open=0 notFilled=0 pending=0 unverifiable=0 points=0,00 R=0,000");
}

TEST_F(CrtBacktestProbeTest, WhatCannotRunIsToldInSpanishWithAFailingStatus) {
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    // It stays in place for all the cases, so the first two also show that a bad symbol or
    // timeframe is reported ahead of the database that cannot be opened.
    fs::create_directory(DataFolder() / "ticks.sqlite");  // a folder where the database should be
    for (const Case& c : std::vector<Case>{
             {{"--crt-backtest", "XYZ", "M5", "20"}, "Instrumento desconocido: \"XYZ\"."},
             {{"--crt-backtest", "ES", "M7", "20"}, "Temporalidad desconocida: \"M7\"."},
             {{"--crt-backtest", "ES", "M5", "20"}, "No se pudo abrir el almacén de ticks"},
         }) {
        EXPECT_EQ(Run(c.Args), Program::ExitStartFailure) << c.Message;
        EXPECT_NE(stderr_.find(c.Message), std::string::npos) << stderr_;
        EXPECT_TRUE(lines_.empty());
    }
}

}  // namespace crt_backtest_probe_test
