#pragma once
// The run-time of one automatic strategy ("strongob" or "rangos") on one chart: asks the planner
// once per closed candle, keeps the plans waiting for room, places them as limit entries with
// bracket exits through the chart's trading panel, withdraws entries that waited too long, out of
// hours or to make room, and stops itself at the daily loss limit.
//
// UI thread only: the timer ticks there and every await resumes there (the UI executor). Entries
// are known by the order id the panel returned and the strategy's key. A stop (or a reset for
// replay) starts a new run generation: an evaluation still awaiting the panel places nothing more.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/AutoStrategies/AutoStrategySettings.h"
#include "Core/AutoStrategies/OrderGuard.h"
#include "Core/Brokers/ExecutionReport.h"
#include "Core/Brokers/Order.h"
#include "Core/Brokers/Side.h"
#include "Core/Brokers/StrategyLedger.h"
#include "Core/RangeStrategy/EntryPlan.h"
#include "Core/Strategies/IStrategyTimer.h"
#include "Core/Strategies/StrategyChart.h"

namespace vc::core::chart {
struct ChartSnapshot;
}

namespace vc::core::strategies {

class StrongObStrategyManager {
public:
    using Instant = std::chrono::system_clock::time_point;
    using ChartProvider = std::function<std::optional<StrategyChart>()>;
    using FundsProvider = std::function<std::optional<double>()>;
    using LogFunction = std::function<void(const std::string&)>;
    using SaveFunction = std::function<void()>;
    using ClockFunction = std::function<Instant()>;
    using FastModeFunction = std::function<bool()>;

    static constexpr std::int32_t PlanningWindow = 400;
    static constexpr std::chrono::seconds PruneGrace{10};
    static constexpr std::chrono::seconds RoomPause{3};
    static constexpr std::chrono::milliseconds NormalInterval{1000};
    static constexpr std::chrono::milliseconds FastInterval{150};

    // One entry order the strategy placed and counts as working.
    struct Placed {
        double ZoneKey = 0;
        brokers::Side Side = brokers::Side::Buy;
        double Entry = 0;
        std::int32_t PlacedCandle = 0;
        Instant PlacedAt;
        std::int32_t OrderId = 0;  // as the panel returned it

        bool operator==(const Placed&) const = default;
    };

    struct Services {
        boost::asio::any_io_executor Ui;
        StrategyTimerFactory Timer;
    };

    StrongObStrategyManager(const autostrategies::AutoStrategySettings& settings, ChartProvider chart,
                            FundsProvider funds, LogFunction log, SaveFunction save, ClockFunction clock,
                            FastModeFunction fastMode, Services services);
    ~StrongObStrategyManager();
    StrongObStrategyManager(const StrongObStrategyManager&) = delete;
    StrongObStrategyManager& operator=(const StrongObStrategyManager&) = delete;

    // Raised on the UI thread after every change a list shows.
    boost::signals2::signal<void()> Changed;

    void Play();
    boost::asio::awaitable<void> StopAsync(std::string reason);
    void Update(const autostrategies::AutoStrategySettings& settings);
    void ResetForReplay();
    void OnExecution(const brokers::ExecutionReport& report);
    // The timer's tick: adjusts the interval and evaluates when running and idle.
    boost::asio::awaitable<void> TickAsync();

    bool IsRanges() const;
    std::string DisplayName() const;
    std::string Summary() const;
    std::int32_t Capacity() const;
    const autostrategies::AutoStrategySettings& CurrentSettings() const noexcept { return settings_; }
    const std::string& StatusLine() const noexcept { return status_; }
    bool IsRunning() const noexcept { return running_; }
    std::int32_t LiveCount() const noexcept { return static_cast<std::int32_t>(live_.size()); }
    const std::vector<Placed>& Live() const noexcept { return live_; }
    std::size_t QueueLength() const noexcept { return queue_.size(); }
    double ContractPointValue() const noexcept { return contractPointValue_; }
    const brokers::StrategyLedger& Ledger() const noexcept { return *ledger_; }
    std::chrono::milliseconds TimerInterval() const noexcept { return interval_; }

private:
    using Orders = std::vector<brokers::Order>;

    boost::asio::awaitable<void> EvaluateAsync();
    void Collect(const chart::ChartSnapshot& snapshot, const StrategyChart& chart, std::int32_t closedCount,
                 double tickSize);
    boost::asio::awaitable<void> PlaceQueuedAsync(const chart::ChartSnapshot& snapshot, const Orders& orders,
                                                  std::int32_t newestClosed, Instant now, std::uint64_t run);
    boost::asio::awaitable<void> MakeRoomAsync(const Orders& orders, Instant now);
    boost::asio::awaitable<void> ExpireOldAsync(const Orders& orders, std::int32_t newestClosed, Instant now);
    boost::asio::awaitable<void> CancelAllPendingAsync();
    void PruneFinished(const Orders& orders, Instant now);
    const brokers::Order* FindOrder(const Orders& orders, const Placed& placed) const;
    Orders WorkingOrders() const;
    void SetStatus(const std::string& text);
    Instant Now() const;
    // Whether the evaluation of that run may go on after an await.
    bool StillRun(const std::weak_ptr<bool>& alive, std::uint64_t run) const {
        return !alive.expired() && running_ && run_ == run;
    }

    autostrategies::AutoStrategySettings settings_;
    ChartProvider chart_;
    FundsProvider funds_;
    LogFunction log_;
    SaveFunction save_;
    ClockFunction clock_;
    FastModeFunction fastMode_;
    Services services_;

    std::string status_ = "Parada";
    bool running_ = false;
    bool ticking_ = false;
    std::uint64_t run_ = 0;
    std::chrono::milliseconds interval_ = NormalInterval;
    std::unique_ptr<IStrategyTimer> timer_;
    std::shared_ptr<autostrategies::OrderGuard> guard_;
    std::unique_ptr<brokers::StrategyLedger> ledger_;
    std::vector<rangestrategy::EntryPlan> queue_;
    std::vector<Placed> live_;
    double contractPointValue_ = 50;
    std::int32_t lastClosedCount_ = -1;
    std::optional<std::chrono::year_month_day> madridDay_;
    Instant roomBlockedUntil_ = Instant::min();
    panel::TradingPanelModel* panel_ = nullptr;
    std::map<panel::TradingPanelModel*, boost::signals2::scoped_connection> subscribed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vc::core::strategies
