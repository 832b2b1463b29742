#include "Core/Brokers/Ib/IbOrderRouter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "Core/Brokers/BreakEvenPlanner.h"
#include "Core/Brokers/Ib/BrokerRejectionReason.h"
#include "Core/Brokers/Ib/IbOrderRefs.h"
#include "Core/Brokers/OrderChecks.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::brokers {

using common::AppLog;

namespace {

std::int64_t Nanos(std::chrono::seconds s) { return std::chrono::nanoseconds(s).count(); }

// A price in the log's orders: the general format of the Spanish culture.
std::string PriceText(double price) { return common::FormatNumber(price, "G", common::NumberCulture::Spanish); }

OrderKind KindOf(std::string_view orderType) {
    if (orderType == "MKT") return OrderKind::Market;
    if (orderType == "LMT") return OrderKind::Limit;
    return OrderKind::Stop;
}

bool IsLimitOrStop(std::string_view orderType) { return orderType == "LMT" || orderType == "STP"; }

}  // namespace

IbOrderRouter::IbOrderRouter(std::shared_ptr<IIbGateway> gateway, std::string account, std::int32_t clientId,
                             std::int32_t conId, double pointValue, double tickSize, Publish publish,
                             std::int32_t maxQuantity, std::int32_t initialPosition, double initialAvgCost,
                             std::string symbol, std::string exchange, std::shared_ptr<common::MonotonicClock> clock,
                             std::shared_ptr<IbExitClaims> exitClaims)
    : gateway_(std::move(gateway)),
      account_(std::move(account)),
      clientId_(clientId),
      conId_(conId),
      exchange_(std::move(exchange)),
      symbol_(std::move(symbol)),
      pointValue_(pointValue),
      tickSize_(tickSize),
      publish_(std::move(publish)),
      maxQuantity_(maxQuantity),
      clock_(clock ? std::move(clock) : common::MonotonicClock::Steady()),
      exitClaims_(std::move(exitClaims)),
      positionQuantity_(initialPosition),
      positionAvgCost_(initialAvgCost) {
    shadow_.Align(initialPosition, initialPosition == 0 || pointValue_ == 0 ? 0 : initialAvgCost / pointValue_);
}

IbOrderRouter::~IbOrderRouter() {
    if (exitClaims_) exitClaims_->ReleaseAll(this);
    if (!closeWait_) return;
    const auto gone = std::make_exception_ptr(OrderRefusedException(
        CloseNotSentText() + "la sesión terminó antes de que IBKR respondiera a la cancelación de sus órdenes a "
                             "mercado; la posición sigue abierta"));
    for (const CloseSent& sent : closeWait_->Sent)
        if (sent) sent(gone);
}

std::string IbOrderRouter::CloseNotSentText() const {
    return "No se envió el cierre" + (symbol_.empty() ? std::string() : " en " + symbol_) + ": ";
}

// ---- filters, queries and publication ----

bool IbOrderRouter::BelongsTo(std::int32_t conId, const std::string& account) const {
    return conId == conId_ && (account.empty() || common::Text::EqualsIgnoreCase(account, account_));
}

bool IbOrderRouter::IsListed(const OwnOrder& own) noexcept { return own.Remaining() > 0; }

void IbOrderRouter::DecideTurn(std::int32_t id, OwnOrder& own) const {
    own.Turns = !own.Ticket.OcaGroup.starts_with(OcaGroupPrefix) &&
                TradingLogic::TurnsPosition(ToOrder(id, own), positionQuantity_);
}

Order IbOrderRouter::ToOrder(std::int32_t id, const OwnOrder& own) const {
    Order order(id, own.Ticket.Side(), KindOf(own.Ticket.OrderType), own.Ticket.Price(), own.Remaining(),
                IbOrderRefs::IsProtective(own.Ticket.OrderRef));
    order.StrategyKey = IbOrderRefs::StrategyOf(own.Ticket.OrderRef);
    return order;
}

IbOrderRouter::Position IbOrderRouter::CurrentPosition() const {
    if (positionQuantity_ == 0) return {};
    if (shadow_.Quantity() == positionQuantity_ && shadow_.AveragePrice() != 0)
        return {positionQuantity_, shadow_.AveragePrice()};
    return {positionQuantity_, positionAvgCost_ / pointValue_};
}

TradingSnapshot IbOrderRouter::Snapshot() const {
    auto orders = std::make_shared<std::vector<Order>>();
    for (const auto& [id, own] : own_)
        if (IsListed(own)) orders->push_back(ToOrder(id, own));
    for (const IbOpenOrder& e : external_) {
        if (!IsLimitOrStop(e.OrderType)) continue;
        const bool limit = e.OrderType == "LMT";
        const std::int32_t remaining = std::max(
            0, common::SaturateToInt32(static_cast<double>(e.TotalQuantity) - std::trunc(e.Filled)));
        orders->push_back(Order(ExternalIdOf(e), e.Action == "BUY" ? Side::Buy : Side::Sell, KindOf(e.OrderType),
                                limit ? e.LmtPrice : e.AuxPrice, remaining, false, true));
    }
    const Position position = CurrentPosition();
    TradingSnapshot snapshot{position.Quantity, position.AveragePrice, shadow_.RealizedPoints(), std::move(orders),
                             positionLoaded_};
    snapshot.OrdersLoaded = ordersListed_;
    return snapshot;
}

void IbOrderRouter::PublishSnapshot() {
    if (publish_) publish_(std::make_shared<const TradingSnapshot>(Snapshot()));
}

const IbOpenOrder* IbOrderRouter::FindExternal(std::int32_t externalId) const {
    for (const IbOpenOrder& e : external_)
        if (IsLimitOrStop(e.OrderType) && ExternalIdOf(e) == externalId) return &e;
    return nullptr;
}

// ---- sending ----

void IbOrderRouter::Send(OwnOrder& own, IbOrderTicket ticket) {
    ticket.OutsideRth = true;
    own.Ticket = std::move(ticket);
    own.LastSentAt = Now();
    gateway_->PlaceOrder(own.Ticket);
}

