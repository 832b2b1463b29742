#pragma once
// The trading session of one Rithmic account and one instrument. It owns no connection: the
// trading account opens the order and PnL plants, reads the identity, creates and starts the
// session, hands it every unsolicited message of both plants and disposes it.
//
// The session keeps its own picture of the account for its contract: the working orders (rebuilt
// whole by show-orders cycles, never edited), the position from PnL updates and the executions
// already reported. Orders are sent on the order plant with a unique tag ("QZV…~stamp-sequence");
// orders without an own tag belong to another platform and are never touched.
//
// The own exits are kept in line with the position whether order sending is armed or not (an exit
// left working after its position closed would open a new one), one follow-up at a time. An order
// the session sends to close a position (on the side that closes it and no larger than it, or
// close-all's market order) is tagged as an exit, as protective stops are by their own tag. Once a
// session has read both the position and its first book, and again after every login of either
// plant, it brings the own exits to the position as it finds them (left by a session that ended
// before its close filled, a restart, fills while a link was down): resized, or when flat
// cancelled; entries placed while flat stay. Close-all's exits go on its close's own fill
// notification. The sessions of one account share exit claims, so that each own order is resized
// or cancelled by one of them only.
//
// Threads: executions and rejections are raised on the order plant's read loop, snapshots after
// position updates on the PnL plant's; refreshes and exit follow-ups run on the plant's executor.
// No request is sent and no event raised while the session's lock is held. Owned through a
// shared_ptr (Create): background work keeps it alive until the lifetime is cancelled.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Brokers/ExitClaims.h"
#include "Core/Brokers/ITradingSession.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/TradingSessionEvents.h"
#include "Core/Common/AsyncLock.h"
#include "Core/Common/MonotonicClock.h"
#include "Core/Market/Instrument.h"
#include "Rithmic/RithmicAccountIdentity.h"
#include "Rithmic/RithmicOrdersPlacedWhileAway.h"
#include "Rithmic/RithmicSessionTiming.h"
#include "Rithmic/WorkingOrder.h"

namespace google::protobuf {
class Message;
}
namespace rti {
class ExchangeOrderNotification;
class InstrumentPnLPositionUpdate;
class RithmicOrderNotification;
class RequestNewOrder;
}  // namespace rti

