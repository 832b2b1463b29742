#pragma once
// The plants of a gateway, as sent in a login's infra_type.

namespace vc::rithmic {

struct RithmicInfraType {
    static constexpr int Ticker = 1;
    static constexpr int Order = 2;
    static constexpr int History = 3;
    static constexpr int Pnl = 4;
};

}  // namespace vc::rithmic