void IbOrderRouter::RequestCancel(std::int32_t id, OwnOrder& own) {
    // The router that cancels an order keeps it to its end: no other takes its end as unasked.
    if (exitClaims_) exitClaims_->Claim(id, this);
    gateway_->CancelOrder(id);
    own.CancelRequested = true;
}

void IbOrderRouter::Resize(OwnOrder& own, std::int32_t remaining) {
    IbOrderTicket ticket = own.Ticket;
    ticket.TotalQuantity = common::SaturateToInt32(static_cast<double>(remaining) + std::trunc(own.Filled));
    Send(own, std::move(ticket));
}

void IbOrderRouter::Finish(std::int32_t id) {
    if (const auto it = own_.find(id); it != own_.end()) {
        NoteEnded(id, it->second.Filled);
        KeepGroupOf(id, it->second);
    }
    own_.erase(id);
    closedOrderIds_.insert(id);
    if (exitClaims_) exitClaims_->Finished(id);
}

bool IbOrderRouter::Maintains(std::int32_t orderId) {
    return !exitClaims_ || exitClaims_->TryClaim(orderId, this);
}

void IbOrderRouter::NoteStopEnded(std::int32_t orderId) {
    const auto it = own_.find(orderId);
    if (it == own_.end() || positionQuantity_ == 0) return;
    const OwnOrder& own = it->second;
    if (own.CancelRequested || !IsListed(own) || own.Ticket.OrderType != "STP" ||
        !IbOrderRefs::IsProtective(own.Ticket.OrderRef) || own.Ticket.Action != (positionQuantity_ > 0 ? "SELL" : "BUY"))
        return;
    // Told once on the connection: by the router that holds the stop (one that asked for its end
    // holds it), else by the first that hears of its end.
    if (!exitClaims_ || exitClaims_->Holds(orderId, this) || exitClaims_->TryClaim(orderId, this))
        lostStop_ = LostStop{orderId, Now(), own.Ticket, own.SizedAt};
}

void IbOrderRouter::KeepGroupOf(std::int32_t orderId, const OwnOrder& own) {
    if (own.FillsKnown && own.Ticket.OcaGroup.starts_with(OcaGroupPrefix)) endedGroups_[orderId] = own.Ticket.OcaGroup;
}

void IbOrderRouter::NoteGroupFill(std::int32_t orderId) {
    const auto it = own_.find(orderId);
    // A fill of an order adopted here before its status was heard may be an old one.
    if (it != own_.end() && !it->second.FillsKnown) return;
    const std::string* group = it != own_.end() ? &it->second.Ticket.OcaGroup : nullptr;
    if (!group)
        if (const auto ended = endedGroups_.find(orderId); ended != endedGroups_.end()) group = &ended->second;
    if (group && group->starts_with(OcaGroupPrefix)) groupFills_[*group][orderId] = Now();
}

void IbOrderRouter::TellLostStop() {
    if (!lostStop_) return;
    if (positionQuantity_ == 0 || ProtectiveStop() != own_.end()) {
        lostStop_.reset();
        return;
    }
    // A fill of its group may have taken it (reduce with block): the position that fill leaves
    // decides.
    if (FillsOutstanding()) return;
    const LostStop lost = *lostStop_;
    bool takenByGroup = false;
    if (const auto fills = groupFills_.find(lost.Ticket.OcaGroup); fills != groupFills_.end())
        for (const auto& [id, at] : fills->second) takenByGroup = takenByGroup || (id != lost.Id && at >= lost.SizedAt);
    if (!takenByGroup && Now() - lost.At <= Nanos(OwnEchoWindow)) return;
    lostStop_.reset();
    const std::int32_t size = std::abs(positionQuantity_);
    // The group's fill took it while the position grew beyond what the stop had been sized to
    // (an entry filled just before, unheard): the position left keeps its stop.
    const bool protects = lost.Ticket.Action == (positionQuantity_ > 0 ? "SELL" : "BUY");
    if (takenByGroup && protects && Armed) {
        try {
            const Order placed = PlaceOrder(positionQuantity_ > 0 ? Side::Sell : Side::Buy, OrderKind::Stop,
                                            lost.Ticket.AuxPrice, size, true,
                                            IbOrderRefs::StrategyOf(lost.Ticket.OrderRef), false);
            AppLog::Warning(fmt::format("Un fill de su grupo se llevo el stop de proteccion #{} con la posicion de {} "
                                        "abierta: se coloca de nuevo como #{} a {}",
                                        lost.Id, positionQuantity_, placed.OrderId, PriceText(placed.Price)));
            return;
        } catch (const std::exception&) {
            AppLog::Warning(fmt::format("No se pudo colocar de nuevo el stop de proteccion #{}", lost.Id),
                            std::current_exception());
        }
    }
    std::string text = fmt::format("IBKR canceló el stop de protección #{}", lost.Id);
    if (!symbol_.empty()) text += " en " + symbol_;
    text += fmt::format(": la posición de {} {} queda sin stop", size, size == 1 ? "contrato" : "contratos");
    AppLog::Warning(text);
    if (!OrderRejected.empty()) OrderRejected(text);
}

void IbOrderRouter::CheckArmed() const { OrderChecks::CheckArmed(Armed, OrderChecks::BrokerDisarmed); }

std::string IbOrderRouter::ExitGroup() {
    if (ocaGroup_) return *ocaGroup_;
    const std::string_view exitSide = positionQuantity_ < 1 ? "BUY" : "SELL";
    // While a market exit (a close) works, every exit joins its group: its fill takes them along.
    for (const auto& [id, own] : own_) {
        if (IsListed(own) && !own.CancelRequested && own.Ticket.Action == exitSide && own.Ticket.OrderType == "MKT" &&
            own.Ticket.OcaGroup.starts_with(OcaGroupPrefix)) {
            ocaGroup_ = own.Ticket.OcaGroup;
            return *ocaGroup_;
        }
    }
    if (!exitGroupExecuted_) {
        for (const auto& [id, own] : own_) {
            if (IsListed(own) && !own.CancelRequested && own.Ticket.Action == exitSide &&
                own.Ticket.OcaGroup.starts_with(OcaGroupPrefix)) {
                ocaGroup_ = own.Ticket.OcaGroup;
                break;
            }
        }
    }
    if (!ocaGroup_) {
        ++ocaSequence_;
        ocaGroup_ = fmt::format("{}{}-{}-{}", OcaGroupPrefix, conId_, Now(), ocaSequence_);
        exitGroupExecuted_ = false;
    }
    return *ocaGroup_;
}

