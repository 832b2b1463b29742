#pragma once

#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Indicators/Sessions/ValhallaSettings.h"

namespace vc::core::indicators {

// The session zones ("valhalla"): everything is drawn by the live part over all candles, the
// forming one included, and recomputed only when the forming candle's range changes.
class ValhallaIndicator final : public TypedIndicator<ValhallaSettings> {
public:
    static constexpr std::string_view IndicatorKey = "valhalla";

    std::string_view Key() const override { return IndicatorKey; }
    std::string_view Title() const override { return "Valhalla"; }
    bool HasLivePart() const override { return true; }
    indicators::LiveRefresh LiveRefresh() const override { return LiveRefresh::WhenLiveRangeChanges; }

    using TypedIndicator::ComputeLive;
    Overlay ComputeLive(const IndicatorInput& input, const ValhallaSettings& settings) const override;
};

}  // namespace vc::core::indicators
