#pragma once

#include <cstdint>
#include <string>

namespace vc::ibkr {

// One leg of a combination ("BAG") contract: the leg's contract id, its ratio and its action.
struct TwsComboLeg {
    std::int32_t ConId = 0;
    std::int32_t Ratio = 0;
    std::string Action;  // "BUY" or "SELL"
    std::string Exchange;

    bool operator==(const TwsComboLeg&) const = default;
};

}  // namespace vc::ibkr