std::map<std::int32_t, OwnOrder>::iterator IbOrderRouter::ProtectiveStop() {
    const std::string_view exitSide = positionQuantity_ > 0 ? "SELL" : "BUY";
    if (positionQuantity_ == 0) return own_.end();
    return std::find_if(own_.begin(), own_.end(), [&](const auto& entry) {
        const OwnOrder& own = entry.second;
        return IsListed(own) && !own.CancelRequested && own.Ticket.OrderType == "STP" &&
               own.Ticket.Action == exitSide && IbOrderRefs::IsProtective(own.Ticket.OrderRef);
    });
}

std::string IbOrderRouter::CloseGroup(std::int32_t position) {
    const std::string_view exitSide = position > 0 ? "SELL" : "BUY";
    const OwnOrder* first = nullptr;
    for (const auto& [id, own] : own_) {
        if (!IsListed(own) || own.CancelRequested || own.Ticket.Action != exitSide ||
            !own.Ticket.OcaGroup.starts_with(OcaGroupPrefix))
            continue;
        if (IbOrderRefs::IsProtective(own.Ticket.OrderRef)) return own.Ticket.OcaGroup;
        if (!first) first = &own;
    }
    // Without grouped exits the close starts the position's group: exits placed while it works join
    // it (ExitGroup).
    return first ? first->Ticket.OcaGroup : ExitGroup();
}

// ---- commands ----

Order IbOrderRouter::Place(Side side, OrderKind kind, double price, std::int32_t quantity, bool protective,
                           const std::optional<std::string>& strategyKey) {
    return PlaceOrder(side, kind, price, quantity, protective, strategyKey, true);
}

Order IbOrderRouter::PlaceOrder(Side side, OrderKind kind, double price, std::int32_t quantity, bool protective,
                                const std::optional<std::string>& strategyKey, bool limitQuantity) {
    CheckArmed();
    OrderChecks::CheckQuantity(quantity, limitQuantity ? maxQuantity_ : std::numeric_limits<std::int32_t>::max());
    OrderChecks::CheckPrice(kind, price);
    const double snapped = kind == OrderKind::Market ? 0 : market::PriceMath::SnapToTick(price, tickSize_);
    // An order that closes (part of) the position is its exit; one larger than the position turns
    // it and is an entry, kept at the trader's size outside the exits' group.
    const bool exit = strategyKey != "hedge" &&
                      ((side == Side::Sell && positionQuantity_ > 0) || (side == Side::Buy && positionQuantity_ < 0)) &&
                      quantity <= std::abs(positionQuantity_);
    // One protective stop per position: a second one (a bracket's top-up, in whatever exit group)
    // brings the one that works to the whole position instead.
    if (exit && protective && kind == OrderKind::Stop)
        if (const auto stop = ProtectiveStop(); stop != own_.end()) {
            const std::int32_t size =
                TradingLogic::KeptProtectiveQuantity(positionQuantity_, ToOrder(stop->first, stop->second));
            AppLog::Warning(fmt::format("Ya hay un stop de proteccion #{}: se ajusta a {} contratos en lugar de "
                                        "colocar otro",
                                        stop->first, size));
            if (stop->second.Remaining() != size) Resize(stop->second, size);
            Order kept = ToOrder(stop->first, stop->second);
            PublishSnapshot();
            return kept;
        }
    const std::int32_t id = gateway_->NextOrderId();
    IbOrderTicket ticket;
    ticket.OrderId = id;
    ticket.ConId = conId_;
    ticket.Action = side == Side::Buy ? "BUY" : "SELL";
    ticket.OrderType = kind == OrderKind::Limit ? "LMT" : kind == OrderKind::Stop ? "STP" : "MKT";
    ticket.TotalQuantity = quantity;
    ticket.LmtPrice = kind == OrderKind::Limit ? snapped : 0;
    ticket.AuxPrice = kind == OrderKind::Stop ? snapped : 0;
    ticket.OrderRef = IbOrderRefs::For(protective, strategyKey);
    ticket.Tif = "DAY";
    ticket.OutsideRth = true;
    if (exit) {
        ticket.OcaGroup = ExitGroup();
        ticket.OcaType = ExitOcaType;
    }
    ticket.Exchange = exchange_;
    if (kind == OrderKind::Market)
        AppLog::Warning(fmt::format("ORDEN REAL: {} MKT {} (conId {})", ticket.Action, quantity, conId_));
    else
        AppLog::Warning(fmt::format("ORDEN REAL: {} {} {} @ {} (conId {})", ticket.Action, ticket.OrderType, quantity,
                                    PriceText(snapped), conId_));
    OwnOrder& own = own_[id];
    own = OwnOrder{};
    own.PlacedInPoll = pollGeneration_;
    own.SizedAt = Now();
    own.FillsKnown = true;
    own.Turns = TradingLogic::TurnsPosition(Order(id, side, kind, snapped, quantity, protective), positionQuantity_);
    if (exitClaims_) exitClaims_->Claim(id, this);
    Send(own, std::move(ticket));
    Order placed = ToOrder(id, own);
    // Beside another window's exit this one may close more than the position: the rule decides.
    if (exit) CheckCover();
    PublishSnapshot();
    return placed;
}

void IbOrderRouter::Cancel(std::int32_t orderId) {
    CheckArmed();
    const auto it = own_.find(orderId);
    if (it == own_.end()) {
        if (FindExternal(orderId)) throw OrderRefusedException(std::string(ExternalOrderMessage));
        return;
    }
    AppLog::Warning(fmt::format("CANCELA ORDEN REAL #{}", orderId));
    RequestCancel(orderId, it->second);
    PublishSnapshot();
}

