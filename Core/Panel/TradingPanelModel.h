#pragma once
// The working part of one trading panel, without its controls: where orders go (simulated
// account, Interactive Brokers, Rithmic or a copy group) and the one session open for that
// destination and the chart's instrument; the order-sending switch; order entry through the
// runner that lets one operation be in flight; bracket plans and the break-even watch; the chart,
// hotkey and strategy operations; and the view its controls show.
//
// UI thread only: every method is called there, and the asynchronous work runs on the UI executor
// given at construction (session events from broker threads are posted to it). Opens are ordered
// by a generation counter: an open that finds a newer one started after an await gives up, closing
// what it made. A closed session's handlers are disconnected, so nothing it raises later reaches
// the panel. FeedReplayTicks is the one entry from another thread: it reads the simulated session
// published for it atomically.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Brokers/BracketPlans.h"
#include "Core/Brokers/BreakEvenWatch.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/ITradingSession.h"
#include "Core/Common/HandlerGate.h"
#include "Core/Copy/CopyGroup.h"
#include "Core/Market/Instrument.h"
#include "Core/Panel/DestinationChoice.h"
#include "Core/Panel/IPanelSessionFactory.h"
#include "Core/Panel/IbContractLookups.h"
#include "Core/Panel/PanelHooks.h"
#include "Core/Panel/PanelInputs.h"
#include "Core/Panel/PanelLinks.h"
#include "Core/Panel/PanelView.h"
#include "Core/Panel/ProtectedPositions.h"
#include "Core/Panel/StrategyEntryResult.h"

namespace vc::core::brokers {
class SimulatedTradingSession;
}
namespace vc::core::chart {
struct ChartSnapshot;
}
namespace vc::core::common {
class MonotonicClock;
}
namespace vc::core::copy {
class GroupTradingSession;
}
namespace vc::core::market {
struct Tick;
}
namespace vc::core::settings {
struct Preferences;
}

namespace vc::core::panel {

struct TradingDestinations;

class TradingPanelModel {
public:
    using SessionPtr = std::shared_ptr<brokers::ITradingSession>;
    using QuoteProvider = std::function<std::shared_ptr<const chart::ChartSnapshot>()>;
    using ReplayClock = std::function<std::chrono::system_clock::time_point()>;
    using Operation = std::function<boost::asio::awaitable<void>()>;

    static constexpr std::int32_t SimulatedMaxQuantity = 50;
    static constexpr std::int32_t BrokerMaxQuantity = 5;
    static constexpr std::int32_t NoSessionMaxQuantity = 5;
    // An Interactive Brokers open that failed is tried again after this wait, doubled after every
    // further failure up to the longest, or once after each restoration of the gateway's link to
    // the broker that held.
    static constexpr std::chrono::seconds IbRetryFirst{5};
    static constexpr std::chrono::seconds IbRetryLongest{300};

    struct Services {
        boost::asio::any_io_executor Ui;
        std::shared_ptr<IPanelLinks> Links;
        std::shared_ptr<IPanelSessionFactory> Factory;
        QuoteProvider Quotes;
        TradingDestinations* Destinations = nullptr;  // none: no copy groups
        PanelHooks Hooks;
        std::shared_ptr<common::MonotonicClock> Clock;  // the plans' times; the steady clock when null
        // The positions the program protected with a stop, shared by the process's panels; none:
        // a stop the broker ended while no session followed it is not told.
        std::shared_ptr<ProtectedPositions> Protections;
    };

    explicit TradingPanelModel(Services services);
    ~TradingPanelModel();
    TradingPanelModel(const TradingPanelModel&) = delete;
    TradingPanelModel& operator=(const TradingPanelModel&) = delete;

    // Events, raised on the UI thread.
    boost::signals2::signal<void()> StateChanged;
    boost::signals2::signal<void(const std::string&)> ChartOrderRejected;
    boost::signals2::signal<void(const brokers::ExecutionReport&)> ExecutionReported;
    // The view changed (after a refresh or a new message).
    boost::signals2::signal<void()> ViewChanged;
    // The destination list or its selected entry changed.
    boost::signals2::signal<void()> ChoicesChanged;

