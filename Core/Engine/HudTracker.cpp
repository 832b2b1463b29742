/*
 * Picks the timeframes above a chart's and folds chart candles into bars of one of them. Add grows
 * the forming bar, and Close hands it to the ATR and the structure engine under the next bar
 * index. Chart candles must be added once each, in time order.
 */
#include "Core/Engine/HudTracker.h"

#include <algorithm>

namespace vc::core::engine {

std::vector<engine::Timeframe> HudTracker::HigherTimeframes(const engine::Timeframe& chartTimeframe) {
    std::vector<engine::Timeframe> higher;
    for (const engine::Timeframe* tf : Ladder) {
        if (static_cast<std::int32_t>(higher.size()) == HigherTimeframeCount) break;
        if (tf->Seconds > chartTimeframe.Seconds) higher.push_back(*tf);
    }
    return higher;
}

HudTracker::TimeframeTrend::TimeframeTrend(const engine::Timeframe& timeframe, const engine::Timeframe& chartTimeframe)
    : chartTimeframe_(chartTimeframe), timeframe_(timeframe) {}

void HudTracker::TimeframeTrend::Add(const IPriceBar& candle) {
    const double t = candle.OpenTime();
    const double open = timeframe_.OpenTime(t);
    // Catches a bar still open because its last chart candle never came.
    if (!forming_ || forming_->OpenTime != open) {
        Close();
        forming_ = Bar{open, candle.High(), candle.Low(), candle.Close()};
    } else {
        forming_->High = std::max(forming_->High, candle.High());
        forming_->Low = std::min(forming_->Low, candle.Low());
        forming_->Close = candle.Close();
    }
    // Close the bar now when the next chart candle belongs to another one.
    if (timeframe_.OpenTime(t + chartTimeframe_.Seconds) != open) Close();
}

void HudTracker::TimeframeTrend::Close() {
    // Makes a repeated Close harmless, since Add may already have closed the bar.
    if (!forming_) return;
    const Bar bar = *forming_;
    forming_.reset();
    // The ATR takes in this bar first because the swing step uses the updated value; both engine
    // calls must see the same index, so the count rises last.
    const double atr = atr_.Add(bar.High, bar.Low, bar.Close);
    engine_.ProcessSwings(closedCount_, bar.High, bar.Low, atr, StructureReactionAtr);
    engine_.EvaluateStructure(closedCount_, bar.Close);
    ++closedCount_;
}

}  // namespace vc::core::engine
