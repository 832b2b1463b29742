#pragma once
// What one indicator computation reads: the chart's candles in time order (the last one is the
// forming candle), the closed ones, the instrument, the timeframe and, when the caller has one,
// the heads-up display of the same pass. Built by the chart engine once per recomputation and
// shared by every indicator of that pass; it does not own the candles, which must outlive it.

#include <memory>
#include <span>
#include <utility>

#include "Core/Indicators/Framework/ListPrefix.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::analysis {
struct HudSnapshot;
}  // namespace vc::core::analysis

namespace vc::core::indicators {

class IndicatorInput {
public:
    IndicatorInput(std::span<const market::FootprintCandle> candles, market::Instrument instrument,
                   market::Timeframe timeframe, std::shared_ptr<const analysis::HudSnapshot> hud = nullptr)
        : candles_(candles),
          instrument_(std::move(instrument)),
          timeframe_(std::move(timeframe)),
          hud_(std::move(hud)) {}

    std::span<const market::FootprintCandle> Candles() const noexcept { return candles_; }

    // Every candle but the last.
    ListPrefix<market::FootprintCandle> Closed() const noexcept {
        return {candles_, candles_.empty() ? 0 : candles_.size() - 1};
    }

    const market::Instrument& Instrument() const noexcept { return instrument_; }
    const market::Timeframe& Timeframe() const noexcept { return timeframe_; }

    // Absent (null) when the caller gave none.
    const std::shared_ptr<const analysis::HudSnapshot>& Hud() const noexcept { return hud_; }

    double TickSize() const noexcept { return instrument_.TickSize; }

private:
    std::span<const market::FootprintCandle> candles_;
    market::Instrument instrument_;
    market::Timeframe timeframe_;
    std::shared_ptr<const analysis::HudSnapshot> hud_;
};

}  // namespace vc::core::indicators