    // Sessions and destinations.
    void SetInstrument(std::optional<market::Instrument> instrument) { instrument_ = std::move(instrument); }
    const std::optional<market::Instrument>& Instrument() const noexcept { return instrument_; }
    // The instrument orders are sent for: the trade instrument while cross trading is on.
    std::optional<market::Instrument> TradingInstrument() const;
    bool FollowsChartSource() const noexcept { return followsChartSource_; }
    const std::vector<DestinationChoice>& Choices() const noexcept { return choices_; }
    int SelectedIndex() const noexcept { return selectedIndex_; }
    DestinationKind Destination() const noexcept { return destination_; }
    const std::optional<copy::CopyGroup>& SelectedGroup() const noexcept { return selectedGroup_; }
    // The user picked an entry of the selector.
    void ChooseDestination(int index);
    // Selects the plain entry of that kind; opens nothing.
    void SelectDestination(DestinationKind kind);
    void Rebind();
    void UseReplayAccount(ReplayClock clock);
    // Replay driver's thread: the ticks' prices as quotes of the simulated session.
    void FeedReplayTicks(std::span<const market::Tick> ticks);
    // The 250 ms timer: the chart's bid and ask into the simulated session.
    void FeedSimulatedQuote();
    // Stops following the links and takes the session at once; the returned work closes it and
    // needs nothing of the panel, so it may run after the panel is gone.
    boost::asio::awaitable<void> ShutDownAsync();
    const SessionPtr& Session() const noexcept { return session_; }
    const std::string& SessionLabel() const noexcept { return sessionLabel_; }
    bool IsRealAccount() const;
    bool Busy() const noexcept { return busy_; }
    bool ReplayAccount() const noexcept { return static_cast<bool>(replayClock_); }
    // Whether an open of that generation is still the latest.
    std::uint32_t OpenGeneration() const noexcept { return openGeneration_; }

    // Preferences and the boxes.
    void ApplyPreferences(const settings::Preferences& preferences);
    bool CrossTrading() const noexcept { return crossTrading_; }
    bool AutoArm() const noexcept { return autoArm_; }
    const PanelInputs& Inputs() const noexcept { return inputs_; }
    // New box values; a change of the break-even boxes or of the bracket box refreshes.
    void SetInputs(const PanelInputs& inputs);

    // Order-sending switch: `want` is the toggle's new checked state.
    void ToggleArmed(bool want);
    // Broker thread.
    void RejectedByBroker(const std::string& reason);

    // Order entry (buttons).
    void SendLimit(brokers::Side side, bool cross);
    void SendMarket(brokers::Side side);
    void BreakEven(std::optional<std::int32_t> offsetTicks = std::nullopt);
    void CloseAll(bool confirm);
    // How a run ended: not started (busy), the operation succeeded, or it failed (refused or
    // another error).
    enum class RunOutcome { Skipped, Succeeded, Failed };
    // One operation at a time: nothing when busy (then `after` gets Skipped); otherwise "Enviando…",
    // the operation, its outcome on the message line, and `after` gets the outcome.
    void Run(Operation operation, std::optional<std::string> successText,
             std::function<void(RunOutcome)> after = nullptr);
    void SetMessage(std::string text);
    // Close-all through the runner, without asking; `done` gets the outcome once what the session
    // raised meanwhile (the close's fill) has reached the panel. Without a session: Succeeded.
    void CloseAllThen(std::function<void(RunOutcome)> done);

    // Bracket plans and break-even.
    void PlanBracket(const brokers::Order& order, std::int32_t stopTicks, std::int32_t targetTicks,
                     std::int32_t triggerTicks, double tickSize);
    std::optional<std::string> BracketOffsetError() const;
    void SetPlanLeg(std::int32_t orderId, const std::string& leg, bool hasPrice, double price);
    void DiscardAllPlans();
    void CheckBreakEvenWatch();
    const brokers::BracketPlans::PlanMap& Plans() const noexcept { return plans_.Plans(); }
    const std::optional<brokers::BreakEvenWatch>& ArmedBreakEven() const noexcept { return watch_; }

