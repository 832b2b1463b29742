#pragma once
// What a chart engine publishes and everything outside the engine reads. Immutable: shared as
// std::shared_ptr<const ChartSnapshot> across threads without locks.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Analysis/CrtResult.h"
#include "Core/Analysis/HudSnapshot.h"
#include "Core/Indicators/Framework/IndicatorOverlay.h"
#include "Core/Indicators/Profiles/RangeProfileView.h"
#include "Core/Market/CandleList.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Timeframe.h"

namespace vc::core::chart {

struct ChartSnapshot {
    using CrtResultList = std::shared_ptr<const std::vector<analysis::CrtResult>>;
    using OverlayList = std::shared_ptr<const std::vector<indicators::IndicatorOverlay>>;
    using RangeProfileList = std::shared_ptr<const std::vector<indicators::RangeProfileView>>;

    std::int64_t Revision = 0;  // 1 for the first publish, +1 per publish; 0 only when empty
    market::Instrument Instrument;
    market::Timeframe Timeframe;
    market::CandleList Candles;
    std::optional<double> LastPrice;  // last trade, on the tick grid
    std::optional<double> Bid;
    std::optional<double> Ask;
    std::int64_t DiscardedTicks = 0;    // refused since the last reset
    CrtResultList CrtResults;           // empty when the analysis is off
    OverlayList Overlays;               // one per computed indicator instance, in the chart's order
    std::optional<analysis::HudSnapshot> Hud;     // none while the chart has no candles
    RangeProfileList RangeProfiles;     // null: none
    std::int64_t HistoryLoads = 0;

    // The shared empty lists.
    static const CrtResultList& NoCrtResults();
    static const OverlayList& NoOverlays();
    // RangeProfiles, or an empty list when there are none.
    const std::vector<indicators::RangeProfileView>& Ranges() const noexcept;

    // The snapshot of an engine before its first publish.
    static ChartSnapshot EmptyFor(const market::Instrument& instrument, const market::Timeframe& timeframe);

    // Value equality; the candle list and the lists compare by identity, NaN equals NaN.
    bool operator==(const ChartSnapshot& o) const noexcept;
};

}  // namespace vc::core::chart
