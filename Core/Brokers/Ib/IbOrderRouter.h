#pragma once
// The order book and order policy of one Interactive Brokers trading session: one account and one
// futures contract. Commands become tickets sent through IIbGateway; the link's callbacks about
// positions, open orders, order status, executions and errors become the book, snapshots and
// execution reports. The router also keeps the exits of the position consistent with it, armed or
// not: every exit joins the position's one-cancels-all group, protective stops follow the position
// size, exits are resized when the position changes and those left over when it closes are
// cancelled.
//
// Several routers may share one link (one per trading panel): each filters every callback by
// account and contract, adopts the program's orders ("QZV" references, this client id) that another
// panel placed, and lists orders of any other client as external orders it never touches. Of the
// program's orders each router maintains only those the connection's exit claims give it.
//
// Not thread-safe: one actor's thread runs everything (IbTradingActor). It never blocks or waits
// for TWS. Times come from the monotonic clock given at construction.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Brokers/BreakEvenResult.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/Ib/IIbGateway.h"
#include "Core/Brokers/Ib/IbExecution.h"
#include "Core/Brokers/Ib/IbExitClaims.h"
#include "Core/Brokers/Ib/IbOpenOrder.h"
#include "Core/Brokers/Ib/OwnOrder.h"
#include "Core/Brokers/Order.h"
#include "Core/Brokers/PositionBook.h"
#include "Core/Brokers/TradingSnapshot.h"
#include "Core/Common/FirstErrorCombiner.h"
#include "Core/Common/MonotonicClock.h"

namespace vc::core::brokers {

class IbOrderRouter {
public:
    using Publish = std::function<void(const TradingSnapshotPtr&)>;
    using ExecutionHandler = std::function<void(const ExecutionReport&)>;

    static constexpr std::int32_t DefaultMaxQuantity = 5;
    static constexpr std::string_view OcaGroupPrefix = "QZV-";
    static constexpr std::int32_t ExitOcaType = 2;
    static constexpr std::string_view ExternalOrderMessage =
        "La orden es de otro cliente de IBKR (TradingView, TWS u otro equipo): gestiónala allí, desde aquí no se "
        "puede cancelar ni mover";
    static constexpr std::int32_t PollsMissedBeforeForgetting = 2;
    static constexpr std::chrono::seconds PollTimeout{10};
    static constexpr std::chrono::seconds ExecutionSyncTimeout{30};
    static constexpr std::chrono::seconds OwnEchoWindow{3};
    static constexpr std::int32_t OrderCancelledCode = 202;
    static constexpr std::int32_t CancelTargetNotFoundCode = 10147;
    static constexpr std::int32_t CancelRejectedCodes[] = {161, 10148};

    struct Position {
        std::int32_t Quantity = 0;
        double AveragePrice = 0;
    };

    // The position starts as (initialPosition, initialAvgCost), the shadow book aligned to it.
    // Without exit claims the router is alone on its link and maintains every own order.
    IbOrderRouter(std::shared_ptr<IIbGateway> gateway, std::string account, std::int32_t clientId,
                  std::int32_t conId, double pointValue, double tickSize, Publish publish,
                  std::int32_t maxQuantity = DefaultMaxQuantity, std::int32_t initialPosition = 0,
                  double initialAvgCost = 0, std::string symbol = {}, std::string exchange = {},
                  std::shared_ptr<common::MonotonicClock> clock = common::MonotonicClock::Steady(),
                  std::shared_ptr<IbExitClaims> exitClaims = nullptr);
    ~IbOrderRouter();
    IbOrderRouter(const IbOrderRouter&) = delete;
    IbOrderRouter& operator=(const IbOrderRouter&) = delete;

    // ---- commands (each may fail with OrderRefusedException or the link's error) ----
    Order Place(Side side, OrderKind kind, double price, std::int32_t quantity, bool protective = false,
                const std::optional<std::string>& strategyKey = std::nullopt);
    void Cancel(std::int32_t orderId);
    void Modify(std::int32_t orderId, double price);
    BreakEvenResult BreakEven(std::optional<double> bid, std::optional<double> ask, std::int32_t offsetTicks = 0);
    // Cancels the own market orders and, once TWS has answered each cancel and told the fills of
    // those that filled meanwhile, sends the market close of the position those fills leave, in
    // the exit group of the protective stop (else of the first own exit), and cancels every other
    // own order outside that group; the exits of the group work on until the close takes them
    // along or the position reads flat. `sent` hears, on the router's thread, that the close went
    // (or that nothing was left to close), or why not: at once when no market order works (the
    // link's error is then thrown here), else once the answers are in, or with a refusal when
    // they are not in within PollTimeout, or the session's end. A close TWS refuses is reported
    // through OrderRejected.
    using CloseSent = std::function<void(std::exception_ptr)>;
    void CloseAll(CloseSent sent = nullptr);

