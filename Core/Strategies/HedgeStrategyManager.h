#pragma once
// The short MES hedge of the main chart window: rebuilds the hedge's bars from the chart's panels
// when a candle closes, keeps the simulated hedges, their problem text and the valuation of the
// open one current, announces every new opening and closing while playing, and, with real orders
// switched on, sends each new signal as a limit order through the hedge route and books the fills.
//
// UI thread only: the chart window's timer calls Tick, the tab calls the commands, the panel raises
// executions there, and every await resumes on the UI executor. Real order work is serialised by a
// one-slot asynchronous lock; a round queued behind another waits for it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Brokers/ExecutionReport.h"
#include "Core/Common/AsyncLock.h"
#include "Core/Hedge/HedgeBar.h"
#include "Core/Hedge/HedgeOrderPlan.h"
#include "Core/Hedge/HedgeRealBook.h"
#include "Core/Hedge/HedgeRealStateStore.h"
#include "Core/Hedge/HedgeSettings.h"
#include "Core/Hedge/HedgeSettingsStore.h"
#include "Core/Hedge/HedgeStats.h"
#include "Core/Hedge/SimulatedHedge.h"
#include "Core/Strategies/HedgeRoute.h"

namespace vc::core::chart {
struct ChartSnapshot;
}

namespace vc::core::strategies {

class HedgeStrategyManager {
public:
    using Instant = std::chrono::system_clock::time_point;
    using SnapshotPtr = std::shared_ptr<const chart::ChartSnapshot>;
    // The main chart's newest snapshot first, then each side pane's.
    using PanelsFunction = std::function<std::vector<SnapshotPtr>()>;
    using NotifyFunction = std::function<void(const std::string&)>;
    using ClockFunction = std::function<Instant()>;

    static constexpr std::chrono::seconds MaxSignalAge{120};
    static constexpr std::chrono::seconds SlowOrderAfter{20};
    // How long the account must hold fewer MES short than the active book counts, with no hedge
    // order working, before the book is brought down to the account: an execution and the position
    // it moves reach the program apart.
    static constexpr std::chrono::seconds BookAlignAfter{30};

    struct Services {
        boost::asio::any_io_executor Ui;
        ClockFunction Clock;  // UTC; the system clock when empty
    };

    // A signal to trade: its time (Unix seconds) and whether it opens the hedge.
    struct Signal {
        double Time = 0;
        bool IsEntry = false;
        // Found by the recalculation of new settings: on the simulator it is traded only within a bar
        // of its timeframe.
        bool FromReconfigure = false;
        bool operator==(const Signal&) const = default;
    };

    // route and realStore may be null (a window without trading panel; no stored real state).
    HedgeStrategyManager(hedge::HedgeSettingsStore settingsStore, PanelsFunction panels, NotifyFunction notify,
                         std::shared_ptr<HedgeRoute> route, std::unique_ptr<hedge::HedgeRealStateStore> realStore,
                         Services services);
    ~HedgeStrategyManager();
    HedgeStrategyManager(const HedgeStrategyManager&) = delete;
    HedgeStrategyManager& operator=(const HedgeStrategyManager&) = delete;

    // Raised on the UI thread after every change the tab shows.
    boost::signals2::signal<void()> Changed;

    void Tick();
    void Play();
    void Stop();
    void Configure(const hedge::HedgeSettings& settings);
    // The refusal, or nothing once switched on.
    std::optional<std::string> EnableRealOrders();
    void DisableRealOrders();
    // Buys back what the active book holds short after cancelling the working hedge orders; the
    // refusal or error, or nothing when nothing is left open.
    boost::asio::awaitable<std::optional<std::string>> CloseRealAsync();

