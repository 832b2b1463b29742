// Fills, position and exit follow-up of the Rithmic trading session: executions from the order
// plant's fill notifications, the position from the PnL plant, and the own exit orders kept in line
// with the position, armed or not.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <google/protobuf/message.h>

#include "Core/Brokers/PositionBook.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/AsyncDelay.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFailures.h"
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
using core::brokers::PositionBook;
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
    std::optional<std::pair<std::int32_t, std::int32_t>> moved;  // the position the fill moved while stale
    bool ownEntryUnknown = false;  // an own entry's fill while the position cannot be known
    {
        std::lock_guard lock(sync_);
        if (!executionIds_.insert(report.ExecId).second) return;
        report.OrderId = KnownOrderIdLocked(notification.basket_id(), notification.user_tag());
        FillsHeard& heard = fillsHeard_[notification.basket_id()];
        const bool total = notification.has_total_fill_size();
        // Already reported from the book read after a reconnection.
        if (total && notification.total_fill_size() <= heard.CaughtUpTo) return;
        // A fill the first book counted already is reported, but not counted twice: the position
        // read before that book holds it too.
        if (!total || notification.total_fill_size() > heard.Quantity) {
            heard.Quantity += report.Quantity;
            heard.Notional += report.Quantity * report.Price;
            // Heard between the position read and the first book, it is one that book counts: the
            // read holds it as it holds those the book lists.
            if (!positionLoaded_ || fillsRecorded_) moved = MoveStalePositionLocked(report, notification.user_tag());
            // The program's own entry is known to have filled, even when the position is not.
            std::string tag = notification.user_tag();
            for (const WorkingOrder& order : workingOrders_)
                if (tag.empty() && order.BasketId == notification.basket_id()) tag = order.Tag;
            if (positionUnknown_ && RithmicOrderTags::IsOwn(tag) && !RithmicOrderTags::IsExit(tag) &&
                !RithmicOrderTags::IsProtective(tag)) {
                (report.Side == Side::Buy ? unknownEntryBuys_ : unknownEntrySells_) += report.Quantity;
                ownEntryUnknown = true;
                // Counted as following before the fill is published.
                ++followUps_;
            }
        }
    }
    AppLog::Info("Ejecución real en Rithmic: " + std::string(core::brokers::SideName(report.Side)) + " " +
                 std::to_string(notification.fill_size()) + " a " +
                 core::common::FormatNumber(notification.fill_price(), "G"));
    Report(report);
    if (moved) {
        PositionChanged(moved->first, moved->second);
        Publish();
    }
    if (ownEntryUnknown)
        asio::co_spawn(pnlPlant_->Executor(), CoverOwnFillSafelyAsync(shared_from_this(), report.Side, report.Quantity),
                       asio::detached);
}

asio::awaitable<void> RithmicTradingSession::CoverOwnFillSafelyAsync(std::shared_ptr<RithmicTradingSession> self,
                                                                    Side filled, std::int32_t quantity) {
    struct Running {
        std::atomic<int>& Count;
        ~Running() { --Count; }
    } running{self->followUps_};
    std::exception_ptr failure;
    try {
        co_await self->CoverOwnFillAsync(filled, quantity);
    } catch (const OperationCanceledError&) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    AppLog::Error("No se pudo ajustar el stop de protección tras la ejecución", failure);
    self->events_.Faulted(failure);
}

