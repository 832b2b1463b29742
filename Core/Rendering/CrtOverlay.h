#pragma once
// Candle-range setups found by the chart engine as screen boxes for one frame.

#include <optional>
#include <string>
#include <vector>

#include "Core/Analysis/CrtResult.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Core/Market/PriceBarList.h"
#include "Core/Rendering/CrtBox.h"
#include "Core/Rendering/FootprintLayout.h"

namespace vc::core::rendering {

class CrtOverlay {
public:
    // One box per shown result, in the results' order: confirmed setups always, pending and
    // invalidated ones as the settings say (defaults when none). A box is cut to the visible
    // columns; a result wholly outside them gets none.
    static std::vector<CrtBox> Layout(const std::vector<analysis::CrtResult>& results, market::PriceBarList candles,
                                      const FootprintLayout& layout,
                                      const std::optional<indicators::CrtSettings>& visual = std::nullopt);

    // The label over a box: "CRT ▲" or "CRT ▼" (" pend." while pending), "CRT invalidado"; with a
    // risk above 0, " · R:B " and the reward-to-risk ratio in the Spanish culture.
    static std::string LabelOf(const CrtBox& box);

    // The first candle whose open time is at or after the time; the count when none is.
    static int LowerBound(market::PriceBarList candles, double time) noexcept;
};

}  // namespace vc::core::rendering
