#pragma once
// A working-order book for the fake gateway, doing what the real gateway does where money depends
// on it. It takes the place, change and cancel requests of every client: a new order is answered
// with its open order and status (or refused, when the test says so), a change with the changed
// open order, a cancel with status "Cancelled" and error 202 (10148 for an order that filled,
// 10147 for another that is not working); an order sent again under the id of a finished one is refused (104 when it filled, 103
// otherwise). It keeps the working orders, with their fills, as the answer to reqAllOpenOrders (each
// followed by its status), the account's position as the answer to reqPositions and the executions
// as the answer to reqExecutions.
//
// A test fills orders: whole or in part, at a price, with the position, the order status and the
// live execution sent in the wire order it chooses, or not sent at all (the link is down). A fill
// in a one-cancels-all group of type 2 (reduce with block) takes what filled from the group's other
// orders, an order brought to nothing being cancelled (status "Cancelled" and error 202). Market orders fill at once while the market
// is open, or work until the test fills them. A change that brings an order's total to its fills or
// below is what the real gateway turns into a finished or refused order: it is recorded as a fault.
// Orders, fills and positions are of the account each order names (the desk's own by default), so
// that clients of several accounts share one desk. Installs the fake's request hook.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Support/FakeTws/FakeTwsGateway.h"

namespace vc::test {

class FakeTwsOrderDesk {
public:
    // In which order the gateway tells a fill: the position report, the order status and the
    // execution; with GroupFirst the group's reduced orders come before the fill is told; with
    // ExecutionLate the position report and the status come first and the live execution only after
    // the next answer to a client's request for the day's executions (which lists it).
    enum class Wire { StatusFirst, PositionFirst, ExecutionFirst, GroupFirst, ExecutionLate };
    // A refusal: error code and text.
    using Refusal = std::pair<int, std::string>;

    FakeTwsOrderDesk(FakeTwsGateway& fake, FakeContract contract, std::string account = "DU111111")
        : fake_(fake), contract_(std::move(contract)), account_(std::move(account)) {
        fake_.OnRequest([this](FakeTwsGateway::Connection& c, const FakeRequest& r) { OnRequest(c, r); });
    }
    // A request still arriving (the gateway goes after the desk) finds no desk to run.
    ~FakeTwsOrderDesk() { fake_.OnRequest(nullptr); }
    FakeTwsOrderDesk(const FakeTwsOrderDesk&) = delete;
    FakeTwsOrderDesk& operator=(const FakeTwsOrderDesk&) = delete;

    // Working orders of every client (and those Add put there), by order id; TotalQuantity and
    // Filled as the gateway holds them.
    std::vector<FakeOrder> Working() const {
        std::lock_guard lock(mutex_);
        std::vector<FakeOrder> orders;
        for (const auto& [id, o] : working_) orders.push_back(o);
        return orders;
    }

    // Contracts still to fill of a working order.
    static int Remaining(const FakeOrder& o) { return std::stoi(o.TotalQuantity) - FilledOf(o); }
    static int FilledOf(const FakeOrder& o) { return o.Filled.empty() ? 0 : std::stoi(o.Filled); }

    // Contracts an order has filled, working or finished.
    int Filled(int orderId) const {
        std::lock_guard lock(mutex_);
        const auto it = working_.find(orderId);
        if (it != working_.end()) return FilledOf(it->second);
        const auto done = finished_.find(orderId);
        return done != finished_.end() ? done->second : 0;
    }

    // An account's position in the contract as the gateway holds it (the desk's own when empty).
    int Position(const std::string& account = {}) const {
        std::lock_guard lock(mutex_);
        const auto it = held_.find(account.empty() ? account_ : account);
        return it == held_.end() ? 0 : it->second.Quantity;
    }

    // The average price of an account's position (the desk's own when empty), 0 when flat.
    double AveragePrice(const std::string& account = {}) const {
        std::lock_guard lock(mutex_);
        const auto it = held_.find(account.empty() ? account_ : account);
        return it == held_.end() ? 0 : it->second.Average;
    }