asio::awaitable<void> RithmicTradingSession::CoverOwnFillAsync(Side filled, std::int32_t quantity) {
    const std::stop_token lifetime = lifetime_.get_token();
    // With the position's follow-ups and the protective stops asked for, one at a time: whichever
    // comes first takes on the fill.
    const core::common::AsyncLock::Guard gate = co_await followGate_.LockAsync(lifetime);
    const Side stopSide = filled == Side::Buy ? Side::Sell : Side::Buy;
    for (const WorkingOrder& stop : OwnOrdersIncludingUnlisted()) {
        if (!stop.IsProtective() || stop.Side != stopSide || stop.Kind != core::brokers::OrderKind::Stop ||
            stop.BasketId.empty())
            continue;
        // Another session of the account keeps it, and takes on the fill if it heard it too.
        if (!Maintains(stop)) co_return;
        Order kept;
        std::int32_t taken;
        {
            std::lock_guard lock(sync_);
            if (!positionUnknown_) co_return;
            taken = std::min(quantity, filled == Side::Buy ? unknownEntryBuys_ : unknownEntrySells_);
            kept = ToOrderLocked(stop);
        }
        // The stop that works grows with the position by the entry's own fill, as with a position known.
        const std::int32_t size = TradingLogic::GrownProtectiveQuantity(kept, taken);
        if (size == stop.Quantity) co_return;
        AppLog::Warning("Stop de protección " + stop.Tag + ": de " + std::to_string(stop.Quantity) + " a " +
                        std::to_string(size) + " contratos por la ejecución de una entrada propia");
        if (co_await SendExitChangeAsync(stop, size) != ExitChange::Done) co_return;
        {
            std::lock_guard lock(sync_);
            std::int32_t& own = filled == Side::Buy ? unknownEntryBuys_ : unknownEntrySells_;
            own = std::max(0, own - taken);
        }
        co_await RereadBookAsync(lifetime);
        co_return;
    }
}

void RithmicTradingSession::PlacedWhileStaleLocked(std::int32_t id, const std::string& tag) {
    if (!positionStale_) return;
    placedWhileStale_.insert(id);
    // Another session of the account that is stale too read no position since it was placed.
    if (placedWhileAway_) placedWhileAway_->Add(tag);
}

std::optional<std::pair<std::int32_t, std::int32_t>> RithmicTradingSession::MoveStalePositionLocked(
    const ExecutionReport& report, const std::string& tag) {
    if (!pnlFills_) {
        // No fill count to match it with: the position read may hold it or not, unless its order
        // was placed after that read (by this session, or by another since the PnL plant was lost).
        const bool placedSince = (report.OrderId && placedWhileStale_.contains(*report.OrderId)) ||
                                 (positionLoaded_ && !tag.empty() && placedWhileAway_ && placedWhileAway_->Contains(tag));
        if (!positionStale_ || !placedSince) {
            fillsUnmatched_ = true;
            if (positionStale_) PositionCannotBeKnownLocked();
            return std::nullopt;
        }
        if (positionUnknown_) return std::nullopt;
        return MovePositionLocked(report.Side, report.Quantity, report.Price);
    }
    // The part of the fill the position report had already counted (it may come first) is in the
    // position read; the rest moves it while that report is away, unless it cannot be known.
    std::int32_t& unmatched = report.Side == Side::Buy ? unmatchedBuys_ : unmatchedSells_;
    (report.Side == Side::Buy ? lastBuyPrice_ : lastSellPrice_) = report.Price;
    (report.Side == Side::Buy ? fillsHeardTotal_.first : fillsHeardTotal_.second) += report.Quantity;
    const std::int32_t counted = std::clamp(unmatched, 0, report.Quantity);
    unmatched -= report.Quantity;
    // Beyond the read's fills still to be heard, one it may hold or not: the position cannot be
    // told from the fills until it is read again.
    std::int32_t& mayHold = report.Side == Side::Buy ? readMayHoldBuys_ : readMayHoldSells_;
    if (counted < report.Quantity && mayHold > 0) {
        mayHold -= std::min(mayHold, report.Quantity - counted);
        fillsUnsure_ = true;
    }
    if (!positionStale_ || positionUnknown_ || counted == report.Quantity) return std::nullopt;
    return MovePositionLocked(report.Side, report.Quantity - counted, report.Price);
}

void RithmicTradingSession::PositionCannotBeKnownLocked() {
    if (positionUnknown_) return;
    positionUnknown_ = true;
    // A session of the account that knows the position keeps them meanwhile (a flat one cancels
    // them); this one takes back those no other has taken once it knows again. Those it takes while
    // the position cannot be known stay its own: given up at a later fill, another session would
    // resize a stop from a size this one is changing.
    if (exitClaims_) exitClaims_->ReleaseAll(this);
}

void RithmicTradingSession::NeverReadLocked() {
    // A session that has not read the position (opened while the PnL plant is away) claims none:
    // it cannot be known until it is read at the plant's next login.
    if (positionLoaded_) return;
    positionStale_ = true;
    PositionCannotBeKnownLocked();
}