void IbOrderRouter::Modify(std::int32_t orderId, double price) {
    CheckArmed();
    const auto it = own_.find(orderId);
    if (it == own_.end()) {
        if (FindExternal(orderId)) throw OrderRefusedException(std::string(ExternalOrderMessage));
        return;
    }
    OwnOrder& own = it->second;
    if (own.CancelRequested) return;
    OrderChecks::CheckNewPrice(price);
    const double snapped = market::PriceMath::SnapToTick(price, tickSize_);
    IbOrderTicket ticket = own.Ticket;
    if (ticket.OrderType == "LMT")
        ticket.LmtPrice = snapped;
    else
        ticket.AuxPrice = snapped;
    AppLog::Warning(fmt::format("MUEVE ORDEN REAL #{} a {}", orderId, PriceText(snapped)));
    Send(own, std::move(ticket));
    PublishSnapshot();
}

BreakEvenResult IbOrderRouter::BreakEven(std::optional<double> bid, std::optional<double> ask,
                                         std::int32_t offsetTicks) {
    CheckArmed();
    const Position position = CurrentPosition();
    std::vector<Order> orders = *Snapshot().Orders;
    std::erase_if(orders, [&](const Order& o) {
        if (o.External) return false;
        const auto it = own_.find(o.OrderId);
        return it != own_.end() && it->second.CancelRequested;
    });
    const BreakEvenPlan plan =
        BreakEvenPlanner::PlanBreakEven(position.Quantity, position.AveragePrice, orders, bid, ask, tickSize_, offsetTicks);
    if (plan.Result != BreakEvenResult::Applied) return plan.Result;
    const std::int32_t size = std::abs(position.Quantity);
    const std::vector<Order>& stops = plan.StopsToMoveOrEmpty();
    if (stops.empty()) {
        // The stop protects the whole position, however large: it only ever closes.
        PlaceOrder(position.Quantity > 0 ? Side::Sell : Side::Buy, OrderKind::Stop, plan.StopPrice, size, true,
                   std::nullopt, false);
        return BreakEvenResult::Applied;
    }
    for (const Order& stop : stops) {
        if (stop.External) continue;
        const auto it = own_.find(stop.OrderId);
        if (it == own_.end()) continue;
        AppLog::Warning(fmt::format("BREAK EVEN REAL: se mueve el stop #{} a {} ({} contratos)", stop.OrderId,
                                    PriceText(plan.StopPrice), size));
        IbOrderTicket ticket = it->second.Ticket;
        ticket.AuxPrice = plan.StopPrice;
        ticket.TotalQuantity = common::SaturateToInt32(static_cast<double>(size) + std::trunc(it->second.Filled));
        Send(it->second, std::move(ticket));
    }
    PublishSnapshot();
    return BreakEvenResult::Applied;
}

void IbOrderRouter::CloseAll(CloseSent sent) {
    CheckArmed();
    // The program's market orders go before the close: one that waits (the market closed) would
    // fill beside it, in whatever exit group it is, and one that fills before its cancel reaches
    // the gateway changes the position the close must take.
    std::vector<std::int32_t> markets;
    for (auto& [id, own] : own_)
        if (IsListed(own) && own.Ticket.OrderType == "MKT") {
            if (!own.CancelRequested) RequestCancel(id, own);
            markets.push_back(id);
        }
    // A close sent here that TWS has not listed yet.
    for (const std::int32_t id : closes_)
        if (!own_.contains(id)) {
            if (!closeWait_ || !closeWait_->Waiting.contains(id)) {
                if (exitClaims_) exitClaims_->Claim(id, this);
                gateway_->CancelOrder(id);
            }
            markets.push_back(id);
        }
    if (markets.empty() && !closeWait_) {
        SendClose();
        if (sent) sent(nullptr);
        return;
    }
    if (!closeWait_) closeWait_ = CloseWait{{}, {}, Now(), {}};
    for (const std::int32_t id : markets)
        if (closeWait_->Waiting.insert(id).second)
            AppLog::Warning(fmt::format("CIERRE REAL: se espera la respuesta de IBKR a la cancelación de la orden a "
                                        "mercado #{} antes de enviar el cierre",
                                        id));
    closeWait_->Sent.push_back(std::move(sent));
    PublishSnapshot();
    CloseWhenAnswered();
}

void IbOrderRouter::CloseWhenAnswered() {
    if (!closeWait_) return;
    // Each market order has ended (its cancel answered, or its fill told), and what it filled
    // has been heard as executions.
    std::optional<std::int32_t> unanswered;
    for (const std::int32_t id : closeWait_->Waiting) {
        const auto ended = closeWait_->Ended.find(id);
        if (ended == closeWait_->Ended.end() || ExecutedOf(id) < ended->second) {
            unanswered = id;
            break;
        }
    }
    if (unanswered && Now() - closeWait_->Since <= Nanos(PollTimeout)) return;
    const std::vector<CloseSent> waiting = std::move(closeWait_->Sent);
    closeWait_.reset();
    std::exception_ptr outcome;
    if (unanswered) {
        // Not in time: the close cannot be sized, and nothing else is cancelled.
        const std::string text =
            CloseNotSentText() + fmt::format("IBKR no ha dicho a tiempo cómo terminó la orden a mercado #{}, que podía "
                                             "ejecutarse a la vez; la posición sigue abierta",
                                             *unanswered);
        AppLog::Warning(text);
        outcome = std::make_exception_ptr(OrderRefusedException(text));
    } else {
        try {
            SendClose();
        } catch (...) {
            outcome = std::current_exception();
        }
    }
    for (const CloseSent& sent : waiting)
        if (sent) sent(outcome);
}

void IbOrderRouter::NoteEnded(std::int32_t id, double filled) {
    if (!closeWait_ || !closeWait_->Waiting.contains(id)) return;
    double& ended = closeWait_->Ended[id];
    ended = std::max({ended, filled, ExecutedOf(id)});
}