    // Called as a working order's change arrives, with the order before it and the account's
    // position then (under the desk's lock: it must not call the desk).
    void OnChange(std::function<void(const FakeOrder& working, const FakeOrder& sent, int position)> changed) {
        std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }

    // Called as a new order arrives, before it is answered (under the desk's lock: it must not call
    // the desk).
    void OnPlaced(std::function<void(const FakeOrder& placed)> placed) {
        std::lock_guard lock(mutex_);
        placed_ = std::move(placed);
    }

    // What the desk saw a client do that the real gateway would not take as meant.
    std::vector<std::string> Faults() const {
        std::lock_guard lock(mutex_);
        return faults_;
    }

    // From now on a request for the day's executions is answered only by AnswerHeldLists, with the
    // list as it stood when the request came (a gateway that answers after fills since).
    void HoldExecutionLists() {
        fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 7; });
        std::lock_guard lock(mutex_);
        holdingLists_ = true;
    }
    std::size_t HeldLists() const {
        std::lock_guard lock(mutex_);
        return heldLists_.size();
    }
    // The held requests' answers go out; the next requests are answered at once again.
    void AnswerHeldLists() {
        fake_.LeaveUnanswered(nullptr);
        std::lock_guard lock(mutex_);
        holdingLists_ = false;
        for (const std::vector<FakeFields>& answer : std::exchange(heldLists_, {}))
            for (const FakeFields& f : answer) fake_.SendToAll(f);
    }

    // The next request for the day's executions is answered with every row but the last at once;
    // the last and the end come as the next such request arrives (that one answered whole after
    // it), or at ReleaseCutList: an answer still being read when another request goes out.
    void CutNextExecutionList() {
        fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 7; });
        std::lock_guard lock(mutex_);
        cutting_ = true;
    }
    // The cut answer's first part went out; its rest waits.
    bool ListCut() const {
        std::lock_guard lock(mutex_);
        return !cutRest_.empty();
    }
    // The next answer is still to be cut, or its rest still waits.
    bool Cutting() const {
        std::lock_guard lock(mutex_);
        return cutting_;
    }
    // Whatever the cut answer still holds goes out; the next requests are answered at once again.
    void ReleaseCutList() {
        std::lock_guard lock(mutex_);
        if (!cutting_) return;
        cutting_ = false;
        fake_.LeaveUnanswered(nullptr);
        for (const FakeFields& f : std::exchange(cutRest_, {})) fake_.SendToAll(f);
        for (const FakeFields& f : std::exchange(late_, {})) fake_.SendToAll(f);
    }

    // An order another client placed.
    void Add(FakeOrder order) {
        std::lock_guard lock(mutex_);
        if (order.Filled.empty()) order.Filled = "0";
        fake_.UseOrderId(order.OrderId);
        working_[order.OrderId] = std::move(order);
        PublishLocked();
    }

    // The position of an account (the desk's own when empty) after a fill, as reqPositions answers
    // it beside the other accounts'; with `send`, also to every client now.
    void SetPosition(int quantity, double averagePrice, bool send, const std::string& account = {}) {
        std::lock_guard lock(mutex_);
        const std::string& name = account.empty() ? account_ : account;
        held_[name] = {quantity, averagePrice};
        PublishLocked();
        if (send) fake_.SendToAll(PositionFrameLocked(name));
    }

    // An execution of an order the desk does not hold (another client's), as reqExecutions
    // answers it from now on; with `live`, also sent to every client (request id -1). The position
    // is the test's to set.
    void Fill(int orderId, const std::string& execId, const std::string& side, int shares, double price,
              const std::string& orderRef, bool live, const std::string& account = {}) {
        std::lock_guard lock(mutex_);
        const FakeExecution e =
            RecordLocked(orderId, execId, side, shares, price, orderRef, 0, account.empty() ? account_ : account);
        if (live) fake_.SendToAll(FakeTwsFrames::ExecDetails(200, -1, e));
    }

    // A working order fills whole: its order status "Filled", then the live execution, go to every
    // client. The position is the test's to send (SetPosition). The order as it filled (its size
    // the latest a client gave it); none when it was not working.
    std::optional<FakeOrder> FillWorking(int orderId, const std::string& execId, double price) {
        std::lock_guard lock(mutex_);
        const auto it = working_.find(orderId);
        if (it == working_.end()) return std::nullopt;
        const FakeOrder order = it->second;
        ended_.insert(orderId);
        filledWhole_.insert(orderId);
        finished_[orderId] = std::stoi(order.TotalQuantity);
        working_.erase(it);
        PublishLocked();
        fake_.SendToAll(FakeTwsFrames::OrderStatus(orderId, "Filled", order.TotalQuantity, "0", price, order.PermId, 0,
                                                   price, order.ClientId));
        const FakeExecution e = RecordLocked(orderId, execId, order.Action == "BUY" ? "BOT" : "SLD",
                                             std::stoi(order.TotalQuantity), price, order.OrderRef, order.ClientId,
                                             order.Account);
        fake_.SendToAll(FakeTwsFrames::ExecDetails(200, -1, e));
        return order;
    }

    // A working order fills `shares` (at most what it has left) at `price`: the desk's position
    // follows, the group's other orders are reduced, and the clients hear it in `wire` order, or
    // nothing with `live` false (the link is down: they find it in the lists they ask for). The
    // contracts filled; 0 when the order is not working.
    int Execute(int orderId, int shares, double price, Wire wire = Wire::StatusFirst, bool live = true) {
        std::lock_guard lock(mutex_);
        return ExecuteLocked(orderId, shares, price, wire, live);
    }

    // An order of another client of the account fills: the position follows.
    void ExternalFill(const std::string& side, int shares, double price, bool live = true) {
        std::lock_guard lock(mutex_);
        const FakeExecution e = RecordLocked(999, NextExecIdLocked(), side, shares, price, "", 99, account_);
        MoveLocked(side == "BOT" ? shares : -shares, price, account_);
        PublishLocked();
        if (!live) return;
        fake_.SendToAll(FakeTwsFrames::ExecDetails(200, -1, e));
        fake_.SendToAll(PositionFrameLocked(account_));
    }

    // The last live execution sent once more (the gateway repeats itself).
    void RepeatLastExecution() {
        std::lock_guard lock(mutex_);
        if (!executions_.empty()) fake_.SendToAll(FakeTwsFrames::ExecDetails(200, -1, executions_.back()));
    }

    // The market trades at `price`: every working order it reaches fills whole there (a limit at
    // or better, a stop at or through its trigger, a market order while the market is open), one
    // after the other in order-id order, each reducing its group first.
    std::vector<int> TradeAt(double price, Wire wire = Wire::StatusFirst, bool live = true) {
        std::lock_guard lock(mutex_);
        std::vector<int> filled;
        for (bool any = true; any;) {
            any = false;
            for (const auto& [key, o] : working_) {
                if (!Reaches(o, price)) continue;
                const int id = key;  // the fill may take the order out of the book
                ExecuteLocked(id, Remaining(o), price, wire, live);
                filled.push_back(id);
                any = true;
                break;
            }
        }
        return filled;
    }

    // While open, a market order fills whole at the market price as soon as it is placed, told in
    // `wire` order; with `beforeAnswer`, before any open order or status of it (the gateway tells
    // the fill first). While closed it works until the test fills it.
    void SetMarket(bool open, double price, Wire wire = Wire::StatusFirst, bool beforeAnswer = false) {
        std::lock_guard lock(mutex_);
        marketOpen_ = open;
        marketPrice_ = price;
        marketWire_ = wire;
        fillBeforeAnswer_ = beforeAnswer;
    }

    // The order fills whole at `price`, told in `wire` order, when its next cancel reaches the
    // gateway (the market opened as the cancel was on its way): the cancel is then answered as one
    // of a filled order.
    void FillBeforeItsCancel(int orderId, double price, Wire wire = Wire::StatusFirst) {
        std::lock_guard lock(mutex_);
        fillBeforeCancel_[orderId] = {price, wire};
    }

    // The next order placed matching `which` is refused at once with the refusal.
    void RefuseNext(std::function<bool(const FakeOrder&)> which, Refusal refusal) {
        std::lock_guard lock(mutex_);
        refuseNext_ = std::move(which);
        refusal_ = std::move(refusal);
    }

    // The size of a working order changed without a fill (from the gateway's own window): every
    // client hears the new open order.
    void ChangeSize(int orderId, int total) {
        std::lock_guard lock(mutex_);
        const auto it = working_.find(orderId);
        if (it == working_.end()) return;
        it->second.TotalQuantity = std::to_string(total);
        PublishLocked();
        fake_.SendToAll(FakeTwsFrames::OpenOrder(200, it->second));
        fake_.SendToAll(StatusFrame(it->second, it->second.Status, 0));
    }

    // The gateway cancels a working order on its own (a day order at the session's end, its own
    // window): status "Cancelled" and error 202 go to every client, or nothing with `live` false
    // (the link is down: the clients find it gone from the lists they ask for).
    void CancelOnItsOwn(int orderId, bool live = true) {
        std::lock_guard lock(mutex_);
        const auto it = working_.find(orderId);
        if (it == working_.end()) return;
        const FakeOrder order = it->second;
        ended_.insert(orderId);
        working_.erase(it);
        PublishLocked();
        if (!live) return;
        fake_.SendToAll(StatusFrame(order, "Cancelled", 0));
        fake_.SendToAll(FakeTwsFrames::Error(orderId, 202, "Order Canceled - reason:"));
    }

    // The exchange refuses a working order TWS had accepted: the error `code` with the exchange's
    // words, then its order status "Inactive", go to every client.
    void Refuse(int orderId, int code, const std::string& text) {
        std::lock_guard lock(mutex_);
        const auto it = working_.find(orderId);
        if (it == working_.end()) return;
        const FakeOrder order = it->second;
        ended_.insert(orderId);
        working_.erase(it);
        PublishLocked();
        fake_.SendError(orderId, code, text);
        fake_.SendToAll(FakeTwsFrames::OrderStatus(orderId, "Inactive", order.Filled, "0", 0, order.PermId, 0, 0,
                                                   order.ClientId));
    }

