/*
 * Lists the three stages a connection can be in, numbered explicitly.
 */
#pragma once

namespace vc::ibkr {

enum class TwsConnectionState {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
};

}  // namespace vc::ibkr