    // Chart, hotkey and strategy operations.
    void PlaceFromChart(brokers::Side side, brokers::OrderKind kind, double price);
    void MoveOrderFromChart(std::int32_t orderId, double price);
    void CancelOrder(std::int32_t orderId);
    void PlacePositionExitFromChart(const std::string& leg, double price);
    void SendLimitFromHotkey(brokers::Side side, bool cross);
    void SendMarketFromHotkey(brokers::Side side);
    void BreakEvenFromHotkey();
    void CloseAllFromHotkey();
    void CancelOrdersFromHotkey();
    boost::asio::awaitable<StrategyEntryResult> PlaceStrategyEntryAsync(std::string strategyKey, brokers::Side side,
                                                                        brokers::OrderKind kind,
                                                                        std::int32_t quantity, double entry,
                                                                        double stop, double target);
    boost::asio::awaitable<std::optional<std::string>> CancelStrategyEntryAsync(std::int32_t orderId);
    std::string AccountLabel() const;

    // Display.
    void Refresh();
    void RefreshPnl();
    // The chart showed a frame of this snapshot: the open result takes its quote, so that it reads
    // what the chart's position line shows.
    void FollowShownQuote(const std::shared_ptr<const chart::ChartSnapshot>& shown);
    // The chart snapshot whose quote the open result was last valued at (the frame on screen, or
    // the newest one at the 1-second refresh); null before the first. Other views of the position
    // value it there too, so that they read what the panel reads.
    const std::shared_ptr<const chart::ChartSnapshot>& ValuedQuote() const noexcept { return valuedQuote_; }
    // The 1-second timer.
    void Tick();
    const PanelView& View() const noexcept { return view_; }

private:
    struct TakenSession {
        SessionPtr Session;
        std::shared_ptr<void> RithmicAccount;
        std::vector<Operation> Closers;
    };
    struct MemberSession {
        SessionPtr Session;
        Operation Close;
        std::string LocalSymbol;
        bool IsReal = false;
    };
    struct GroupKey {
        std::string Name;
        std::string Symbol;
        std::string Members;
        bool operator==(const GroupKey&) const = default;
    };
    // The preferences' default boxes as last applied.
    struct AppliedDefaults {
        std::int32_t StopTicks = 0;
        std::int32_t TargetTicks = 0;
        std::int32_t OffsetTicks = 0;
    };
    struct RithmicKey {
        std::shared_ptr<void> Account;
        std::string Symbol;
    };

    // Sessions.
    void RebuildDestinationChoices();
    void ReloadGroups();
    void RebindRithmic(const std::optional<std::string>& symbol);
    void RebindGroup(const std::optional<std::string>& symbol);
    bool IsMemberConnected(const std::string& name) const;
    // The look-ups the panel shares with the others on the connection (its own without one).
    std::shared_ptr<IbContractLookups> LookupsOf(const IbLinkState& ib) const;
    // Whether a look-up of the contract must wait: one is under way, or one failed and neither its
    // wait is over nor the broker link has held again since.
    bool IbLookupWaits(const IbContractLookups::Lookup& lookup, const IbLinkState& ib) const;
    void OpenSimulatedSession(market::Instrument instrument);
    void OpenIbSession(std::shared_ptr<brokers::IIbGateway> gateway, market::Instrument instrument);
    void OpenRithmicSession(std::shared_ptr<void> account, market::Instrument instrument);
    void OpenGroupSession(copy::CopyGroup group, market::Instrument instrument);
    boost::asio::awaitable<void> OpenSimulatedRest(market::Instrument instrument, std::uint32_t generation,
                                                   boost::asio::awaitable<void> closing);
    boost::asio::awaitable<void> OpenIbRest(std::shared_ptr<brokers::IIbGateway> gateway,
                                            market::Instrument instrument, std::uint32_t generation,
                                            std::shared_ptr<IbContractLookups> lookups,
                                            boost::asio::awaitable<void> closing);
    boost::asio::awaitable<void> OpenRithmicRest(std::shared_ptr<void> account, market::Instrument instrument,
                                                 std::uint32_t generation, boost::asio::awaitable<void> closing);
    boost::asio::awaitable<void> OpenGroupRest(copy::CopyGroup group, market::Instrument instrument,
                                               std::uint32_t generation, boost::asio::awaitable<void> closing);
    boost::asio::awaitable<MemberSession> CreateMemberSessionAsync(std::string name, market::Instrument instrument);
    // Makes the session the panel's (its events subscribed), arms it when wanted, refreshes.
    void Install(SessionPtr session, const std::string& symbol, const std::string& label, bool rejections);
    // Takes the open session at once; the returned operation closes what was taken.
    boost::asio::awaitable<void> CloseSessionAsync();
    static boost::asio::awaitable<void> CloseTaken(TakenSession taken, std::shared_ptr<IPanelSessionFactory> factory);
    void CloseSessionAndRefresh();
    // The work of this panel, started on the UI executor unless the panel is gone by then.
    static boost::asio::awaitable<void> WhileAlive(std::weak_ptr<bool> alive, boost::asio::awaitable<void> work);
    void Spawn(boost::asio::awaitable<void> work);
    void PostToUi(std::function<void()> work);
    bool IsCurrent(std::uint32_t generation) const noexcept { return generation == openGeneration_; }

