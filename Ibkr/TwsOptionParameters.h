#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vc::ibkr {

// One option family of an underlying.
struct TwsOptionParameters {
    std::string Exchange;
    std::int32_t UnderlyingConId = 0;
    std::string TradingClass;
    std::string Multiplier;
    std::vector<std::string> Expirations;
    std::vector<double> Strikes;

    bool operator==(const TwsOptionParameters&) const = default;
};

}  // namespace vc::ibkr
