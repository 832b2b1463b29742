// Test entry of the application code: a widget application on the off-screen platform, its
// default font pinned to DejaVu Sans so that pictures of text are the same on every machine, and
// a per-user data folder of its own (rendered sounds never land in the user's folder), and a file
// written on the UI thread failing the test that writes it.

#include <cstdlib>

#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

#include "Core/Common/BackgroundSaves.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"
#include "Support/WorkerPoolEndsFirst.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const vc::test::TempFolder home;
    ::setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vc::test::WorkerPoolEndsFirst);
    QApplication app(argc, argv);
    vc::test::FailWritesOnTheUiThread();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    const int result = RUN_ALL_TESTS();
    // A save the last test handed over is written before the process ends its statics under it.
    vc::core::common::BackgroundSaves::FinishAll();
    return result;
}
