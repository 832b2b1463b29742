#pragma once
// The API's order record, as far as the program sets or reads it. Every other field of the record
// goes on the wire at the API's default; unset numbers (TwsProtocol::UnsetDouble) as empty fields.

#include <cstdint>
#include <string>

#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

struct TwsOrder {
    std::int32_t OrderId = 0;
    std::int32_t ClientId = 0;
    std::int64_t PermId = 0;
    std::string Action;
    double TotalQuantity = TwsProtocol::UnsetDouble;
    std::string OrderType;
    double LmtPrice = TwsProtocol::UnsetDouble;
    double AuxPrice = TwsProtocol::UnsetDouble;
    std::string Tif;
    std::string OcaGroup;
    std::int32_t OcaType = 0;
    std::string OrderRef;
    std::string Account;
    bool OutsideRth = false;
    bool Transmit = true;
    bool WhatIf = false;  // priced by the broker, never placed

    bool operator==(const TwsOrder&) const = default;
};

}  // namespace vc::ibkr
