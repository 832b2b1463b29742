#pragma once
// The footprint candles a broker feed binding can rebuild from the ticks recorded earlier: loaded
// on a worker thread over the chart's history days ending at creation, handed to the chart input
// once, after the broker's own history has been posted, whichever of the two comes second doing
// it. A history that has not come when the wait (from creation) ends no longer holds them back:
// they are handed over then, and once more after that history if it comes late (it replaces the
// chart's candles). Released by the driver's unbind: from then on nothing reaches the input. The
// worker shares ownership, so releasing and dropping the object never frees what it still uses.
//
// The recording goes on while the candles load, so the last LiveTailSeconds before creation are
// read apart, after the rest: once the binding's own trades, if they have reached that span or
// another binding recorded trades of it (whose copies this binding's chart may still get), have
// passed the creation time (within OwnTradesWait) and the recording has written what it had, and
// without the trades the binding's chart got live itself (kept by its recording claim), so that
// each trade is counted once.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Core/Chart/IChartInput.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::storage {
class TickStore;
}

namespace vc::app::feeds {

class RecordingClaim;

class RecordedHistory final : public std::enable_shared_from_this<RecordedHistory> {
public:
    static constexpr std::chrono::seconds HistoryWait{60};
    // The span before creation whose trades the binding's chart may get live as well: as far as a
    // trade's stamp may plausibly lag its arrival.
    static constexpr double LiveTailSeconds = 60;
    static constexpr std::chrono::seconds OwnTradesWait{2};
    static constexpr std::chrono::seconds WrittenWait{5};

    using CandlesSink = std::function<void(std::vector<core::market::FootprintCandle>)>;
    // The candles of recorded ticks of [from, to) (FootprintCandleLoader::Load).
    using CandleLoader = std::function<std::vector<core::market::FootprintCandle>(
        storage::TickStore& store, const core::market::Instrument& instrument,
        const core::market::Timeframe& timeframe, double from, double to)>;

    // The history sink of one chart's reload: passes the broker's candles to onHistory, then, with
    // a tick store, rebuilds on a worker thread the recorded candles of [now − days × 1 day, now]
    // and hands them to onRecorded when there are some.
    static CandlesSink ThenRecorded(CandlesSink onHistory, CandlesSink onRecorded,
                                    std::shared_ptr<storage::TickStore> store, core::market::Instrument instrument,
                                    const core::market::Timeframe& timeframe, int days, double now);

    // historyDays is the driver's, already within 1 … 3650; the recording claim may be null. `now` gives
    // the current time in epoch seconds (the system clock in whole milliseconds when empty); `load`
    // reads the candles before the last span (FootprintCandleLoader::Load when empty).
    static std::shared_ptr<RecordedHistory> Create(std::shared_ptr<storage::TickStore> store,
                                                   core::market::Instrument instrument,
                                                   const core::market::Timeframe& timeframe, int historyDays,
                                                   std::shared_ptr<RecordingClaim> recorder,
                                                   core::chart::IChartInput& input, std::function<double()> now = {},
                                                   std::chrono::milliseconds historyWait = HistoryWait,
                                                   CandleLoader load = {});

    // Has the recording claim keep the binding's own trades of the last span, and starts the load
    // on a worker thread. Before the binding's feed delivers trades.
    void Begin();
    // The driver has posted the broker's history (an empty one when the broker has none).
    void HistoryArrived();
    // The binding ends: nothing is posted afterwards (a delivery under way has finished when this
    // returns), and Loaded() ends cancelled unless it had completed.
    void Release();

    // Completes when the candles were handed over (or there were none); an OperationCanceledError
    // after Release.
    std::shared_future<void> Loaded() const { return loaded_; }
    // Where the recorded span ends: the time of creation.
    double StartTime() const noexcept { return startTime_; }
    // Whether the load has ended (successfully or not).
    bool CandlesLoaded() const;

private:
    RecordedHistory(std::shared_ptr<storage::TickStore> store, core::market::Instrument instrument,
                    const core::market::Timeframe& timeframe, int historyDays,
                    std::shared_ptr<RecordingClaim> recorder, core::chart::IChartInput& input, double startTime,
                    std::chrono::steady_clock::time_point historyDeadline, CandleLoader load);

    void Load();
    // The candles of the last span, [tailFrom_, startTime_), without the binding's own trades.
    std::vector<core::market::FootprintCandle> LoadTail();
    void TryDeliver();
    // On the worker, after the load: hands the candles over when the history has not come by the
    // deadline.
    void WaitForHistory();

    const std::shared_ptr<storage::TickStore> store_;
    const core::market::Instrument instrument_;
    const core::market::Timeframe timeframe_;
    const int historyDays_;
    const std::shared_ptr<RecordingClaim> recorder_;
    core::chart::IChartInput& input_;
    const double startTime_;
    const double tailFrom_;
    const std::chrono::steady_clock::time_point historyDeadline_;
    const CandleLoader load_;

    std::promise<void> loadedPromise_;
    std::shared_future<void> loaded_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::vector<core::market::FootprintCandle>> candles_;
    bool historyArrived_ = false;
    bool delivered_ = false;
    bool deliveredBeforeHistory_ = false;  // candles_ kept for the history that may still come
    bool released_ = false;
    bool loadedSet_ = false;
};

}  // namespace vc::app::feeds