void IbOrderRouter::SendClose() {
    // The position the fills say: the last report and the fills heard since.
    const std::int32_t position = positionQuantity_ + heardSince_;
    // The close's id is taken first: when it cannot be sent, the position keeps its stops.
    const std::int32_t closeId = position != 0 ? gateway_->NextOrderId() : 0;
    std::string group;
    if (position != 0) {
        IbOrderTicket ticket;
        ticket.OrderId = closeId;
        ticket.ConId = conId_;
        ticket.Action = position < 0 ? "BUY" : "SELL";
        ticket.OrderType = "MKT";
        ticket.TotalQuantity = std::abs(position);
        ticket.OrderRef = std::string(IbOrderRefs::Base);
        // In the exits' one-cancels-all group (reduce with block), the gateway itself takes from
        // the stop and the target what the close fills, whether this session is still there or not.
        ticket.OcaGroup = CloseGroup(position);
        ticket.OcaType = ticket.OcaGroup.empty() ? 0 : ExitOcaType;
        ticket.Exchange = exchange_;
        group = ticket.OcaGroup;
        AppLog::Warning(fmt::format("CIERRE REAL A MERCADO: {} {}", ticket.Action, ticket.TotalQuantity));
        gateway_->PlaceOrder(ticket);
        closes_.insert(ticket.OrderId);
    }
    // The exits of the close's group keep protecting the position until the close fills (the
    // gateway takes them along; a close refused leaves them working). Any other own order would
    // outlive the close's fill and open a position (an exit of another group, an order of no
    // group): it goes now.
    const std::string_view closing = position > 0 ? "SELL" : "BUY";
    for (auto& [id, own] : own_) {
        if (!IsListed(own) || own.CancelRequested) continue;
        const bool grouped = position != 0 && own.Ticket.Action == closing && own.Ticket.OcaGroup == group;
        if (!grouped) RequestCancel(id, own);
    }
    PublishSnapshot();
}

// ---- exit maintenance ----

void IbOrderRouter::MaintainExits(std::optional<std::int32_t> previous, std::int32_t q, bool fillsBehind) {
    // 1. The exit group: an exit that shrank the position closes it for later exits.
    const std::int32_t p = previous.value_or(0);
    if (q != 0 && p == 0) {
    } else if (q != 0 && (p > 0) == (q > 0)) {
        if (std::abs(q) < std::abs(p)) {
            ocaGroup_.reset();
            exitGroupExecuted_ = true;
        }
    } else {
        ocaGroup_.reset();
        exitGroupExecuted_ = false;
    }
    lastQuantity_ = q;
    // 2. The own exits follow the position. While fills of the change are still unheard, an exit
    // may be the one that filled: its size waits for its fill (cancels do not).
    if (fillsBehind) {
        if (!pendingFrom_) pendingFrom_ = p;
        pendingSince_ = Now();  // the wait for this report's fills starts now
        FollowPosition(previous, q, false);
        return;
    }
    FollowPosition(pendingFrom_ ? std::optional<std::int32_t>(*pendingFrom_) : previous, q, true);
    pendingFrom_.reset();
}

// The own exits follow the position by the trading core's rule, armed or not: an exit left
// working after its position closed would open a new one. Each order is maintained by one router
// of the link only. Sizes count every fill known of each order.
void IbOrderRouter::FollowPosition(std::optional<std::int32_t> previous, std::int32_t q, bool resizes) {
    std::vector<Order> orders;
    std::vector<std::int32_t> grouped;
    std::vector<std::pair<std::int32_t, std::string>> groups;
    std::vector<std::int32_t> turning;
    for (auto& [id, own] : own_) {
        if (!IsListed(own) || own.CancelRequested) continue;
        orders.push_back(ToOrder(id, own));
        // An order listed before the position was read is decided against the position now.
        if (!own.Turns) DecideTurn(id, own);
        if (*own.Turns) turning.push_back(id);
        if (!own.Ticket.OcaGroup.starts_with(OcaGroupPrefix)) continue;
        grouped.push_back(id);
        groups.emplace_back(id, own.Ticket.OcaGroup);
    }
    const TradingLogic::ExitChanges changes =
        TradingLogic::ExitChangesFor(previous, q, orders, grouped, groups, turning);
    for (const Order& order : changes.Cancels) {
        const auto it = own_.find(order.OrderId);
        if (it == own_.end() || !Maintains(order.OrderId)) continue;
        if (!order.IsProtective && q == 0)
            AppLog::Warning(fmt::format("Posicion cerrada: se cancela la orden de salida sobrante #{}", order.OrderId));
        else if (!order.IsProtective)
            AppLog::Warning(fmt::format("Posicion de {}: se cancela la salida #{}, que ya no la cubre", q, order.OrderId));
        RequestCancel(order.OrderId, it->second);
    }
    if (!resizes) return;
    for (const auto& [order, quantity] : changes.Resizes) {
        const auto it = own_.find(order.OrderId);
        if (it == own_.end() || !Maintains(order.OrderId)) continue;
        if (!order.IsProtective)
            AppLog::Warning(fmt::format("Salida real #{}: de {} a {} contratos pendientes para cubrir la posicion",
                                        order.OrderId, order.Quantity, quantity));
        Resize(it->second, quantity);
    }
}

bool IbOrderRouter::FillsOutstanding() const noexcept {
    return pendingFrom_ || unheard_ != 0 || heardSince_ != 0 || fillNewsAt_ != 0;
}

void IbOrderRouter::CheckCover() {
    if (!lastQuantity_) return;
    if (FillsOutstanding()) {
        coverCheckDue_ = true;
        return;
    }
    coverCheckDue_ = false;
    FollowPosition(std::nullopt, positionQuantity_, true);
}

void IbOrderRouter::SizeWhatWaited() {
    if (!pendingFrom_) return;
    unheard_ = 0;
    const std::int32_t from = *pendingFrom_;
    pendingFrom_.reset();
    FollowPosition(from, positionQuantity_, true);
}

void IbOrderRouter::HeardFill(Side side, std::int32_t shares) {
    std::int32_t signedShares = side == Side::Buy ? shares : -shares;
    // A fill the last position report already counted explains it first.
    if (unheard_ != 0 && (unheard_ > 0) == (signedShares > 0)) {
        const std::int32_t taken = unheard_ > 0 ? std::min(unheard_, signedShares) : std::max(unheard_, signedShares);
        unheard_ -= taken;
        signedShares -= taken;
    }
    heardSince_ += signedShares;
}

