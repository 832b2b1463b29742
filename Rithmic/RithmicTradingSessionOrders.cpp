// Order entry of the Rithmic trading session: placing, cancelling and moving orders on the order
// plant, the checks made before anything is sent, break-even and close-all.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/Brokers/BreakEvenPlanner.h"
#include "Core/Brokers/OrderChecks.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Core/Market/PriceMath.h"
#include "Rithmic/RithmicFailures.h"
#include "Rithmic/RithmicOrderTags.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicTradingSession.h"
#include "Rithmic/Rti/request_cancel_order.pb.h"
#include "Rithmic/Rti/request_modify_order.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Rithmic/Rti/response_new_order.pb.h"

namespace vc::rithmic {

namespace asio = boost::asio;
using core::brokers::BreakEvenPlan;
using core::brokers::BreakEvenPlanner;
using core::brokers::BreakEvenResult;
using core::brokers::Order;
using core::brokers::OrderChecks;
using core::brokers::OrderKind;
using core::brokers::OrderRefusedException;
using core::brokers::Side;
using core::brokers::TradingLogic;
using core::common::AppLog;
using core::market::PriceMath;

namespace {

constexpr int NewOrderTemplate = 312;
constexpr int NewOrderReplyTemplate = 313;
constexpr int ModifyOrderTemplate = 314;
constexpr int ModifyOrderReplyTemplate = 315;
constexpr int CancelOrderTemplate = 316;
constexpr int CancelOrderReplyTemplate = 317;

std::string PriceText(double price) { return core::common::FormatNumber(price, "G"); }

// A failure of the broker or of the connection to it: wrapped as a refusal of the action.
bool IsBrokerFailure(const std::exception_ptr& failure) noexcept {
    return RithmicFailures::IsRithmic(failure) || RithmicFailures::IsConnectionFailure(failure);
}

}  // namespace

void RithmicTradingSession::RequireArmed() const {
    OrderChecks::CheckArmed(armed_.load(), OrderChecks::BrokerDisarmed);
}

void RithmicTradingSession::CheckPrice(double price) const {
    // Beyond the 32-bit tick range the grid would clamp the price to a meaningless one.
    if (!std::isfinite(price) || !(std::fabs(price / instrument_.TickSize) < 2147483647.0))
        throw OrderRefusedException(std::string(InvalidPriceText));
}

void RithmicTradingSession::RefuseIfExternal(const WorkingOrder& order) {
    if (!order.IsOwn()) throw OrderRefusedException(std::string(ExternalOrderText));
}

WorkingOrder RithmicTradingSession::FindOrRefuse(std::int32_t orderId) const {
    std::optional<WorkingOrder> order = Find(orderId);
    if (!order) throw OrderRefusedException(std::string(UnknownOrderText));
    RefuseIfExternal(*order);
    if (order->BasketId.empty()) throw OrderRefusedException(std::string(UnconfirmedOrderText));
    return std::move(*order);
}

OrderRefusedException RithmicTradingSession::Refused(std::string_view action, const std::exception_ptr& failure) {
    AppLog::Warning("Rithmic no aceptó " + std::string(action), failure);
    const std::string message = RithmicFailures::MessageOf(failure);
    return OrderRefusedException("Rithmic no acepta " + std::string(action) + ": " +
                                 std::string(core::common::Text::Left(message, RefusalMessageLength)));
}

void RithmicTradingSession::FillNewOrder(rti::RequestNewOrder& request, const std::string& tag, Side side,
                                         const std::string& route, int priceType, std::int32_t quantity) const {
    request.set_template_id(NewOrderTemplate);
    request.set_user_tag(tag);
    request.set_fcm_id(identity_.FcmId);
    request.set_ib_id(identity_.IbId);
    request.set_account_id(identity_.AccountId);
    request.set_symbol(symbol_);
    request.set_exchange(instrument_.Exchange);
    request.set_quantity(quantity);
    request.set_transaction_type(side == Side::Buy ? rti::RequestNewOrder::BUY : rti::RequestNewOrder::SELL);
    request.set_duration(rti::RequestNewOrder::DAY);
    request.set_price_type(static_cast<rti::RequestNewOrder::PriceType>(priceType));
    request.set_trade_route(route);
    request.set_manual_or_auto(rti::RequestNewOrder::MANUAL);
}

asio::awaitable<void> RithmicTradingSession::CancelRawAsync(const WorkingOrder& order, std::stop_token cancellation) {
    rti::RequestCancelOrder request;
    request.set_template_id(CancelOrderTemplate);
    request.set_fcm_id(identity_.FcmId);
    request.set_ib_id(identity_.IbId);
    request.set_account_id(identity_.AccountId);
    request.set_basket_id(order.BasketId);
    request.set_manual_or_auto(rti::RequestCancelOrder::MANUAL);
    co_await orderPlant_->RequestAsync(request, CancelOrderReplyTemplate, std::move(cancellation));
}

asio::awaitable<void> RithmicTradingSession::ModifyRawAsync(const WorkingOrder& order, std::optional<double> price,
                                                            std::optional<std::int32_t> quantity,
                                                            std::stop_token cancellation) {
    rti::RequestModifyOrder request;
    request.set_template_id(ModifyOrderTemplate);
    request.set_fcm_id(identity_.FcmId);
    request.set_ib_id(identity_.IbId);
    request.set_account_id(identity_.AccountId);
    request.set_basket_id(order.BasketId);
    request.set_symbol(symbol_);
    request.set_exchange(instrument_.Exchange);
    request.set_quantity(quantity.value_or(order.Quantity));
    request.set_manual_or_auto(rti::RequestModifyOrder::MANUAL);
    if (order.Kind == OrderKind::Market) {
        request.set_price_type(rti::RequestModifyOrder::MARKET);  // a size only: it has no price
    } else if (order.Kind == OrderKind::Limit) {
        request.set_price_type(rti::RequestModifyOrder::LIMIT);
        request.set_price(price.value_or(order.Price));
    } else {
        request.set_price_type(rti::RequestModifyOrder::STOP_MARKET);
        request.set_trigger_price(price.value_or(order.Price));
    }
    co_await orderPlant_->RequestAsync(request, ModifyOrderReplyTemplate, std::move(cancellation));
}

void RithmicTradingSession::Cancelled(const WorkingOrder& order) {
    ForgetUnlisted(order.Tag);
    if (exitClaims_) exitClaims_->Finished(order.Tag);
}

asio::awaitable<bool> RithmicTradingSession::LeftTheBookAsync(std::int32_t orderId) {
    std::exception_ptr failure;
    try {
        co_await RefreshOrdersAsync(lifetime_.get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (RithmicFailures::IsCancellation(failure)) std::rethrow_exception(failure);
        AppLog::Warning("No se pudieron pedir a Rithmic las órdenes de " + symbol_, failure);
        co_return false;
    }
    co_return !Find(orderId);
}

asio::awaitable<Order> RithmicTradingSession::PlaceAsync(Side side, OrderKind kind, double price, std::int32_t quantity,
                                                         bool protective, std::optional<std::string> strategyKey) {
    co_return co_await PlaceOrderAsync(side, kind, price, quantity, protective, std::move(strategyKey), true);
}

asio::awaitable<Order> RithmicTradingSession::PlaceOrderAsync(Side side, OrderKind kind, double price,
                                                              std::int32_t quantity, bool protective,
                                                              std::optional<std::string> strategyKey,
                                                              bool limitQuantity) {
    RequireArmed();
    OrderChecks::CheckQuantity(quantity, limitQuantity ? maxQuantity_ : std::numeric_limits<std::int32_t>::max());
    if (kind != OrderKind::Market) CheckPrice(price);
    const double snapped = PriceMath::SnapToTick(price, instrument_.TickSize);
    const std::optional<RithmicTradeRoute> route = identity_.RouteFor(instrument_.Exchange);
    if (!route) throw OrderRefusedException(std::string(NoRouteText) + instrument_.Exchange);
    const std::stop_token lifetime = lifetime_.get_token();
    // A protective stop is decided one exit change at a time with the position's follow-ups, each
    // from the book the one before left: a stop that one is resizing is not resized again here.
    core::common::AsyncLock::Guard exitGate;
    if (protective && kind == OrderKind::Stop) exitGate = co_await followGate_.LockAsync(lifetime);
    // An order that closes (part of) the position is its exit, also for a session that finds it
    // later on a flat account; one larger than the position reverses it and is an entry.
    const std::int32_t position = CurrentQuantity();
    const bool exit = position != 0 && (side == Side::Sell) == (position > 0) && quantity <= std::abs(position);
    // While the position cannot be known, whatever the old position read says: the contracts own
    // entries were heard to fill on the side this stop closes (a bracket's stop asks for its entry's).
    std::optional<std::int32_t> ownFilled;
    {
        std::lock_guard lock(sync_);
        if (positionUnknown_) ownFilled = side == Side::Sell ? unknownEntryBuys_ : unknownEntrySells_;
    }
    const auto takeOn = [&](std::int32_t taken) {
        std::lock_guard lock(sync_);
        std::int32_t& own = side == Side::Sell ? unknownEntryBuys_ : unknownEntrySells_;
        own = std::max(0, own - taken);
    };
    // One protective stop per position: a second bracket's stop (a top-up) resizes the one that
    // works instead of doubling the cover; while the position cannot be known, it takes on what
    // the asking entry was heard to fill and nothing more.
    if (protective && kind == OrderKind::Stop && (exit || ownFilled)) {
        for (const WorkingOrder& stop : OwnOrdersIncludingUnlisted()) {
            if (!stop.IsProtective() || stop.Side != side || stop.Kind != OrderKind::Stop || stop.BasketId.empty())
                continue;
            Order kept;
            {
                std::lock_guard lock(sync_);
                kept = ToOrderLocked(stop);
            }
            // Nothing is resized from a position that cannot be known; the fills heard grow the
            // stop once, in the session that keeps it.
            const std::int32_t taken = ownFilled && Maintains(stop) ? std::min(quantity, *ownFilled) : 0;
            const std::int32_t size = ownFilled ? TradingLogic::GrownProtectiveQuantity(kept, taken)
                                                : TradingLogic::KeptProtectiveQuantity(position, kept);
            if (stop.Quantity != size) {
                AppLog::Warning("Stop de protección " + stop.Tag + ": de " + std::to_string(stop.Quantity) + " a " +
                                std::to_string(size) + " contratos en lugar de otro stop");
                co_await ModifyOrRefuseAsync(stop, std::nullopt, size, "la orden");
                takeOn(taken);
                co_await RereadBookAsync(lifetime);
            }
            kept.Quantity = size;
            co_return kept;
        }
    }
    if (protective && kind == OrderKind::Stop && ownFilled) takeOn(quantity);
    const std::string tag = RithmicOrderTags::Create(protective, strategyKey, exit);

    rti::RequestNewOrder request;
    switch (kind) {
        case OrderKind::Limit:
            FillNewOrder(request, tag, side, route->Route, rti::RequestNewOrder::LIMIT, quantity);
            request.set_price(snapped);
            break;
        case OrderKind::Stop:
            FillNewOrder(request, tag, side, route->Route, rti::RequestNewOrder::STOP_MARKET, quantity);
            request.set_trigger_price(snapped);
            break;
        case OrderKind::Market:
            FillNewOrder(request, tag, side, route->Route, rti::RequestNewOrder::MARKET, quantity);
            break;
    }
    if (!orderPlant_->IsLoggedIn()) throw OrderRefusedException(std::string(DisconnectedText));
    AppLog::Warning("ORDEN REAL RITHMIC: " + std::string(core::brokers::SideName(side)) + " " +
                    std::string(core::brokers::OrderKindName(kind)) + " " + std::to_string(quantity) + " @ " +
                    PriceText(snapped) + " (" + symbol_ + ")");

    // Known before it is sent, so that a notification that comes before the reply finds it (a fill
    // during the placement is matched by the tag); kept in line with the position by this session.
    {
        std::lock_guard lock(sync_);
        const std::int32_t id = OrderIdOfLocked(tag);
        PlacedWhileStaleLocked(id, tag);
        turns_[tag] = TradingLogic::TurnsPosition(Order(id, side, kind, snapped, quantity, protective), position);
    }
    if (kind != OrderKind::Market) {
        if (exitClaims_) exitClaims_->Claim(tag, this);
        std::lock_guard lock(sync_);
        unlisted_.push_back({WorkingOrder{"", tag, side, kind, snapped, quantity}, clock_->Now()});
    }
    std::exception_ptr failure;
    RithmicReplies replies;
    try {
        replies = co_await orderPlant_->RequestAsync(request, NewOrderReplyTemplate, lifetime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        ForgetUnlisted(tag);
        if (IsBrokerFailure(failure)) throw Refused("la orden", failure);
        std::rethrow_exception(failure);
    }
    for (const auto& reply : replies)
        if (const auto* accepted = dynamic_cast<const rti::ResponseNewOrder*>(reply.get());
            accepted && !accepted->basket_id().empty())
            TrackUnlisted(accepted->basket_id(), tag, false);
    co_await RereadBookAsync(lifetime);

    if (std::optional<Order> listed = FindByTag(tag)) co_return *listed;
    std::int32_t id;
    {
        std::lock_guard lock(sync_);
        id = OrderIdOfLocked(tag);
    }
    co_return Order(id, side, kind, snapped, quantity, protective, false);
}

asio::awaitable<void> RithmicTradingSession::RereadBookAsync(std::stop_token cancellation) {
    std::exception_ptr failure;
    try {
        co_await RefreshOrdersAsync(std::move(cancellation));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (!IsBrokerFailure(failure)) std::rethrow_exception(failure);
    AppLog::Warning("La orden se envió pero no se pudo releer el libro de " + symbol_, failure);
}

asio::awaitable<void> RithmicTradingSession::CancelAsync(std::int32_t orderId) {
    RequireArmed();
    const WorkingOrder order = FindOrRefuse(orderId);
    AppLog::Warning("CANCELA ORDEN REAL RITHMIC " + order.Tag);
    std::exception_ptr failure;
    try {
        co_await CancelRawAsync(order, lifetime_.get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (IsBrokerFailure(failure)) throw Refused("la cancelación", failure);
        std::rethrow_exception(failure);
    }
    Cancelled(order);
    RequestRefresh();
}

asio::awaitable<void> RithmicTradingSession::ModifyAsync(std::int32_t orderId, double price) {
    RequireArmed();
    const WorkingOrder order = FindOrRefuse(orderId);
    CheckPrice(price);
    const double snapped = PriceMath::SnapToTick(price, instrument_.TickSize);
    AppLog::Warning("MUEVE ORDEN REAL RITHMIC " + order.Tag + " a " + PriceText(snapped));
    co_await ModifyOrRefuseAsync(order, snapped, std::nullopt, "el cambio de precio");
}

asio::awaitable<void> RithmicTradingSession::ModifyOrRefuseAsync(const WorkingOrder& order, std::optional<double> price,
                                                                 std::optional<std::int32_t> quantity,
                                                                 std::string_view action) {
    std::exception_ptr failure;
    try {
        co_await ModifyRawAsync(order, price, quantity, lifetime_.get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (IsBrokerFailure(failure)) throw Refused(action, failure);
        std::rethrow_exception(failure);
    }
    RequestRefresh();
}

asio::awaitable<BreakEvenResult> RithmicTradingSession::BreakEvenAsync(std::optional<double> bid,
                                                                       std::optional<double> ask,
                                                                       std::int32_t offsetTicks) {
    RequireArmed();
    core::brokers::TradingSnapshot snapshot;
    {
        std::lock_guard lock(sync_);
        snapshot = BuildSnapshotLocked();
    }
    const BreakEvenPlan plan = BreakEvenPlanner::PlanBreakEven(snapshot.PositionQuantity, snapshot.AveragePrice,
                                                               *snapshot.Orders, bid, ask, instrument_.TickSize,
                                                               offsetTicks);
    if (plan.Result != BreakEvenResult::Applied) co_return plan.Result;
    const std::int32_t size = std::abs(snapshot.PositionQuantity);
    if (plan.StopsToMoveOrEmpty().empty()) {
        // The stop protects the whole position, however large: it only ever closes.
        co_await PlaceOrderAsync(snapshot.PositionQuantity > 0 ? Side::Sell : Side::Buy, OrderKind::Stop,
                                 plan.StopPrice, size, true, std::nullopt, false);
        co_return BreakEvenResult::Applied;
    }
    bool moved = false;
    for (const Order& stop : plan.StopsToMoveOrEmpty()) {
        const std::optional<WorkingOrder> order = Find(stop.OrderId);
        if (!order) continue;
        AppLog::Warning("BREAK EVEN REAL RITHMIC: se mueve el stop " + order->Tag + " a " + PriceText(plan.StopPrice) +
                        " (" + std::to_string(size) + " contratos)");
        std::exception_ptr failure;
        try {
            co_await ModifyRawAsync(*order, plan.StopPrice, size, lifetime_.get_token());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            moved = true;
            continue;
        }
        if (!IsBrokerFailure(failure)) std::rethrow_exception(failure);
        // A stop that filled or was cancelled meanwhile cannot be moved: gone, not refused.
        if (!co_await LeftTheBookAsync(stop.OrderId)) throw Refused("el break even", failure);
        AppLog::Warning("BREAK EVEN REAL RITHMIC: el stop " + order->Tag + " ya no está activo");
    }
    if (!moved) co_return BreakEvenResult::StopsGone;
    RequestRefresh();
    co_return BreakEvenResult::Applied;
}

asio::awaitable<bool> RithmicTradingSession::CancelForCloseAsync(const WorkingOrder& order,
                                                                 std::vector<std::string>& refusals) {
    if (order.BasketId.empty()) {
        refusals.push_back("No se pudo cancelar " + order.Tag + ": " + std::string(UnconfirmedOrderText));
        co_return false;
    }
    std::exception_ptr failure;
    try {
        co_await CancelRawAsync(order, lifetime_.get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        Cancelled(order);
        co_return true;
    }
    if (RithmicFailures::IsCancellation(failure)) std::rethrow_exception(failure);
    if (IsBrokerFailure(failure)) {
        std::int32_t id;
        {
            std::lock_guard lock(sync_);
            id = OrderIdOfLocked(order.BasketId);
        }
        if (co_await LeftTheBookAsync(id)) {
            AppLog::Info("CIERRE REAL RITHMIC: la orden " + order.Tag + " ya no está activa");
            co_return true;
        }
    }
    refusals.push_back(Refused("la cancelación", failure).what());
    co_return false;
}

// A market order still waiting at the gateway goes first: it would fill beside the close. Then
// the market close: when it cannot be sent, nothing else is cancelled and the position keeps its
// stops. Then the own orders other than the position's exits are asked to cancel (an entry that
// would turn the position is none of them: the close's fill leaves it working); the exits work
// on until the close has filled (its fill notification cancels them), so that a close the
// exchange refuses leaves them working. The refused cancels are reported together, but for
// orders that have left the book meanwhile (cancelled by the exit follow-up, or filled).
asio::awaitable<void> RithmicTradingSession::CloseAllAsync() {
    RequireArmed();
    // Never read (a session opened while the PnL plant is away), fills that may have been missed,
    // or fills heard that its report cannot be matched with: what to close cannot be known.
    const auto closing = [&]() -> std::int32_t {
        std::lock_guard lock(sync_);
        if (const std::optional<std::int32_t> filled = FilledPositionLocked()) return *filled;
        throw OrderRefusedException(std::string(positionUnknown_ || !positionLoaded_ ? UnknownPositionText
                                                                                     : UnmatchedFillsText) +
                                    symbol_);
    };
    closing();
    const std::stop_token lifetime = lifetime_.get_token();
    std::vector<std::string> refusals;
    std::vector<WorkingOrder> waiting;
    for (const WorkingOrder& order : OwnOrdersIncludingUnlisted())
        if (order.Kind == OrderKind::Market) waiting.push_back(order);
    {
        // A close sent by an earlier close-all waits too, listed by a book or not yet.
        std::lock_guard lock(sync_);
        for (const PendingClose& close : closes_)
            if (!close.BasketId.empty() && std::none_of(waiting.begin(), waiting.end(), [&](const WorkingOrder& order) {
                    return order.BasketId == close.BasketId;
                }))
                waiting.push_back(WorkingOrder{close.BasketId, close.Tag, close.Position > 0 ? Side::Sell : Side::Buy,
                                               OrderKind::Market, 0, std::abs(close.Position) - close.Filled});
    }
    for (const WorkingOrder& order : waiting) co_await CancelForCloseAsync(order, refusals);
    if (!refusals.empty()) throw OrderRefusedException(fmt::format("{}", fmt::join(refusals, "; ")));

    // Sized once every waiting market order's cancel is answered: one that filled first has told
    // its fill before that answer, and the fills heard count whether or not the PnL plant has.
    const std::int32_t position = closing();
    if (position != 0) {
        const std::optional<RithmicTradeRoute> route = identity_.RouteFor(instrument_.Exchange);
        if (!route) throw OrderRefusedException(std::string(NoRouteText) + instrument_.Exchange);
        const Side side = position > 0 ? Side::Sell : Side::Buy;
        const std::int32_t size = std::abs(position);
        AppLog::Warning("CIERRE REAL A MERCADO RITHMIC: " + std::string(core::brokers::SideName(side)) + " " +
                        std::to_string(size));
        const std::string tag = RithmicOrderTags::Create(false, std::nullopt, true);
        rti::RequestNewOrder request;
        FillNewOrder(request, tag, side, route->Route, rti::RequestNewOrder::MARKET, size);
        {
            // Known before it is sent: its fill may come before the reply.
            std::lock_guard lock(sync_);
            closes_.push_back({tag, "", position, 0});
            PlacedWhileStaleLocked(OrderIdOfLocked(tag), tag);
        }
        std::exception_ptr failure;
        RithmicReplies replies;
        try {
            replies = co_await orderPlant_->RequestAsync(request, NewOrderReplyTemplate, lifetime);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            {
                std::lock_guard lock(sync_);
                std::erase_if(closes_, [&](const PendingClose& close) { return close.Tag == tag; });
            }
            if (IsBrokerFailure(failure)) throw Refused("el cierre", failure);
            std::rethrow_exception(failure);
        }
        for (const auto& reply : replies)
            if (const auto* accepted = dynamic_cast<const rti::ResponseNewOrder*>(reply.get());
                accepted && !accepted->basket_id().empty()) {
                std::lock_guard lock(sync_);
                for (PendingClose& close : closes_)
                    if (close.Tag == tag) close.BasketId = accepted->basket_id();
            }
    }
    const Side exitSide = position > 0 ? Side::Sell : Side::Buy;
    for (const WorkingOrder& order : OwnOrdersIncludingUnlisted()) {
        if (order.Kind == OrderKind::Market) continue;
        if (position != 0 && order.Side == exitSide) {
            std::lock_guard lock(sync_);
            if (!TurnsLocked(order)) continue;
        }
        co_await CancelForCloseAsync(order, refusals);
    }
    RequestRefresh();
    if (!refusals.empty()) throw OrderRefusedException(fmt::format("{}", fmt::join(refusals, "; ")));
}

}  // namespace vc::rithmic