    const hedge::HedgeSettings& Settings() const noexcept { return settings_; }
    const std::vector<hedge::SimulatedHedge>& Hedges() const noexcept { return hedges_; }
    const std::optional<std::string>& Problem() const noexcept { return problem_; }
    double LastPrice() const noexcept { return lastPrice_; }
    double PointValue() const noexcept { return pointValue_; }
    bool IsPlaying() const noexcept { return playing_; }
    bool RealOrdersEnabled() const noexcept { return realOrders_; }
    HedgeRoute* Route() const noexcept { return route_.get(); }
    hedge::HedgeStats Stats() const;
    double PnlDollars() const;
    // The simulator's book while the route's session is the simulated account, else the real one.
    const hedge::HedgeRealBook& ActiveBook() const;
    // Why the active book's contracts cannot be bought back through a session where `state` says:
    // they are held in another account or contract. None when they are held there, when the book
    // does not know where (then only "Cerrar cobertura real" buys back, capped at that account's
    // short; see UnknownPlaceRefusal), or when the state names no account. Exits and "Cerrar
    // cobertura real" are refused with it.
    std::optional<std::string> BuyBackRefusal(const HedgeRouteState& state) const;
    // Why an exit signal does not buy the active book back on its own: it does not know in which
    // account and contract its contracts are (a state saved before it kept them). Only "Cerrar
    // cobertura real", which asks first, buys them back then.
    std::optional<std::string> UnknownPlaceRefusal() const;
    // What the last bringing of the book down (to the account, or to 0 at its contract's expiry)
    // said, until the book next changes.
    const std::optional<std::string>& BookNote() const noexcept { return bookNote_; }

    // Internal steps, public for the window's tests of the rounds.
    boost::asio::awaitable<void> TradeSignalsAsync(std::vector<Signal> signals);
    void OnExecution(const brokers::ExecutionReport& report);

    // The bars of one timeframe rebuilt from the panels fine enough for it: the panel giving the
    // most bars (the earlier on a tie), or none when no panel is fine enough.
    static std::optional<std::vector<hedge::HedgeBar>> BarsFor(const std::vector<SnapshotPtr>& panels,
                                                               std::string_view code);
    static std::int32_t ClosedCandles(const chart::ChartSnapshot& snapshot);

private:
    void WatchSlowOrders();
    // Contracts closed outside the hedge (by hand, at the broker) would block it for good: once the
    // account's position has loaded and held fewer MES short than the book (and none long) for
    // BookAlignAfter, the book counts what the account holds; logged, said and saved. Only a
    // position of the account and contract the book's contracts are held in: a book held elsewhere,
    // or where it does not know, is never cut.
    void AlignBookWithAccount();
    // MES is settled in cash at expiry: from its contract's last trading moment on, the real book
    // holds nothing there, whichever account it is in. Brought to 0; logged, said and saved. A book
    // that does not know its contract, or whose label names no quarterly month, is left as it is.
    void SettleExpiredContract();
    void SaveRealBook();
    // Raises Changed when the route's session trades in another account or contract than at the
    // last tick: the tab shows where, and what the book can buy back there.
    void FollowRoutePlace();
    void Recalculate(const std::vector<SnapshotPtr>& mesPanels);
    void AnnounceNewSignals();
    boost::asio::awaitable<std::optional<std::string>> SendAsync(hedge::HedgeOrderPlan plan, std::string what);
    // The exit of the active book, capped at the account's short now; refused while the book's
    // contracts are held in another account or contract than the session's.
    std::optional<hedge::HedgeOrderPlan> ExitPlan(const HedgeRouteState& state, std::optional<std::string>& refusal);
    // Runs a round without awaiting it; an error that ends it is logged and announced.
    void StartRound(std::vector<Signal> signals);
    void Notify(const std::string& text) const;
    Instant Now() const;

    hedge::HedgeSettingsStore settingsStore_;
    PanelsFunction panels_;
    NotifyFunction notify_;
    std::shared_ptr<HedgeRoute> route_;
    std::unique_ptr<hedge::HedgeRealStateStore> realStore_;
    Services services_;

    hedge::HedgeSettings settings_;
    std::vector<hedge::SimulatedHedge> hedges_;
    std::optional<std::string> problem_;
    double lastPrice_ = 0;
    double priceSeen_ = 0;
    double pointValue_ = 5.0;
    bool playing_ = false;
    bool realOrders_ = false;
    hedge::HedgeRealBook realBook_;
    hedge::HedgeRealBook simulatorBook_;
    std::set<double> announcedEntries_;
    std::set<double> announcedExits_;
    bool reconfiguring_ = false;
    bool keyValid_ = false;
    std::string keyText_;
    std::optional<hedge::HedgeSettings> keySettings_;
    std::optional<Instant> pendingSince_;
    bool slowWarned_ = false;
    std::optional<Instant> shortfallSince_;  // since when the account holds fewer short than the book
    std::uint64_t shortfallSession_ = 0;     // of this session
    std::optional<std::string> bookNote_;
    std::optional<hedge::HedgePlace> routePlace_;  // where the route's session traded at the last tick
    common::AsyncLock sendGate_;
    boost::signals2::scoped_connection executions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vc::core::strategies
