#include "App/Feeds/SimulatedFeedDriver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Core/Common/ThreadName.h"
#include "Core/Market/HistoryDaysChoices.h"

namespace vc::app::feeds {

using core::market::Tick;

double SimulatedFeedDriver::SystemNow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(ms.count()) / 1000.0;
}

SimulatedFeedDriver::SimulatedFeedDriver(core::chart::IChartInput& input, const core::market::Instrument& instrument,
                                         std::optional<std::int32_t> seed, std::function<double()> now,
                                         std::chrono::milliseconds burstPeriod)
    : input_(input), now_(now ? std::move(now) : std::function<double()>(&SystemNow)), instrument_(instrument),
      seed_(seed), spread_(instrument.TickSize), burstPeriod_(burstPeriod) {}

std::chrono::milliseconds SimulatedFeedDriver::BurstPeriodFor(double tradesPerSecond) {
    const double ms = MeanTradesPerBurst * 1000.0 / tradesPerSecond;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::clamp(std::round(ms), 1.0, 3'600'000.0)));
}

SimulatedFeedDriver::~SimulatedFeedDriver() { Stop(); }

int SimulatedFeedDriver::SideCandles(const core::market::Timeframe& timeframe, int historyDays) {
    if (timeframe.Seconds <= 0) return 1;
    const int days = core::market::HistoryDaysChoices::Effective(timeframe, historyDays);
    const double wanted = std::ceil(days * 86400.0 / timeframe.Seconds);
    return static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(MaxSideHistoryCandles)));
}

void SimulatedFeedDriver::Prepare(const core::market::Timeframe& timeframe) {
    std::lock_guard lock(mutex_);
    if (market_ || preparing_.valid()) return;
    std::vector<std::pair<core::market::Timeframe, int>> cuts{{timeframe, HistoryCandles}};
    for (const core::chart::SideHistorySink& side : input_.SideHistorySinks(timeframe))
        cuts.emplace_back(side.Timeframe, SideCandles(side.Timeframe, side.HistoryDays));
    preparing_ = std::async(std::launch::async, [instrument = instrument_, seed = seed_, start = now_(), cuts] {
        core::common::SetCurrentThreadName("mercado simulado");
        auto market = std::make_unique<core::chart::SimulatedMarket>(instrument, seed, start);
        // Cut once here, the market keeps them: Start's cuts are copies.
        for (const auto& [cut, count] : cuts) market->Candles(cut, count);
        return market;
    });
}

void SimulatedFeedDriver::Start(const core::market::Timeframe& timeframe) {
    {
        std::lock_guard lock(mutex_);
        if (!market_ && preparing_.valid()) market_ = preparing_.get();
        if (!market_) market_ = std::make_unique<core::chart::SimulatedMarket>(instrument_, seed_, now_());
        input_.ResetWithHistory(instrument_, timeframe, market_->Candles(timeframe, HistoryCandles));
        for (const core::chart::SideHistorySink& side : input_.SideHistorySinks(timeframe))
            if (side.Replace) side.Replace(instrument_, market_->Candles(side.Timeframe, SideCandles(side.Timeframe, side.HistoryDays)));
    }
    timer_.Start(burstPeriod_, [this] { EmitBurst(); }, "simulador");
}

bool SimulatedFeedDriver::FillChart(const core::market::Timeframe& timeframe, int candles, const Replace& replace) {
    if (!timer_.Running()) return false;
    std::lock_guard lock(mutex_);
    if (!market_) return false;
    replace(instrument_, market_->Candles(timeframe, candles));
    return true;
}

void SimulatedFeedDriver::EmitBurst() {
    std::lock_guard lock(mutex_);
    if (!market_) return;
    std::vector<Tick> burst = market_->Burst(now_());
    if (burst.empty()) return;
    const double last = burst.back().Price;
    input_.PostTicks(std::make_shared<const std::vector<Tick>>(std::move(burst)));
    input_.PostQuote(last, last + spread_);
}

bool SimulatedFeedDriver::KeepsMarketLocked(const core::market::Instrument& instrument,
                                            std::optional<std::int32_t> seed) const {
    return (market_ || preparing_.valid()) && !seed && instrument.Symbol == instrument_.Symbol &&
           instrument.TickSize == instrument_.TickSize;
}

bool SimulatedFeedDriver::KeepsMarket(const core::market::Instrument& instrument, std::optional<std::int32_t> seed) const {
    std::lock_guard lock(mutex_);
    return KeepsMarketLocked(instrument, seed);
}

void SimulatedFeedDriver::Restart(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                                  std::optional<std::int32_t> seed) {
    Stop();
    {
        std::lock_guard lock(mutex_);
        if (!KeepsMarketLocked(instrument, seed)) {
            market_.reset();
            preparing_ = {};  // waits for a market still being made
            seed_ = seed;
        }
        instrument_ = instrument;
        spread_ = instrument.TickSize;
    }
    Start(timeframe);
}

void SimulatedFeedDriver::Stop() { timer_.Stop(true); }

}  // namespace vc::app::feeds
