/*
 * Connects one window's charts to a simulated market that other windows may share. Prepare and
 * Start both go through Feed, which makes or looks up the market once and keeps it in feed_; Start
 * then attaches the chart input, and from there the bursts arrive without passing through the
 * driver. Stop only detaches, so feed_ stays until Restart finds that it no longer fits.
 */
#include "App/Feeds/SimulatedFeedDriver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "App/Feeds/SimulatedMarketFeed.h"
#include "App/Feeds/SimulatedMarkets.h"
#include "Core/Market/HistoryDaysChoices.h"

namespace vc::app::feeds {

double SimulatedFeedDriver::SystemNow() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<double>(ms.count()) / 1000.0;
}

SimulatedFeedDriver::SimulatedFeedDriver(core::chart::IChartInput& input, const core::market::Instrument& instrument,
                                         std::optional<std::int32_t> seed, std::function<double()> now,
                                         std::chrono::milliseconds burstPeriod, std::shared_ptr<SimulatedMarkets> markets)
    : input_(input), now_(now ? std::move(now) : std::function<double()>(&SystemNow)), burstPeriod_(burstPeriod),
      markets_(std::move(markets)), instrument_(instrument), seed_(seed) {}

// Divides the mean burst size by the wanted rate: 87.5 trades a second give 3.5 * 1000 / 87.5 = 40
// ms. The clamp comes before the integer cast, so a rate of zero (an infinite period) ends as one
// hour.
std::chrono::milliseconds SimulatedFeedDriver::BurstPeriodFor(double tradesPerSecond) {
    const double ms = MeanTradesPerBurst * 1000.0 / tradesPerSecond;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::clamp(std::round(ms), 1.0, 3'600'000.0)));
}

SimulatedFeedDriver::~SimulatedFeedDriver() { Stop(); }

// Ten effective days of one-hour candles give 240; one day of one-minute candles would give 1440
// and is cut to 1000. A timeframe with no positive length in seconds cannot be divided by and gets
// one candle.
int SimulatedFeedDriver::SideCandles(const core::market::Timeframe& timeframe, int historyDays) {
    if (timeframe.Seconds <= 0) return 1;
    const int days = core::market::HistoryDaysChoices::Effective(timeframe, historyDays);
    const double wanted = std::ceil(days * 86400.0 / timeframe.Seconds);
    return static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(MaxSideHistoryCandles)));
}

const std::shared_ptr<SimulatedMarketFeed>& SimulatedFeedDriver::Feed() {
    // Only a driver without a seed asks markets_, so a seeded market is not handed to other
    // windows.
    if (!feed_)
        feed_ = markets_ && !seed_ ? markets_->For(instrument_, now_, burstPeriod_)
                                   : std::make_shared<SimulatedMarketFeed>(instrument_, seed_, now_, burstPeriod_);
    return feed_;
}

void SimulatedFeedDriver::Prepare(const core::market::Timeframe& timeframe) {
    SimulatedMarketFeed::Cuts cuts{{timeframe, HistoryCandles}};
    // Keep these counts equal to those in Start, or the candles cut ahead are not the ones it asks
    // for.
    for (const core::chart::SideHistorySink& side : input_.SideHistorySinks(timeframe))
        cuts.emplace_back(side.Timeframe, SideCandles(side.Timeframe, side.HistoryDays));
    Feed()->Prepare(std::move(cuts));
}

void SimulatedFeedDriver::Start(const core::market::Timeframe& timeframe) {
    Feed()->Attach(input_, [&](core::chart::SimulatedMarket& market) {
        input_.ResetWithHistory(instrument_, timeframe, market.Candles(timeframe, HistoryCandles));
        for (const core::chart::SideHistorySink& side : input_.SideHistorySinks(timeframe))
            if (side.Replace)
                side.Replace(instrument_, market.Candles(side.Timeframe, SideCandles(side.Timeframe, side.HistoryDays)));
    });
}

bool SimulatedFeedDriver::FillChart(const core::market::Timeframe& timeframe, int candles, const Replace& replace) {
    return feed_ && feed_->WhileAttached(input_, [&](core::chart::SimulatedMarket& market) {
        replace(instrument_, market.Candles(timeframe, candles));
    });
}

void SimulatedFeedDriver::EmitBurst() {
    if (feed_) feed_->EmitBurst(&input_);
}

// A given seed asks for a new market even when it equals the current one.
bool SimulatedFeedDriver::KeepsMarket(const core::market::Instrument& instrument, std::optional<std::int32_t> seed) const {
    return feed_ && !seed && instrument.Symbol == feed_->Instrument().Symbol &&
           instrument.TickSize == feed_->Instrument().TickSize;
}

void SimulatedFeedDriver::Restart(const core::market::Instrument& instrument, const core::market::Timeframe& timeframe,
                                  std::optional<std::int32_t> seed) {
    // Detached first: the feed holds a bare pointer to input_, and a shared feed lives on after
    // feed_ is reset.
    Stop();
    if (!KeepsMarket(instrument, seed)) {
        feed_.reset();  // waits for a market still being made, unless another window shares it
        seed_ = seed;
    }
    instrument_ = instrument;
    Start(timeframe);
}

void SimulatedFeedDriver::Stop() {
    if (feed_) feed_->Detach(input_);
}

}  // namespace vc::app::feeds
