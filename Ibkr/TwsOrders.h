#pragma once
// Order tickets of the routing as TWS contracts and orders.

#include <cstdint>
#include <string_view>

#include "Core/Brokers/Ib/IbOrderTicket.h"
#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsOrder.h"

namespace vc::ibkr {

class TwsOrders {
public:
    // A contract with only the contract id and the exchange set.
    static TwsContract ContractFor(std::int32_t conId, std::string_view exchange);

    // Order id, action, order type, quantity, time in force, outside-hours flag and reference
    // copied, transmit set; the limit price only for "LMT", the aux price only for "STP"; the OCA
    // group and type only when the ticket has a group; the account only when not empty. Every
    // other field keeps the API's default.
    static TwsOrder ToTwsOrder(const core::brokers::IbOrderTicket& ticket, std::string_view account);
};

}  // namespace vc::ibkr
