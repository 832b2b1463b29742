#pragma once
// Replays a chart's candle-range patterns over its recorded ticks in the background: one run at a
// time on a worker thread, always for the newest request, keeping the latest result. Requests
// come from the UI thread with each prepared frame; a request with the key of the last accepted
// one (instrument, closed candles, the live candle's extremes, the settings) starts nothing.
// Completed is raised on the worker after every run. The worker shares ownership of the runner,
// so a run that ends after its chart has closed touches nothing freed.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Chart/ChartSnapshot.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Tick.h"
#include "Core/Rendering/CrtBacktestOutcome.h"

namespace vc::storage {
class TickStore;
}

namespace vc::app::chart {

class CrtBacktestRunner final : public std::enable_shared_from_this<CrtBacktestRunner> {
public:
    static std::shared_ptr<CrtBacktestRunner> Create();

    // Accepts the snapshot for a run unless it has 2 candles or fewer or the key is the last
    // accepted one; a request for another instrument or timeframe clears the result at once.
    // Returns at once.
    void Request(std::shared_ptr<const core::chart::ChartSnapshot> snapshot, const core::indicators::CrtSettings& settings,
                 std::shared_ptr<storage::TickStore> tickStore);

    // The latest result with the instrument key it was computed for; none before the first run.
    std::optional<core::rendering::CrtBacktestOutcome> Result() const;

    boost::signals2::signal<void()> Completed;

    // The recorded ticks of one candle, or none when they do not add up to the candle's shown
    // volume within 2 % of it (at least 1 contract): the recording of that candle is incomplete.
    static std::optional<std::vector<core::market::Tick>> TicksOf(const storage::TickStore& tickStore,
                                                                  std::string_view symbol,
                                                                  const core::market::FrozenCandle& candle,
                                                                  double barSeconds);

    // The key of a request: instrument key, the open time of the candle before the last, the last
    // candle's high and low, and the settings of the run, joined by "|".
    static std::string KeyOf(const core::chart::ChartSnapshot& snapshot, const core::indicators::CrtSettings& settings);

private:
    CrtBacktestRunner() = default;

    struct Pending {
        std::shared_ptr<const core::chart::ChartSnapshot> Snapshot;
        core::indicators::CrtSettings Settings;
        std::shared_ptr<storage::TickStore> TickStore;
        std::string InstrumentKey;
    };

    void Work();
    static std::optional<core::analysis::CrtBacktestResult> RunOnce(const Pending& request);

    mutable std::mutex mutex_;
    std::string lastKey_;
    std::string lastInstrumentKey_;
    std::optional<core::rendering::CrtBacktestOutcome> result_;
    bool running_ = false;
    std::optional<Pending> pending_;
};

}  // namespace vc::app::chart
