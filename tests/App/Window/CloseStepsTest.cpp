/*
 * Runs lists of named closing steps, some of which throw, and checks that a failure neither stops
 * the later steps nor goes unrecorded. One test passes plain callables to RunAll, the other passes
 * coroutines to AwaitAll on an io_context. Both point the log at a temporary folder, shut it down,
 * then compare the failure count, the recorded order and the log text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "App/Window/CloseSteps.h"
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
    // The first and third steps throw, so the count is 2 while all four names land in ran. The
    // third throws an int, which a handler for std::exception alone would not catch.
    const int failures = CloseSteps::RunAll(
        "Ventana ES", {{"detener el simulador", [&] { ran.push_back("feed"); throw std::runtime_error("atascado"); }},
                       {"cerrar la sesión", [&] { ran.push_back("session"); }},
                       {"liberar el motor", [&] { ran.push_back("engine"); throw 42; }},
                       {"liberar el motor lateral", [&] { ran.push_back("side"); }}});
    AppLog::Shutdown();
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(ran, (std::vector<std::string>{"feed", "session", "engine", "side"}));
    const std::string log = vc::test::ReadAll(file);
    EXPECT_NE(log.find("Ventana ES: no se pudo detener el simulador"), std::string::npos);
    EXPECT_NE(log.find("atascado"), std::string::npos);
    EXPECT_NE(log.find("Ventana ES: no se pudo liberar el motor"), std::string::npos);
    // A step that succeeds must leave no failure line.
    EXPECT_EQ(log.find("no se pudo cerrar la sesión"), std::string::npos);
}

// Awaited steps run one at a time in order: the second starts only when the first has finished,
// and a failing step is logged while the next still runs.
TEST(CloseStepsTest, AwaitedStepsRunInTurnAndFailuresAreLogged) {
    vc::test::TempFolder folder;
    const auto file = AppLog::Configure(folder.Path());
    boost::asio::io_context io;
    std::vector<std::string> events;
    // Calling step only creates the coroutine; its body waits until it is awaited, so events shows
    // when AwaitAll reaches each one. The name is taken by value to live in the coroutine frame,
    // and the lambda must outlive the run because its captures are used there.
    const auto step = [&](std::string name, bool fails) -> boost::asio::awaitable<void> {
        events.push_back(name + " empieza");
        boost::asio::steady_timer wait(io, std::chrono::milliseconds(5));
        co_await wait.async_wait(boost::asio::use_awaitable);
        events.push_back(name + " termina");
        if (fails) throw std::runtime_error("sin respuesta");
    };
    std::vector<CloseSteps::AsyncStep> steps;
    // An awaitable can only be moved, so the steps are pushed singly; a braced list would need
    // copies.
    steps.push_back({"cerrar la sesión del panel principal", step("principal", true)});
    steps.push_back({"cerrar la sesión del panel lateral 1", step("lateral", false)});
    auto failures = boost::asio::co_spawn(io, CloseSteps::AwaitAll("Cierre de la ventana ES", std::move(steps)),
                                          boost::asio::use_future);
    // Nothing spawned runs before this call, which returns once the work is finished, so get()
    // below does not block.
    io.run();
    AppLog::Shutdown();
    EXPECT_EQ(failures.get(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"principal empieza", "principal termina", "lateral empieza",
                                                "lateral termina"}));
    const std::string log = vc::test::ReadAll(file);
    EXPECT_NE(log.find("Cierre de la ventana ES: no se pudo cerrar la sesión del panel principal"), std::string::npos);
    EXPECT_NE(log.find("sin respuesta"), std::string::npos);
}

}  // namespace
