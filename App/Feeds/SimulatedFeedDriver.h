#pragma once
// Fills a chart window with a simulated market (SimulatedMarketFeed): each chart starts on that
// market's candles of its timeframe, the main chart with 200 before the market began and each side
// pane with those its history days ask for; then a burst of one to six trades every 40 ms with a
// one-tick quote. A restart on the same instrument keeps the market, so a chart made again shows
// the candles it showed; another instrument or a given seed starts a new one. Given the program's
// markets, windows on one instrument share its market. Writes straight into the chart input;
// takes no latency samples and records nothing.
// Used from one thread (the window's); the bursts run on the market's own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Chart/IChartInput.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::app::feeds {

class SimulatedMarketFeed;
class SimulatedMarkets;

class SimulatedFeedDriver {
public:
    // Candles of the main chart before the market began.
    static constexpr int HistoryCandles = 200;
    static constexpr std::chrono::milliseconds BurstPeriod{40};
    // A burst holds one to six trades, 3.5 on average.
    static constexpr double MeanTradesPerBurst = 3.5;
    // At most this many candles of a side pane before the market began.
    static constexpr int MaxSideHistoryCandles = 1000;

    // `now` gives the current time in epoch seconds; the system clock in whole milliseconds when
    // empty. A burst every `burstPeriod`. Without a seed, the market of the instrument in `markets`
    // when given (made with this clock and period by the first window to ask).
    SimulatedFeedDriver(core::chart::IChartInput& input, const core::market::Instrument& instrument,
                        std::optional<std::int32_t> seed = std::nullopt, std::function<double()> now = {},
                        std::chrono::milliseconds burstPeriod = BurstPeriod,
                        std::shared_ptr<SimulatedMarkets> markets = nullptr);
    ~SimulatedFeedDriver();

    SimulatedFeedDriver(const SimulatedFeedDriver&) = delete;
    SimulatedFeedDriver& operator=(const SimulatedFeedDriver&) = delete;

    // Begins making the market (begun now) on a thread of its own, with the candles Start in this
    // timeframe cuts for the main chart and the side panes, so that a later Start finds them made
    // rather than making them on the caller's thread. Does nothing when there is a market.
    void Prepare(const core::market::Timeframe& timeframe);
    // Puts the main chart (in this timeframe) and every side pane on the market's candles, the
    // market begun now when there is none yet (or the prepared one, waited for), and starts the
    // bursts.
    void Start(const core::market::Timeframe& timeframe);
    // Stops and starts again: on a new market for another instrument or a given seed, otherwise on
    // the one under way.
    void Restart(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                 std::optional<std::int32_t> seed = std::nullopt);
    // Whether Restart with these would keep the market under way.
    bool KeepsMarket(const core::market::Instrument& instrument, std::optional<std::int32_t> seed) const;
    // Stops the bursts into this window's charts: none reaches them once this returns.
    void Stop();
    void Dispose() { Stop(); }

    // Starts one chart over, in one step, on the instrument and these candles.
    using Replace = std::function<void(const core::market::Instrument&, std::vector<core::market::FootprintCandle>)>;

    // Puts one chart on the market's candles of the timeframe (`candles` before the market began)
    // while the trades go on. The chart must already take the bursts: then it misses none and gets
    // none twice. False, calling nothing, while stopped.
    bool FillChart(const core::market::Timeframe& timeframe, int candles, const Replace& replace);

    // A side pane's candles before the market began: its history days' worth, at most
    // MaxSideHistoryCandles.
    static int SideCandles(const core::market::Timeframe& timeframe, int historyDays);

    // One burst of the market now (the timer's work): into these charts and those of every window
    // that takes the market's bursts.
    void EmitBurst();

    static double SystemNow();
    // The burst period that gives this many trades a second on average (at least 1 ms).
    static std::chrono::milliseconds BurstPeriodFor(double tradesPerSecond);

private:
    // The market of the instrument and seed, made when there is none.
    const std::shared_ptr<SimulatedMarketFeed>& Feed();

    core::chart::IChartInput& input_;
    std::function<double()> now_;
    std::chrono::milliseconds burstPeriod_;
    std::shared_ptr<SimulatedMarkets> markets_;
    core::market::Instrument instrument_;
    std::optional<std::int32_t> seed_;
    // The market under way; kept while stopped, so that a restart on it goes on with it.
    std::shared_ptr<SimulatedMarketFeed> feed_;
};

}  // namespace vc::app::feeds
