// The end signals themselves, raised in this process: those within the grace after the first are
// one request, and one after the grace ends the process as the system's default does.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "App/ShutdownSignals.h"
#include "Support/RunUntil.h"

namespace {

using vc::app::ShutdownSignals;

TEST(ShutdownSignalsTest, SignalsWithinTheGraceAreOneRequestWhicheverTheyAre) {
    const std::vector<std::vector<int>> sequences = {{SIGTERM},          {SIGHUP},          {SIGINT},
                                                     {SIGTERM, SIGHUP},  {SIGINT, SIGINT},  {SIGTERM, SIGTERM},
                                                     {SIGHUP, SIGTERM, SIGHUP}, {SIGINT, SIGTERM, SIGHUP}};
    for (const std::vector<int>& sequence : sequences) {
        SCOPED_TRACE(sequence.size());
        std::vector<int> requests;
        ShutdownSignals signals([&](int signal) { requests.push_back(signal); });
        for (const int signal : sequence) ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(vc::test::RunUntil([&] { return !requests.empty(); }));
        QCoreApplication::processEvents();  // whatever else the pipe holds
        EXPECT_EQ(requests, std::vector<int>{sequence.front()});
    }
}

TEST(ShutdownSignalsDeathTest, ASignalAfterTheGraceEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int second : {SIGTERM, SIGHUP, SIGINT}) {
        EXPECT_EXIT(
            {
                // No grace at all: the first signal is the request, the second comes after it.
                ShutdownSignals signals([](int) {}, nullptr, std::chrono::milliseconds(0));
                ::raise(SIGTERM);
                std::fputs("pedido el cierre\n", stderr);
                ::raise(second);
                std::fputs("sigue vivo\n", stderr);
                std::_Exit(0);
            },
            ::testing::KilledBySignal(second), "pedido el cierre\n$");
    }
}

}  // namespace
