#pragma once
// Feeds one chart window from the app-wide Interactive Brokers connection: whenever the connection
// offers a connected gateway (a new object after every reconnection) the driver builds a tick feed
// on it for the window's instrument, with the window's history and side histories, records every
// live trade after posting it, and rebuilds the recorded candles of the binding. A contract without
// bar history (an empty answer or a refusal) gives the chart an empty history, so that the
// recorded candles still follow. Once the contract is resolved and the recorded candles were handed
// over, a backfill fills the holes of the recorded ticks (from the tick server of the preferences when one is set, else or when it fails
// from the gateway's historical trades). Repeated changes that offer the same gateway leave the
// running feed alone.
//
// Start, Stop and ReloadPanel's first step hold the driver's lock; the connection's Changed is
// handled on the driver's own worker thread (never on the TWS reader thread, since releasing a
// binding may wait for its recorder); events are raised outside the lock, on any thread.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "Core/Chart/IChartInput.h"
#include "Core/History/IHistoryCache.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"
#include "Ibkr/IbkrTickFeed.h"

namespace vc::storage {
class TickStore;
}

namespace vc::app::connections {
class IbkrConnection;
}

namespace vc::app::feeds {

class RecordingClaim;
class RecordingWatch;
class RecordedHistory;

class IbkrFeedDriver {
public:
    static constexpr std::string_view WaitingText = "Esperando conexión con IBKR (abre Conexiones)";
    static constexpr std::string_view ResolvingText = "Resolviendo contrato…";
    static constexpr int MaxHistoryDays = 3650;

    enum Stage : int { WaitingForConnection = 0, ResolvingContract = 1, ContractResolved = 2 };

    using CandlesSink = std::function<void(std::vector<core::market::FootprintCandle>)>;

    // Without a tick store nothing is recorded, no recorded candles are rebuilt and nothing is
    // backfilled. The tick server is read from the preferences file (the data folder's when none).
    // The recorders' writes are followed by `recording` (a watch of the driver's own when none).
    IbkrFeedDriver(connections::IbkrConnection& connection, core::chart::IChartInput& input,
                   std::shared_ptr<storage::TickStore> tickStore,
                   std::shared_ptr<core::history::IHistoryCache> historyCache,
                   ibkr::IbkrTickFeed::Options feedOptions = {},
                   std::optional<std::filesystem::path> preferencesFile = std::nullopt,
                   std::shared_ptr<RecordingWatch> recording = nullptr);
    ~IbkrFeedDriver();
    IbkrFeedDriver(const IbkrFeedDriver&) = delete;
    IbkrFeedDriver& operator=(const IbkrFeedDriver&) = delete;

    // Releases the previous binding, resets the input, follows the connection and binds now. Days
    // outside 1 … 3650 take the timeframe's default.
    void Start(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe, int historyDays);
    // Stops following the connection and releases the binding; safe when not started.
    void Stop();
    void Dispose() { Stop(); }

    // Reloads one panel's history from the bound feed: beforeReload first, then the broker's
    // candles to onHistory and, with a tick store, the recorded candles of the span to onRecorded
    // (from a worker thread). False, calling nothing, while no feed is bound.
    bool ReloadPanel(const core::market::Timeframe& timeframe, int historyDays, std::function<void()> beforeReload,
                     CandlesSink onHistory, CandlesSink onRecorded, bool isMainPanel);

    // A short status text for the window; the stage of the binding (Stage).
    ibkr::TwsGateway::Event<void(const std::string&)> StatusChanged{
        core::common::CatchingCombiner("IbkrFeedDriver.StatusChanged")};
    ibkr::TwsGateway::Event<void(int)> StageChanged{core::common::CatchingCombiner("IbkrFeedDriver.StageChanged")};
    // Whether the recorded ticks can be written.
    RecordingWatch& Recording() noexcept { return *recording_; }

private:
    struct Worker;
    struct BackfillGate;

    void Bind();
    void UnbindLocked();
    void Raise(const std::optional<std::string>& status, std::optional<int> stage);
    // Fills the holes of the recorded ticks of the binding behind `gate`, on a thread of its own,
    // after the recorded candles were handed over; nothing when the binding ends first.
    void StartBackfill(std::shared_ptr<ibkr::TwsGateway> gateway, std::int32_t conId,
                       const core::market::Instrument& instrument, const core::market::Timeframe& timeframe, int days,
                       std::shared_ptr<RecordedHistory> recordedHistory, std::shared_ptr<BackfillGate> gate);

    connections::IbkrConnection& connection_;
    core::chart::IChartInput& input_;
    const std::shared_ptr<storage::TickStore> tickStore_;
    const std::shared_ptr<core::history::IHistoryCache> historyCache_;
    const ibkr::IbkrTickFeed::Options feedOptions_;
    const std::optional<std::filesystem::path> preferencesFile_;

    std::mutex mutex_;
    bool subscribed_ = false;
    boost::signals2::connection changed_;
    std::optional<core::market::Instrument> instrument_;
    std::optional<core::market::Timeframe> timeframe_;
    int historyDays_ = 0;
    std::shared_ptr<ibkr::TwsGateway> boundSource_;
    std::shared_ptr<ibkr::IbkrTickFeed> liveFeed_;
    std::shared_ptr<RecordingClaim> recorder_;
    std::shared_ptr<RecordedHistory> recordedHistory_;
    std::shared_ptr<BackfillGate> backfillCancel_;  // one per binding

    std::shared_ptr<Worker> worker_;
    std::thread workerThread_;
    const std::shared_ptr<RecordingWatch> recording_;  // its claims are disposed by Stop, before it goes
};

}  // namespace vc::app::feeds
