#pragma once
// Order tickets of the routing as TWS contracts and orders.

#include <cstdint>
#include <string_view>

#include "Core/Brokers/Ib/IbExecution.h"
#include "Core/Brokers/Ib/IbOpenOrder.h"
#include "Core/Brokers/Ib/IbOrderTicket.h"
#include "Core/Common/TimeZones.h"
#include "Ibkr/TwsContract.h"
#include "Ibkr/TwsExecution.h"
#include "Ibkr/TwsOrder.h"
#include "Ibkr/TwsOrderState.h"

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

    // An openOrder callback as the routing's record: the quantity as a whole number, the perm id's
    // low 32 bits (the wire carries 64), filled 0, status "Submitted" when TWS sends none.
    static core::brokers::IbOpenOrder ToOpenOrder(std::int32_t orderId, const TwsContract& contract,
                                                  const TwsOrder& order, const TwsOrderState& state);

    // An execDetails callback as the routing's record: the shares as a whole number, the time read
    // in `zone` when it carries none of its own. A time that does not read is logged as a warning
    // with its text and becomes the current time.
    static core::brokers::IbExecution ToExecution(const TwsContract& contract, const TwsExecution& execution,
                                                  const core::common::TimeZone& zone);
};

}  // namespace vc::ibkr