std::optional<std::int32_t> RithmicTradingSession::FilledPositionLocked() const {
    if (positionUnknown_ || !positionLoaded_ || fillsUnmatched_ || fillsUnsure_) return std::nullopt;
    // While stale, the fills heard have moved the position already.
    if (positionStale_) return position_;
    return position_ + std::max(0, -unmatchedBuys_) - std::max(0, -unmatchedSells_);
}

std::optional<std::pair<std::int32_t, std::int32_t>> RithmicTradingSession::MovePositionLocked(Side side,
                                                                                               std::int32_t quantity,
                                                                                               double price) {
    PositionBook book;
    book.Align(position_, averagePrice_);
    book.Apply(side, quantity, price);
    const std::int32_t previous = std::exchange(position_, book.Quantity());
    averagePrice_ = book.AveragePrice();
    if (previous == position_) return std::nullopt;
    return std::pair{previous, position_};
}

void RithmicTradingSession::Report(const ExecutionReport& report) {
    {
        std::lock_guard lock(sync_);
        // Nobody listens yet (a fill while the session starts): the first listener gets it.
        if (events_.ExecutionReported.empty()) {
            unheardExecutions_.push_back(report);
            return;
        }
    }
    events_.ExecutionReported(report);
}

void RithmicTradingSession::OnPnlPlantMessage(const MessagePtr& message) {
    if (message->GetDescriptor() != rti::InstrumentPnLPositionUpdate::descriptor()) return;
    const auto& update = static_cast<const rti::InstrumentPnLPositionUpdate&>(*message);
    if (update.symbol() != symbol_ || update.account_id() != identity_.AccountId) return;
    const std::int32_t previous = ApplyPosition(update);
    const std::int32_t current = CurrentQuantity();
    if (current != previous) PositionChanged(previous, current);
    AdoptWhenReady(false);
    Publish();
}

void RithmicTradingSession::PositionChanged(std::int32_t previous, std::int32_t current) {
    double average;
    bool adopted;
    {
        std::lock_guard lock(sync_);
        average = averagePrice_;
        adopted = adopted_;
    }
    AppLog::Info("Posición en Rithmic de " + symbol_ + ": " + std::to_string(previous) + " -> " +
                 std::to_string(current) + " (media " + core::common::FormatNumber(average, "G") + ")");
    // Before the first book the position is still being found, not changing.
    if (adopted) Follow(previous, current);
}

void RithmicTradingSession::Follow(std::optional<std::int32_t> previous, std::int32_t current, bool confirmFlat) {
    ++followUps_;
    asio::co_spawn(pnlPlant_->Executor(),
                   FollowPositionChangeSafelyAsync(shared_from_this(), previous, current, confirmFlat), asio::detached);
}

void RithmicTradingSession::AdoptWhenReady(bool again) {
    std::int32_t position;
    {
        std::lock_guard lock(sync_);
        if (!bookLoaded_ || !positionLoaded_ || (adopted_ && !again)) return;
        // A position not read since the PnL plant was lost may be old: the PnL plant's login brings
        // the exits to it once it is read. Once they were brought to a position read, the fills
        // heard since keep it, unless some may have been missed.
        if (positionUnknown_ || (!adopted_ && (!pnlPlant_->IsLoggedIn() || positionStale_))) return;
        adopted_ = true;
        position = position_;
    }
    Follow(std::nullopt, position);
}

void RithmicTradingSession::FollowClose(const rti::ExchangeOrderNotification& notification) {
    using Exchange = rti::ExchangeOrderNotification;
    std::optional<std::int32_t> closed;
    {
        std::lock_guard lock(sync_);
        const auto close = std::find_if(closes_.begin(), closes_.end(), [&](const PendingClose& c) {
            return (!notification.user_tag().empty() && c.Tag == notification.user_tag()) ||
                   (!notification.basket_id().empty() && c.BasketId == notification.basket_id());
        });
        if (close == closes_.end()) return;
        const auto kind = notification.notify_type();
        if (kind == Exchange::FILL) {
            close->Filled += notification.fill_size();
            const bool whole = notification.has_total_unfilled_size() ? notification.total_unfilled_size() == 0
                                                                      : close->Filled >= std::abs(close->Position);
            if (!whole) return;
            closed = close->Position;
        } else if (kind != Exchange::REJECT && kind != Exchange::CANCEL) {
            return;
        }
        closes_.erase(close);
    }
    // A close that filled leaves its position's exits nothing to protect; a refused one keeps them.
    if (closed) Follow(*closed, 0, false);
}