double IbOrderRouter::ExecutedOf(std::int32_t orderId) const {
    double executed = 0;
    for (const auto& [execId, fill] : ownExecutions_)
        if (fill.first == orderId) executed += fill.second;
    return executed;
}

bool IbOrderRouter::KnowOwnFill(const IbExecution& e) {
    if (!IbOrderRefs::IsOwn(e.OrderRef)) return false;
    const bool fresh = ownExecutions_.insert_or_assign(e.ExecId, std::pair{e.OrderId, e.Shares}).second;
    const auto it = own_.find(e.OrderId);
    if (it == own_.end()) {
        // An order that ended here before its fill was told.
        if (fresh) NoteGroupFill(e.OrderId);
        return false;
    }
    const double executed = ExecutedOf(e.OrderId);
    if (executed <= it->second.Filled) return false;
    it->second.Filled = executed;
    NoteGroupFill(e.OrderId);
    return true;
}

// ---- callbacks ----

void IbOrderRouter::OnPosition(const std::string& account, std::int32_t conId, std::int32_t position,
                               double avgCost) {
    if (conId != conId_ || !common::Text::EqualsIgnoreCase(account, account_)) return;
    const std::optional<std::int32_t> previous = lastQuantity_;
    // What the executions heard since the last report do not explain is still to be heard.
    if (previous) unheard_ += (position - *previous) - heardSince_;
    heardSince_ = 0;
    fillNewsAt_ = 0;
    coverCheckDue_ = false;
    positionQuantity_ = position;
    positionAvgCost_ = avgCost;
    positionLoaded_ = true;
    // A request already out may be answered as of before this report.
    if (executionSyncRunning_) answerPredatesReport_ = true;
    ScheduleExecutionSync();
    // Without the day's executions on their way nothing more will tell the fills: sizes go now.
    const bool behind = unheard_ != 0 && executionSyncRunning_;
    if (!behind) unheard_ = 0;
    MaintainExits(previous, position, behind);
    TellLostStop();
    // The book holds the fills heard: those the report counts before their executions come join
    // it when they come, so that none counts twice. It follows the report where the fills do not
    // explain it, once none is still to be heard (the day's executions answered before they list a
    // fill leave its report's average for the others).
    if (unheard_ == 0 && shadow_.Quantity() != positionQuantity_)
        shadow_.Align(positionQuantity_, positionQuantity_ == 0 ? 0 : positionAvgCost_ / pointValue_);
    PublishSnapshot();
}

void IbOrderRouter::OnPositionEnd() {
    if (positionLoaded_) return;
    // The account holds nothing of the contract: once its orders are listed too, the own exits
    // left by a session that went (a close-all that filled after it) go.
    positionLoaded_ = true;
    lastQuantity_ = positionQuantity_;
    if (ordersListed_) FollowPosition(std::nullopt, positionQuantity_, true);
    PublishSnapshot();
}

void IbOrderRouter::OnOpenOrder(const IbOpenOrder& order) {
    if (!BelongsTo(order.ConId, order.Account)) return;
    const bool controllable = IbOrderRefs::IsOwn(order.OrderRef) && order.ClientId == clientId_;
    if (!controllable) {
        if (IsTerminal(order.Status)) return;
        // An order reported twice before the end of the list (a spontaneous report and the poll's
        // answer) is listed once, as last reported.
        const auto same = std::find_if(externalPoll_.begin(), externalPoll_.end(), [&](const IbOpenOrder& o) {
            return ExternalIdOf(o) == ExternalIdOf(order);
        });
        if (same != externalPoll_.end())
            *same = order;
        else
            externalPoll_.push_back(order);
        return;
    }
    if (pollInFlight_) ownSeenInPoll_.insert(order.OrderId);
    if (IsTerminal(order.Status)) {
        if (own_.contains(order.OrderId)) {
            if (order.Status != "Filled") NoteStopEnded(order.OrderId);
            Finish(order.OrderId);
            PublishSnapshot();
        }
        NoteEnded(order.OrderId, order.Filled);
        CloseWhenAnswered();
        return;
    }
    if (closedOrderIds_.contains(order.OrderId)) return;
    IbOrderTicket reported;
    reported.OrderId = order.OrderId;
    reported.ConId = order.ConId;
    reported.Action = order.Action;
    reported.OrderType = order.OrderType;
    reported.TotalQuantity = order.TotalQuantity;
    reported.LmtPrice = order.LmtPrice;
    reported.AuxPrice = order.AuxPrice;
    reported.OrderRef = order.OrderRef;
    reported.Tif = "DAY";
    reported.OutsideRth = true;
    reported.OcaGroup = order.OcaGroup;
    reported.OcaType = order.OcaGroup.empty() ? 0 : ExitOcaType;
    reported.Exchange = exchange_;
    const auto it = own_.find(order.OrderId);
    bool resized = false;
    if (it != own_.end()) {
        OwnOrder& own = it->second;
        reported.Tif = own.Ticket.Tif;
        reported.OutsideRth = own.Ticket.OutsideRth;
        const std::int32_t remaining = own.Remaining();
        resized = own.ConfirmedTicket && own.ConfirmedTicket->TotalQuantity != reported.TotalQuantity;
        own.ConfirmedTicket = reported;
        own.SizedAt = Now();
        const bool sentByOtherPanel = own.LastSentAt == 0 || Now() - own.LastSentAt > Nanos(OwnEchoWindow);
        if (sentByOtherPanel && own.Ticket != reported) own.Ticket = reported;
        const double filled = std::max({own.Filled, order.Filled, ExecutedOf(order.OrderId)});
        if (filled > own.Filled) NoteGroupFill(order.OrderId);
        own.Filled = filled;
        own.MissedPolls = 0;
        resized = resized || own.Remaining() != remaining;
        // Reduce with block: the gateway shrinks a group's order when another of its orders fills,
        // and that fill may be told after this report. The cover waits for it (or the echo window).
        if (resized && !own.Ticket.OcaGroup.empty() && own.Remaining() < remaining) fillNewsAt_ = Now();
    } else {
        OwnOrder adopted;
        adopted.Ticket = reported;
        adopted.ConfirmedTicket = reported;
        adopted.Filled = std::max(order.Filled, ExecutedOf(order.OrderId));
        adopted.PlacedInPoll = pollGeneration_;
        adopted.SizedAt = Now();
        OwnOrder& listed = own_.emplace(order.OrderId, std::move(adopted)).first->second;
        if (positionLoaded_) DecideTurn(order.OrderId, listed);
        // Another panel's order once the first list is in: a second stop or targets beyond the
        // position are found at once.
        resized = ordersListed_;
    }
    // The gateway changed the size of an own order (a fill elsewhere in its one-cancels-all
    // group, another panel), or another panel placed one: the cover of the position is looked at
    // again.
    if (resized) CheckCover();
    PublishSnapshot();
}

