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
    // Latency ticks in a row like those after which the gateway is told silent: the status bar
    // says it does not answer, and once it answers again the requests sent since its last answer
    // are sent again by their feeds.
    int SilentProbesToTell = 1;
};

}  // namespace vc::app::connections
