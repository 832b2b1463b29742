// Fills, position and exit follow-up of the Rithmic trading session: executions from the order
// plant's fill notifications, the position from the PnL plant, and the own exit orders kept in line
// with the position, armed or not.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <google/protobuf/message.h>

#include "Core/Brokers/TradingLogic.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/AsyncDelay.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicOrderTags.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicTradingSession.h"
#include "Rithmic/Rti/exchange_order_notification.pb.h"
#include "Rithmic/Rti/instrument_pnl_position_update.pb.h"
#include "Rithmic/Rti/request_pnl_position_snapshot.pb.h"

namespace vc::rithmic {

namespace asio = boost::asio;
using core::brokers::ExecutionReport;
using core::brokers::Order;
using core::brokers::Side;
using core::brokers::TradingLogic;
using core::common::AppLog;
using core::common::OperationCanceledError;

namespace {

constexpr int PositionSnapshotTemplate = 402;
constexpr int PositionSnapshotReplyTemplate = 403;

std::string ExecutionIdOf(const rti::ExchangeOrderNotification& notification) {
    if (!notification.fill_id().empty()) return notification.fill_id();
    return notification.basket_id() + "-" + std::to_string(notification.ssboe()) + "-" +
           std::to_string(notification.usecs());
}

}  // namespace

std::optional<ExecutionReport> RithmicTradingSession::ToExecution(const rti::ExchangeOrderNotification& notification) {
    if (!notification.has_transaction_type() ||
        notification.transaction_type() == rti::ExchangeOrderNotification::TRANSACTIONTYPE_UNSPECIFIED)
        return std::nullopt;
    ExecutionReport report;
    report.Side = notification.transaction_type() == rti::ExchangeOrderNotification::BUY ? Side::Buy : Side::Sell;
    report.Quantity = notification.fill_size();
    report.Price = notification.fill_price();
    if (notification.ssboe() > 0)
        report.Time = std::chrono::system_clock::time_point(std::chrono::milliseconds(
            static_cast<std::int64_t>(notification.ssboe()) * 1000 + notification.usecs() / 1000));
    else
        report.Time = std::chrono::system_clock::now();
    report.ExecId = ExecutionIdOf(notification);
    report.StrategyKey = RithmicOrderTags::StrategyOf(notification.user_tag());
    return report;
}

void RithmicTradingSession::NotifyExecution(const rti::ExchangeOrderNotification& notification) {
    std::optional<ExecutionReport> execution = ToExecution(notification);
    if (!execution) {
        AppLog::Warning("Rithmic envió una ejecución sin lado de compra o venta (" + ExecutionIdOf(notification) +
                        "): no se registra");
        return;
    }
    ExecutionReport& report = *execution;
    bool heard = true;
    {
        std::lock_guard lock(sync_);
        if (!executionIds_.insert(report.ExecId).second) return;
        // The id the session gave the order: by its basket once listed, else by the tag it was placed with.
        for (const std::string& key : {notification.basket_id(), notification.user_tag()})
            if (const auto id = orderIds_.find(key); !key.empty() && id != orderIds_.end()) {
                report.OrderId = id->second;
                break;
            }
        // Nobody listens yet (a fill while the session starts): the first listener gets it.
        if (events_.ExecutionReported.empty()) {
            unheardExecutions_.push_back(report);
            heard = false;
        }
    }
    AppLog::Info("Ejecución real en Rithmic: " + std::string(core::brokers::SideName(report.Side)) + " " +
                 std::to_string(notification.fill_size()) + " a " +
                 core::common::FormatNumber(notification.fill_price(), "G"));
    if (heard) events_.ExecutionReported(report);
}

void RithmicTradingSession::OnPnlPlantMessage(const MessagePtr& message) {
    if (message->GetDescriptor() != rti::InstrumentPnLPositionUpdate::descriptor()) return;
    const auto& update = static_cast<const rti::InstrumentPnLPositionUpdate&>(*message);
    if (update.symbol() != symbol_ || update.account_id() != identity_.AccountId) return;
    const std::int32_t previous = ApplyPosition(update);
    const std::int32_t current = CurrentQuantity();
    if (current != previous) {
        double average;
        {
            std::lock_guard lock(sync_);
            average = averagePrice_;
        }
        AppLog::Info("Posición en Rithmic de " + symbol_ + ": " + std::to_string(previous) + " -> " +
                     std::to_string(current) + " (media " + core::common::FormatNumber(average, "G") + ")");
        ++followUps_;
        asio::co_spawn(pnlPlant_->Executor(), FollowPositionChangeSafelyAsync(shared_from_this(), previous, current),
                       asio::detached);
    }
    Publish();
}

std::int32_t RithmicTradingSession::ApplyPosition(const rti::InstrumentPnLPositionUpdate& update) {
    std::lock_guard lock(sync_);
    const std::int32_t previous = position_;
    // The net quantity is signed (short negative); the day's fill counts say nothing about a
    // position carried from an earlier day.
    position_ = update.net_quantity();
    positionLoaded_ = true;
    averagePrice_ = position_ != 0 ? update.avg_open_fill_price() : 0;
    dayClosedPnl_ = update.day_closed_pnl();
    return previous;
}

std::int32_t RithmicTradingSession::CurrentQuantity() const {
    std::lock_guard lock(sync_);
    return position_;
}

asio::awaitable<void> RithmicTradingSession::LoadPositionAsync(std::stop_token cancellation) {
    std::exception_ptr failure;
    try {
        rti::RequestPnLPositionSnapshot request;
        request.set_template_id(PositionSnapshotTemplate);
        request.set_fcm_id(identity_.FcmId);
        request.set_ib_id(identity_.IbId);
        request.set_account_id(identity_.AccountId);
        co_await pnlPlant_->RequestAsync(request, PositionSnapshotReplyTemplate, std::move(cancellation));
    } catch (const RithmicException&) {
        failure = std::current_exception();
    }
    if (failure) {
        AppLog::Warning("No se pudo leer la posición de " + symbol_ + " en Rithmic", failure);
        co_return;
    }
    {
        // Every position of the account came before the reply: a contract without one is flat.
        std::lock_guard lock(sync_);
        positionLoaded_ = true;
    }
    Publish();
}

asio::awaitable<void> RithmicTradingSession::FollowPositionChangeSafelyAsync(std::shared_ptr<RithmicTradingSession> self,
                                                                            std::int32_t previous,
                                                                            std::int32_t current) {
    struct Running {
        std::atomic<int>& Count;
        ~Running() { --Count; }
    } running{self->followUps_};
    std::exception_ptr failure;
    try {
        co_await self->FollowPositionChangeAsync(previous, current);
    } catch (const OperationCanceledError&) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    AppLog::Error("No se pudieron ajustar las salidas tras el cambio de posición", failure);
    self->events_.Faulted(failure);
}

bool RithmicTradingSession::Maintains(const WorkingOrder& order) {
    return !exitClaims_ || exitClaims_->TryClaim(order.Tag, this);
}

// Runs armed or not: the stop and the target are two plain orders, so a target left working after
// the stop filled would open a new position.
asio::awaitable<void> RithmicTradingSession::FollowPositionChangeAsync(std::int32_t previous, std::int32_t current) {
    const std::stop_token lifetime = lifetime_.get_token();
    if (current == 0 && previous != 0) {
        co_await core::common::AsyncDelay(timing_.FlattenConfirm, lifetime);
        current = CurrentQuantity();
    }
    std::vector<WorkingOrder> own;
    std::vector<Order> orders;
    {
        std::lock_guard lock(sync_);
        for (const WorkingOrder& order : workingOrders_)
            if (order.IsOwn()) {
                own.push_back(order);
                orders.push_back(ToOrderLocked(order));
            }
    }
    const auto workingOf = [&](const Order& order) -> const WorkingOrder& {
        return own[static_cast<std::size_t>(std::find(orders.begin(), orders.end(), order) - orders.begin())];
    };
    const TradingLogic::ExitChanges changes = TradingLogic::ExitChangesFor(previous, current, orders);
    for (const Order& order : changes.Cancels) {
        const WorkingOrder& working = workingOf(order);
        if (!Maintains(working)) continue;
        AppLog::Warning((current == 0 ? "Posición cerrada: se cancela la orden de salida sobrante "
                                      : "Posición de " + std::to_string(current) +
                                            ": se cancela la salida que ya no la cubre ") +
                        working.Tag);
        co_await CancelRawAsync(working, lifetime);
        Cancelled(working);
    }
    for (const auto& [order, quantity] : changes.Resizes) {
        const WorkingOrder& working = workingOf(order);
        if (!Maintains(working)) continue;
        AppLog::Warning("Salida real " + working.Tag + ": de " + std::to_string(working.Quantity) + " a " +
                        std::to_string(quantity) + " contratos para cubrir la posición");
        co_await ModifyRawAsync(working, std::nullopt, quantity, lifetime);
    }
    RequestRefresh();
}

}  // namespace vc::rithmic