namespace vc::rithmic {

class RithmicPlant;

class RithmicTradingSession final : public core::brokers::ITradingSession,
                                    public std::enable_shared_from_this<RithmicTradingSession> {
public:
    using MessagePtr = std::shared_ptr<const google::protobuf::Message>;
    // Which session of the account maintains each own order, by the order's tag.
    using OrderClaims = core::brokers::ExitClaims<std::string>;

    static constexpr std::string_view InvalidPriceText = "Precio no válido para la orden";
    static constexpr std::string_view NoRouteText = "Rithmic no tiene ruta de órdenes para ";
    static constexpr std::string_view DisconnectedText =
        "Rithmic no acepta la orden: la sesión de órdenes está desconectada y reconectando. Si se repite, hay otra "
        "sesión abierta con el mismo usuario";
    static constexpr std::string_view UnknownOrderText =
        "La orden ya no está activa en Rithmic: no se puede cancelar ni mover";
    static constexpr std::string_view UnconfirmedOrderText =
        "Rithmic aún no ha confirmado la orden: vuelve a intentarlo en un momento";
    static constexpr std::string_view ExternalOrderText =
        "La orden es de otra plataforma conectada a Rithmic: gestiónala allí, desde aquí no se puede cancelar ni mover";
    // How long the gateway's book may lag a placement before the order counts as ended.
    static constexpr std::chrono::seconds UnlistedGrace{5};
    // The same rejection text of the same order again within this window is not reported twice.
    static constexpr std::chrono::milliseconds RejectionRepeatWindow{2000};
    // Close-all while the position can be known neither from the PnL plant nor from the fills heard
    // (never read, or fills that may have been missed); the contract's symbol follows.
    static constexpr std::string_view UnknownPositionText =
        "Rithmic: no se cierra nada porque la posición no se puede saber ahora (la sesión de PnL está "
        "desconectada y no se sabe qué se ha ejecutado); compruébala en el bróker. Contrato: ";
    // Close-all while fills heard cannot be matched with the position the PnL plant last reported
    // (it leaves the day's fill counts out, or they went back); the contract's symbol follows.
    static constexpr std::string_view UnmatchedFillsText =
        "Rithmic: no se cierra nada porque hay ejecuciones que aún no se pueden cuadrar con la posición que dio la "
        "sesión de PnL; vuelve a intentarlo en un momento o compruébala en el bróker. Contrato: ";
    // Told when the book read after the order plant came back cannot say what filled meanwhile;
    // the contract's symbol follows.
    static constexpr std::string_view UnheardFillsText =
        "Rithmic: puede haber ejecuciones que no se han recibido mientras la sesión de órdenes estaba desconectada; "
        "compruébalas en el bróker. Contrato: ";
    // A broker's message in a refusal is cut to this many characters.
    static constexpr std::size_t RefusalMessageLength = 160;

    using OrdersPlacedWhileAway = RithmicOrdersPlacedWhileAway;

    // A session for `symbol` (the contract's Rithmic symbol) of `instrument`, listening to the order
    // plant's forced logouts. Not started, not armed. Without claims the session is alone on its
    // account and maintains every own order; without `placedWhileAway` it knows only its own orders
    // placed while the PnL plant is away.
    static std::shared_ptr<RithmicTradingSession> Create(
        std::shared_ptr<RithmicPlant> orderPlant, std::shared_ptr<RithmicPlant> pnlPlant, RithmicAccountIdentity identity,
        std::string symbol, core::market::Instrument instrument, std::int32_t maxQuantity,
        std::optional<RithmicSessionTiming> timing = std::nullopt,
        std::shared_ptr<core::common::MonotonicClock> clock = core::common::MonotonicClock::Steady(),
        std::shared_ptr<OrderClaims> exitClaims = nullptr,
        std::shared_ptr<OrdersPlacedWhileAway> placedWhileAway = nullptr);
    ~RithmicTradingSession() override;

    bool IsSimulated() const override { return false; }
    std::string Account() const override { return identity_.AccountId; }
    const core::market::Instrument& TradeInstrument() const override { return instrument_; }
    std::int32_t MaxQuantity() const override { return maxQuantity_; }
    bool Armed() const override { return armed_.load(); }
    core::brokers::TradingSnapshotPtr Latest() const override;
    const std::string& Symbol() const noexcept { return symbol_; }
    const RithmicSessionTiming& Timing() const noexcept { return timing_; }

    boost::signals2::connection SnapshotChanged(SnapshotHandler handler) override;
    // An execution that came while nobody listened is handed to the first listener, once.
    boost::signals2::connection ExecutionReported(ExecutionHandler handler) override;
    boost::signals2::connection Faulted(FaultHandler handler) override;
    boost::signals2::connection OrderRejected(RejectionHandler handler) override;

    boost::asio::awaitable<void> SetArmedAsync(bool armed) override;
    boost::asio::awaitable<core::brokers::Order> PlaceAsync(core::brokers::Side side, core::brokers::OrderKind kind,
                                                            double price, std::int32_t quantity, bool protective = false,
                                                            std::optional<std::string> strategyKey = std::nullopt) override;
    boost::asio::awaitable<void> CancelAsync(std::int32_t orderId) override;
    boost::asio::awaitable<void> ModifyAsync(std::int32_t orderId, double price) override;
    boost::asio::awaitable<core::brokers::BreakEvenResult> BreakEvenAsync(std::optional<double> bid,
                                                                          std::optional<double> ask,
                                                                          std::int32_t offsetTicks = 0) override;
    boost::asio::awaitable<void> CloseAllAsync() override;
    // Disarms and cancels every delay, refresh and request of the session; completes at once.
    boost::asio::awaitable<void> DisposeAsync() override;

    // Reads the position, then builds the first book; a failed show-orders request fails the start.
    boost::asio::awaitable<void> StartAsync(std::stop_token cancellation = {});

    // Every message of the order plant, respectively the PnL plant, that answered no request; on
    // the plant's read loop.
    void OnOrderPlantMessage(const MessagePtr& message);
    void OnPnlPlantMessage(const MessagePtr& message);

    // Asks for a show-orders cycle soon; requests made while one runs give exactly one more. Never
    // blocks.
    void RequestRefresh();
    // The order plant logged in again: the next book is compared with the fills heard of each own
    // order, and the part not heard is reported once. Never blocks.
    void OrderPlantLoggedIn();
    // The PnL plant's connection was lost: the position may be old until it is read again.
    void PnlPlantLost();
    // The PnL plant logged in again: the position snapshot is read again. Never blocks.
    void PnlPlantLoggedIn();
    // Whether a coalesced refresh is running or pending.
    bool Refreshing() const;
    // Whether an exit follow-up of a position change is running.
    bool FollowingPosition() const noexcept { return followUps_.load() > 0; }

    // The working order of a show-orders notification: none unless its status is a working one,
    // its price type a limit or a stop and its side given (logged when missing).
    static std::optional<WorkingOrder> ToWorking(const rti::RithmicOrderNotification& notification);
    // The report of a FILL notification (the current time when it carries none); none when it
    // carries no side.
    static std::optional<core::brokers::ExecutionReport> ToExecution(const rti::ExchangeOrderNotification& notification);

private:
    RithmicTradingSession(std::shared_ptr<RithmicPlant> orderPlant, std::shared_ptr<RithmicPlant> pnlPlant,
                          RithmicAccountIdentity identity, std::string symbol, core::market::Instrument instrument,
                          std::int32_t maxQuantity, RithmicSessionTiming timing,
                          std::shared_ptr<core::common::MonotonicClock> clock, std::shared_ptr<OrderClaims> exitClaims,
                          std::shared_ptr<OrdersPlacedWhileAway> placedWhileAway);

    // Book and refresh.
    boost::asio::awaitable<void> RefreshOrdersAsync(std::stop_token cancellation);
    static boost::asio::awaitable<void> RefreshSoonAsync(std::shared_ptr<RithmicTradingSession> self);
    std::int32_t OrderIdOfLocked(const std::string& key);
    // The id the session gave an order already, if any.
    std::optional<std::int32_t> KnownOrderIdLocked(const std::string& basketId, const std::string& tag) const;
    core::brokers::Order ToOrderLocked(const WorkingOrder& order);
    // The working order with the id: in the book, or placed by this session and still unlisted.
    std::optional<WorkingOrder> Find(std::int32_t orderId) const;
    std::optional<core::brokers::Order> FindByTag(const std::string& tag);
    std::vector<WorkingOrder> OwnWorkingOrders() const;
    // The own orders of the book, then those placed here that it still lacks.
    std::vector<WorkingOrder> OwnOrdersIncludingUnlisted() const;
    // Follows a streamed notification of an order placed here and still unlisted: learns its
    // basket id, forgets it once it has ended.
    void TrackUnlisted(const std::string& basketId, const std::string& tag, bool ended);
    // TrackUnlisted, and an own order that ended is maintained by no session any more.
    void TrackEnd(const std::string& basketId, const std::string& tag, bool ended);
    void ForgetUnlisted(const std::string& tag);
    core::brokers::TradingSnapshot BuildSnapshotLocked();
    void Publish();
    // Repeats of one order's text (known by its basket id or its tag) within the window are merged.
    void ReportRejection(const std::optional<std::string>& text, const std::string& basketId = {},
                         const std::string& tag = {});

    // Order entry. PlaceOrderAsync without the per-order quantity limit when `limitQuantity` is
    // false (a stop sized to protect the whole position).
    boost::asio::awaitable<core::brokers::Order> PlaceOrderAsync(core::brokers::Side side, core::brokers::OrderKind kind,
                                                                 double price, std::int32_t quantity, bool protective,
                                                                 std::optional<std::string> strategyKey,
                                                                 bool limitQuantity);
    void RequireArmed() const;
    void CheckPrice(double price) const;
    static void RefuseIfExternal(const WorkingOrder& order);
    // The own order with the id that can be cancelled or moved; refuses an unknown, external or
    // unconfirmed one.
    WorkingOrder FindOrRefuse(std::int32_t orderId) const;
    static core::brokers::OrderRefusedException Refused(std::string_view action, const std::exception_ptr& failure);
    void FillNewOrder(rti::RequestNewOrder& request, const std::string& tag, core::brokers::Side side,
                      const std::string& route, int priceType, std::int32_t quantity) const;
    boost::asio::awaitable<void> CancelRawAsync(const WorkingOrder& order, std::stop_token cancellation);
    // ModifyRawAsync, then a refresh; a failure of the broker or of its connection is the refusal of
    // `action`.
    boost::asio::awaitable<void> ModifyOrRefuseAsync(const WorkingOrder& order, std::optional<double> price,
                                                     std::optional<std::int32_t> quantity, std::string_view action);
    // Reads the book after an order was sent or changed; a failure of the broker or of its
    // connection is only logged (the order went).
    boost::asio::awaitable<void> RereadBookAsync(std::stop_token cancellation);
    // Cancels an own order for close-all: true when it is gone (cancelled, or ended meanwhile);
    // otherwise its refusal is added to `refusals`.
    boost::asio::awaitable<bool> CancelForCloseAsync(const WorkingOrder& order, std::vector<std::string>& refusals);
    boost::asio::awaitable<void> ModifyRawAsync(const WorkingOrder& order, std::optional<double> price,
                                                std::optional<std::int32_t> quantity, std::stop_token cancellation);
    // An own order whose cancellation the gateway accepted: no session maintains it any more.
    void Cancelled(const WorkingOrder& order);
    // Re-reads the book: whether the order no longer works there (false when it cannot be read).
    boost::asio::awaitable<bool> LeftTheBookAsync(std::int32_t orderId);

    // Fills and position.
    void NotifyExecution(const rti::ExchangeOrderNotification& notification);
    // Raises the execution, or keeps it for the first listener.
    void Report(const core::brokers::ExecutionReport& report);
    // What the book's replay says each order has filled, against what was heard: the first book
    // only records it; after the order plant came back (catchUp) the own orders' part not heard is
    // returned, and `unclear` is set when the replay cannot say (a known order missing from it, a
    // fill without size or price).
    std::vector<core::brokers::ExecutionReport> CompareFillsLocked(
        const std::vector<const rti::RithmicOrderNotification*>& replay, bool catchUp,
        const std::vector<WorkingOrder>& knownBefore, bool& unclear);
    // Counts an execution heard on the order plant against the position report's fill counts;
    // while the position is stale, the part not counted there moves it: the position before and
    // after, when it changed.
    std::optional<std::pair<std::int32_t, std::int32_t>> MoveStalePositionLocked(
        const core::brokers::ExecutionReport& report, const std::string& tag = {});
    // The order was placed while the PnL plant was away (this session was stale then).
    void PlacedWhileStaleLocked(std::int32_t id, const std::string& tag);
    std::optional<std::pair<std::int32_t, std::int32_t>> MovePositionLocked(core::brokers::Side side,
                                                                            std::int32_t quantity, double price);
    // While stale, fills may have been missed: the position cannot be known until it is read
    // again, and the session gives up the own orders it keeps to the sessions that can know it.
    void PositionCannotBeKnownLocked();
    void NeverReadLocked();
    // The position the fills say: the one read, with the fills heard that its report has not
    // counted yet; none when it cannot be known.
    std::optional<std::int32_t> FilledPositionLocked() const;
    boost::asio::awaitable<void> LoadPositionAsync(std::stop_token cancellation);
    std::int32_t ApplyPosition(const rti::InstrumentPnLPositionUpdate& update);
    // Logs a changed position and starts its exit follow-up.
    void PositionChanged(std::int32_t previous, std::int32_t current);
    std::int32_t CurrentQuantity() const;
    // `previous` none: the position as the session first finds it (its own exits brought to it).
    // `confirmFlat`: a flat reading after a position waits FlattenConfirm before anything goes.
    static boost::asio::awaitable<void> FollowPositionChangeSafelyAsync(std::shared_ptr<RithmicTradingSession> self,
                                                                       std::optional<std::int32_t> previous,
                                                                       std::int32_t current, bool confirmFlat = true);
    boost::asio::awaitable<void> FollowPositionChangeAsync(std::optional<std::int32_t> previous, std::int32_t current,
                                                           bool confirmFlat);
    // One cancel (no quantity) or resize of the follow-up. Gone: the order ended meanwhile;
    // PlantAway: the order plant is down, and the exits are brought to the position after its
    // login; a refusal of an order that still works is raised.
    enum class ExitChange { Done, Gone, PlantAway };
    boost::asio::awaitable<ExitChange> SendExitChangeAsync(const WorkingOrder& order, std::optional<std::int32_t> quantity);
    // While the position cannot be known, the working protective stop that covers the side an own
    // entry filled on takes on that fill (not yet taken on by a stop asked for).
    static boost::asio::awaitable<void> CoverOwnFillSafelyAsync(std::shared_ptr<RithmicTradingSession> self,
                                                               core::brokers::Side filled, std::int32_t quantity);
    boost::asio::awaitable<void> CoverOwnFillAsync(core::brokers::Side filled, std::int32_t quantity);
    // Starts the follow-up in the background.
    void Follow(std::optional<std::int32_t> previous, std::int32_t current, bool confirmFlat = true);
    // Once the position and the first book are both in (and again when `again`), brings the own
    // exits to the position.
    void AdoptWhenReady(bool again);
    // A fill, refusal or cancellation of a close-all's market order: once it has filled whole, the
    // exits of the position it closed are cancelled.
    void FollowClose(const rti::ExchangeOrderNotification& notification);
    // Whether this session keeps the own order in line with the position (claiming it when no
    // session of the account does).
    bool Maintains(const WorkingOrder& order);
    // The book's own orders as the exit rule takes them (in the order they were placed), their
    // ids and those of the exits and of the orders that turn the position among them.
    void OwnOrdersForTheExitRuleLocked(std::vector<WorkingOrder>& own, std::vector<core::brokers::Order>& orders,
                                       std::vector<std::int32_t>& exits, std::vector<std::int32_t>& turning);
    // Whether an own order turns the position: as decided when placed here, else on the position
    // when first seen.
    bool TurnsLocked(const WorkingOrder& order);
    // Whether the exit rule, on the position as it stands, would change an order this session keeps.
    bool CoverNeedsChangesLocked();

    const std::shared_ptr<RithmicPlant> orderPlant_;
    const std::shared_ptr<RithmicPlant> pnlPlant_;
    const RithmicAccountIdentity identity_;
    const std::string symbol_;
    const core::market::Instrument instrument_;
    const std::int32_t maxQuantity_;
    const RithmicSessionTiming timing_;
    const std::shared_ptr<core::common::MonotonicClock> clock_;
    const std::shared_ptr<OrderClaims> exitClaims_;
    const std::shared_ptr<OrdersPlacedWhileAway> placedWhileAway_;

    std::stop_source lifetime_;
    std::atomic<int> followUps_{0};
    std::atomic<bool> armed_{false};
    core::common::AsyncLock refreshGate_;  // one show-orders cycle at a time
    core::common::AsyncLock followGate_;   // one exit follow-up at a time

    mutable std::mutex sync_;  // guards everything below
    std::unordered_map<std::string, std::int32_t> orderIds_;  // basket id (or tag of a placed order) → id
    std::int32_t lastOrderId_ = 0;
    std::unordered_set<std::string> executionIds_;
    // What each order (by basket id) has filled as far as this session knows: from the first book,
    // then from the fills heard and those reported after a reconnection.
    struct FillsHeard {
        std::int32_t Quantity = 0;
        double Notional = 0;         // quantity times price, summed
        std::int32_t CaughtUpTo = 0;  // the filled size up to which such a book reported what was not heard
    };
    std::unordered_map<std::string, FillsHeard> fillsHeard_;
    bool fillsRecorded_ = false;  // the first book has set fillsHeard_
    bool catchUpPending_ = false;  // the next book compares fills (the order plant came back)
    std::vector<core::brokers::ExecutionReport> unheardExecutions_;  // until the first listener
    std::optional<std::vector<std::shared_ptr<const rti::RithmicOrderNotification>>> collecting_;
    std::vector<WorkingOrder> workingOrders_;
    std::unordered_map<std::string, std::int32_t> orderedSizes_;  // own working orders: basket id → size ordered
    // Own orders by tag: whether each turns the position (TradingLogic::TurnsPosition when placed
    // here, else when first seen by the exit rule), until it ends.
    std::unordered_map<std::string, bool> turns_;
    // Limit and stop orders placed by this session that the show-orders cycles have not listed so
    // far (the gateway's book lags a placement): by tag, with the basket id once known, and when
    // they were placed. One that a cycle begun UnlistedGrace after its placement still lacks has
    // ended unheard (a notification lost in a reconnection) and is forgotten.
    struct Unlisted {
        WorkingOrder Order;
        core::common::MonotonicClock::Duration PlacedAt{};
    };
    std::vector<Unlisted> unlisted_;
    core::brokers::TradingSnapshotPtr latest_;
    std::int32_t position_ = 0;
    double averagePrice_ = 0;
    bool positionLoaded_ = false;  // a position update of the contract, or the snapshot's end, was heard
    bool bookLoaded_ = false;      // a show-orders cycle has completed
    bool adopted_ = false;         // the own exits were brought to the position first found
    bool positionStale_ = false;   // the PnL plant was lost and the position not read since
    // While stale, the order plant may also have missed fills: the position cannot be known.
    bool positionUnknown_ = false;
    // The position report's day fill counts (bought, sold) last read, and per side the contracts
    // it counted minus those heard on the order plant since: above 0 a fill it counted has not
    // been heard yet, below 0 one heard is not in the position read. Counts that are left out or go
    // back match nothing.
    std::optional<std::pair<std::int32_t, std::int32_t>> pnlFills_;
    std::optional<std::int32_t> countedNet_;  // the net position those counts go with
    std::int32_t unmatchedBuys_ = 0;
    std::int32_t unmatchedSells_ = 0;
    // Contracts heard bought and sold on the order plant, in all and when this session last asked
    // for the position read: those heard since may have filled after the read was taken.
    std::pair<std::int32_t, std::int32_t> fillsHeardTotal_{0, 0};
    std::pair<std::int32_t, std::int32_t> fillsHeardAtRead_{0, 0};
    // A fill heard since the last position report that no count matches: that report may hold it
    // or not.
    bool fillsUnmatched_ = false;
    // After a read whose counts are another day's and fit more than one split of the fills heard
    // before it: per side, the contracts beyond those taken as the read's still to be heard that it
    // may hold too, and whether a fill heard since was one of them (until the next read).
    std::int32_t readMayHoldBuys_ = 0;
    std::int32_t readMayHoldSells_ = 0;
    bool fillsUnsure_ = false;
    // Contracts bought and sold by own entries (neither exits nor protective stops) while the
    // position cannot be known, less what a protective stop has grown by for them: the part of the
    // position the program knows it opened and no stop covers.
    std::int32_t unknownEntryBuys_ = 0;
    std::int32_t unknownEntrySells_ = 0;
    // The orders (by id) placed while the position is stale: their fills cannot be in the position
    // read.
    std::unordered_set<std::int32_t> placedWhileStale_;
    double lastBuyPrice_ = 0;
    double lastSellPrice_ = 0;
    // Close-all's market orders that have not filled whole, with the position each closes.
    struct PendingClose {
        std::string Tag;
        std::string BasketId;
        std::int32_t Position = 0;
        std::int32_t Filled = 0;
    };
    std::vector<PendingClose> closes_;
    std::uint64_t positionUpdates_ = 0;  // position updates of the contract heard
    std::uint64_t pnlLosses_ = 0;        // times the PnL plant was lost
    double dayClosedPnl_ = 0;
    std::string lastRejection_;
    std::string lastRejectionBasket_;
    std::string lastRejectionTag_;
    core::common::MonotonicClock::Duration lastRejectionAt_{};
    bool refreshing_ = false;
    bool refreshAgain_ = false;

    core::brokers::TradingSessionEvents events_;
    boost::signals2::signal<void(const std::string&), core::common::CatchingCombiner> orderRejected_{
        core::common::CatchingCombiner("RithmicTradingSession.OrderRejected")};
    boost::signals2::scoped_connection forcedLogout_;
};

}  // namespace vc::rithmic
