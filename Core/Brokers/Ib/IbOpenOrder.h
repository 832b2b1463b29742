#pragma once
// One open order as TWS reports it. Texts that TWS leaves out are empty.

#include <cstdint>
#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::brokers {

struct IbOpenOrder {
    std::int32_t OrderId = 0;  // the id under which the placing API client knows the order
    std::int32_t PermId = 0;   // the broker's permanent id
    std::int32_t ConId = 0;
    std::string Action;
    std::string OrderType;
    std::int32_t TotalQuantity = 0;
    double LmtPrice = 0;
    double AuxPrice = 0;
    std::string OrderRef;
    std::string OcaGroup;
    double Filled = 0;                 // the open-order callback carries no fill count
    std::string Status = "Submitted";  // as TWS spells it
    std::int32_t ClientId = 0;         // API client id of the connection that placed the order
    std::string Account;

    bool operator==(const IbOpenOrder& o) const noexcept {
        using common::SameDouble;
        return OrderId == o.OrderId && PermId == o.PermId && ConId == o.ConId && Action == o.Action &&
               OrderType == o.OrderType && TotalQuantity == o.TotalQuantity && SameDouble(LmtPrice, o.LmtPrice) &&
               SameDouble(AuxPrice, o.AuxPrice) && OrderRef == o.OrderRef && OcaGroup == o.OcaGroup &&
               SameDouble(Filled, o.Filled) && Status == o.Status && ClientId == o.ClientId && Account == o.Account;
    }
};

}  // namespace vc::core::brokers
