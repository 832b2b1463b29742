/*
 * Runs the desktop start on a data folder that has a saved workspace but no accepted terms, and
 * checks each outcome: leaving, accepting, and an acceptance that cannot be written. RunFirstStart
 * starts the program, lets a timer find and answer the terms dialog while the event loop runs, and
 * notes the exit code, the chart windows and the splash at each stage. The tests compare these
 * notes and the files of the data folder with what the answer should lead to.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "App/App.h"
#include "App/Window/ChartWindow.h"
#include "App/Legal/TermsDialog.h"
#include "App/Splash/SplashWindow.h"
#include "Core/Legal/LegalAcceptance.h"
#include "Core/Settings/WorkspaceLayoutStore.h"
#include "Support/FileText.h"
#include "Support/ProgramLoop.h"
#include "Support/TempFolder.h"

using vc::app::App;
using vc::app::ChartWindow;
using vc::app::legal::TermsDialog;
namespace fs = std::filesystem;

namespace {

// Every file under the folder with its contents.
std::map<std::string, std::string> FilesIn(const fs::path& folder) {
    // Keyed by path relative to the folder. Directories are entered with empty contents, so a new
    // empty directory also makes two snapshots differ.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? vc::test::ReadAll(entry.path()) : "";
    return files;
}

int VisibleChartWindows() {
    int n = 0;
    // The bool adds 0 or 1. Windows that exist but are not shown do not count.
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() && qobject_cast<ChartWindow*>(w) != nullptr;
    return n;
}

// The desktop start on a data folder without an acceptance: the event loop runs until the answer
// to the terms dialog (pressed by `answer` once the dialog shows) has its effect.
struct FirstStart {
    // The starting values are ones a good run cannot end with, so a stage that was not reached
    // fails its check instead of passing by chance.
    int Code = -1;
    bool DialogShown = false;
    int WindowsWhileAsking = -1;
    // Stays at -1 while no chart window has been seen, which tells RunFirstStart to count once
    // more after the loop.
    int WindowsAfter = -1;
    bool SplashAtStart = false;     // shown once the toolkit is up
    bool SplashWhileAsking = true;  // the terms dialog takes its place
    bool SplashAfter = true;        // still open once the start ended
};

bool SplashShown() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<vc::app::splash::SplashWindow*>(w) && w->isVisible()) return true;
    return false;
}

FirstStart RunFirstStart(const fs::path& data, const std::function<void(TermsDialog&)>& answer) {
    FirstStart run;
    auto app = std::make_unique<App>(data);
    app->OnFrameworkInitializationCompleted(*qApp);
    // Read before the event loop runs, since the terms dialog takes the splash's place later.
    run.SplashAtStart = SplashShown();
    QTimer poll;
    poll.setInterval(20);
    // Two stages, told apart by DialogShown: first wait for the terms dialog and answer it once,
    // then wait for a chart window. The lambda holds references to this function's locals, which
    // is fine because the timer is one of them and goes with them.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!run.DialogShown) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<TermsDialog*>(w); dialog && dialog->isVisible()) {
                    run.DialogShown = true;
                    // Measured before the answer, which may close the dialog and open windows.
                    run.WindowsWhileAsking = VisibleChartWindows();
                    run.SplashWhileAsking = SplashShown();
                    answer(*dialog);
                    return;
                }
        } else if (VisibleChartWindows() > 0) {
            run.WindowsAfter = VisibleChartWindows();
            // After an acceptance the program would go on running, so the test ends the loop and
            // the code 0 is its own. Without a chart window this is not reached, and the code
            // comes from the program.
            QCoreApplication::exit(0);
        }
    });
    poll.start();
    run.Code = vc::test::RunProgramLoop();
    if (run.WindowsAfter < 0) run.WindowsAfter = VisibleChartWindows();
    run.SplashAfter = SplashShown();
    app.reset();
    // Delivers the deletions that taking down the program left queued, so that its windows are not
    // found among the top-level widgets of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

class FirstStartTermsTest : public ::testing::Test {
protected:
    FirstStartTermsTest() : data_(folder_.Path() / "VeltranoCharts") {
        fs::create_directories(data_);
        vc::core::settings::WorkspaceLayout layout;
        // One window, so that opening the saved workspace shows up as a count of exactly 1.
        layout.Windows.push_back(vc::core::settings::WindowLayout::DefaultWindow());
        layout.Windows.back().Symbol = "NQ";
        vc::core::settings::WorkspaceLayoutStore(data_ / "workspace.net.json").Save(layout);
    }
    // Declared before data_, whose initial value is taken from its path.
    vc::test::TempFolder folder_;
    fs::path data_;
};

TEST_F(FirstStartTermsTest, LeavingAtTheTermsEndsWithCode0OpensNoWindowAndWritesNothing) {
    const auto before = FilesIn(data_);
    const FirstStart run = RunFirstStart(data_, [](TermsDialog& d) { d.ExitButton()->click(); });
    EXPECT_TRUE(run.DialogShown);
    EXPECT_EQ(run.WindowsWhileAsking, 0);
    // No chart window opens here, so this 0 is the program's own exit code.
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.WindowsAfter, 0);
    EXPECT_EQ(FilesIn(data_), before);
    EXPECT_TRUE(run.SplashAtStart);
    EXPECT_FALSE(run.SplashWhileAsking);
    EXPECT_FALSE(run.SplashAfter);
}

TEST_F(FirstStartTermsTest, AcceptingRecordsTheTermsAndOpensTheSavedWorkspace) {
    const FirstStart run = RunFirstStart(data_, [](TermsDialog& d) {
        d.AcceptBox()->setChecked(true);
        d.AcceptButton()->click();
    });
    EXPECT_TRUE(run.DialogShown);
    EXPECT_EQ(run.WindowsWhileAsking, 0);
    EXPECT_EQ(run.Code, 0);
    EXPECT_EQ(run.WindowsAfter, 1);
    // A new object on the file, so the acceptance is read from disk and not from the program's
    // memory.
    EXPECT_TRUE(vc::core::legal::LegalAcceptance(data_ / "legal_acceptance.json").TermsAccepted());
    EXPECT_TRUE(run.SplashAtStart);
    EXPECT_FALSE(run.SplashAfter);  // closed once the main window opened
}

TEST_F(FirstStartTermsTest, AnAcceptanceThatCannotBeRecordedEndsTheStartWithCode1) {
    fs::create_directory(data_ / "legal_acceptance.tmp");  // the write cannot go through
    // Taken after the blocking directory is made, so that directory is part of the expected state
    // and only what the start itself writes would show.
    const auto before = FilesIn(data_);
    const FirstStart run = RunFirstStart(data_, [](TermsDialog& d) {
        d.AcceptBox()->setChecked(true);
        d.AcceptButton()->click();
    });
    EXPECT_EQ(run.Code, App::ExitStartupFailure);
    EXPECT_EQ(run.WindowsAfter, 0);
    EXPECT_EQ(FilesIn(data_), before);
    EXPECT_FALSE(run.SplashAfter);
}

}  // namespace
