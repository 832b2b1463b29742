#include "App/Feeds/SimulatedFeedDriver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Core/Market/HistoryDaysChoices.h"

namespace vc::app::feeds {

using core::market::Tick;

namespace {

void PostInSlices(core::chart::IChartInput& input, const std::vector<Tick>& ticks, std::size_t slice) {
    for (std::size_t i = 0; i < ticks.size(); i += slice) {
        const std::size_t end = std::min(ticks.size(), i + slice);
        input.PostTicks(std::make_shared<const std::vector<Tick>>(ticks.begin() + static_cast<std::ptrdiff_t>(i),
                                                                  ticks.begin() + static_cast<std::ptrdiff_t>(end)));
    }
}

}  // namespace

double SimulatedFeedDriver::SystemNow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(ms.count()) / 1000.0;
}

SimulatedFeedDriver::SimulatedFeedDriver(core::chart::IChartInput& input, const core::market::Instrument& instrument,
                                         std::optional<std::int32_t> seed, std::function<double()> now)
    : input_(input), now_(now ? std::move(now) : std::function<double()>(&SystemNow)), source_(instrument, seed),
      instrument_(instrument), seed_(seed), spread_(instrument.TickSize) {}

SimulatedFeedDriver::~SimulatedFeedDriver() { Stop(); }

void SimulatedFeedDriver::Start(const core::market::Timeframe& timeframe) {
    const double now = now_();
    {
        std::lock_guard lock(mutex_);
        if (!underWay_) {
            const std::vector<Tick> history = source_.InitialTicks(timeframe, HistoryCandles, now, TicksPerCandle);
            PostInSlices(input_, history, PostSlice);
            if (!history.empty()) PostSideHistory(timeframe, history.front().Timestamp, history.front().Price);
        } else {
            // The market goes on: its new history ends at the price it stands at. One batch, so that
            // no chart publishes a quote from the middle of it for a simulated account to fill at.
            auto history = std::make_shared<const std::vector<Tick>>(
                source_.InitialTicksEndingHere(timeframe, HistoryCandles, now, TicksPerCandle));
            input_.PostTicks(history);
            if (!history->empty()) PostSideHistory(timeframe, history->front().Timestamp, history->front().Price);
        }
        underWay_ = true;
    }
    timer_.Start(BurstPeriod, [this] { EmitBurst(); }, "simulador");
}

void SimulatedFeedDriver::PostSideHistory(const core::market::Timeframe& timeframe, double start, double price) {
    // A walk of its own, so that the trades above stay those of the seed.
    core::chart::SimulatedTickSource older(instrument_, seed_ ? std::optional<std::int32_t>(*seed_ + 1) : std::nullopt);
    for (const core::chart::SideHistorySink& side : input_.SideHistorySinks(timeframe)) {
        const double seconds = side.Timeframe.Seconds;
        if (seconds <= 0) continue;
        // The days asked for, less what the trades already cover.
        const double wanted = std::ceil(side.HistoryDays * 86400.0 / seconds) - std::ceil((now_() - start) / seconds);
        const int count = static_cast<int>(std::clamp(wanted, 0.0, static_cast<double>(MaxSideHistoryCandles)));
        if (count > 0) side.Sink(older.HistoryCandles(side.Timeframe, count, start, price));
    }
}

bool SimulatedFeedDriver::ReloadPanel(const core::market::Timeframe& timeframe, int historyDays,
                                      const std::function<void()>& beforeReload, const CandlesSink& onHistory) {
    if (timeframe.Seconds <= 0 || !timer_.Running()) return false;
    std::vector<core::market::FootprintCandle> candles;
    {
        std::lock_guard lock(mutex_);
        const int days = core::market::HistoryDaysChoices::Effective(timeframe, historyDays);
        const double wanted = std::ceil(days * 86400.0 / timeframe.Seconds);
        const int count = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(MaxSideHistoryCandles)));
        // A walk of its own, so that the trades to come stay those of the seed.
        core::chart::SimulatedTickSource older(instrument_, seed_ ? std::optional<std::int32_t>(*seed_ + 2) : std::nullopt);
        candles = older.HistoryCandles(timeframe, count, now_(), source_.Price());
    }
    if (beforeReload) beforeReload();
    if (onHistory) onHistory(std::move(candles));
    return true;
}

void SimulatedFeedDriver::EmitBurst() {
    const double now = now_();
    std::vector<Tick> burst;
    double spread;
    {
        std::lock_guard lock(mutex_);
        burst = source_.Burst(now);
        spread = spread_;
    }
    if (burst.empty()) return;
    const double last = burst.back().Price;
    input_.PostTicks(std::make_shared<const std::vector<Tick>>(std::move(burst)));
    input_.PostQuote(last, last + spread);
}

void SimulatedFeedDriver::Restart(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                                  std::optional<std::int32_t> seed) {
    Stop();
    {
        std::lock_guard lock(mutex_);
        // Another instrument, or a seed asked for, starts a new walk; otherwise the same market goes
        // on from where it stands.
        if (seed || instrument.Symbol != instrument_.Symbol || instrument.TickSize != instrument_.TickSize) {
            source_ = core::chart::SimulatedTickSource(instrument, seed);
            seed_ = seed;
            underWay_ = false;
        }
        instrument_ = instrument;
        spread_ = instrument.TickSize;
    }
    input_.Reset(instrument, timeframe);
    Start(timeframe);
}

void SimulatedFeedDriver::Stop() { timer_.Stop(true); }

}  // namespace vc::app::feeds