std::int32_t RithmicTradingSession::ApplyPosition(const rti::InstrumentPnLPositionUpdate& update) {
    std::lock_guard lock(sync_);
    const std::int32_t previous = position_;
    // The net quantity is signed (short negative); the day's fill counts say nothing about a
    // position carried from an earlier day.
    position_ = update.net_quantity();
    // The day's fill counts say which fills heard on the order plant this position holds already:
    // those they have grown by since the last report.
    const bool counts = update.has_fill_buy_qty() && update.has_fill_sell_qty();
    fillsUnmatched_ = false;
    const std::int32_t bought = counts ? update.fill_buy_qty() : 0;
    const std::int32_t sold = counts ? update.fill_sell_qty() : 0;
    // A position read whole holds what was heard before it was asked for (the read may have been
    // taken before those heard since).
    const std::int32_t lateBuys = fillsHeardTotal_.first - fillsHeardAtRead_.first;
    const std::int32_t lateSells = fillsHeardTotal_.second - fillsHeardAtRead_.second;
    const std::int32_t heardBuys = std::max(0, -unmatchedBuys_);
    const std::int32_t heardSells = std::max(0, -unmatchedSells_);
    // Counts of one trading day grow by what fills and move the position by as much; a read
    // whole has grown by the fills heard before it was asked for.
    const bool grew = counts && pnlFills_ && bought >= pnlFills_->first && sold >= pnlFills_->second;
    const bool sameDay =
        grew && (!update.is_snapshot() ||
         (countedNet_ &&
          update.net_quantity() - *countedNet_ == (bought - pnlFills_->first) - (sold - pnlFills_->second) &&
          unmatchedBuys_ + bought - pnlFills_->first >= -lateBuys &&
          unmatchedSells_ + sold - pnlFills_->second >= -lateSells));
    // Otherwise a read after the PnL plant was away may carry another day's counts, from 0 (the
    // day changed unheard). Of the fills heard and not in the last counts, those of the old day
    // moved the position besides the new counts, as many bought as sold beyond that, and the
    // others are in the new counts. The split with the fewest of the read's fills still to be
    // heard is taken; where others fit too, a fill heard beyond it may be one the read holds.
    std::optional<std::pair<std::int32_t, std::int32_t>> oldDay;
    std::int32_t splits = 0;
    if (!sameDay && counts && pnlFills_ && countedNet_ && update.is_snapshot()) {
        const std::int32_t besides = update.net_quantity() - *countedNet_ - (bought - sold);
        const std::int32_t low = std::max({0, -besides, heardSells - lateSells - sold, heardBuys - lateBuys - bought - besides});
        const std::int32_t high = std::min(heardSells, heardBuys - besides);
        if (low <= high) {
            oldDay = std::pair{besides + low, low};
            splits = high - low;
        }
    }
    if (update.is_snapshot()) {
        readMayHoldBuys_ = readMayHoldSells_ = splits;
        fillsUnsure_ = false;
    }
    if (sameDay) {
        unmatchedBuys_ += bought - pnlFills_->first;
        unmatchedSells_ += sold - pnlFills_->second;
    } else if (oldDay) {
        unmatchedBuys_ = std::max(0, unmatchedBuys_) + bought - (heardBuys - oldDay->first);
        unmatchedSells_ = std::max(0, unmatchedSells_) + sold - (heardSells - oldDay->second);
    } else if (update.is_snapshot()) {
        // A position read whole whose counts cannot be compared with the last (the first, none,
        // another day's): the matching starts again from it, keeping the fills heard since it was
        // asked for where the counts grew.
        unmatchedBuys_ = grew ? std::clamp(unmatchedBuys_, -lateBuys, 0) : 0;
        unmatchedSells_ = grew ? std::clamp(unmatchedSells_, -lateSells, 0) : 0;
    } else {
        // The first counts, none, or counts that went back (a new trading day) match nothing: a
        // fill heard and not counted yet may be in this position or not.
        fillsUnmatched_ = unmatchedBuys_ < 0 || unmatchedSells_ < 0;
        unmatchedBuys_ = unmatchedSells_ = 0;
    }
    if (counts) {
        pnlFills_ = std::pair{bought, sold};
        countedNet_ = update.net_quantity();
    } else {
        pnlFills_.reset();
        countedNet_.reset();
    }
    positionLoaded_ = true;
    positionStale_ = false;
    positionUnknown_ = false;
    unknownEntryBuys_ = unknownEntrySells_ = 0;
    placedWhileStale_.clear();
    ++positionUpdates_;
    averagePrice_ = position_ != 0 ? update.avg_open_fill_price() : 0;
    dayClosedPnl_ = update.day_closed_pnl();
    return previous;
}

