#pragma once
// The time limits and delays of a plant connection. The application uses the defaults; tests
// shorten them.

#include <chrono>

namespace vc::rithmic {

struct RithmicTiming {
    // Limit on one request and its replies.
    std::chrono::milliseconds RequestTimeout = std::chrono::seconds(30);
    // Limit on the login request and its reply.
    std::chrono::milliseconds LoginTimeout = std::chrono::seconds(30);
    // Reconnection attempt n waits n times this...
    std::chrono::milliseconds ReconnectStep = std::chrono::seconds(10);
    // ...but never longer than this.
    std::chrono::milliseconds ReconnectMaxDelay = std::chrono::seconds(120);
    // Heartbeat interval until a gateway announces its own.
    std::chrono::milliseconds DefaultHeartbeat = std::chrono::seconds(30);

    bool operator==(const RithmicTiming&) const = default;
};

}  // namespace vc::rithmic
