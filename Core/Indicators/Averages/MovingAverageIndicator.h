#pragma once
// A moving average of the candles' closes drawn as a chain of segments, one per pair of
// neighbouring candles, coloured by the direction of the average or with one fixed colour. The
// closed part joins the closed candles; the live part is the one segment from the last closed
// candle to the forming one.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Indicators/Averages/Averages.h"
#include "Core/Indicators/Averages/MovingAverageSettings.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

class MovingAverageIndicator : public TypedIndicator<MovingAverageSettings> {
public:
    // Periods and fixed colours of the second, third, … instance added to a chart, in turn.
    static constexpr std::array<int, 4> ExtraPeriods = {50, 200, 100, 10};
    static constexpr std::array<std::string_view, 4> ExtraColors = {"#fff2cc60", "#ffa371f7", "#ff39c5cf", "#ffdb6d28"};

    // One average per candle, NaN where there is none.
    virtual std::vector<double> Compute(Averages::Candles candles, int period) const = 0;

    bool HasLivePart() const override { return true; }

    // "(<Period>)" for moving-average settings, "" for anything else.
    std::string Describe(const IndicatorSettings& settings) const override;

    // The defaults for the first instance; from the second on the next period and colour of the
    // cycle, with one fixed colour.
    IndicatorSettings NewInstanceSettings(int instanceNumber) const override;

    using TypedIndicator::ComputeClosed;
    using TypedIndicator::ComputeLive;
    Overlay ComputeClosed(const IndicatorInput& input, const MovingAverageSettings& settings) const override;
    Overlay ComputeLive(const IndicatorInput& input, const MovingAverageSettings& settings) const override;

private:
    Overlay Build(Averages::Candles candles, const MovingAverageSettings& settings, std::ptrdiff_t from,
                  std::ptrdiff_t to) const;
};

}  // namespace vc::core::indicators
