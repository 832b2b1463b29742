#pragma once
// The API's contract description as the requests send it and the callbacks fill it.

#include <cstdint>
#include <string>
#include <vector>

#include "Ibkr/TwsComboLeg.h"

namespace vc::ibkr {

struct TwsContract {
    std::int32_t ConId = 0;
    std::string Symbol;
    std::string SecType;
    std::string LastTradeDateOrContractMonth;
    double Strike = 0;
    std::string Right;
    std::string Multiplier;
    std::string Exchange;
    std::string PrimaryExch;
    std::string Currency;
    std::string LocalSymbol;
    std::string TradingClass;
    bool IncludeExpired = false;
    std::string SecIdType;
    std::string SecId;
    std::string Description;
    std::string IssuerId;
    std::vector<TwsComboLeg> ComboLegs;  // sent with a "BAG" order only

    bool operator==(const TwsContract&) const = default;
};

}  // namespace vc::ibkr