private:
    double Multiplier() const { return contract_.Multiplier.empty() ? 1 : std::stod(contract_.Multiplier); }

    static double Number(const std::string& text) { return text.empty() ? 0 : std::stod(text); }

    bool Reaches(const FakeOrder& o, double price) const {
        const bool buy = o.Action == "BUY";
        if (o.OrderType == "MKT") return marketOpen_;
        if (o.OrderType == "LMT") return buy ? price <= Number(o.LmtPrice) : price >= Number(o.LmtPrice);
        return buy ? price >= Number(o.AuxPrice) : price <= Number(o.AuxPrice);
    }

    FakePosition PositionOfLocked(const std::string& account) const {
        const auto it = held_.find(account);
        const Held held = it == held_.end() ? Held{} : it->second;
        return FakePosition{account, contract_, std::to_string(held.Quantity), held.Average * Multiplier()};
    }
    FakeFields PositionFrameLocked(const std::string& account) const {
        return FakeTwsFrames::Position(PositionOfLocked(account));
    }

    void PublishLocked() {
        std::vector<FakeOrder> orders;
        for (const auto& [id, o] : working_) orders.push_back(o);
        fake_.SetOpenOrders(orders);
        std::vector<FakePosition> positions{PositionOfLocked(account_)};
        for (const auto& [account, held] : held_)
            if (account != account_) positions.push_back(PositionOfLocked(account));
        fake_.SetPositions(positions);
    }

    std::string NextExecIdLocked() { return "D." + std::to_string(++execCount_); }

    FakeExecution RecordLocked(int orderId, const std::string& execId, const std::string& side, int shares,
                               double price, const std::string& orderRef, int clientId, const std::string& account) {
        FakeExecution e;
        e.OrderId = orderId;
        e.Contract = contract_;
        e.ExecId = execId;
        e.Account = account;
        e.Side = side;
        e.Shares = std::to_string(shares);
        e.Price = price;
        e.OrderRef = orderRef;
        e.ClientId = clientId;
        const std::size_t n = executions_.size();
        e.Time = "20240301-14:" + std::string(n / 60 % 60 < 10 ? "0" : "") + std::to_string(n / 60 % 60) + ":" +
                 std::string(n % 60 < 10 ? "0" : "") + std::to_string(n % 60);
        executions_.push_back(e);
        fake_.SetExecutions(executions_);
        return e;
    }

    // An account's position after a signed fill, with its average as the gateway keeps it.
    void MoveLocked(int signedShares, double price, const std::string& account) {
        Held& held = held_[account];
        const int before = held.Quantity;
        const int after = before + signedShares;
        if (before == 0 || (before > 0) == (signedShares > 0)) {
            held.Average = (held.Average * std::abs(before) + price * std::abs(signedShares)) / std::abs(after);
        } else if (after == 0) {
            held.Average = 0;
        } else if ((after > 0) != (before > 0)) {
            held.Average = price;
        }
        held.Quantity = after;
    }

    FakeFields StatusFrame(const FakeOrder& o, const std::string& status, double lastPrice) const {
        return FakeTwsFrames::OrderStatus(o.OrderId, status, o.Filled, std::to_string(Remaining(o)), lastPrice,
                                          o.PermId, 0, lastPrice, o.ClientId);
    }

    int ExecuteLocked(int orderId, int shares, double price, Wire wire, bool live) {
        const auto it = working_.find(orderId);
        if (it == working_.end()) return 0;
        FakeOrder& o = it->second;
        shares = std::min(shares, Remaining(o));
        if (shares <= 0) return 0;
        o.Filled = std::to_string(FilledOf(o) + shares);
        const bool done = Remaining(o) == 0;
        const FakeOrder filler = o;
        const FakeExecution e = RecordLocked(orderId, NextExecIdLocked(), o.Action == "BUY" ? "BOT" : "SLD", shares,
                                             price, o.OrderRef, o.ClientId, o.Account);
        MoveLocked(o.Action == "BUY" ? shares : -shares, price, o.Account);
        finished_[orderId] = FilledOf(o);
        if (done) {
            ended_.insert(orderId);
            filledWhole_.insert(orderId);
            working_.erase(it);
        }
        // Reduce with block: the group's other orders lose what this one filled.
        std::vector<FakeFields> group;
        if (!filler.OcaGroup.empty() && filler.OcaType == 2) {
            for (auto other = working_.begin(); other != working_.end();) {
                FakeOrder& x = other->second;
                if (x.OcaGroup != filler.OcaGroup || x.OrderId == orderId) {
                    ++other;
                    continue;
                }
                const int left = std::max(0, Remaining(x) - shares);
                x.TotalQuantity = std::to_string(FilledOf(x) + left);
                if (left == 0) {
                    group.push_back(StatusFrame(x, "Cancelled", 0));
                    group.push_back(FakeTwsFrames::Error(x.OrderId, 202, "Order Canceled - reason:"));
                    ended_.insert(x.OrderId);
                    other = working_.erase(other);
                } else {
                    group.push_back(FakeTwsFrames::OpenOrder(200, x));
                    group.push_back(StatusFrame(x, x.Status, 0));
                    ++other;
                }
            }
        }
        PublishLocked();
        if (!live) return shares;
        const FakeFields status = StatusFrame(filler, done ? "Filled" : "Submitted", price);
        const FakeFields execution = FakeTwsFrames::ExecDetails(200, -1, e);
        const FakeFields position = PositionFrameLocked(filler.Account);
        std::vector<FakeFields> frames;
        switch (wire) {
            case Wire::StatusFirst:
            case Wire::GroupFirst: frames = {status, execution}; break;
            case Wire::PositionFirst: frames = {position, status, execution}; break;
            case Wire::ExecutionFirst: frames = {execution, status}; break;
            case Wire::ExecutionLate:
                frames = {position, status};
                late_.push_back(execution);
                break;
        }
        frames.insert(wire == Wire::GroupFirst ? frames.begin() : frames.end(), group.begin(), group.end());
        if (wire != Wire::PositionFirst && wire != Wire::ExecutionLate) frames.push_back(position);
        for (const FakeFields& f : frames) fake_.SendToAll(f);
        return shares;
    }

    void OnRequest(FakeTwsGateway::Connection& c, const FakeRequest& r) {
        const auto field = [&](std::size_t i) { return i < r.Fields.size() ? r.Fields[i] : std::string(); };
        std::lock_guard lock(mutex_);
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
            o.Filled = "0";
            const auto working = working_.find(o.OrderId);
            if (working != working_.end()) return Change(c, working->second, o);
            // An id that is finished is never an order again.
            if (ended_.contains(o.OrderId)) {
                const bool filled = finished_.contains(o.OrderId);
                return c.Send(FakeTwsFrames::Error(o.OrderId, filled ? 104 : 103,
                                                   filled ? "Cannot modify a filled order" : "Duplicate order id"));
            }
            if (refuseNext_ && refuseNext_(o)) {
                refuseNext_ = nullptr;
                return c.Send(FakeTwsFrames::Error(o.OrderId, refusal_.first, refusal_.second));
            }
            working_[o.OrderId] = o;
            PublishLocked();
            if (placed_) placed_(o);
            const bool fillsNow = o.OrderType == "MKT" && marketOpen_;
            if (fillsNow && fillBeforeAnswer_) {
                ExecuteLocked(o.OrderId, Remaining(o), marketPrice_, marketWire_, true);
                return;
            }
            c.Send(FakeTwsFrames::OpenOrder(c.Version(), o));
            c.Send(StatusFrame(o, o.Status, 0));
            if (fillsNow) ExecuteLocked(o.OrderId, Remaining(o), marketPrice_, marketWire_, true);
        } else if (r.Id() == 4) {  // cancelOrder: id, …
            const int id = std::stoi(field(1));
            if (const auto fills = fillBeforeCancel_.find(id); fills != fillBeforeCancel_.end()) {
                const auto [price, wire] = fills->second;
                fillBeforeCancel_.erase(fills);
                const auto it = working_.find(id);
                if (it != working_.end()) ExecuteLocked(id, Remaining(it->second), price, wire, true);
            }
            const auto it = working_.find(id);
            if (it == working_.end() && filledWhole_.contains(id))
                return c.Send(FakeTwsFrames::Error(
                    id, 10148, "OrderId " + std::to_string(id) + " that needs to be cancelled cannot be cancelled, state: Filled."));
            if (it == working_.end()) return c.Send(FakeTwsFrames::Error(id, 10147, "Order not found"));
            const FakeOrder o = it->second;
            ended_.insert(id);
            working_.erase(it);
            PublishLocked();
            c.Send(StatusFrame(o, "Cancelled", 0));
            c.Send(FakeTwsFrames::Error(id, 202, "Order Canceled - reason:"));
        } else if (r.Id() == 7 && holdingLists_) {  // reqExecutions: its answer, as of now, waits
            const int requestId = std::stoi(field(2));
            std::vector<FakeFields> answer;
            for (const FakeExecution& e : executions_) answer.push_back(FakeTwsFrames::ExecDetails(c.Version(), requestId, e));
            answer.push_back(FakeTwsFrames::ExecDetailsEnd(requestId));
            heldLists_.push_back(std::move(answer));
        } else if (r.Id() == 7 && cutting_) {  // reqExecutions while an answer is cut
            const int requestId = std::stoi(field(2));
            if (cutRest_.empty()) {
                for (std::size_t i = 0; i + 1 < executions_.size(); ++i)
                    c.Send(FakeTwsFrames::ExecDetails(c.Version(), requestId, executions_[i]));
                if (!executions_.empty())
                    cutRest_.push_back(FakeTwsFrames::ExecDetails(c.Version(), requestId, executions_.back()));
                cutRest_.push_back(FakeTwsFrames::ExecDetailsEnd(requestId));
                return;
            }
            // The next request: the cut answer ends, then this one is answered whole.
            cutting_ = false;
            fake_.LeaveUnanswered(nullptr);
            for (const FakeFields& f : std::exchange(cutRest_, {})) c.Send(f);
            for (const FakeExecution& e : executions_) c.Send(FakeTwsFrames::ExecDetails(c.Version(), requestId, e));
            c.Send(FakeTwsFrames::ExecDetailsEnd(requestId));
            for (const FakeFields& f : std::exchange(late_, {})) fake_.SendToAll(f);
        } else if (r.Id() == 7) {  // reqExecutions, answered: the live executions held back come now
            for (const FakeFields& f : std::exchange(late_, {})) fake_.SendToAll(f);
        }
    }

    // A working order sent again: its new size and prices (its group and side stay).
    void Change(FakeTwsGateway::Connection& c, FakeOrder& working, const FakeOrder& sent) {
        if (changed_) {
            const auto held = held_.find(account_);
            changed_(working, sent, held == held_.end() ? 0 : held->second.Quantity);
        }
        const int total = std::stoi(sent.TotalQuantity);
        const int filled = FilledOf(working);
        if (total <= filled) {
            faults_.push_back("orden #" + std::to_string(working.OrderId) + ": total " + std::to_string(total) +
                              " con " + std::to_string(filled) + " ya ejecutados");
            if (total < filled)
                return c.Send(FakeTwsFrames::Error(working.OrderId, 10149,
                                                   "Order size cannot be below the filled quantity"));
            // Nothing left to work: the order is done.
            working.TotalQuantity = sent.TotalQuantity;
            const FakeOrder done = working;
            ended_.insert(working.OrderId);
            working_.erase(working.OrderId);
            PublishLocked();
            return c.Send(StatusFrame(done, "Filled", 0));
        }
        working.TotalQuantity = sent.TotalQuantity;
        working.LmtPrice = sent.LmtPrice;
        working.AuxPrice = sent.AuxPrice;
        PublishLocked();
        c.Send(FakeTwsFrames::OpenOrder(c.Version(), working));
        c.Send(StatusFrame(working, working.Status, 0));
    }

    FakeTwsGateway& fake_;
    const FakeContract contract_;
    const std::string account_;
    mutable std::mutex mutex_;
    std::map<int, FakeOrder> working_;
    std::vector<FakeExecution> executions_;
    std::vector<std::string> faults_;
    std::map<int, int> finished_;  // fills of every order that filled, by id
    std::set<int> ended_;          // ids of orders no longer working
    std::set<int> filledWhole_;    // ids of orders that ended filled
    std::map<int, std::pair<double, Wire>> fillBeforeCancel_;  // orders that fill as their cancel arrives
    std::vector<FakeFields> late_;  // live executions held until the day's executions are next answered
    bool holdingLists_ = false;
    bool cutting_ = false;            // the next answer to a request for the day's executions is cut
    std::vector<FakeFields> cutRest_;  // the cut answer's last row and end, held
    std::vector<std::vector<FakeFields>> heldLists_;  // answers to requests for the day's executions, held
    struct Held {
        int Quantity = 0;
        double Average = 0;
    };
    std::map<std::string, Held> held_;  // by account
    int execCount_ = 0;
    bool marketOpen_ = false;
    double marketPrice_ = 0;
    Wire marketWire_ = Wire::StatusFirst;
    bool fillBeforeAnswer_ = false;
    std::function<bool(const FakeOrder&)> refuseNext_;
    std::function<void(const FakeOrder&, const FakeOrder&, int)> changed_;
    std::function<void(const FakeOrder&)> placed_;
    Refusal refusal_;
};

}  // namespace vc::test
