#pragma once

#include <cstdint>
#include <string>

namespace vc::core::brokers {

// A small box on a trading line from which the user drags out a missing bracket leg.
struct TradingChip {
    std::string Leg;  // "SL", "TP", "BE"
    std::int32_t LineId = 0;  // the line id the leg will have
    std::string Color;

    bool operator==(const TradingChip&) const = default;
};

}  // namespace vc::core::brokers
