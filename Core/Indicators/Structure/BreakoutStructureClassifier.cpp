/*
 * Records the trend and next swing after each fed candle, then classifies a breakout from the
 * record made before it happened, so the breakout cannot influence its own label.
 */
#include "Core/Indicators/Structure/BreakoutStructureClassifier.h"

namespace vc::core::indicators {

using analysis::TrendDirection;

void BreakoutStructureClassifier::Feed(const market::IPriceBar& candle) {
    const double atr = atr_.Add(candle.High(), candle.Low(), candle.Close());
    // The count of stored states is the bar number, so a skipped or repeated candle would shift
    // later lookups.
    const auto bar = static_cast<std::int32_t>(stateAfterBar_.size());
    engine_.ProcessSwings(bar, candle.High(), candle.Low(), atr, reactionAtr_);
    engine_.EvaluateStructure(bar, candle.Close());
    stateAfterBar_.push_back(State{engine_.Direction(), engine_.NextSwingToBreakPrice()});
}

BreakoutStructureKind BreakoutStructureClassifier::Classify(const BreakoutEvent& event,
                                                            const market::IPriceBar& breakoutCandle) const {
    // With ConfirmBar 10 the breakout candle is 9 and the state read is that after bar 8;
    // ConfirmBar 0 or 1 gives no structure.
    const std::int64_t index = static_cast<std::int64_t>(event.ConfirmBar) - 2;
    if (index < 0 || index >= static_cast<std::int64_t>(stateAfterBar_.size())) return BreakoutStructureKind::NoStructure;
    const State& state = stateAfterBar_[static_cast<std::size_t>(index)];
    if (state.Direction != TrendDirection::Bullish && state.Direction != TrendDirection::Bearish)
        return BreakoutStructureKind::NoStructure;
    const bool bullish = event.IsBullish();
    if (state.Direction != (bullish ? TrendDirection::Bullish : TrendDirection::Bearish))
        return BreakoutStructureKind::Choch;
    // A close exactly on the swing is not beyond it.
    if (state.NextSwingToBreak &&
        (bullish ? breakoutCandle.Close() > *state.NextSwingToBreak : breakoutCandle.Close() < *state.NextSwingToBreak))
        return BreakoutStructureKind::StructuralBos;
    return BreakoutStructureKind::MinorPivotBreak;
}

}  // namespace vc::core::indicators
