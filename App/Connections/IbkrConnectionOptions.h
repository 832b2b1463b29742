#pragma once
// The periods and the time limit of the Interactive Brokers connection service.

#include <chrono>

namespace vc::app::connections {

struct IbkrConnectionOptions {
    std::chrono::milliseconds ReconnectPeriod{5000};
    std::chrono::milliseconds LatencyPeriod{5000};
    std::chrono::milliseconds AttemptTimeout{15000};
    // Latency ticks in a row that find the last probe unanswered and nothing received since it
    // went: then the link is taken for lost (silent gateway) and dropped, to be rebuilt.
    int SilentProbesForStall = 3;
};

}  // namespace vc::app::connections