void IbOrderRouter::PollOpenOrders() {
    // Sizes that waited for fills the gateway has not told within the echo window are set from
    // what is known.
    // While the day's executions are still being asked for, their answer sizes them.
    const bool answerDue = executionSyncRunning_ && Now() - executionSyncStartedAt_ < Nanos(ExecutionSyncTimeout);
    if (pendingFrom_ && !answerDue && Now() - pendingSince_ > Nanos(OwnEchoWindow)) SizeWhatWaited();
    if (fillNewsAt_ != 0 && Now() - fillNewsAt_ > Nanos(OwnEchoWindow)) fillNewsAt_ = 0;
    if (coverCheckDue_ && !FillsOutstanding()) CheckCover();
    TellLostStop();
    CloseWhenAnswered();
    if (pollInFlight_ && Now() - pollStartedAt_ < Nanos(PollTimeout)) return;
    ++pollGeneration_;
    pollInFlight_ = true;
    pollStartedAt_ = Now();
    ownSeenInPoll_.clear();
    externalPoll_.clear();
    gateway_->RequestAllOpenOrders();
}

void IbOrderRouter::OnBrokerLinkRestored() {
    PollOpenOrders();
    ScheduleExecutionSync();
}

void IbOrderRouter::OnOpenOrderEnd() {
    bool dropped = false;
    const bool firstList = pollInFlight_ && !ordersListed_;  // the snapshot says the orders are read
    if (pollInFlight_) {
        const std::map<std::int32_t, OwnOrder> entries = own_;
        for (const auto& [id, entry] : entries) {
            if (entry.PlacedInPoll >= pollGeneration_ || ownSeenInPoll_.contains(id)) continue;
            OwnOrder& own = own_.at(id);
            if (++own.MissedPolls >= PollsMissedBeforeForgetting) {
                AppLog::Warning(fmt::format("La orden propia #{} no esta viva en IBKR: deja de listarse", id));
                NoteStopEnded(id);
                NoteEnded(id, own.Filled);
                KeepGroupOf(id, own);
                own_.erase(id);
                dropped = true;
            }
        }
        pollInFlight_ = false;
        ownSeenInPoll_.clear();
        if (dropped) CloseWhenAnswered();
        // The first list of this session with the position known: the own exits it found (left
        // by a session that went, or changed while none was there) are brought to the position.
        if (!ordersListed_) {
            ordersListed_ = true;
            if (positionLoaded_) FollowPosition(std::nullopt, positionQuantity_, !pendingFrom_);
        }
    }
    std::vector<IbOpenOrder> gathered;
    gathered.swap(externalPoll_);
    // Any difference counts (an id, a price, a size), so that no stale external line stays.
    const bool externalChanged = gathered != external_;
    if (externalChanged) external_ = std::move(gathered);
    if (externalChanged || dropped || firstList) PublishSnapshot();
}

void IbOrderRouter::OnOrderStatus(std::int32_t orderId, const std::string& status, std::optional<double> filled) {
    // A close that ends otherwise stays followed: the error that says why comes with it.
    if (status == "Filled") closes_.erase(orderId);
    const auto it = own_.find(orderId);
    if (it == own_.end()) {
        // A close not listed yet, cancelled for a close-all.
        if (IsTerminal(status)) NoteEnded(orderId, filled.value_or(0));
        CloseWhenAnswered();
        return;
    }
    if (filled) {
        const double known = std::max(*filled, ExecutedOf(orderId));
        // A fill the last position report may not show: the cover waits for the next one.
        if (known > it->second.Filled) {
            fillNewsAt_ = Now();
            NoteGroupFill(orderId);
        }
        it->second.Filled = known;
        it->second.FillsKnown = true;
    }
    if (IsTerminal(status)) {
        if (status != "Filled") NoteStopEnded(orderId);
        Finish(orderId);
    }
    PublishSnapshot();
    CloseWhenAnswered();
}

void IbOrderRouter::Report(const IbExecution& e) {
    seenExecutions_.insert(e.ExecId);
    if (!ExecutionListener) return;
    ExecutionListener(ExecutionReport{e.Side == "BOT" ? Side::Buy : Side::Sell, e.Shares, e.Price, e.Time.Utc,
                                      e.ExecId, IbOrderRefs::StrategyOf(e.OrderRef), e.OrderId});
}

void IbOrderRouter::OnExecution(const IbExecution& e) {
    if (!BelongsTo(e.ConId, e.Account) || seenExecutions_.contains(e.ExecId)) return;
    seenExecutions_.insert(e.ExecId);
    const Side side = e.Side == "BOT" ? Side::Buy : Side::Sell;
    shadow_.Apply(side, e.Shares, e.Price);
    KnowOwnFill(e);
    HeardFill(side, e.Shares);
    // The fills a position report waited for are all heard: the exits it left unsized take their
    // size now.
    if (pendingFrom_ && unheard_ == 0) SizeWhatWaited();
    Report(e);
    PublishSnapshot();
    CloseWhenAnswered();
}

void IbOrderRouter::ScheduleExecutionSync() {
    if (!ExecutionListener) return;
    if (executionSyncRunning_ && Now() - executionSyncStartedAt_ < Nanos(ExecutionSyncTimeout)) return;
    executionSyncRunning_ = true;
    answerPredatesReport_ = false;
    executionSyncStartedAt_ = Now();
    gateway_->RequestExecutions();
}

