#pragma once

namespace vc::core::indicators {

// When the chart engine recomputes an indicator's live part.
enum class LiveRefresh {
    EveryPublish = 0,          // on every publish of the chart
    WhenLiveRangeChanges = 1,  // reused while the forming candle's high and low, the candle count, the
                               // history version and the settings are unchanged
};

}  // namespace vc::core::indicators
