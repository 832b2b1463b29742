#pragma once
// A working-order book for the fake gateway: it takes the place and cancel requests of every client
// (answering each with the open order, or its cancellation as order status "Cancelled" and error
// 202), keeps the working orders as the answer to reqAllOpenOrders, and lets a test fill an order:
// the live execution, the order status and the new position go to every client, and the execution
// joins the answer to reqExecutions. A working order (a market order too: it works until the test
// says) may also fill whole or be refused by the exchange after TWS accepted it. Orders, fills and
// positions are of the account each order names (the desk's own by default), so that clients of
// several accounts share one desk; a change of an order that filled is refused with error 104, as
// TWS does. Installs the fake's request hook.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Support/FakeTws/FakeTwsGateway.h"

namespace vc::test {

class FakeTwsOrderDesk {
public:
    FakeTwsOrderDesk(FakeTwsGateway& fake, FakeContract contract, std::string account = "DU111111")
        : fake_(fake), contract_(std::move(contract)), account_(std::move(account)) {
        fake_.OnRequest([this](FakeTwsGateway::Connection& c, const FakeRequest& r) { OnRequest(c, r); });
    }

    // Working orders of every client (and those Add put there), by order id.
    std::vector<FakeOrder> Working() const {
        std::lock_guard lock(mutex_);
        std::vector<FakeOrder> orders;
        for (const auto& [id, o] : working_) orders.push_back(o);
        return orders;
    }

    // An order another client placed.
    void Add(FakeOrder order) {
        std::lock_guard lock(mutex_);
        working_[order.OrderId] = std::move(order);
        PublishLocked();
    }

    // The position of an account (the desk's own when empty) after a fill, as reqPositions answers
    // it beside the other accounts'; with `send`, also to every client now.
    void SetPosition(int quantity, double averagePrice, bool send, const std::string& account = {}) {
        FakePosition p{account.empty() ? account_ : account, contract_, std::to_string(quantity),
                       averagePrice * Multiplier()};
        std::vector<FakePosition> all;
        {
            std::lock_guard lock(mutex_);
            positions_[p.Account] = p;
            for (const auto& [name, position] : positions_) all.push_back(position);
        }
        fake_.SetPositions(all);
        if (send) fake_.SendToAll(FakeTwsFrames::Position(p));
    }

    // An execution as reqExecutions answers it from now on; with `live`, also sent to every client
    // (request id -1) with the order's status.
    void Fill(int orderId, const std::string& execId, const std::string& side, int shares, double price,
              const std::string& orderRef, bool live, const std::string& account = {}) {
        FakeExecution e;
        e.OrderId = orderId;
        e.Contract = contract_;
        e.ExecId = execId;
        e.Account = account.empty() ? account_ : account;
        e.Side = side;
        e.Shares = std::to_string(shares);
        e.Price = price;
        e.OrderRef = orderRef;
        {
            std::lock_guard lock(mutex_);
            e.Time = "20240301-14:30:0" + std::to_string(executions_.size() % 10);
            executions_.push_back(e);
            fake_.SetExecutions(executions_);
        }
        if (live) fake_.SendToAll(FakeTwsFrames::ExecDetails(200, -1, e));
    }

    // A working order fills whole: its order status "Filled", then the live execution, go to every
    // client. The position is the test's to send (SetPosition). The order as it filled (its size
    // the latest a client gave it); none when it was not working.
    std::optional<FakeOrder> FillWorking(int orderId, const std::string& execId, double price) {
        FakeOrder order;
        {
            std::lock_guard lock(mutex_);
            const auto it = working_.find(orderId);
            if (it == working_.end()) return std::nullopt;
            order = it->second;
            working_.erase(it);
            filled_.insert(orderId);
            PublishLocked();
        }
        fake_.SendToAll(FakeTwsFrames::OrderStatus(orderId, "Filled", order.TotalQuantity, "0", price, order.PermId, 0,
                                                   price, order.ClientId));
        Fill(orderId, execId, order.Action == "BUY" ? "BOT" : "SLD", std::stoi(order.TotalQuantity), price,
             order.OrderRef, true, order.Account);
        return order;
    }

    // The exchange refuses a working order TWS had accepted: the error `code` with the exchange's
    // words, then its order status "Inactive", go to every client.
    void Refuse(int orderId, int code, const std::string& text) {
        FakeOrder order;
        {
            std::lock_guard lock(mutex_);
            const auto it = working_.find(orderId);
            if (it == working_.end()) return;
            order = it->second;
            working_.erase(it);
            PublishLocked();
        }
        fake_.SendError(orderId, code, text);
        fake_.SendToAll(FakeTwsFrames::OrderStatus(orderId, "Inactive", "0", order.TotalQuantity, 0, order.PermId, 0, 0,
                                                   order.ClientId));
    }

private:
    double Multiplier() const { return contract_.Multiplier.empty() ? 1 : std::stod(contract_.Multiplier); }

    void PublishLocked() {
        std::vector<FakeOrder> orders;
        for (const auto& [id, o] : working_) orders.push_back(o);
        fake_.SetOpenOrders(orders);
    }

    void OnRequest(FakeTwsGateway::Connection& c, const FakeRequest& r) {
        const auto field = [&](std::size_t i) { return i < r.Fields.size() ? r.Fields[i] : std::string(); };
        if (r.Id() == 3) {  // placeOrder: id, contract (12), secIdType, secId, action, quantity, type, lmt, aux,
                            // tif, oca group, account, openClose, origin, orderRef, …
            FakeOrder o;
            o.OrderId = std::stoi(field(1));
            o.Contract = contract_;
            o.Action = field(16);
            o.TotalQuantity = field(17);
            o.OrderType = field(18);
            o.LmtPrice = field(19);
            o.AuxPrice = field(20);
            o.Tif = field(21);
            o.OcaGroup = field(22);
            o.OcaType = o.OcaGroup.empty() ? 0 : 2;
            o.Account = field(23).empty() ? account_ : field(23);
            o.OrderRef = field(26);
            o.ClientId = r.ClientId;
            o.PermId = 880000 + o.OrderId;
            {
                std::lock_guard lock(mutex_);
                // As TWS does: a filled order takes no change.
                if (filled_.contains(o.OrderId))
                    return c.Send(FakeTwsFrames::Error(o.OrderId, 104, "Cannot modify a filled order"));
                working_[o.OrderId] = o;
                PublishLocked();
            }
            c.Send(FakeTwsFrames::OpenOrder(c.Version(), o));
        } else if (r.Id() == 4) {  // cancelOrder: id, …
            const int id = std::stoi(field(1));
            {
                std::lock_guard lock(mutex_);
                if (working_.erase(id) == 0) return c.Send(FakeTwsFrames::Error(id, 10147, "Order not found"));
                PublishLocked();
            }
            c.Send(FakeTwsFrames::OrderStatus(id, "Cancelled", "0", "0", 0, 880000 + id, 0, 0, c.ClientId()));
            c.Send(FakeTwsFrames::Error(id, 202, "Order Canceled - reason:"));
        }
    }

    FakeTwsGateway& fake_;
    const FakeContract contract_;
    const std::string account_;
    mutable std::mutex mutex_;
    std::map<int, FakeOrder> working_;
    std::vector<FakeExecution> executions_;
    std::map<std::string, FakePosition> positions_;  // by account
    std::set<int> filled_;                           // orders FillWorking filled
};

}  // namespace vc::test
