#pragma once
// What one indicator computation reads: the chart's candles in time order (the last one is the
// forming candle), the closed ones, the instrument, the timeframe and, when the caller has one,
// the heads-up display of the same pass. Built by the chart engine once per recomputation and
// shared by every indicator of that pass; it does not own the candles, which must outlive it.

#include <memory>
#include <span>
#include <utility>

#include "Core/Engine/FootprintCandle.h"
#include "Core/Engine/Instrument.h"
#include "Core/Engine/Timeframe.h"
#include "Core/Indicators/ListPrefix.h"

namespace vc::core::engine {
struct HudSnapshot;
}  // namespace vc::core::engine

namespace vc::core::indicators {

class IndicatorInput {
public:
    IndicatorInput(std::span<const engine::FootprintCandle> candles, engine::Instrument instrument,
                   engine::Timeframe timeframe, std::shared_ptr<const engine::HudSnapshot> hud = nullptr)
        : candles_(candles),
          instrument_(std::move(instrument)),
          timeframe_(std::move(timeframe)),
          hud_(std::move(hud)) {}

    std::span<const engine::FootprintCandle> Candles() const noexcept { return candles_; }

    // Every candle but the last.
    ListPrefix<engine::FootprintCandle> Closed() const noexcept {
        return {candles_, candles_.empty() ? 0 : candles_.size() - 1};
    }

    const engine::Instrument& Instrument() const noexcept { return instrument_; }
    const engine::Timeframe& Timeframe() const noexcept { return timeframe_; }

    // Absent (null) when the caller gave none.
    const std::shared_ptr<const engine::HudSnapshot>& Hud() const noexcept { return hud_; }

    double TickSize() const noexcept { return instrument_.TickSize; }

private:
    std::span<const engine::FootprintCandle> candles_;
    engine::Instrument instrument_;
    engine::Timeframe timeframe_;
    std::shared_ptr<const engine::HudSnapshot> hud_;
};

}  // namespace vc::core::indicators