    bool Armed = false;
    ExecutionHandler ExecutionListener;
    // The rejection text of a refused order, change or cancellation; raised after the book has
    // been corrected and published. A subscriber's exception leaves the callback that raised it.
    boost::signals2::signal<void(const std::string&), common::FirstErrorCombiner> OrderRejected;

    // ---- the link's callbacks ----
    void OnPosition(const std::string& account, std::int32_t conId, std::int32_t position, double avgCost);
    // The link has listed every position of the account: a contract it did not list is flat.
    void OnPositionEnd();
    void OnOpenOrder(const IbOpenOrder& order);
    void OnOpenOrderEnd();
    // `filled` is none when the report carried no fill count: the last one stands.
    void OnOrderStatus(std::int32_t orderId, const std::string& status, std::optional<double> filled);
    void OnExecution(const IbExecution& execution);
    void ReplayExecutions(const std::vector<IbExecution>& executions);
    void ExecutionSyncFailed();
    void OnOrderError(std::int32_t orderId, std::int32_t code, const std::string& message);
    void PollOpenOrders();
    // The gateway's link to the broker is back and has held: the open orders and the day's
    // executions are asked again (the positions come with the link's own request).
    void OnBrokerLinkRestored();

    // ---- queries ----
    Position CurrentPosition() const;
    TradingSnapshot Snapshot() const;
    static std::int32_t ExternalIdOf(const IbOpenOrder& order) noexcept {
        return order.PermId != 0 ? order.PermId : order.OrderId;
    }
    static bool IsWarning(std::int32_t code) noexcept { return code == 399 || (code >= 2100 && code <= 2199); }
    static bool IsTerminal(std::string_view status) noexcept {
        return status == "Filled" || status == "Cancelled" || status == "ApiCancelled" || status == "Inactive";
    }

private:
    std::int64_t Now() const noexcept { return clock_->Now().count(); }
    bool BelongsTo(std::int32_t conId, const std::string& account) const;
    static bool IsListed(const OwnOrder& own) noexcept;
    Order ToOrder(std::int32_t id, const OwnOrder& own) const;
    // Whether the order turns the position (TradingLogic::TurnsPosition outside the exits' groups),
    // decided against the position known now.
    void DecideTurn(std::int32_t id, OwnOrder& own) const;
    void PublishSnapshot();
    void Send(OwnOrder& own, IbOrderTicket ticket);
    void RequestCancel(std::int32_t id, OwnOrder& own);
    void Resize(OwnOrder& own, std::int32_t remaining);
    void Finish(std::int32_t id);
    std::string ExitGroup();
    // Place without the per-order quantity limit when `limitQuantity` is false (a stop sized to
    // protect the whole position).
    Order PlaceOrder(Side side, OrderKind kind, double price, std::int32_t quantity, bool protective,
                     const std::optional<std::string>& strategyKey, bool limitQuantity);
    // After a position report (previous none when this session had not seen the position). With
    // fills behind, the resizes wait for them (SizeWhatWaited).
    void MaintainExits(std::optional<std::int32_t> previous, std::int32_t quantity, bool fillsBehind);
    void FollowPosition(std::optional<std::int32_t> previous, std::int32_t quantity, bool resizes);
    // The exits that waited for the fills of a position change take their size from what is known.
    void SizeWhatWaited();
    // The cover of the position looked at again (one protective stop at its size, no exit above
    // it), now or, while fills are still to be told, once they are.
    void CheckCover();
    bool FillsOutstanding() const noexcept;
    // A live fill: it explains first what the last position report had not heard.
    void HeardFill(Side side, std::int32_t shares);
    // Records the execution of an own order; true when it raised the fill known of a listed one.
    bool KnowOwnFill(const IbExecution& execution);
    double ExecutedOf(std::int32_t orderId) const;
    // The protective stop working on the position's exit side, or end.
    std::map<std::int32_t, OwnOrder>::iterator ProtectiveStop();
    // The exit group a close of the position joins: the protective stop's, else the first own
    // exit's, else the position's exit group.
    std::string CloseGroup(std::int32_t position);
    // The close of the position the fills say, and the cancel of every own order it leaves over.
    void SendClose();
    // The close that waits for the market orders' cancels goes once they are answered.
    void CloseWhenAnswered();
    // A market order the close waits for has ended, having filled that much.
    void NoteEnded(std::int32_t orderId, double filled);
    void HandleOrderError(std::int32_t orderId, std::int32_t code, const std::string& message);
    // "No se envió el cierre[ en <symbol>]: ".
    std::string CloseNotSentText() const;
    // A protective stop of the position that ended without this router asking (the gateway
    // cancelled it, a day order expired): told once the position it leaves settles without a stop.
    void NoteStopEnded(std::int32_t orderId);
    // Told, or, when a fill of its group took it (reduce with block) ahead of a growth of the
    // position the program had not heard yet, placed again for the position left.
    void TellLostStop();
    // An own order was heard to fill more: its exit group's fill is noted.
    void NoteGroupFill(std::int32_t orderId);
    // The own order leaves the book: its exit group is kept for fills heard after its end.
    void KeepGroupOf(std::int32_t orderId, const OwnOrder& own);
    // Whether this router maintains the own order (claiming it when no router does).
    bool Maintains(std::int32_t orderId);
    void ScheduleExecutionSync();
    void Report(const IbExecution& execution);
    // "IBKR rechazó <object> #<id>[ en <symbol>]<outcome>: " and the reason.
    std::string RejectionText(std::string_view object, std::int32_t orderId, std::int32_t code,
                              const std::string& message, std::string_view outcome = {}) const;
    const IbOpenOrder* FindExternal(std::int32_t externalId) const;
    void CheckArmed() const;

