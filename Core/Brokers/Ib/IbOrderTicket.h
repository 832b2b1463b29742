#pragma once
// An order as the program sends it to TWS. Changes are made on a copy; sending a ticket again with
// the same OrderId modifies the working order.

#include <cstdint>
#include <string>

#include "Core/Brokers/Side.h"

namespace vc::core::brokers {

struct IbOrderTicket {
    std::int32_t OrderId = 0;        // drawn from IIbGateway::NextOrderId, kept for the order's life
    std::int32_t ConId = 0;          // TWS contract id of the traded future
    std::string Action;              // "BUY" or "SELL"
    std::string OrderType;           // "LMT", "STP" or "MKT"
    std::int32_t TotalQuantity = 0;  // the filled part included
    double LmtPrice = 0;             // of an "LMT" order, else 0
    double AuxPrice = 0;             // trigger of an "STP" order, else 0
    std::string OrderRef;
    std::string Tif = "DAY";
    bool OutsideRth = true;
    std::string OcaGroup;      // empty: no one-cancels-all group
    std::int32_t OcaType = 0;  // 2 whenever OcaGroup is not empty
    std::string Exchange;      // empty: the link's configured exchange

    // Buy when Action is exactly "BUY", Sell for any other text.
    brokers::Side Side() const noexcept { return Action == "BUY" ? brokers::Side::Buy : brokers::Side::Sell; }
    bool IsLimit() const noexcept { return OrderType == "LMT"; }
    double Price() const noexcept { return IsLimit() ? LmtPrice : AuxPrice; }

    // Ordinal text comparison; NaN equals NaN.
    bool operator==(const IbOrderTicket& o) const noexcept;

    // "IbOrderTicket { OrderId = 7, ConId = …, …, Side = Buy, IsLimit = True, Price = 4500.25 }"
    std::string ToString() const;
};

}  // namespace vc::core::brokers
