#include "Ibkr/TwsOrders.h"

#include <string>

namespace vc::ibkr {

TwsContract TwsOrders::ContractFor(std::int32_t conId, std::string_view exchange) {
    TwsContract c;
    c.ConId = conId;
    c.Exchange = std::string(exchange);
    return c;
}

TwsOrder TwsOrders::ToTwsOrder(const core::brokers::IbOrderTicket& ticket, std::string_view account) {
    TwsOrder o;
    o.OrderId = ticket.OrderId;
    o.Action = ticket.Action;
    o.OrderType = ticket.OrderType;
    o.TotalQuantity = ticket.TotalQuantity;
    o.Tif = ticket.Tif;
    o.OutsideRth = ticket.OutsideRth;
    o.OrderRef = ticket.OrderRef;
    o.Transmit = true;
    if (ticket.OrderType == "LMT") o.LmtPrice = ticket.LmtPrice;
    if (ticket.OrderType == "STP") o.AuxPrice = ticket.AuxPrice;
    if (!ticket.OcaGroup.empty()) {
        o.OcaGroup = ticket.OcaGroup;
        o.OcaType = ticket.OcaType;
    }
    if (!account.empty()) o.Account = std::string(account);
    return o;
}

}  // namespace vc::ibkr
