#pragma once

#include <cstdint>
#include <string>

#include "Ibkr/TwsContract.h"

namespace vc::ibkr {

// The head of a contractDetails callback: the contract and the details the program reads.
struct TwsContractDetails {
    TwsContract Contract;
    std::string MarketName;
    double MinTick = 0;
    std::string OrderTypes;
    std::string ValidExchanges;
    std::int32_t PriceMagnifier = 0;
    std::int32_t UnderConId = 0;
    std::string LongName;

    bool operator==(const TwsContractDetails&) const = default;
};

}  // namespace vc::ibkr
