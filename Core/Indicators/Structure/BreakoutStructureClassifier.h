#pragma once
// The market-structure kind of a significant breakout: a structure engine with a 14-bar ATR fed
// the same candles, read at the bar before the breakout candle.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Core/Analysis/MarketStructureEngine.h"
#include "Core/Analysis/TrendDirection.h"
#include "Core/Analysis/WilderAtr.h"
#include "Core/Indicators/Structure/BreakoutEvent.h"
#include "Core/Indicators/Structure/BreakoutStructureKind.h"
#include "Core/Market/IPriceBar.h"

namespace vc::core::indicators {

class BreakoutStructureClassifier {
public:
    explicit BreakoutStructureClassifier(double reactionAtr) : reactionAtr_(reactionAtr) {}

    // Once per bar, in order.
    void Feed(const market::IPriceBar& candle);

    // Against the trend before the breakout candle: CHoCH; with it and beyond the swing the trend
    // must break next: BOS; with it otherwise: a minor pivot; no trend: none.
    BreakoutStructureKind Classify(const BreakoutEvent& event, const market::IPriceBar& breakoutCandle) const;

private:
    struct State {
        analysis::TrendDirection Direction;
        std::optional<double> NextSwingToBreak;
    };

    double reactionAtr_;
    analysis::MarketStructureEngine engine_;
    analysis::WilderAtr atr_{14};
    std::vector<State> stateAfterBar_;
};

}  // namespace vc::core::indicators
