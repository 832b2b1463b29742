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
    std::string TimeZoneId;    // as the gateway names it ("US/Central", "EST (Eastern Standard Time)")
    std::string TradingHours;  // "20240301:1700-20240302:1600;20240302:CLOSED"
    std::string LiquidHours;

    bool operator==(const TwsContractDetails&) const = default;
};

}  // namespace vc::ibkr
