#pragma once
// What the renderer reads of a chart's published state: the instrument, the timeframe, the
// candles (closed ones, then the live one) and the heads-up display data.

#include "Core/Engine/HudSnapshot.h"
#include "Core/Engine/Instrument.h"
#include "Core/Engine/Timeframe.h"
#include "Core/Engine/CandleList.h"

namespace vc::app::chart {

struct SnapshotView {
    const core::engine::Instrument* Instrument = nullptr;
    const core::engine::Timeframe* Timeframe = nullptr;
    core::engine::CandleList Candles = core::engine::CandleList::Empty();
    const core::engine::HudSnapshot* Hud = nullptr;  // none when the chart has no heads-up data
};

}  // namespace vc::app::chart