    // Arming.
    void ArmIfWanted(const SessionPtr& session);
    boost::asio::awaitable<void> ToggleArmedAsync(bool want);

    // Orders.
    std::shared_ptr<const chart::ChartSnapshot> Quote() const;
    bool WithBracket() const;
    double TickSize() const;
    double Snap(double price) const;
    double Now() const;
    // `ownFill`: the position cannot be known, and the entry filled that much (its stop covers it).
    void PlaceExits(SessionPtr session, std::shared_ptr<brokers::Bracket> plan, std::int32_t positionQuantity,
                    std::optional<std::int32_t> ownFill = std::nullopt);
    boost::asio::awaitable<void> PlaceExitsAsync(SessionPtr session, std::shared_ptr<brokers::Bracket> plan,
                                                 std::int32_t positionQuantity, std::optional<std::int32_t> ownFill);
    void ProcessPlans(const SessionPtr& session, const brokers::TradingSnapshotPtr& snapshot);
    // A copy group's members that held less than their share when the exits went out get them once
    // they hold it (one run at a time; a refresh meanwhile runs it again).
    void FollowGroupExits(const SessionPtr& session);
    boost::asio::awaitable<void> FollowGroupExitsAsync(std::shared_ptr<copy::GroupTradingSession> group);
    // An execution of the session: the stop of a watched cover filled.
    void NoteExecution(const brokers::ExecutionReport& report);
    // Tells (panel and log) when an order covering a target went with the stop's fill.
    void CheckCoverWatches(const brokers::TradingSnapshotPtr& snapshot);
    void SetPositionLeg(const std::string& leg, bool hasPrice, double price);
    void SetPositionBreakEven(bool hasPrice, double price);
    // A message about the exits of the session's open position: once that position is flat it
    // gives way to PanelTexts::PositionClosed, and either goes when the panel leaves the session.
    // Of a session already left, it does not reach the line.
    void SetPositionMessage(const SessionPtr& session, std::string text);
    void FollowClosedPosition(const brokers::TradingSnapshotPtr& snapshot);
    // Keeps the record of a broker position the program's stop protects; a session that opens on
    // such a position without the stop says so once, and the position line says it has none.
    void FollowProtection(const brokers::TradingSnapshotPtr& snapshot);
    // Where the session's position is recorded; none for the simulated account or without a store.
    std::optional<ProtectedPositions::Key> ProtectionKey() const;
    // Cancels each order in turn, past failures; a cancelled entry's plan goes with it. A refusal
    // names the orders that stayed (a single order's failure passes unchanged).
    boost::asio::awaitable<void> CancelOrdersAsync(SessionPtr session, std::vector<std::int32_t> ids);
    // Moves a working order to a snapped price, and its plan's legs with it.
    boost::asio::awaitable<void> MoveOrderAsync(SessionPtr session, std::int32_t orderId, double price,
                                                std::optional<double> from);
    // A break-even request; the watch that fired it, if any, is armed again when it did not apply.
    void StartBreakEven(std::optional<std::int32_t> offsetTicks, std::optional<brokers::BreakEvenWatch> fired);
    boost::asio::awaitable<void> CloseAllAsync(bool confirm);
    void RunCloseAll(std::function<void(RunOutcome)> done = nullptr);
    void RefuseFromChart(const std::string& text, bool showInPanel);
    void FillOrders(const brokers::TradingSnapshotPtr& snapshot);
    // The open result of the session's position at that chart's quote.
    void ShowOpenResult(const std::shared_ptr<const chart::ChartSnapshot>& chart);

