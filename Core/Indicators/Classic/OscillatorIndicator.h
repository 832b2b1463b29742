#pragma once
// The common pattern of the indicators drawn in a panel under the chart: the closed overlay holds
// the panel over the closed candles; the live overlay the same panel computed over all candles
// with only the forming candle's point in each series. Several instances allowed.

#include <cstddef>

#include "Core/Indicators/Classic/OscillatorBuild.h"
#include "Core/Indicators/Framework/TypedIndicator.h"

namespace vc::core::indicators {

template <SettingsRecord TSettings>
class OscillatorIndicator : public TypedIndicator<TSettings> {
public:
    using Candles = OscillatorBuild::Candles;

    bool HasLivePart() const override { return true; }

    using TypedIndicator<TSettings>::ComputeClosed;
    using TypedIndicator<TSettings>::ComputeLive;

    Overlay ComputeClosed(const IndicatorInput& input, const TSettings& settings) const override {
        const Candles closed = input.Closed().Span();
        return Build(closed, settings, 0, static_cast<std::ptrdiff_t>(closed.size()) - 1);
    }

    Overlay ComputeLive(const IndicatorInput& input, const TSettings& settings) const override {
        const Candles all = input.Candles();
        const auto last = static_cast<std::ptrdiff_t>(all.size()) - 1;
        return last < 0 ? Overlay::Empty() : Build(all, settings, last, last);
    }

    // The empty overlay when `to` < 0, else an overlay of the panel alone, its series holding the
    // points of candles from .. to of values computed over all the given candles.
    Overlay Build(Candles candles, const TSettings& settings, std::ptrdiff_t from, std::ptrdiff_t to) const {
        if (to < 0) return Overlay::Empty();
        return OscillatorBuild::Alone(Panel(candles, settings, from, to));
    }

    virtual OscillatorPanel Panel(Candles candles, const TSettings& settings, std::ptrdiff_t from,
                                  std::ptrdiff_t to) const = 0;
};

}  // namespace vc::core::indicators
