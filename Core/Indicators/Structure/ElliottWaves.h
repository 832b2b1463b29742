#pragma once
// Elliott wave counts of a price series: an ATR-scaled zig-zag of alternating swing highs and
// lows, five-wave impulses that follow the impulse rules, their three-wave corrections, and the
// wave in progress at the right edge with a running leg to the latest unconfirmed extreme.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Indicators/Structure/ElliottAnalysis.h"
#include "Core/Indicators/Structure/ElliottPivot.h"
#include "Core/Market/PriceBarList.h"

namespace vc::core::indicators {

class ElliottWaves {
public:
    static constexpr int AtrPeriod = 14;
    static constexpr int ImpulseWaveCount = 5;
    static constexpr int CorrectionWaveCount = 3;
    static constexpr int MinimumWavesWithoutPriorCycle = 3;
    static constexpr std::array<std::string_view, 3> CorrectionLetters = {"A", "B", "C"};

    static ElliottAnalysis Analyse(market::PriceBarList bars, bool showInProgress, double atrMultiple);

    // The confirmed pivots in time order and the running one (none while the direction is undecided).
    static std::pair<std::vector<ElliottPivot>, std::optional<ElliottPivot>> Pivots(market::PriceBarList bars,
                                                                                    double atrMultiple);

    static ElliottPivot PivotOf(market::PriceBarList bars, std::int32_t index, bool isHigh);
};

}  // namespace vc::core::indicators