std::int32_t RithmicTradingSession::CurrentQuantity() const {
    std::lock_guard lock(sync_);
    return position_;
}

asio::awaitable<void> RithmicTradingSession::LoadPositionAsync(std::stop_token cancellation) {
    std::uint64_t updatesBefore;
    std::uint64_t lossesBefore;
    {
        std::lock_guard lock(sync_);
        updatesBefore = positionUpdates_;
        lossesBefore = pnlLosses_;
        fillsHeardAtRead_ = fillsHeardTotal_;
    }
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
        std::lock_guard lock(sync_);
        NeverReadLocked();
        co_return;
    }
    std::int32_t previous;
    bool listed;
    {
        // Every position of the account came before the reply: a contract without one is flat.
        std::lock_guard lock(sync_);
        // The plant was lost after it answered: the position stays unconfirmed until it is read
        // again at the next login.
        if (pnlLosses_ != lossesBefore) {
            NeverReadLocked();
            co_return;
        }
        positionLoaded_ = true;
        positionStale_ = false;
        positionUnknown_ = false;
        unknownEntryBuys_ = unknownEntrySells_ = 0;
        placedWhileStale_.clear();
        previous = position_;
        listed = positionUpdates_ != updatesBefore;
        if (!listed) {
            position_ = 0;
            averagePrice_ = 0;
            // Nothing filled on it today either.
            pnlFills_ = std::pair{0, 0};
            countedNet_ = 0;
            unmatchedBuys_ = unmatchedSells_ = 0;
            fillsUnmatched_ = false;
        }
    }
    if (!listed && previous != 0) PositionChanged(previous, 0);
    AdoptWhenReady(false);
    Publish();
}

void RithmicTradingSession::PnlPlantLost() {
    std::optional<std::pair<std::int32_t, std::int32_t>> moved;
    {
        std::lock_guard lock(sync_);
        positionStale_ = true;
        ++pnlLosses_;
        // Fills heard that no count could match: whether the position read holds them cannot be
        // known until it is read again.
        if (fillsUnmatched_ || fillsUnsure_) PositionCannotBeKnownLocked();
        // Fills heard on the order plant whose position update did not come before the loss. They
        // are in the position now as if a report had counted them, so that the next counts, which
        // hold them, are not taken for fills still to be heard.
        if (!positionUnknown_ && unmatchedBuys_ < 0) {
            if (pnlFills_) pnlFills_->first -= unmatchedBuys_;
            if (countedNet_) *countedNet_ -= unmatchedBuys_;
            moved = MovePositionLocked(Side::Buy, -std::exchange(unmatchedBuys_, 0), lastBuyPrice_);
        }
        if (!positionUnknown_ && unmatchedSells_ < 0) {
            if (pnlFills_) pnlFills_->second -= unmatchedSells_;
            if (countedNet_) *countedNet_ += unmatchedSells_;
            if (auto sold = MovePositionLocked(Side::Sell, -std::exchange(unmatchedSells_, 0), lastSellPrice_))
                moved = std::pair{moved ? moved->first : sold->first, sold->second};
        }
    }
    if (moved && moved->first != moved->second) PositionChanged(moved->first, moved->second);
    Publish();
}