    const std::shared_ptr<IIbGateway> gateway_;
    const std::string account_;
    const std::int32_t clientId_;
    const std::int32_t conId_;
    const std::string exchange_;
    const std::string symbol_;
    const double pointValue_;
    const double tickSize_;
    const Publish publish_;
    const std::int32_t maxQuantity_;
    const std::shared_ptr<common::MonotonicClock> clock_;
    const std::shared_ptr<IbExitClaims> exitClaims_;

    std::map<std::int32_t, OwnOrder> own_;
    std::unordered_set<std::int32_t> closedOrderIds_;
    std::unordered_set<std::int32_t> closes_;  // market closes sent here, until filled or refused
    // A close-all waiting for the answers to its market orders' cancels.
    struct CloseWait {
        std::set<std::int32_t> Waiting;          // the market orders cancelled for it
        std::map<std::int32_t, double> Ended;    // those ended, with the contracts they filled
        std::int64_t Since = 0;
        std::vector<CloseSent> Sent;
    };
    std::optional<CloseWait> closeWait_;
    std::vector<IbOpenOrder> external_;
    std::vector<IbOpenOrder> externalPoll_;
    std::unordered_set<std::int32_t> ownSeenInPoll_;
    std::unordered_set<std::string> seenExecutions_;
    PositionBook shadow_;
    std::int32_t positionQuantity_ = 0;
    double positionAvgCost_ = 0;
    bool positionLoaded_ = false;  // a position report of the contract, or the end of a list, was heard
    std::optional<std::int32_t> lastQuantity_;  // none until the first position report
    bool ordersListed_ = false;  // this router's first open-order poll has ended
    // Fills the position shows before their reports, and the exit sizing held until they come.
    std::int32_t unheard_ = 0;     // contracts the position moved beyond what the heard fills explain
    std::int32_t heardSince_ = 0;  // signed contracts of live fills since the last position report
    std::int64_t fillNewsAt_ = 0;  // when an own order's status told a fill no position report shows
    std::optional<std::int32_t> pendingFrom_;  // the previous quantity of the sizing that waits
    std::int64_t pendingSince_ = 0;
    bool coverCheckDue_ = false;
    // A protective stop of the position that ended unasked: its id, when, its ticket, and when it
    // was placed or last reported working.
    struct LostStop {
        std::int32_t Id = 0;
        std::int64_t At = 0;
        IbOrderTicket Ticket;
        std::int64_t SizedAt = 0;
    };
    std::optional<LostStop> lostStop_;
    // By exit group, when each of its own orders was last heard to fill (reduce with block takes
    // that fill from the group's other orders), and the exit group of each own order that ended,
    // for its fills heard later.
    std::unordered_map<std::string, std::map<std::int32_t, std::int64_t>> groupFills_;
    std::unordered_map<std::int32_t, std::string> endedGroups_;
    std::unordered_map<std::string, std::pair<std::int32_t, double>> ownExecutions_;  // exec id: order, shares
    std::optional<std::string> ocaGroup_;
    bool exitGroupExecuted_ = false;
    std::int32_t ocaSequence_ = 0;
    std::int64_t pollGeneration_ = 0;
    bool pollInFlight_ = false;
    std::int64_t pollStartedAt_ = 0;
    bool executionSyncRunning_ = false;
    bool answerPredatesReport_ = false;  // a position report came while the request was out
    std::int64_t executionSyncStartedAt_ = 0;
};

}  // namespace vc::core::brokers
