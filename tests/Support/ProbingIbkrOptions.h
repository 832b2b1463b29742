#pragma once
// Interactive Brokers connection options for tests of what a link carries: no reconnection, a
// latency probe every `latencyPeriod` (the gateway's clock and the round trip are measured soon),
// and no silent-gateway watch. With the watch's three probes, a test process starved for a few
// periods on a busy machine would take the fake gateway for silent and drop its link for good;
// the watch has tests of its own.

#include <chrono>
#include <limits>

#include "App/Connections/IbkrConnectionOptions.h"

namespace vc::test {

inline app::connections::IbkrConnectionOptions ProbingIbkrOptions(
    std::chrono::milliseconds latencyPeriod = std::chrono::milliseconds(50)) {
    app::connections::IbkrConnectionOptions options;
    options.ReconnectPeriod = std::chrono::hours(1);
    options.LatencyPeriod = latencyPeriod;
    options.AttemptTimeout = std::chrono::seconds(2);
    options.SilentProbesForStall = std::numeric_limits<int>::max();
    options.SilentProbesToTell = std::numeric_limits<int>::max();
    return options;
}

}  // namespace vc::test
