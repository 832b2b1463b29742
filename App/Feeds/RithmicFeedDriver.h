#pragma once
// Feeds one chart window from the program's Rithmic connection: whenever the connection offers a
// market-data hub (a new object after every connect), the driver creates the chart's market-data
// feed on it for the window's instrument, timeframe, history days and side histories, posts every
// live trade to the chart input before queuing it for the tick recorder, rebuilds the recorded
// candles of the binding, and starts the live subscription in the background. Changes that offer
// the same hub leave the running feed alone. One chart's history can be loaded again alone.
//
// Start and Stop hold the driver's lock, and so does the binding, which runs on whatever thread
// raised the connection's Changed. Status texts are raised outside the lock, on any thread. Trade,
// quote and history callbacks take no driver lock. A released feed is detached at once: nothing
// of it reaches the chart input afterwards.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Chart/IChartInput.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/History/IHistoryCache.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::rithmic {
class RithmicMarketData;
}
namespace vc::storage {
class TickStore;
}
namespace vc::app::connections {
class RithmicConnection;
}

namespace vc::app::feeds {

class RecordingWatch;
class RithmicFeedDriver final {
public:
    static constexpr std::string_view WaitingText = "Esperando conexión con Rithmic (abre Conexiones)";
    static constexpr std::string_view NoMarketDataText =
        "Rithmic conectado, pero sin datos de mercado (mira los mensajes en Conexiones)";
    static constexpr std::string_view ResolvingText = "Resolviendo contrato…";

    using StatusEvent = boost::signals2::signal<void(const std::string&), core::common::CatchingCombiner>;

    // Without a tick store nothing is recorded and no recorded candles are rebuilt. The recorders'
    // writes are followed by `recording` (a watch of the driver's own when none).
    RithmicFeedDriver(connections::RithmicConnection& connection, core::chart::IChartInput& input,
                      std::shared_ptr<storage::TickStore> tickStore,
                      std::shared_ptr<core::history::IHistoryCache> historyCache,
                      std::shared_ptr<RecordingWatch> recording = nullptr);
    // Stops.
    ~RithmicFeedDriver();
    RithmicFeedDriver(const RithmicFeedDriver&) = delete;
    RithmicFeedDriver& operator=(const RithmicFeedDriver&) = delete;

    // Releases the previous binding, resets the input, follows the connection and binds now. Days
    // outside 1 … 3650 take the timeframe's default.
    void Start(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe, int historyDays);
    // Stops following the connection and releases the binding; safe when not started.
    void Stop();
    void Dispose() { Stop(); }

    using CandlesSink = std::function<void(std::vector<core::market::FootprintCandle>)>;

    // Reloads one chart's history from the bound feed: beforeReload first, then the candles of the
    // timeframe (the bar-history cache's, the rest from the gateway) to onHistory and, with a tick
    // store, the recorded candles of the span to onRecorded (from a worker thread). False, calling
    // nothing, while no feed is bound or the bound feed's start is still before its subscription.
    bool ReloadPanel(const core::market::Timeframe& timeframe, int historyDays, const std::function<void()>& beforeReload,
                     CandlesSink onHistory, CandlesSink onRecorded);

    // The feed of the current binding; none while waiting.
    std::shared_ptr<rithmic::RithmicMarketData> LiveFeed() const;
    // Whether the recorded ticks can be written.
    RecordingWatch& Recording() const noexcept;

private:
    struct State;
    std::shared_ptr<State> state_;

public:
    // Short status texts for the window.
    StatusEvent& StatusChanged;
};

}  // namespace vc::app::feeds
