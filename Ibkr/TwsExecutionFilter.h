#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

// Which executions reqExecutions asks for; a new one (empty) asks for all.
struct TwsExecutionFilter {
    std::int32_t ClientId = 0;
    std::string AcctCode;
    std::string Time;
    std::string Symbol;
    std::string SecType;
    std::string Exchange;
    std::string Side;
    std::int32_t LastNDays = TwsProtocol::UnsetInt;
    std::vector<std::string> SpecificDates;
};

}  // namespace vc::ibkr
