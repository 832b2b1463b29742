#pragma once
// What the automatic connection at start-up reads of a saved connection profile.

#include <cstdint>
#include <string>

namespace vc::app::connections {

struct AutoConnectProfile {
    // Kinds of connection, as the profiles store them.
    static constexpr int Ibkr = 0;
    static constexpr int Rithmic = 1;
    static constexpr int Simulated = 2;

    std::string Name;
    int Kind = Ibkr;
    std::string Host;
    std::int32_t Port = 0;
    bool AutoConnect = false;

    bool operator==(const AutoConnectProfile&) const = default;
};

}  // namespace vc::app::connections