    Services services_;
    std::shared_ptr<bool> alive_;

    // Destinations and sessions.
    std::optional<market::Instrument> instrument_;
    bool followsChartSource_ = true;
    DestinationKind destination_ = DestinationKind::Simulated;
    std::optional<copy::CopyGroup> selectedGroup_;
    std::vector<DestinationChoice> choices_;
    int selectedIndex_ = -1;
    SessionPtr session_;
    // The sessions' and the links' events arrive on their threads: the destructor closes the gate
    // once none of their handlers runs, so none touches the panel after it went.
    common::HandlerGate eventGate_;
    std::vector<boost::signals2::scoped_connection> sessionConnections_;
    std::atomic<std::shared_ptr<brokers::SimulatedTradingSession>> replaySession_;
    std::shared_ptr<void> sessionRithmicAccount_;
    std::shared_ptr<brokers::IIbGateway> sessionGateway_;
    std::optional<std::string> sessionSymbol_;
    std::string sessionLabel_;
    std::vector<Operation> memberClosers_;
    bool groupIsReal_ = false;
    std::uint32_t openGeneration_ = 0;
    std::optional<GroupKey> groupKey_;
    std::optional<RithmicKey> rithmicKey_;
    std::shared_ptr<IbContractLookups> ownLookups_;
    ReplayClock replayClock_;
    bool crossTrading_ = true;
    boost::signals2::scoped_connection linksChanged_;
    std::atomic<bool> rebindPosted_{false};
    boost::signals2::scoped_connection groupsChanged_;
    bool shutDown_ = false;

    // Switch, entry, plans.
    bool autoArm_ = true;
    bool preferencesApplied_ = false;
    std::optional<AppliedDefaults> appliedDefaults_;
    PanelInputs inputs_;
    bool busy_ = false;
    brokers::BracketPlans plans_;
    std::optional<brokers::BreakEvenWatch> watch_;
    // Plans of entries that filled while sending was off: their exits wait for it to be on.
    std::vector<std::shared_ptr<brokers::Bracket>> heldExits_;
    // Exit quantities placed but not yet confirmed, by kind (stop, target).
    std::int32_t stopsInFlight_ = 0;
    std::int32_t targetsInFlight_ = 0;
    // The exits this panel placed for its positions.
    std::set<std::int32_t> ownExits_;
    bool followingGroupExits_ = false;
    bool followGroupExitsAgain_ = false;
    // A target left to orders that were working before the entry filled (they cover its quantity):
    // watched until they go, to tell when the stop's fill took them along.
    struct CoverWatch {
        std::vector<std::pair<std::int32_t, std::string>> Covering;  // order id, PanelTexts::OrderAt
        std::int32_t StopId = 0;
        brokers::Side ExitSide = brokers::Side::Sell;
        double StopPrice = 0;
        bool StopFilled = false;       // a fill at or beyond the stop's trigger
        bool ClosedOtherwise = false;  // a fill on the exit side elsewhere
    };
    std::vector<CoverWatch> coverWatches_;

    // Display.
    PanelView view_;
    std::string positionMessage_;  // the message that speaks of the session's position, while shown
    bool protectionLooked_ = false;  // the session's first settled position was compared with the record
    bool stopLost_ = false;          // the position the program protected has no stop of it
    bool stopGoneUntold_ = false;    // found so at the session's opening, not told yet
    std::set<std::int32_t> cancelledStops_;  // the session's protective stops the trader cancelled
    std::shared_ptr<const chart::ChartSnapshot> valuedQuote_;
    bool bracketErrorShown_ = false;
};

}  // namespace vc::core::panel
