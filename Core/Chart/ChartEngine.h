#pragma once
// The actor behind one chart: feeds post trades, quotes and history from any thread; one worker
// thread of its own applies them to the chart's footprint candles and, when something changed,
// publishes an immutable snapshot at most once per publish interval. Events are raised on the
// worker; subscribers that touch the UI marshal to it themselves.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Analysis/HudTracker.h"
#include "Core/Analysis/TrendHistory.h"
#include "Core/Chart/ChartIndicators.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Chart/IChartInput.h"
#include "Core/Common/CatchingCombiner.h"
#include "Core/Common/LocalTime.h"
#include "Core/Common/MonotonicClock.h"
#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Indicators/Profiles/ProfileRange.h"
#include "Core/Indicators/Profiles/RangeProfileResult.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/TickPlausibility.h"

namespace vc::core::chart {

class ChartEngine final : public IChartInput {
public:
    using SnapshotPtr = std::shared_ptr<const ChartSnapshot>;

    static constexpr int DefaultPublishIntervalMs = 33;
    static constexpr double StaleLiveDataSeconds = 60.0;

    // Starts the worker. publishIntervalMs is taken as given (0 or less: publish on every change).
    // catalog: IndicatorCatalog::All when null; clock: the steady clock when null; localNow: the
    // local wall time the heads-up display reads (its session warning), the system's when empty.
    ChartEngine(const market::Instrument& instrument, const market::Timeframe& timeframe,
                int publishIntervalMs = DefaultPublishIntervalMs,
                std::shared_ptr<const indicators::IndicatorMap> catalog = nullptr,
                std::shared_ptr<common::MonotonicClock> clock = nullptr,
                std::function<common::LocalDateTime()> localNow = {});
    // Disposes. Must not run on the worker (from a Published or IndicatorFailed subscriber).
    ~ChartEngine() override;

    ChartEngine(const ChartEngine&) = delete;
    ChartEngine& operator=(const ChartEngine&) = delete;

    // Posting. After Dispose every post fails with an ObjectDisposedError naming "ChartEngine".
    // A trade that is not well formed (TickPlausibility) is refused here, one stamped too far beyond
    // the clock or implausibly far from the last accepted price on the worker; each is counted with
    // the discarded ticks and never reaches the candles.
    void PostTick(const market::Tick& tick) override;  // also stamps the time of the last live trade
    void PostTicks(history::TickBatch ticks) override;
    void PostQuote(double bid, double ask) override;
    void PostHistory(std::vector<market::FootprintCandle> candles) override;
    void PostRecordedCandles(std::vector<market::FootprintCandle> candles) override;
    void PostMissingCandles(std::vector<market::FootprintCandle> candles) override;
    void Reset(const market::Instrument& instrument, const market::Timeframe& timeframe) override;
    // One input: the worker publishes nothing between the reset and the history.
    void ResetWithHistory(const market::Instrument& instrument, const market::Timeframe& timeframe,
                          std::vector<market::FootprintCandle> candles) override;
    void SetIndicators(ChartIndicators indicators);
    void SetProfileRanges(std::vector<indicators::ProfileRange> ranges);

    // Publishes as soon as the worker reaches it, changed or not; the future holds that snapshot.
    // A flush still queued when the engine is disposed fails with an OperationCanceledError.
    std::future<SnapshotPtr> FlushAsync();

    // max(1, milliseconds); the worker sees it at its next interval check.
    void SetPublishInterval(int milliseconds) noexcept;

    // The last published snapshot (the empty one before the first publish); any thread.
    SnapshotPtr Latest() const noexcept { return latest_.load(); }
    // The history loads posted so far, queued ones included: a snapshot whose HistoryLoads is
    // greater holds a load posted after this was read. Any thread.
    std::int64_t HistoryLoadsPosted() const noexcept { return historyPosts_.load(std::memory_order_acquire); }

    // Seconds since the last PostTick; none before the first (or since a reset).
    std::optional<double> SecondsSinceLiveTick() const noexcept;
    // A PostTick less than StaleLiveDataSeconds ago.
    bool ReceivingLiveData() const noexcept;

    // Stops taking posts, cancels the flushes still queued and waits for the worker to end. Later
    // calls do nothing. An InvalidOperationError when called on the worker.
    void Dispose();

    // Raised on the worker after each publish.
    boost::signals2::signal<void(const SnapshotPtr&), common::CatchingCombiner> Published{
        common::CatchingCombiner("ChartEngine.Published")};
    // Raised on the worker when an indicator computation fails: the instance id and the error.
    // Once per cache stamp; the indicator's overlay is empty meanwhile.
    boost::signals2::signal<void(const std::string&, std::exception_ptr), common::CatchingCombiner> IndicatorFailed{
        common::CatchingCombiner("ChartEngine.IndicatorFailed")};

private:
    struct TicksInput {
        history::TickBatch Batch;  // null: the single trade below
        market::Tick Single;
    };
    struct RefusedTicksInput {
        std::int64_t Count;
    };
    struct QuoteInput {
        double Bid;
        double Ask;
    };
    struct HistoryInput {
        std::vector<market::FootprintCandle> Candles;
    };
    struct RecordedCandlesInput {
        std::vector<market::FootprintCandle> Candles;
    };
    struct MissingCandlesInput {
        std::vector<market::FootprintCandle> Candles;
    };
    struct ResetInput {
        market::Instrument Instrument;
        market::Timeframe Timeframe;
        std::optional<std::vector<market::FootprintCandle>> History;  // laid down at once
    };
    struct IndicatorsInput {
        ChartIndicators Indicators;
    };
    struct ProfileRangesInput {
        std::vector<indicators::ProfileRange> Ranges;
    };
    struct FlushInput {
        std::promise<SnapshotPtr> Done;
    };
    using Input = std::variant<TicksInput, RefusedTicksInput, QuoteInput, HistoryInput, RecordedCandlesInput,
                               MissingCandlesInput, ResetInput, IndicatorsInput, ProfileRangesInput, FlushInput>;