void RithmicTradingSession::PnlPlantLoggedIn() {
    asio::co_spawn(
        pnlPlant_->Executor(),
        [](std::shared_ptr<RithmicTradingSession> self) -> asio::awaitable<void> {
            try {
                co_await self->LoadPositionAsync(self->lifetime_.get_token());
            } catch (const OperationCanceledError&) {
            } catch (...) {
                AppLog::Warning("No se pudo leer la posición de " + self->symbol_ + " en Rithmic",
                                std::current_exception());
            }
            // What filled while the plant was away is in the position now.
            self->AdoptWhenReady(true);
        }(shared_from_this()),
        asio::detached);
}

asio::awaitable<void> RithmicTradingSession::FollowPositionChangeSafelyAsync(std::shared_ptr<RithmicTradingSession> self,
                                                                            std::optional<std::int32_t> previous,
                                                                            std::int32_t current, bool confirmFlat) {
    struct Running {
        std::atomic<int>& Count;
        ~Running() { --Count; }
    } running{self->followUps_};
    std::exception_ptr failure;
    try {
        co_await self->FollowPositionChangeAsync(previous, current, confirmFlat);
    } catch (const OperationCanceledError&) {
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    AppLog::Error("No se pudieron ajustar las salidas tras el cambio de posición", failure);
    self->events_.Faulted(failure);
}

void RithmicTradingSession::OwnOrdersForTheExitRuleLocked(std::vector<WorkingOrder>& own, std::vector<Order>& orders,
                                                          std::vector<std::int32_t>& exits,
                                                          std::vector<std::int32_t>& turning) {
    for (const WorkingOrder& order : workingOrders_)
        if (order.IsOwn()) own.push_back(order);
    // In the gateway's order of placement whatever the book's, so that every session of the
    // account keeps the same one of two stops.
    std::stable_sort(own.begin(), own.end(), [](const WorkingOrder& a, const WorkingOrder& b) {
        return a.BasketId.size() != b.BasketId.size() ? a.BasketId.size() < b.BasketId.size() : a.BasketId < b.BasketId;
    });
    for (const WorkingOrder& order : own) {
        orders.push_back(ToOrderLocked(order));
        if (RithmicOrderTags::IsExit(order.Tag)) exits.push_back(orders.back().OrderId);
        if (TurnsLocked(order)) turning.push_back(orders.back().OrderId);
    }
}

bool RithmicTradingSession::TurnsLocked(const WorkingOrder& order) {
    // One placed elsewhere (another window, an earlier run) is decided when first seen here.
    const auto [turn, first] = turns_.try_emplace(order.Tag, false);
    if (first)
        turn->second = !RithmicOrderTags::IsExit(order.Tag) && TradingLogic::TurnsPosition(ToOrderLocked(order), position_);
    return turn->second;
}

bool RithmicTradingSession::CoverNeedsChangesLocked() {
    if (!adopted_ || position_ == 0) return false;
    std::vector<WorkingOrder> own;
    std::vector<Order> orders;
    std::vector<std::int32_t> exits;
    std::vector<std::int32_t> turning;
    OwnOrdersForTheExitRuleLocked(own, orders, exits, turning);
    const TradingLogic::ExitChanges changes =
        TradingLogic::ExitChangesFor(std::nullopt, position_, orders, exits, {}, turning);
    const auto mine = [&](const Order& order) {
        return Maintains(own[static_cast<std::size_t>(std::find(orders.begin(), orders.end(), order) - orders.begin())]);
    };
    return std::any_of(changes.Cancels.begin(), changes.Cancels.end(), mine) ||
           std::any_of(changes.Resizes.begin(), changes.Resizes.end(), [&](const auto& r) { return mine(r.first); });
}

bool RithmicTradingSession::Maintains(const WorkingOrder& order) {
    return !exitClaims_ || exitClaims_->TryClaim(order.Tag, this);
}

// Runs armed or not: the stop and the target are two plain orders, so a target left working after
// the stop filled would open a new position.
asio::awaitable<void> RithmicTradingSession::FollowPositionChangeAsync(std::optional<std::int32_t> previous,
                                                                      std::int32_t current, bool confirmFlat) {
    const std::stop_token lifetime = lifetime_.get_token();
    if (previous && confirmFlat && current == 0 && *previous != 0)
        co_await core::common::AsyncDelay(timing_.FlattenConfirm, lifetime);
    // One follow-up at a time, each deciding from the book the one before left and from the
    // position as it is by then (a close's own fill decides from the close).
    const core::common::AsyncLock::Guard gate = co_await followGate_.LockAsync(lifetime);
    if (!previous || confirmFlat) current = CurrentQuantity();
    std::vector<WorkingOrder> own;
    std::vector<Order> orders;
    std::vector<std::int32_t> exits;
    std::vector<std::int32_t> turning;
    {
        std::lock_guard lock(sync_);
        OwnOrdersForTheExitRuleLocked(own, orders, exits, turning);
    }
    const auto workingOf = [&](const Order& order) -> const WorkingOrder& {
        return own[static_cast<std::size_t>(std::find(orders.begin(), orders.end(), order) - orders.begin())];
    };
    const TradingLogic::ExitChanges changes = TradingLogic::ExitChangesFor(previous, current, orders, exits, {}, turning);
    if (changes.Empty()) co_return;
    for (const Order& order : changes.Cancels) {
        const WorkingOrder& working = workingOf(order);
        if (!Maintains(working)) continue;
        AppLog::Warning((current == 0 ? "Posición cerrada: se cancela la orden de salida sobrante "
                                      : "Posición de " + std::to_string(current) +
                                            ": se cancela la salida que ya no la cubre ") +
                        working.Tag);
        const ExitChange sent = co_await SendExitChangeAsync(working, std::nullopt);
        if (sent == ExitChange::PlantAway) co_return;
        if (sent == ExitChange::Done) Cancelled(working);
    }
    for (const auto& [order, quantity] : changes.Resizes) {
        const WorkingOrder& working = workingOf(order);
        if (!Maintains(working)) continue;
        AppLog::Warning("Salida real " + working.Tag + ": de " + std::to_string(working.Quantity) + " a " +
                        std::to_string(quantity) + " contratos para cubrir la posición");
        if (co_await SendExitChangeAsync(working, quantity) == ExitChange::PlantAway) co_return;
    }
    std::exception_ptr failure;
    try {
        co_await RefreshOrdersAsync(lifetime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (RithmicFailures::IsCancellation(failure)) std::rethrow_exception(failure);
        AppLog::Warning("No se pudieron pedir a Rithmic las órdenes de " + symbol_, failure);
        RequestRefresh();
    }
}

asio::awaitable<RithmicTradingSession::ExitChange> RithmicTradingSession::SendExitChangeAsync(
    const WorkingOrder& order, std::optional<std::int32_t> quantity) {
    const auto away = [&](const std::exception_ptr& why) {
        // The exits are brought to the position once the order plant has logged in again.
        AppLog::Warning("La sesión de órdenes de Rithmic no está conectada: las salidas de " + symbol_ +
                            " se ajustarán a la posición cuando vuelva",
                        why);
        return ExitChange::PlantAway;
    };
    if (!orderPlant_->IsLoggedIn()) co_return away(nullptr);
    std::exception_ptr failure;
    try {
        if (quantity)
            co_await ModifyRawAsync(order, std::nullopt, *quantity, lifetime_.get_token());
        else
            co_await CancelRawAsync(order, lifetime_.get_token());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return ExitChange::Done;
    if (RithmicFailures::IsCancellation(failure)) std::rethrow_exception(failure);
    if (RithmicFailures::IsConnectionFailure(failure) || !orderPlant_->IsLoggedIn()) co_return away(failure);
    // Filled or cancelled meanwhile (the book was older than the position): nothing to change.
    if (RithmicFailures::IsRithmic(failure)) {
        std::int32_t id;
        {
            std::lock_guard lock(sync_);
            id = OrderIdOfLocked(order.BasketId);
        }
        if (co_await LeftTheBookAsync(id)) {
            AppLog::Info("La salida " + order.Tag + " ya no está activa");
            co_return ExitChange::Gone;
        }
    }
    std::rethrow_exception(failure);
}

}  // namespace vc::rithmic
