/*
 * Feeds the closed candles in index order to the chart's engine and to the higher-timeframe
 * trackers, and stores one (bullish, bearish) pair per candle. The number of stored pairs doubles
 * as the index of the next candle to process, so a repeated Update only adds the new ones. Agrees
 * answers from the stored pairs, so a past candle is judged by the trends known at its close.
 */
#include "Core/Analysis/TrendHistory.h"

#include <algorithm>

namespace vc::core::analysis {

TrendHistory::TrendHistory(const market::Timeframe& timeframe) : timeframe_(timeframe) { Reset(); }

// The engines carry state from candle to candle, so they are rebuilt together with the counts;
// clearing just one side would feed the series twice or leave a gap.
void TrendHistory::Reset() {
    countsAfterCandle_.clear();
    chartEngine_ = MarketStructureEngine();
    chartAtr_ = WilderAtr(HudTracker::StructureAtrPeriod);
    higher_.clear();
    for (const market::Timeframe& tf : HudTracker::HigherTimeframes(timeframe_)) higher_.emplace_back(tf, timeframe_);
    firstOpenTime_.reset();
    lastOpenTime_.reset();
}

void TrendHistory::Update(market::PriceBarList candles, std::int32_t closedCount) {
    const std::size_t end = static_cast<std::size_t>(std::clamp<std::int64_t>(closedCount, 0, static_cast<std::int64_t>(candles.size())));
    if (const std::size_t n = countsAfterCandle_.size(); n > 0) {
        // The size test comes first because it makes index n - 1 valid for the open-time tests.
        if (end < n || candles[0].OpenTime() != firstOpenTime_ || candles[n - 1].OpenTime() != lastOpenTime_) Reset();
    }
    for (std::size_t i = countsAfterCandle_.size(); i < end; ++i) {
        const market::IPriceBar& candle = candles[i];
        const auto bar = static_cast<std::int32_t>(i);
        // The ATR is 0 during its warm-up, and the engine confirms no swing then.
        const double atr = chartAtr_.Add(candle.High(), candle.Low(), candle.Close());
        chartEngine_.ProcessSwings(bar, candle.High(), candle.Low(), atr, HudTracker::StructureReactionAtr);
        chartEngine_.EvaluateStructure(bar, candle.Close());
        for (HudTracker::TimeframeTrend& trend : higher_) trend.Add(candle);
        // Counted after all engines have taken this candle.
        countsAfterCandle_.push_back(CountDirections());
    }
    if (!countsAfterCandle_.empty()) {
        firstOpenTime_ = candles[0].OpenTime();
        lastOpenTime_ = candles[countsAfterCandle_.size() - 1].OpenTime();
    }
}

bool TrendHistory::Agrees(std::int32_t candleIndex, std::int32_t direction) const {
    if (countsAfterCandle_.empty() || candleIndex < 0) return false;
    const std::size_t index = std::min(static_cast<std::size_t>(candleIndex), countsAfterCandle_.size() - 1);
    const auto [bullish, bearish] = countsAfterCandle_[index];
    // As many as are tracked where fewer are (a weekly chart tracks only its own timeframe).
    const auto needed = std::min<std::int32_t>(MinimumAgreeing, static_cast<std::int32_t>(higher_.size()) + 1);
    return direction > 0 ? bullish >= needed : bearish >= needed;
}

std::pair<std::int32_t, std::int32_t> TrendHistory::CountDirections() const {
    std::int32_t bullish = 0;
    std::int32_t bearish = 0;
    const auto count = [&](TrendDirection d) {
        bullish += d == TrendDirection::Bullish;
        bearish += d == TrendDirection::Bearish;
    };
    for (const HudTracker::TimeframeTrend& trend : higher_) count(trend.Engine().Direction());
    count(chartEngine_.Direction());
    return {bullish, bearish};
}

}  // namespace vc::core::analysis