    // Cache stamps: an entry is reused while its stamp is equal (settings by value, NaN equal).
    // What a closed part reads of the heads-up display.
    enum class HudRegime : std::uint8_t { None, Ranging, Trending };
    struct OverlayStamp {
        indicators::IndicatorSettings Settings;
        std::int64_t HistoryVersion;
        std::int32_t ClosedCount;
        HudRegime Regime;
        bool operator==(const OverlayStamp&) const = default;
    };
    struct LiveStamp {
        indicators::IndicatorSettings Settings;
        std::int64_t HistoryVersion;
        std::int32_t CandleCount;
        double High;
        double Low;
        bool operator==(const LiveStamp& o) const noexcept {
            return Settings == o.Settings && HistoryVersion == o.HistoryVersion && CandleCount == o.CandleCount &&
                   common::SameDouble(High, o.High) && common::SameDouble(Low, o.Low);
        }
    };
    template <class Stamp>
    struct OverlayCacheEntry {
        Stamp Key;
        indicators::Overlay Value;
    };

    struct RangeStamp {
        std::int64_t HistoryVersion;
        std::int32_t CandleCount;
        std::int64_t LiveRevision;
        bool operator==(const RangeStamp&) const = default;
    };
    struct RangeCacheEntry {
        indicators::ProfileRange Range;
        RangeStamp Stamp;
        std::optional<indicators::RangeProfileResult> Result;
    };

    void Post(Input input);
    void Run();
    void Loop();
    void Apply(Input& input);
    void AddTick(const market::Tick& tick);
    void AddAdmitted(const market::Tick& tick);
    void MarkHistoryRewritten() noexcept;
    void PublishGuarded(FlushInput* flush);
    SnapshotPtr Publish();
    analysis::HudTracker NewHud() const;
    std::shared_ptr<const analysis::HudSnapshot> ComputeHud(const std::vector<market::FootprintCandle>& candles);
    ChartSnapshot::CrtResultList ComputeCrt(const std::vector<market::FootprintCandle>& candles);
    ChartSnapshot::OverlayList ComputeOverlays(const std::vector<market::FootprintCandle>& candles,
                                               const std::shared_ptr<const analysis::HudSnapshot>& hud);
    indicators::Overlay LiveOverlay(const indicators::Indicator& indicator,
                                    const indicators::IndicatorSelection& selection,
                                    const indicators::IndicatorInput& input);
    template <class Compute>
    indicators::Overlay Guarded(const std::string& key, Compute&& compute);
    ChartSnapshot::RangeProfileList ComputeRangeProfiles(const std::vector<market::FootprintCandle>& candles);
    common::MonotonicClock::Duration PublishInterval() const noexcept;

    // Shared with posting threads.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Input> pending_;
    bool completed_ = false;
    bool workerWaiting_ = false;
    std::atomic<std::int64_t> publishIntervalTicks_;  // 100 ns units
    std::atomic<std::int64_t> lastLiveTickStamp_{0};  // clock nanoseconds, 0: none
    std::atomic<std::int64_t> historyPosts_{0};       // counted in the queue's order, under mutex_
    std::atomic<SnapshotPtr> latest_;
    std::shared_ptr<common::MonotonicClock> clock_;
    const std::function<common::LocalDateTime()> localNow_;
    std::mutex disposeMutex_;

    // The worker's alone.
    market::Instrument instrument_;
    market::Timeframe timeframe_;
    analysis::HudTracker hud_;
    analysis::TrendHistory crtTrend_;
    // The history version each of the two was last built on: another one rebuilds it.
    std::int64_t hudHistoryVersion_ = -1;
    std::int64_t crtTrendHistoryVersion_ = -1;
    market::FootprintAggregator aggregator_;
    market::TickPlausibility plausibility_;
    ChartIndicators indicators_;
    std::shared_ptr<std::vector<market::FrozenCandle>> closed_;  // shared with published candle lists
    std::int32_t closedCount_ = 0;
    bool closedNeedsRebuild_ = false;
    bool dirty_ = false;
    std::optional<double> bid_;
    std::optional<double> ask_;
    std::int64_t discardedTicks_ = 0;
    std::int64_t revision_ = 0;
    common::MonotonicClock::Duration lastPublishAt_{};
    std::int64_t historyVersion_ = 0;
    std::int64_t historyLoads_ = 0;
    std::unordered_map<std::string, OverlayCacheEntry<OverlayStamp>> overlayCache_;  // by instance id
    std::unordered_map<std::string, OverlayCacheEntry<LiveStamp>> liveCache_;
    std::shared_ptr<const indicators::IndicatorMap> catalog_;
    std::vector<indicators::ProfileRange> profileRanges_;
    std::vector<RangeCacheEntry> rangeCache_;
    ChartSnapshot::RangeProfileList lastRangeProfiles_;  // the last list built, for the ranges below
    std::vector<indicators::ProfileRange> lastProfileRanges_;

    std::thread worker_;
};

}  // namespace vc::core::chart