void IbOrderRouter::ReplayExecutions(const std::vector<IbExecution>& executions) {
    executionSyncRunning_ = false;
    std::vector<const IbExecution*> fresh;
    // Fills of own orders this router followed that the list tells ahead of their live executions
    // (which it now stands for): heard here as those would be.
    std::unordered_set<std::string> aheadOfLive;
    for (const IbExecution& e : executions) {
        if (!BelongsTo(e.ConId, e.Account)) continue;
        const auto own = own_.find(e.OrderId);
        const bool followed = own != own_.end() && own->second.FillsKnown;
        if (KnowOwnFill(e) && followed && !seenExecutions_.contains(e.ExecId)) aheadOfLive.insert(e.ExecId);
        if (!seenExecutions_.contains(e.ExecId)) fresh.push_back(&e);
    }
    std::stable_sort(fresh.begin(), fresh.end(),
                     [](const IbExecution* a, const IbExecution* b) { return a->Time.Utc < b->Time.Utc; });
    const auto signedShares = [](const IbExecution& e) {
        return e.Side == "BOT" ? static_cast<std::int64_t>(e.Shares) : -static_cast<std::int64_t>(e.Shares);
    };
    // The fills the position report counted and no live execution told come first: the first of
    // them that together make what the report moved beyond the fills heard, whatever their sides.
    // When the report moved by what was heard, fills that cancel out, one of them told ahead of its
    // live execution, are those it counted: heard alone, that one would move the position twice.
    std::size_t counted = 0;
    std::int64_t moved = 0;
    bool ahead = false;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (seenExecutions_.contains(fresh[i]->ExecId)) continue;
        moved += signedShares(*fresh[i]);
        ahead = ahead || aheadOfLive.contains(fresh[i]->ExecId);
        if (moved == unheard_ && (unheard_ != 0 || ahead)) {
            counted = i + 1;
            break;
        }
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const IbExecution* e = fresh[i];
        if (seenExecutions_.contains(e->ExecId)) continue;
        const Side side = e->Side == "BOT" ? Side::Buy : Side::Sell;
        if (i < counted) {
            shadow_.Apply(side, e->Shares, e->Price);
            if (i + 1 == counted) unheard_ = 0;
        } else if (unheard_ != 0 || aheadOfLive.contains(e->ExecId)) {
            // A fill the position report counted and no live execution told, or one that no report
            // counted yet: the book takes it too.
            shadow_.Apply(side, e->Shares, e->Price);
            HeardFill(side, e->Shares);
        }
        Report(*e);
    }
    // An answer older than the last position report need not list its fills: one that is not
    // is asked for.
    if (std::exchange(answerPredatesReport_, false)) {
        ScheduleExecutionSync();
        CloseWhenAnswered();
        return;
    }
    // Whatever the day's executions tell is known now: the exits that waited take their size.
    SizeWhatWaited();
    if (coverCheckDue_ && !FillsOutstanding()) CheckCover();
    CloseWhenAnswered();
}

void IbOrderRouter::ExecutionSyncFailed() {
    executionSyncRunning_ = false;
    SizeWhatWaited();
}

std::string IbOrderRouter::RejectionText(std::string_view object, std::int32_t orderId, std::int32_t code,
                                         const std::string& message, std::string_view outcome) const {
    std::string text = fmt::format("IBKR rechazó {} #{}", object, orderId);
    if (!symbol_.empty()) text += " en " + symbol_;
    return text + std::string(outcome) + ": " + BrokerRejectionReason::Explain(code, message);
}

void IbOrderRouter::OnOrderError(std::int32_t orderId, std::int32_t code, const std::string& message) {
    if (IsWarning(code)) return;
    HandleOrderError(orderId, code, message);
    // A close not listed yet that the gateway cancelled or refused has ended too.
    if (!own_.contains(orderId) && code != CancelRejectedCodes[0] && code != CancelRejectedCodes[1])
        NoteEnded(orderId, 0);
    CloseWhenAnswered();
}

void IbOrderRouter::HandleOrderError(std::int32_t orderId, std::int32_t code, const std::string& message) {
    // A close cancelled (its group's stop or target took the position first) or whose
    // cancellation was refused was not refused itself.
    const bool aboutCancelling = code == OrderCancelledCode || code == CancelTargetNotFoundCode ||
                                 code == CancelRejectedCodes[0] || code == CancelRejectedCodes[1];
    if (aboutCancelling) closes_.erase(orderId);
    if (!aboutCancelling && closes_.erase(orderId)) {
        AppLog::Warning(fmt::format("IBKR rechaza el cierre #{} ({}: {}): la posicion sigue abierta", orderId, code,
                                    message));
        if (own_.contains(orderId)) Finish(orderId);
        PublishSnapshot();
        if (!OrderRejected.empty())
            OrderRejected(RejectionText("el cierre", orderId, code, message, " y la posición sigue abierta"));
        return;
    }
    const auto it = own_.find(orderId);
    if (it == own_.end()) return;
    std::optional<std::string> rejection;
    if (code == OrderCancelledCode || code == CancelTargetNotFoundCode) {
        NoteStopEnded(orderId);
        Finish(orderId);
    } else if (code == CancelRejectedCodes[0] || code == CancelRejectedCodes[1]) {
        AppLog::Warning(fmt::format("IBKR rechaza cancelar #{} ({}: {}): sigue viva", orderId, code, message));
        rejection = RejectionText("cancelar la orden", orderId, code, message);
        it->second.CancelRequested = false;
    } else if (it->second.ConfirmedTicket && it->second.Ticket.OrderType != "MKT") {
        // A market order is never resent: its error refuses the order itself.
        AppLog::Warning(
            fmt::format("IBKR rechaza modificar #{} ({}: {}): se vuelve a lo confirmado", orderId, code, message));
        rejection = RejectionText("modificar la orden", orderId, code, message);
        it->second.Ticket = *it->second.ConfirmedTicket;
    } else {
        AppLog::Warning(fmt::format("IBKR rechaza la orden #{} ({}: {})", orderId, code, message));
        rejection = RejectionText("la orden", orderId, code, message);
        Finish(orderId);
    }
    PublishSnapshot();
    if (rejection && !OrderRejected.empty()) OrderRejected(*rejection);
}

}  // namespace vc::core::brokers
