#pragma once
// What the Interactive Brokers order routing needs of a TWS link. The answers (order status, open
// orders, executions, positions, errors) reach the routers through their own callback set.

#include <cstdint>

#include "Core/Brokers/Ib/IbOrderTicket.h"

namespace vc::core::brokers {

class IIbGateway {
public:
    virtual ~IIbGateway() = default;

    // A fresh order id on every call. Fails with the link's not-connected error ("Sin conexión con
    // el IB Gateway") while the link is down.
    virtual std::int32_t NextOrderId() = 0;

    // Sends the ticket as an order for ConId on its exchange (the link's when empty), for the
    // link's account when it knows one. A ticket whose OrderId is working modifies that order.
    virtual void PlaceOrder(const IbOrderTicket& ticket) = 0;

    // Asks TWS to cancel the order; the outcome arrives later as an order status or an error.
    virtual void CancelOrder(std::int32_t orderId) = 0;

    // Every open order of the account, whichever client placed it, then an end-of-list callback.
    virtual void RequestAllOpenOrders() = 0;

    // The account's executions that TWS still holds, delivered as one list at the end (or a
    // failed execution sync when TWS answers with an error).
    virtual void RequestExecutions() = 0;
};

}  // namespace vc::core::brokers
