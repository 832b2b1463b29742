#pragma once
// Fills a chart with synthetic trades from a random walk: 200 candles of history at once, then a
// burst of one to six trades every 40 ms with a one-tick quote. Each side pane also gets the older
// candles its history days ask for, ending where those trades begin. A restart on the same
// instrument keeps the market: the new history ends at the current price and the walk goes on from
// there; one chart's history can be made again on its own, ending at the current price. Writes
// straight into the chart input; takes no latency samples and records nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "App/Feeds/TimerThread.h"
#include "Core/Chart/IChartInput.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::app::feeds {

class SimulatedFeedDriver {
public:
    static constexpr int HistoryCandles = 200;
    static constexpr int TicksPerCandle = 900;
    static constexpr std::size_t PostSlice = 5000;
    static constexpr std::chrono::milliseconds BurstPeriod{40};
    // At most this many older candles per side pane.
    static constexpr int MaxSideHistoryCandles = 1000;

    // `now` gives the current time in epoch seconds; the system clock in whole milliseconds when
    // empty.
    SimulatedFeedDriver(core::chart::IChartInput& input, const core::market::Instrument& instrument,
                        std::optional<std::int32_t> seed = std::nullopt, std::function<double()> now = {});
    ~SimulatedFeedDriver();

    SimulatedFeedDriver(const SimulatedFeedDriver&) = delete;
    SimulatedFeedDriver& operator=(const SimulatedFeedDriver&) = delete;

    void Start(const core::market::Timeframe& timeframe);
    // Stops, resets the input and starts again. A new walk for another instrument or a given seed;
    // otherwise the walk goes on, under a new history that ends where it stands.
    void Restart(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                 std::optional<std::int32_t> seed = std::nullopt);
    // Stops the bursts and waits for a running one to end.
    void Stop();
    void Dispose() { Stop(); }

    using CandlesSink = std::function<void(std::vector<core::market::FootprintCandle>)>;

    // A new history for one chart while the trades go on: beforeReload, then to onHistory the
    // candles of the timeframe's history days (at most MaxSideHistoryCandles) before the one that
    // holds now, their closes walking back from the current price. False, calling nothing, while
    // stopped. On the thread that starts and stops the driver.
    bool ReloadPanel(const core::market::Timeframe& timeframe, int historyDays, const std::function<void()>& beforeReload,
                     const CandlesSink& onHistory);

    // One burst now (the timer's work).
    void EmitBurst();

    static double SystemNow();

private:
    void PostSideHistory(const core::market::Timeframe& timeframe, double start, double price);

    core::chart::IChartInput& input_;
    std::function<double()> now_;
    std::mutex mutex_;
    core::chart::SimulatedTickSource source_;
    core::market::Instrument instrument_;
    std::optional<std::int32_t> seed_;
    // The walk has been posted: a start goes on from where it stands.
    bool underWay_ = false;
    double spread_;
    TimerThread timer_;
};

}  // namespace vc::app::feeds
