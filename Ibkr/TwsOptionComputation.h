#pragma once

#include <cstdint>

namespace vc::ibkr {

// The arguments of a tickOptionComputation callback. Values the gateway did not compute are
// TwsProtocol::UnsetDouble.
struct TwsOptionComputation {
    std::int32_t TickerId = 0;
    std::int32_t Field = 0;
    std::int32_t TickAttrib = 0;  // 0: return-based, 1: price-based
    double ImpliedVol = 0;
    double Delta = 0;
    double OptPrice = 0;
    double PvDividend = 0;
    double Gamma = 0;
    double Vega = 0;
    double Theta = 0;
    double UndPrice = 0;

    bool operator==(const TwsOptionComputation&) const = default;
};

}  // namespace vc::ibkr
