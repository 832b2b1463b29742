// The session's book, its coalesced refresh, order ids, snapshots, message routing, events and
// rejections. Order entry, fills and the position live in the two files beside this one.

#include "Rithmic/RithmicTradingSession.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <google/protobuf/message.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/AsyncDelay.h"
#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/Text.h"
#include "Rithmic/RithmicFailures.h"
#include "Rithmic/RithmicOrderTags.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicRejection.h"
#include "Rithmic/Rti/exchange_order_notification.pb.h"
#include "Rithmic/Rti/instrument_pnl_position_update.pb.h"
#include "Rithmic/Rti/request_show_orders.pb.h"
#include "Rithmic/Rti/rithmic_order_notification.pb.h"

namespace vc::rithmic {

namespace asio = boost::asio;
using core::brokers::Order;
using core::brokers::OrderKind;
using core::brokers::Side;
using core::brokers::TradingSnapshot;
using core::brokers::TradingSnapshotPtr;
using core::common::AppLog;
using core::common::OperationCanceledError;
using core::common::Text;

namespace {

// The reply only marks the end of the listing: RefreshOrdersAsync ignores its content, and the
// orders themselves arrive as separate notifications while it waits.
constexpr int ShowOrdersTemplate = 320;
constexpr int ShowOrdersReplyTemplate = 321;

// Statuses of orders that no longer work, as prefixes of the trimmed status (any letter case).
constexpr std::string_view EndedStatuses[] = {"complete", "cancel", "reject", "fill", "expire"};

// The length check comes first so that a text shorter than the prefix is a plain mismatch: "fil"
// does not start with "fill".
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && Text::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Prefixes cover the variants of a word: " Cancelled " is trimmed and matches "cancel", and
// "FILLED" matches "fill". "Partially filled" does not match, since the word is not at the start,
// and an empty status counts as still working.
bool IsEndedStatus(std::string_view status) noexcept {
    const std::string_view trimmed = Text::Trim(status);
    for (const std::string_view ended : EndedStatuses)
        if (StartsWithIgnoreCase(trimmed, ended)) return true;
    return false;
}

}  // namespace

// The handler needs a weak pointer to the session, which exists only once a shared_ptr owns it, so
// the connection is made here and not in the constructor.
std::shared_ptr<RithmicTradingSession> RithmicTradingSession::Create(
    std::shared_ptr<RithmicPlant> orderPlant, std::shared_ptr<RithmicPlant> pnlPlant, RithmicAccountIdentity identity,
    std::string symbol, core::market::Instrument instrument, std::int32_t maxQuantity,
    std::optional<RithmicSessionTiming> timing, std::shared_ptr<core::common::MonotonicClock> clock,
    std::shared_ptr<OrderClaims> exitClaims, std::shared_ptr<OrdersPlacedWhileAway> placedWhileAway) {
    // Without an explicit timing the session takes the defaults of RithmicSessionTiming.
    std::shared_ptr<RithmicTradingSession> session(new RithmicTradingSession(
        std::move(orderPlant), std::move(pnlPlant), std::move(identity), std::move(symbol), std::move(instrument),
        maxQuantity, timing.value_or(RithmicSessionTiming{}), std::move(clock), std::move(exitClaims),
        std::move(placedWhileAway)));
    const std::weak_ptr<RithmicTradingSession> weak = session;
    // A forced logout concerns no single order, so it is reported without basket or tag and
    // ReportRejection compares it with other such reports.
    session->forcedLogout_ = session->orderPlant_->ForcedLogoutReceived.connect([weak] {
        if (const auto self = weak.lock()) self->ReportRejection(std::string(RithmicRejection::ForcedLogoutText));
    });
    return session;
}

RithmicTradingSession::RithmicTradingSession(std::shared_ptr<RithmicPlant> orderPlant,
                                             std::shared_ptr<RithmicPlant> pnlPlant, RithmicAccountIdentity identity,
                                             std::string symbol, core::market::Instrument instrument,
                                             std::int32_t maxQuantity, RithmicSessionTiming timing,
                                             std::shared_ptr<core::common::MonotonicClock> clock,
                                             std::shared_ptr<OrderClaims> exitClaims,
                                             std::shared_ptr<OrdersPlacedWhileAway> placedWhileAway)
    : orderPlant_(std::move(orderPlant)),
      pnlPlant_(std::move(pnlPlant)),
      identity_(std::move(identity)),
      symbol_(std::move(symbol)),
      instrument_(std::move(instrument)),
      maxQuantity_(maxQuantity),
      timing_(timing),
      clock_(std::move(clock)),
      exitClaims_(std::move(exitClaims)),
      placedWhileAway_(std::move(placedWhileAway)) {}

// Covers a session dropped without DisposeAsync: the claims are registered under this address and
// must not outlive it.
RithmicTradingSession::~RithmicTradingSession() {
    lifetime_.request_stop();
    if (exitClaims_) exitClaims_->ReleaseAll(this);
}

// Only the pointer is copied under the lock. The snapshot behind it is const and Publish replaces
// it as a whole, so a reader can keep it for as long as it likes.
TradingSnapshotPtr RithmicTradingSession::Latest() const {
    std::lock_guard lock(sync_);
    return latest_;
}

boost::signals2::connection RithmicTradingSession::SnapshotChanged(SnapshotHandler handler) {
    return events_.SnapshotChanged.connect(std::move(handler));
}

// Reports that came before anyone listened are kept in unheardExecutions_ and handed to the first
// handler that connects; a later handler finds the list empty.
boost::signals2::connection RithmicTradingSession::ExecutionReported(ExecutionHandler handler) {
    std::vector<core::brokers::ExecutionReport> unheard;
    boost::signals2::connection connection;
    {
        // Connecting and taking the stored reports under one lock leaves no gap in which a report
        // could be stored after the swap but before the handler is connected.
        std::lock_guard lock(sync_);
        connection = events_.ExecutionReported.connect(handler);
        unheard.swap(unheardExecutions_);
    }
    // Delivered outside the lock, so the handler may call back into the session. An exception is
    // logged for that report alone and the remaining ones are still delivered.
    for (const core::brokers::ExecutionReport& report : unheard) {
        try {
            handler(report);
        } catch (...) {
            AppLog::Uncaught("TradingSession.ExecutionReported", std::current_exception());
        }
    }
    return connection;
}

boost::signals2::connection RithmicTradingSession::Faulted(FaultHandler handler) {
    return events_.Faulted.connect(std::move(handler));
}

boost::signals2::connection RithmicTradingSession::OrderRejected(RejectionHandler handler) {
    return orderRejected_.connect(std::move(handler));
}

// Only the flag changes; co_return makes this a coroutine that finishes without waiting for
// anything.
asio::awaitable<void> RithmicTradingSession::SetArmedAsync(bool armed) {
    armed_ = armed;
    co_return;
}

asio::awaitable<void> RithmicTradingSession::DisposeAsync() {
    armed_ = false;
    // Wakes a refresh cycle waiting on the lifetime token, so that RefreshSoonAsync ends instead
    // of sending another request.
    lifetime_.request_stop();
    // The orders this session kept go to the account's other sessions.
    if (exitClaims_) exitClaims_->ReleaseAll(this);
    co_return;
}

// The position is loaded first because the refresh ends by checking the exits against it and
// publishing a snapshot. A failure of either step leaves through here, and the account then
// removes the session.
asio::awaitable<void> RithmicTradingSession::StartAsync(std::stop_token cancellation) {
    co_await LoadPositionAsync(cancellation);
    co_await RefreshOrdersAsync(cancellation);
}

// ---- Message routing ----

void RithmicTradingSession::OnOrderPlantMessage(const MessagePtr& message) {
    // The descriptor identifies the exact message type and so makes the static_casts below valid;
    // other types fall through without effect.
    const google::protobuf::Descriptor* type = message->GetDescriptor();
    if (type == rti::RithmicOrderNotification::descriptor()) {
        const auto& notification = static_cast<const rti::RithmicOrderNotification&>(*message);
        // The account hands every message to every session, so those of other instruments or
        // accounts are dropped here.
        if (notification.symbol() != symbol_ || notification.account_id() != identity_.AccountId) return;
        {
            // collecting_ is set only while RefreshOrdersAsync awaits its listing. The aliasing
            // pointer refers to the notification but shares ownership of the whole message, so it
            // stays valid after the plant lets go of it. No refresh is requested in this branch:
            // the listing itself arrives here, and each one would set off the next.
            std::lock_guard lock(sync_);
            if (collecting_) collecting_->emplace_back(message, &notification);
        }
        // Called for orders that still work too, since that is how an order not yet listed learns
        // its basket id.
        TrackEnd(notification.basket_id(), notification.user_tag(),
                 notification.notify_type() == rti::RithmicOrderNotification::COMPLETE ||
                     IsEndedStatus(notification.status()));
        // A replayed order tells its state, not a new refusal: one rejected earlier in the day
        // would be told again on every book.
        if (!notification.is_snapshot())
            ReportRejection(RithmicRejection::From(notification), notification.basket_id(), notification.user_tag());
    } else if (type == rti::ExchangeOrderNotification::descriptor()) {
        const auto& notification = static_cast<const rti::ExchangeOrderNotification&>(*message);
        if (notification.symbol() != symbol_ || notification.account_id() != identity_.AccountId) return;
        using Exchange = rti::ExchangeOrderNotification;
        const auto kind = notification.notify_type();
        // A fill ends the order only when the unfilled size is present and zero: with 3 ordered
        // and 1 left it goes on working, and a missing size is not taken for zero.
        TrackEnd(notification.basket_id(), notification.user_tag(),
                 kind == Exchange::CANCEL || kind == Exchange::REJECT ||
                     (kind == Exchange::FILL && notification.has_total_unfilled_size() &&
                      notification.total_unfilled_size() == 0) ||
                     IsEndedStatus(notification.status()));
        ReportRejection(RithmicRejection::From(notification), notification.basket_id(), notification.user_tag());
        if (kind == Exchange::FILL) NotifyExecution(notification);
        FollowClose(notification);
        // The book is not edited from this message; it is read again as a whole, and the delay in
        // RefreshSoonAsync turns a burst of notifications into few requests.
        RequestRefresh();
    }
}

// ---- Book ----

std::optional<WorkingOrder> RithmicTradingSession::ToWorking(const rti::RithmicOrderNotification& notification) {
    // Each nullopt in this method means the order is left out of the book: it has ended, its price
    // type is not one of those handled, or it has no side.
    if (IsEndedStatus(notification.status())) return std::nullopt;
    WorkingOrder order;
    switch (notification.price_type()) {
        case rti::RithmicOrderNotification::LIMIT:
            order.Kind = OrderKind::Limit;
            order.Price = notification.price();
            break;
        case rti::RithmicOrderNotification::STOP_LIMIT:
        case rti::RithmicOrderNotification::STOP_MARKET:
            // Both stop types are placed at their trigger price; the limit price of a stop-limit
            // order is not carried into WorkingOrder.
            order.Kind = OrderKind::Stop;
            order.Price = notification.trigger_price();
            break;
        case rti::RithmicOrderNotification::MARKET:
            // Waiting at the gateway (a closed or halted market): it fills when the market opens.
            order.Kind = OrderKind::Market;
            break;
        default:
            return std::nullopt;
    }
    // An order without a side is malformed: guessing one could flip an exit into an entry.
    if (!notification.has_transaction_type() ||
        notification.transaction_type() == rti::RithmicOrderNotification::TRANSACTIONTYPE_UNSPECIFIED) {
        AppLog::Warning("Rithmic envió la orden " + notification.basket_id() +
                        " sin lado de compra o venta: no se lista");
        return std::nullopt;
    }
    // What remains to be filled counts, not the original size: an order for 5 with 3 unfilled is
    // listed as 3. When the unfilled size is zero or absent, the order's quantity is used instead.
    order.Quantity = notification.total_unfilled_size() != 0 ? notification.total_unfilled_size() : notification.quantity();
    order.Side = notification.transaction_type() == rti::RithmicOrderNotification::BUY ? Side::Buy : Side::Sell;
    order.BasketId = notification.basket_id();
    order.Tag = notification.user_tag();
    return order;
}

// Rebuilds the whole book from one listing: collect the notifications, reduce them to the last one
// of each basket, swap the result in under the lock, then report and publish without it. If the
// request fails, the old book stays as it was.
asio::awaitable<void> RithmicTradingSession::RefreshOrdersAsync(std::stop_token cancellation) {
    // One refresh at a time: there is a single collecting_ list, and two overlapping listings
    // would mix in it.
    core::common::AsyncLock::Guard gate = co_await refreshGate_.LockAsync(cancellation);
    // Taken before the request, so the age of a just placed order is measured up to the moment the
    // listing was asked for. One placed during the wait has a negative age and cannot expire in
    // this pass.
    const core::common::MonotonicClock::Duration began = clock_->Now();
    bool catchUp;
    std::vector<WorkingOrder> knownBefore;
    {
        std::lock_guard lock(sync_);
        // Collecting starts before the request is sent, because notifications may arrive as soon
        // as it is out. Taking the catch-up flag in the same step lets a login that happens during
        // the wait set it again for the next refresh.
        collecting_.emplace();
        catchUp = std::exchange(catchUpPending_, false);
        // The own orders known before the listing, both listed and just placed; CompareFillsLocked
        // looks for each of them in the replay.
        if (catchUp) {
            for (const WorkingOrder& order : workingOrders_)
                if (order.IsOwn()) knownBefore.push_back(order);
            for (const auto& [order, placedAt] : unlisted_) knownBefore.push_back(order);
        }
    }
    std::exception_ptr failure;
    try {
        rti::RequestShowOrders request;
        request.set_template_id(ShowOrdersTemplate);
        request.set_fcm_id(identity_.FcmId);
        request.set_ib_id(identity_.IbId);
        request.set_account_id(identity_.AccountId);
        co_await orderPlant_->RequestAsync(request, ShowOrdersReplyTemplate, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    std::vector<std::shared_ptr<const rti::RithmicOrderNotification>> collected;
    {
        std::lock_guard lock(sync_);
        // Moving the list out and resetting collecting_ in one step ends the collecting, so later
        // notifications no longer enter this book.
        collected = std::move(*collecting_);
        collecting_.reset();
        // The comparison waits for a book that is read whole.
        if (failure && catchUp) catchUpPending_ = true;
    }
    // A failed catch-up tells the user that fills may have gone unheard, except when it was merely
    // cancelled.
    if (failure) {
        if (catchUp && !RithmicFailures::IsCancellation(failure))
            ReportRejection(std::string(UnheardFillsText) + symbol_);
        std::rethrow_exception(failure);
    }

    // The last notification of each basket, in the order of each basket's first appearance.
    std::vector<const rti::RithmicOrderNotification*> latest;
    // Maps a basket to its place in latest. For notifications A1, B1, A2 the result is A2, B1: the
    // newer state replaces the older one in its original place.
    std::unordered_map<std::string, std::size_t> slot;
    for (const auto& notification : collected) {
        const auto [at, added] = slot.try_emplace(notification->basket_id(), latest.size());
        if (added)
            latest.push_back(notification.get());
        else
            latest[at->second] = notification.get();
    }
    std::vector<WorkingOrder> book;
    // What each own working order was placed or modified for: fills do not change it, a modify does.
    std::unordered_map<std::string, std::int32_t> ordered;
    for (const rti::RithmicOrderNotification* notification : latest)
        if (std::optional<WorkingOrder> order = ToWorking(*notification)) {
            // Filled plus remaining gives the size the order stands for: 2 filled and 3 open make
            // 5, and after another fill 3 and 2 still make 5. A modify that leaves 2 filled and 2
            // open gives 4 and is recognised as a change.
            if (order->IsOwn()) ordered[order->BasketId] = notification->total_fill_size() + order->Quantity;
            book.push_back(std::move(*order));
        }
    std::vector<core::brokers::ExecutionReport> unheard;
    bool unclear = false;
    bool resized = false;  // an own order's size was changed (here or on another platform)
    bool uncovered = false;  // the exits this session keeps do not match the position
    {
        std::lock_guard lock(sync_);
        // Against the book before, or for one this book lists first, the size it was placed for here.
        for (const WorkingOrder& order : book) {
            const auto now = ordered.find(order.BasketId);
            // Only own orders have an entry in ordered, so orders of others are skipped and cannot
            // count as resized.
            if (now == ordered.end()) continue;
            std::optional<std::int32_t> before;
            if (const auto listed = orderedSizes_.find(order.BasketId); listed != orderedSizes_.end())
                before = listed->second;
            else
                for (const auto& [placed, placedAt] : unlisted_)
                    if (placed.Tag == order.Tag || (!placed.BasketId.empty() && placed.BasketId == order.BasketId))
                        before = placed.Quantity;
            // An order with no earlier size to compare with is new here and does not count as
            // resized.
            if (before && *before != now->second) resized = true;
        }
        // Replaced only after the loop above, which still needs the sizes of the previous book.
        orderedSizes_ = std::move(ordered);
        unheard = CompareFillsLocked(latest, catchUp, knownBefore, unclear);
        // An order handed out by PlaceAsync before the book listed it keeps the id drawn for its tag.
        for (const WorkingOrder& order : book)
            if (!orderIds_.contains(order.BasketId) && !order.Tag.empty())
                if (const auto placed = orderIds_.find(order.Tag); placed != orderIds_.end())
                    orderIds_.emplace(order.BasketId, placed->second);
        // An entry leaves unlisted_ once the book lists it, by tag or by basket, or once its grace
        // has run out. Until then Find and OwnOrdersIncludingUnlisted still return the order
        // although the book lacks it.
        std::erase_if(unlisted_, [&](const Unlisted& placed) {
            return began - placed.PlacedAt >= UnlistedGrace ||
                   std::any_of(book.begin(), book.end(), [&](const WorkingOrder& listed) {
                       return listed.Tag == placed.Order.Tag ||
                              (!placed.Order.BasketId.empty() && listed.BasketId == placed.Order.BasketId);
                   });
        });
        // The loops above read the book before this move, which leaves it empty; the cover check
        // below runs once the new one is in place.
        workingOrders_ = std::move(book);
        bookLoaded_ = true;
        uncovered = CoverNeedsChangesLocked();
    }
    // Done without sync_, since Report and PositionChanged run other code; the lock is taken again
    // only for the step that moves the position.
    for (const core::brokers::ExecutionReport& report : unheard) {
        AppLog::Warning("Ejecución real en Rithmic no recibida durante la desconexión: " +
                        std::string(core::brokers::SideName(report.Side)) + " " + std::to_string(report.Quantity) +
                        " a " + core::common::FormatNumber(report.Price, "G") + " (" + report.ExecId + ")");
        Report(report);
        std::optional<std::pair<std::int32_t, std::int32_t>> moved;
        {
            std::lock_guard lock(sync_);
            moved = MoveStalePositionLocked(report);
        }
        if (moved) PositionChanged(moved->first, moved->second);
    }
    // When the replay could not account for every fill, a position that is already stale cannot be
    // derived from fills, and the user is told so.
    if (unclear) {
        std::lock_guard lock(sync_);
        if (positionStale_) PositionCannotBeKnownLocked();
    }
    if (unclear) ReportRejection(std::string(UnheardFillsText) + symbol_);
    // Comes after the unheard fills have been applied, so the published snapshot holds the new
    // book and the moved position together.
    Publish();
    // After the order plant came back: the follow-ups it missed. An own order resized (on another
    // platform too), or a second stop or targets beyond the position (another window's placed
    // beside this one's): its cover is brought to the position again.
    AdoptWhenReady(catchUp || resized || uncovered);
}

// Finds fills missed during an outage by comparing each basket's total in the replay with what was
// already heard, and returns one report for each difference. The caller holds sync_. It sets
// unclear, and does not clear it, when an own order's fills cannot be worked out.
std::vector<core::brokers::ExecutionReport> RithmicTradingSession::CompareFillsLocked(
    const std::vector<const rti::RithmicOrderNotification*>& replay, bool catchUp,
    const std::vector<WorkingOrder>& knownBefore, bool& unclear) {
    std::vector<core::brokers::ExecutionReport> unheard;
    // True for the session's first replay only, which records the totals as a baseline and reports
    // none of them.
    const bool first = !std::exchange(fillsRecorded_, true);
    for (const rti::RithmicOrderNotification* notification : replay) {
        if (!notification->has_total_fill_size()) {
            if (catchUp && !first && RithmicOrderTags::IsOwn(notification->user_tag())) unclear = true;
            continue;
        }
        const std::int32_t total = notification->total_fill_size();
        const double average = notification->avg_fill_price();
        FillsHeard& heard = fillsHeard_[notification->basket_id()];
        // Nothing new was filled. A lower total, from a notification older than the live fills
        // already counted, is ignored as well.
        if (total <= heard.Quantity) continue;
        // What filled before this session started was heard (or not) by whoever ran then.
        if (first || !catchUp || !RithmicOrderTags::IsOwn(notification->user_tag())) {
            // On a later replay without catch-up the record is deliberately left alone: a total
            // ahead of it may belong to a fill whose own notification is still on its way.
            if (first) heard = {total, average * total, heard.CaughtUpTo};
            continue;
        }
        const std::int32_t quantity = total - heard.Quantity;
        // The price of the missing part comes from the notionals. With 2 heard at 100 (notional
        // 200) and a total of 5 at an average of 101 (505), the missing 3 filled at 305 / 3 =
        // 101.66666667. Rounding to eight decimals removes floating-point residue.
        const double price = std::round((average * total - heard.Notional) / quantity * 1e8) / 1e8;
        // Without an average price, a usable result or a side, no report is made up; the fill is
        // marked unclear and the record keeps its old total, so the difference remains visible.
        if (!notification->has_avg_fill_price() || !std::isfinite(price) || price <= 0 ||
            !notification->has_transaction_type() ||
            notification->transaction_type() == rti::RithmicOrderNotification::TRANSACTIONTYPE_UNSPECIFIED) {
            unclear = true;
            continue;
        }
        core::brokers::ExecutionReport report;
        report.Side = notification->transaction_type() == rti::RithmicOrderNotification::BUY ? Side::Buy : Side::Sell;
        report.Quantity = quantity;
        report.Price = price;
        // The two fields are joined into milliseconds, and the integer division drops the rest:
        // ssboe 1700 with usecs 250999 gives 1700250. Without a timestamp the current time stands
        // in.
        report.Time = notification->ssboe() > 0
                          ? std::chrono::system_clock::time_point(std::chrono::milliseconds(
                                static_cast<std::int64_t>(notification->ssboe()) * 1000 + notification->usecs() / 1000))
                          : std::chrono::system_clock::now();
        // The same for every session of the account, so that the journal keeps it once.
        report.ExecId = notification->basket_id() + "-hasta-" + std::to_string(total);
        report.StrategyKey = RithmicOrderTags::StrategyOf(notification->user_tag());
        report.OrderId = KnownOrderIdLocked(notification->basket_id(), notification->user_tag());
        // The record now stands at the replay's total, so the next comparison starts from there;
        // the third value notes how far this catch-up reached.
        heard = {total, average * total, total};
        // The id set keeps a report from being returned twice by the same session.
        if (executionIds_.insert(report.ExecId).second) unheard.push_back(std::move(report));
    }
    // An own order that worked before the outage and that the replay no longer lists may have
    // filled.
    for (const WorkingOrder& known : knownBefore)
        if (std::none_of(replay.begin(), replay.end(), [&](const rti::RithmicOrderNotification* n) {
                return (!known.BasketId.empty() && n->basket_id() == known.BasketId) ||
                       (!known.Tag.empty() && n->user_tag() == known.Tag);
            }))
            unclear = true;
    return unheard;
}

// Only marks the comparison as due; the next refresh that reads the book whole carries it out. If
// a refresh is already running, RequestRefresh makes sure another one follows.
void RithmicTradingSession::OrderPlantLoggedIn() {
    {
        std::lock_guard lock(sync_);
        catchUpPending_ = true;
    }
    RequestRefresh();
}

// At most one refresh cycle runs for a session. Requests made during a cycle only set
// refreshAgain_, so three notifications in a row lead to one further cycle, not three.
void RithmicTradingSession::RequestRefresh() {
    {
        std::lock_guard lock(sync_);
        if (refreshing_) {
            refreshAgain_ = true;
            return;
        }
        refreshing_ = true;
    }
    // The coroutine receives a shared_ptr, which keeps the session alive until the cycle ends.
    asio::co_spawn(orderPlant_->Executor(), RefreshSoonAsync(shared_from_this()), asio::detached);
}

bool RithmicTradingSession::Refreshing() const {
    std::lock_guard lock(sync_);
    return refreshing_;
}

asio::awaitable<void> RithmicTradingSession::RefreshSoonAsync(std::shared_ptr<RithmicTradingSession> self) {
    const std::stop_token lifetime = self->lifetime_.get_token();
    for (;;) {
        {
            std::lock_guard lock(self->sync_);
            // Leaves with refreshing_ cleared under the same lock, so that Refreshing() does not
            // stay true after the session has been disposed.
            if (lifetime.stop_requested()) {
                self->refreshing_ = false;
                co_return;
            }
            // Cleared before the delay and the request, so that whatever arrives from here on
            // causes another pass, even if this listing already includes it.
            self->refreshAgain_ = false;
        }
        // Any failure ends this cycle only: later requests must still rebuild the book.
        try {
            // Waiting first lets a burst of notifications gather before a single listing is
            // requested.
            co_await core::common::AsyncDelay(self->timing_.RefreshDelay, lifetime);
            co_await self->RefreshOrdersAsync(lifetime);
        } catch (const OperationCanceledError&) {
        } catch (...) {
            AppLog::Warning("No se pudieron pedir a Rithmic las órdenes de " + self->symbol_, std::current_exception());
        }
        // Checking refreshAgain_ and clearing refreshing_ under one lock closes the gap between
        // them: a concurrent request either is seen here or finds refreshing_ false and starts a
        // cycle of its own.
        std::lock_guard lock(self->sync_);
        if (!self->refreshAgain_) {
            self->refreshing_ = false;
            co_return;
        }
    }
}

// Only looks up and does not draw a new id; an empty key is skipped, so an order without a tag
// cannot match by accident. The caller holds sync_.
std::optional<std::int32_t> RithmicTradingSession::KnownOrderIdLocked(const std::string& basketId,
                                                                     const std::string& tag) const {
    // By its basket once listed, else by the tag it was placed with.
    for (const std::string& key : {basketId, tag})
        if (const auto id = orderIds_.find(key); !key.empty() && id != orderIds_.end()) return id->second;
    return std::nullopt;
}

// Gives a key its number on first use and the same number afterwards, so an order keeps its id
// from one snapshot to the next. The caller holds sync_.
std::int32_t RithmicTradingSession::OrderIdOfLocked(const std::string& key) {
    const auto [at, added] = orderIds_.try_emplace(key, 0);
    if (added) at->second = ++lastOrderId_;
    return at->second;
}

// Not const, because converting an order seen for the first time draws its id. Orders that are not
// own are flagged as such by the last argument.
Order RithmicTradingSession::ToOrderLocked(const WorkingOrder& order) {
    Order out(OrderIdOfLocked(order.BasketId), order.Side, order.Kind, order.Price, order.Quantity,
              order.IsProtective(), !order.IsOwn());
    out.StrategyKey = RithmicOrderTags::StrategyOf(order.Tag);
    return out;
}

// The reverse of OrderIdOfLocked: it searches for the order whose key carries this id and draws
// none itself. Listed orders are matched by basket, which is why the refresh copies the id drawn
// for a tag to the basket.
std::optional<WorkingOrder> RithmicTradingSession::Find(std::int32_t orderId) const {
    std::lock_guard lock(sync_);
    const auto hasId = [&](const std::string& key) {
        const auto id = orderIds_.find(key);
        return id != orderIds_.end() && id->second == orderId;
    };
    for (const WorkingOrder& order : workingOrders_)
        if (hasId(order.BasketId)) return order;
    // A just placed order may have its id under the tag, the basket id still being empty.
    for (const auto& [order, placedAt] : unlisted_)
        if (hasId(order.Tag) || (!order.BasketId.empty() && hasId(order.BasketId))) return order;
    return std::nullopt;
}

std::vector<WorkingOrder> RithmicTradingSession::OwnOrdersIncludingUnlisted() const {
    // Called before the lock is taken, because OwnWorkingOrders locks sync_ itself.
    std::vector<WorkingOrder> own = OwnWorkingOrders();
    std::lock_guard lock(sync_);
    for (const auto& [order, placedAt] : unlisted_) own.push_back(order);
    return own;
}

// Matches by tag or by basket, skipping empty values, since two orders without a tag are not the
// same order. An order that is not waiting here is ignored.
void RithmicTradingSession::TrackUnlisted(const std::string& basketId, const std::string& tag, bool ended) {
    std::lock_guard lock(sync_);
    const auto it = std::find_if(unlisted_.begin(), unlisted_.end(), [&](const Unlisted& placed) {
        return (!tag.empty() && placed.Order.Tag == tag) || (!basketId.empty() && placed.Order.BasketId == basketId);
    });
    if (it == unlisted_.end()) return;
    if (ended)
        unlisted_.erase(it);
    else if (it->Order.BasketId.empty())
        it->Order.BasketId = basketId;
}

void RithmicTradingSession::TrackEnd(const std::string& basketId, const std::string& tag, bool ended) {
    TrackUnlisted(basketId, tag, ended);
    // Claims and turns are kept by tag for own orders, so other orders need nothing further.
    if (!ended || !RithmicOrderTags::IsOwn(tag)) return;
    // Called before sync_ is taken, so the shared claims are not entered while holding this
    // session's lock.
    if (exitClaims_) exitClaims_->Finished(tag);
    std::lock_guard lock(sync_);
    turns_.erase(tag);
}

void RithmicTradingSession::ForgetUnlisted(const std::string& tag) {
    std::lock_guard lock(sync_);
    std::erase_if(unlisted_, [&](const Unlisted& placed) { return placed.Order.Tag == tag; });
}

// Searches the listed book only, so an order that was placed but is not yet listed is not found
// here.
std::optional<Order> RithmicTradingSession::FindByTag(const std::string& tag) {
    std::lock_guard lock(sync_);
    for (const WorkingOrder& order : workingOrders_)
        if (order.Tag == tag) return ToOrderLocked(order);
    return std::nullopt;
}

std::vector<WorkingOrder> RithmicTradingSession::OwnWorkingOrders() const {
    std::lock_guard lock(sync_);
    std::vector<WorkingOrder> own;
    for (const WorkingOrder& order : workingOrders_)
        if (order.IsOwn()) own.push_back(order);
    return own;
}

// The caller holds sync_, so position, book and flags come from the same moment. Converting the
// orders can draw new ids, hence it is not const.
TradingSnapshot RithmicTradingSession::BuildSnapshotLocked() {
    TradingSnapshot snapshot;
    snapshot.PositionQuantity = position_;
    snapshot.AveragePrice = averagePrice_;
    // Money becomes points: a closed profit of 250 with a point value of 50 gives 5. The point
    // value must not be zero.
    snapshot.RealizedPoints = dayClosedPnl_ / instrument_.PointValue;
    auto orders = std::make_shared<std::vector<Order>>();
    orders->reserve(workingOrders_.size());
    for (const WorkingOrder& order : workingOrders_) orders->push_back(ToOrderLocked(order));
    snapshot.Orders = std::move(orders);
    snapshot.PositionLoaded = positionLoaded_;
    snapshot.PositionStale = positionStale_;
    // The unknown mark counts only while the position is stale, so a mark left over from before
    // does not show once the position is current again.
    snapshot.PositionUnknown = positionStale_ && positionUnknown_;
    snapshot.OrdersLoaded = bookLoaded_;
    return snapshot;
}

void RithmicTradingSession::Publish() {
    TradingSnapshotPtr snapshot;
    {
        std::lock_guard lock(sync_);
        snapshot = std::make_shared<const TradingSnapshot>(BuildSnapshotLocked());
        latest_ = snapshot;
    }
    // Raised outside the lock, so a handler may call Latest or any other method that takes sync_.
    events_.SnapshotChanged(snapshot);
}

// ---- Rejections ----

void RithmicTradingSession::ReportRejection(const std::optional<std::string>& text, const std::string& basketId,
                                            const std::string& tag) {
    // Callers pass on what RithmicRejection::From returns without checking it; no text means the
    // message was no refusal.
    if (!text) return;
    {
        std::lock_guard lock(sync_);
        const core::common::MonotonicClock::Duration now = clock_->Now();
        // Every order's refusal is told, even in the words of the one before.
        const bool sameOrder = (!basketId.empty() && basketId == lastRejectionBasket_) ||
                               (!tag.empty() && tag == lastRejectionTag_) ||
                               (basketId.empty() && tag.empty() && lastRejectionBasket_.empty() &&
                                lastRejectionTag_.empty());
        // A repeat is dropped when text and order match the last one told and the window has not
        // passed. The same text for basket A and then for basket B is told twice. A dropped repeat
        // does not renew the time, so a refusal that keeps coming is told again after each window.
        if (*text == lastRejection_ && sameOrder && now - lastRejectionAt_ < RejectionRepeatWindow) return;
        lastRejection_ = *text;
        lastRejectionBasket_ = basketId;
        lastRejectionTag_ = tag;
        lastRejectionAt_ = now;
    }
    // Logged and raised after the lock is released, so a handler may call back into the session.
    AppLog::Warning(*text);
    orderRejected_(*text);
}

}  // namespace vc::rithmic
