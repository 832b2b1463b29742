#pragma once

#include <cstdint>
#include <string>

#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

// The extra attributes of a cancel request; a new one holds the API's defaults.
struct TwsOrderCancel {
    std::string ManualOrderCancelTime;
    std::string ExtOperator;
    std::int32_t ManualOrderIndicator = TwsProtocol::UnsetInt;
};

}  // namespace vc::ibkr
