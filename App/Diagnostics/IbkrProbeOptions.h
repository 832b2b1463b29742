#pragma once
// How long the gateway probes wait at each step.

#include <chrono>

#include "App/Connections/IbkrConnectionOptions.h"
#include "Ibkr/TickFeedOptions.h"

namespace vc::app::diagnostics {

struct IbkrProbeOptions {
    std::chrono::milliseconds HandshakeWait{15000};
    std::chrono::milliseconds PositionsWait{10000};
    std::chrono::milliseconds TickWait{10000};
    std::chrono::milliseconds EngineWait{10000};
    connections::IbkrConnectionOptions Connection;
    ibkr::TickFeedOptions Feed;
};

}  // namespace vc::app::diagnostics
