/*
 * Checks that a failing close step neither stops the steps after it nor goes unrecorded: the steps
 * note their names as they run, two of them throw, and the log file is read back afterwards.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "App/CloseSteps.h"
#include "Core/Common/AppLog.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using vc::app::CloseSteps;
using vc::core::common::AppLog;

namespace {

TEST(CloseStepsTest, EveryStepRunsAndEachFailureIsLogged) {
    vc::test::TempFolder folder;
    const auto file = AppLog::Configure(folder.Path());
    std::vector<std::string> ran;
    // One step throws a std::exception and another a plain int, so both kinds must be caught and
    // counted. Only the first carries a text, "atascado", that can be looked for in the log.
    const int failures = CloseSteps::RunAll(
        "Ventana ES", {{"detener el simulador", [&] { ran.push_back("feed"); throw std::runtime_error("atascado"); }},
                       {"cerrar la sesión", [&] { ran.push_back("session"); }},
                       {"liberar el motor", [&] { ran.push_back("engine"); throw 42; }},
                       {"liberar el motor lateral", [&] { ran.push_back("side"); }}});
    // Logging ends before the file is read, so the searches below see the finished log.
    AppLog::Shutdown();
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"feed", "session", "engine", "side"}));
    const std::string log = vc::test::ReadAll(file);
    EXPECT_NE(log.find("Ventana ES: no se pudo detener el simulador"), std::string::npos);
    EXPECT_NE(log.find("atascado"), std::string::npos);
    EXPECT_NE(log.find("Ventana ES: no se pudo liberar el motor"), std::string::npos);
    EXPECT_EQ(log.find("no se pudo cerrar la sesión"), std::string::npos);
}

}  // namespace
