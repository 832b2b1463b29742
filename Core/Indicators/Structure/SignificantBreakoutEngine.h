#pragma once
// The levels, breakouts and gap boxes of the key-candle indicator, bar by bar: unbroken resistance
// and support levels from confirmed pivots (the newest MaxActiveLevels of each side), and the
// breaks whose candle closes through a level with a body above a multiple of the 14-bar ATR and
// leaves a fair-value gap that the next candle confirms. One engine serves one run over one list
// of closed candles, fed in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Core/Indicators/Structure/BreakoutEvent.h"
#include "Core/Indicators/Structure/BreakoutLevel.h"
#include "Core/Indicators/Structure/BreakoutLine.h"
#include "Core/Indicators/Structure/FvgBox.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class SignificantBreakoutEngine {
public:
    static constexpr std::int32_t AtrPeriod = 14;

    // Whether a breakout at (bar index, is bullish) may give a signal.
    using Filter = std::function<bool(std::int32_t, bool)>;
    using LevelPtr = std::shared_ptr<BreakoutLevel>;

    std::int32_t PivotLeftBars = 10;
    std::int32_t PivotRightBars = 10;
    std::int32_t MaxActiveLevels = 5;
    double BreakoutStrengthMultiplier = 0.5;
    std::int32_t FvgBoxExtendBars = 5;
    std::int32_t MaxLevelAgeBars = 50;

    // The breakouts confirmed at bar i (newest level first). Bars come as 0, 1, 2 … over the same
    // list; any other index is an InvalidOperationError. An index that the settings push outside
    // the list is an ArgumentOutOfRangeError.
    std::vector<BreakoutEvent> ProcessClosedBar(std::int32_t i, std::span<const market::FootprintCandle> candles,
                                                const Filter& filter = {});

    const std::vector<LevelPtr>& ActiveLevels() const noexcept { return active_; }  // oldest first
    const std::vector<LevelPtr>& CrossedLevelsWithoutSignal() const noexcept { return crossedWithoutSignal_; }
    const std::vector<BreakoutLine>& ResolvedLines() const noexcept { return lines_; }
    const std::vector<FvgBox>& FvgBoxes() const noexcept { return boxes_; }

private:
    void UpdateAtr(std::int32_t i, std::span<const market::FootprintCandle> candles);
    std::optional<std::int32_t> TryGetPivot(std::int32_t i, std::span<const market::FootprintCandle> candles,
                                            bool isHigh) const;
    void AddLevel(BreakoutLevelType type, std::int32_t pivotBar, double price);
    BreakoutEvent Resolve(const LevelPtr& level, std::int32_t i, double top, double bottom, bool expired);

    std::vector<LevelPtr> active_;
    std::vector<LevelPtr> crossedWithoutSignal_;
    std::vector<BreakoutLine> lines_;
    std::vector<FvgBox> boxes_;
    std::vector<std::optional<double>> atrByBar_;  // one per processed bar
    double trueRangeSeedSum_ = 0;
};

}  // namespace vc::core::indicators
