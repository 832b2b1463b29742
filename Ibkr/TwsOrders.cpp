/*
 * Stateless translations between the routing's records and the TWS API's: tickets go out as
 * contracts and orders, while open-order and execution callbacks come back as routing records.
 * Amounts that the API holds as doubles are narrowed to 32-bit integers on the way in. An
 * execution time that does not parse is replaced, not passed on as an exception.
 */
#include "Ibkr/TwsOrders.h"

#include <chrono>
#include <exception>
#include <string>

#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Numeric.h"
#include "Ibkr/TwsTime.h"
#include "Ibkr/TwsProtocol.h"

namespace vc::ibkr {

using core::common::SaturateToInt32;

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
    // A type that is neither "LMT" nor "STP" leaves both prices at UnsetDouble, which goes out as
    // an empty field, not as a price of 0.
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

namespace vc::ibkr {

core::brokers::IbOpenOrder TwsOrders::ToOpenOrder(std::int32_t orderId, const TwsContract& contract,
                                                  const TwsOrder& order, const TwsOrderState& state) {
    core::brokers::IbOpenOrder o;
    o.OrderId = orderId;
    // The unsigned steps drop the high half and may turn the sign: 4294967301 becomes 5 and
    // 3000000000 becomes -1294967296. A 64-bit perm id must be narrowed the same way before it is
    // compared with this one.
    o.PermId = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(order.PermId)));
    o.ConId = contract.ConId;
    o.Action = order.Action;
    o.OrderType = order.OrderType;
    // The unset marker is the largest double, so it is caught before the conversion and read as 0.
    o.TotalQuantity = TwsProtocol::IsUnset(order.TotalQuantity) ? 0 : SaturateToInt32(order.TotalQuantity);
    o.LmtPrice = order.LmtPrice;
    o.AuxPrice = order.AuxPrice;
    o.OrderRef = order.OrderRef;
    o.OcaGroup = order.OcaGroup;
    // None of the callback's records holds a filled amount.
    o.Filled = 0;
    o.Status = state.Status.empty() ? std::string("Submitted") : state.Status;
    o.ClientId = order.ClientId;
    o.Account = order.Account;
    return o;
}

core::brokers::IbExecution TwsOrders::ToExecution(const TwsContract& contract, const TwsExecution& execution,
                                                  const core::common::TimeZone& zone) {
    core::brokers::IbExecution e;
    e.ExecId = execution.ExecId;
    e.OrderId = execution.OrderId;
    e.ConId = contract.ConId;
    e.Side = execution.Side;
    e.Shares = SaturateToInt32(execution.Shares);
    e.Price = execution.Price;
    // The catch keeps a bad time from losing the execution: its id, shares and price still reach
    // the caller.
    try {
        e.Time = TwsTime::ParseExecution(execution.Time, zone);
    } catch (...) {
        core::common::AppLog::Warning(
            fmt::format("La ejecución {} trae una hora que no se entiende ('{}'); se toma la hora actual",
                        execution.ExecId, execution.Time),
            std::current_exception());
        e.Time = {std::chrono::system_clock::now(), std::chrono::seconds(0)};
    }
    e.OrderRef = execution.OrderRef;
    e.Account = execution.AcctNumber;
    return e;
}

}  // namespace vc::ibkr
