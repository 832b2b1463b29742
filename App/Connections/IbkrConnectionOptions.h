#pragma once
// The periods and the time limit of the Interactive Brokers connection service.

#include <chrono>

namespace vc::app::connections {

struct IbkrConnectionOptions {
    std::chrono::milliseconds ReconnectPeriod{5000};
    std::chrono::milliseconds LatencyPeriod{5000};
    std::chrono::milliseconds AttemptTimeout{15000};
};

}  // namespace vc::app::connections
