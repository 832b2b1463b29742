/*
 * Runs the whole program in-process with --measure, a window count, a number of seconds and a
 * report path, then checks the exit code, the report and what the windows looked like meanwhile.
 * The fixture redirects XDG_CONFIG_HOME to a temporary folder before the program starts, so its
 * data ends up under VeltranoCharts in there. Program::Main blocks until the run is over, so a
 * test that needs to see live windows queues a single-shot timer first. That timer fires inside
 * the program's event loop and copies what it finds into locals, which are checked once Run has
 * returned.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "App/App.h"
#include "App/Window/ChartWindow.h"
#include "App/Program.h"
#include "Core/Common/AppLog.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"

namespace vc::app::measure_mode_test {

namespace fs = std::filesystem;

// Runs the program in-process with its data folder in a temporary folder.
class MeasureModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because a later setenv may invalidate the pointer getenv returned.
        // An unset variable leaves oldConfig_ without a value, which TearDown tells apart from one
        // set to an empty text.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
    }
    void TearDown() override {
        // The log is shut down first, while its folder still exists: folder_ is destroyed only
        // after TearDown returns.
        core::common::AppLog::Shutdown();
        if (oldConfig_) ::setenv("XDG_CONFIG_HOME", oldConfig_->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        QCoreApplication::setApplicationName(appName_);
    }
    int Run(std::vector<std::string> args) {
        // argv will point into these strings, so the program name goes in before any pointer is
        // taken; a later insert could move them.
        args.insert(args.begin(), "veltranocharts");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ::testing::internal::CaptureStderr();
        const int code = Program::Main(static_cast<int>(argv.size()), argv.data());
        // This also ends the capture, so stderr_ holds the messages of the latest Run only. A test
        // with several runs has to check each text before the next one.
        stderr_ = ::testing::internal::GetCapturedStderr();
        return code;
    }
    std::vector<std::string> Lines(const fs::path& file) const {
        std::vector<std::string> lines;
        const std::string text = test::ReadAll(file);
        std::size_t start = 0;
        // A line counts only where a line feed ends it, so start stops just past the last one.
        // "a\nb\n" gives "a" and "b" with start at 4, the size of the text; an unended tail would
        // leave start short of the size and fail the check below.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "each line ends with a line feed";
        return lines;
    }

    // The program dresses the test application in its theme and name; the later tests get theirs back.
    const test::ThemedApplication theme_;
    const QString appName_ = QCoreApplication::applicationName();
    test::TempFolder folder_;
    std::optional<std::string> oldConfig_;
    // The context of the tests' timers: one that has not fired when the run ends goes with the
    // test instead of firing into the next one.
    QObject run_;
    std::string stderr_;
};

TEST_F(MeasureModeTest, TwoWindowsForTwoSecondsWriteTheFourLinesAndNoWorkspace) {
    const fs::path report = folder_ / "informe.txt";
    ASSERT_EQ(Run({"--measure", "2", "2", report.string()}), 0) << stderr_;
    const std::vector<std::string> lines = Lines(report);
    // Asserted, since the indexes below would run past the end of a shorter vector.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "ventanas=2 segundos=2");
    // Only the fixed beginning of the lines after the first is compared; the figures that follow
    // vary from run to run.
    EXPECT_TRUE(lines[1].starts_with("retraso hilo UI: n=")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("dibujo por fotograma (hilo de render): ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("fotogramas por ventana y segundo: ")) << lines[3];
    EXPECT_FALSE(fs::exists(folder_.Path() / "VeltranoCharts" / "workspace.net.json"));
}

TEST_F(MeasureModeTest, SixWindowsCycleTheSymbolsInACascade) {
    struct Seen {
        std::string Symbol;
        int X, Y, Width, Height;
    };
    std::vector<Seen> seen;
    // The wait counts from here, before the program starts. If the run ended before the timer
    // fired, seen would stay empty and the size check would fail, so the windows must still be
    // open after 1.5 s although only 0.5 s are measured.
    QTimer::singleShot(1500, &run_, [&] {
        for (ChartWindow* w : App::Current()->Windows())
            seen.push_back({w->Instrument().Symbol, w->x(), w->y(), w->width(), w->height()});
    });
    ASSERT_EQ(Run({"--measure", "6", "0.5", (folder_ / "informe.txt").string()}), 0) << stderr_;
    ASSERT_EQ(seen.size(), 6u);
    // Four symbols repeat, so window 4 is back at ES and window 5 at GC. Each window lies 60 px
    // right of and 40 px below the one before: window 5 is at (300, 200).
    const char* symbols[] = {"ES", "GC", "CL", "NQ", "ES", "GC"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].Symbol, symbols[i]);
        EXPECT_EQ(seen[i].X, 60 * i);
        EXPECT_EQ(seen[i].Y, 40 * i);
        EXPECT_EQ(seen[i].Width, 900);
        EXPECT_EQ(seen[i].Height, 600);
    }
    // The argument is given with a decimal point, but the report writes a decimal comma.
    EXPECT_EQ(Lines(folder_ / "informe.txt")[0], "ventanas=6 segundos=0,5");
}

// A run is the same on every machine and leaves the user's data alone: the default indicators,
// the simulated market whatever profile provides market data, and no store or file of the user's.
TEST_F(MeasureModeTest, MeasuredWindowsTakeNothingOfTheUsersDataAndStaySimulated) {
    using core::indicators::ActiveIndicators;
    const fs::path data = folder_.Path() / "VeltranoCharts";
    fs::create_directories(data);
    ActiveIndicators::Factory(std::vector<std::string_view>{"vwap"}, ActiveIndicators::MainAveragePeriod).Save(data / "indicators.json");
    core::connections::Connection rithmic;
    rithmic.Name = "Demo";
    rithmic.Kind = core::connections::ConnectionKind::Rithmic;
    // A loopback address: even if a feed were started by mistake, it would not leave the machine.
    rithmic.RithmicUrl = "wss://127.0.0.1:1";
    rithmic.RithmicSystem = "Rithmic Test";
    rithmic.RithmicUser = "usuario";
    rithmic.Password = "clave";  // not kept: no keyring here
    rithmic.MarketDataProvider = true;
    core::connections::ConnectionStore(data / "connections.json").Add(rithmic);
    test::AllSaved();  // the user's files as they are on disk before the run, not mid-write
    const auto files = [&] {
        std::vector<std::string> names = test::FilesIn(data, "");
        // A run may write logs, so their folder is left out of the comparison. What is compared is
        // names, which shows files that appear or vanish.
        std::erase(names, "logs");
        return names;
    };
    const std::vector<std::string> before = files();
    std::vector<std::string> defaults;
    const ActiveIndicators factory = ActiveIndicators::Defaults();
    for (const auto& item : factory.Items()) defaults.push_back(item.Key);

    // Values copied out of the windows during the run, so that nothing after Run touches a window
    // pointer.
    struct Seen {
        bool Simulated, Brokers, Trading, Hedge;
        std::vector<std::string> Indicators;
    };
    std::vector<Seen> seen;
    QTimer::singleShot(1500, &run_, [&] {
        for (ChartWindow* w : App::Current()->Windows()) {
            std::vector<std::string> keys;
            for (const auto& item : w->Indicators().Items()) keys.push_back(item.Key);
            // Two of the flags join a pair of pointers: either feed makes Brokers true, and either
            // the trading panel or the status bar makes Trading true.
            seen.push_back({w->CurrentSource() == feeds::ChartSource::Simulated, w->IbkrFeed() || w->RithmicFeed(),
                            w->MainTradingPanel() || w->StatusBar(), w->HedgeManager() != nullptr, keys});
        }
    });
    ASSERT_EQ(Run({"--measure", "2", "0.5", (folder_ / "informe.txt").string()}), 0) << stderr_;
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.Simulated);
        EXPECT_FALSE(s.Brokers);
        EXPECT_FALSE(s.Trading);
        EXPECT_FALSE(s.Hedge);
        EXPECT_EQ(s.Indicators, defaults);
    }
    EXPECT_EQ(files(), before);  // no tick store, history cache, journal, hedge or drawings files
}

TEST_F(MeasureModeTest, TwoValuesStartTheProgramNormally) {
    // The acceptance is stored beforehand because this is a normal start; the measuring tests
    // above run without it.
    core::legal::LegalAcceptance(folder_.Path() / "VeltranoCharts" / "legal_acceptance.json").AcceptTerms();
    std::size_t windows = 0;
    QTimer::singleShot(1500, &run_, [&] {
        windows = App::Current()->Windows().size();
        // A normal start has no measuring time to end it, so the timer stops the event loop once
        // it has counted the windows.
        QCoreApplication::exit(0);
    });
    // The report path is missing here, and two values alone do not make a measuring run.
    EXPECT_EQ(Run({"--measure", "2", "2"}), 0) << stderr_;
    EXPECT_EQ(windows, 1u);  // the saved (default) workspace
}

TEST_F(MeasureModeTest, BadValuesEndWithAMessage) {
    const std::string report = (folder_ / "informe.txt").string();
    // One value is wrong at a time: no windows, a negative time, then a report in a folder that
    // does not exist. The first two are bad arguments; the third is well formed and fails only at
    // the start, hence its other exit code.
    EXPECT_EQ(Run({"--measure", "0", "2", report}), Program::ExitBadArguments);
    EXPECT_NE(stderr_.find("al menos una ventana"), std::string::npos) << stderr_;
    EXPECT_EQ(Run({"--measure", "2", "-1", report}), Program::ExitBadArguments);
    EXPECT_NE(stderr_.find("tiempo de medida positivo"), std::string::npos) << stderr_;
    EXPECT_EQ(Run({"--measure", "2", "2", (folder_ / "no-existe" / "informe.txt").string()}), Program::ExitStartFailure);
    EXPECT_NE(stderr_.find("No se puede escribir el informe de medida"), std::string::npos) << stderr_;
    EXPECT_FALSE(fs::exists(report));
}

}  // namespace vc::app::measure_mode_test
