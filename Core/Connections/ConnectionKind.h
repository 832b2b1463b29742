#pragma once

namespace vc::core::connections {

// What a connection profile reaches.
enum class ConnectionKind {
    Ibkr = 0,       // Interactive Brokers, through a running gateway
    Rithmic = 1,
    Simulated = 2,
};

}  // namespace vc::core::connections
