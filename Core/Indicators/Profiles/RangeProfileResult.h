#pragma once

#include <vector>

#include "Core/Common/Numeric.h"
#include "Core/Indicators/Framework/TickMap.h"
#include "Core/Indicators/Profiles/MarkedSinglePrint.h"
#include "Core/Indicators/Profiles/SessionProfile.h"
#include "Core/Indicators/Profiles/VwapPoint.h"

namespace vc::core::indicators {

// The computed profile of one marked range.
struct RangeProfileResult {
    SessionProfile Profile;
    TickMap<double> Volume;  // total volume per level, for the histogram
    std::vector<MarkedSinglePrint> SinglePrints;
    std::vector<VwapPoint> Vwap;  // anchored at the range's first candle, one point per candle with volume
    int CandleCount = 0;
    double FirstCandleTime = 0;
    double LastCandleTime = 0;

    // The largest level volume, 0 without levels; the histogram's scale.
    double PeakVolume() const noexcept {
        double peak = 0;
        bool any = false;
        for (const auto& e : Volume) {
            if (!any || e.Value > peak) peak = e.Value;
            any = true;
        }
        return peak;
    }

    bool operator==(const RangeProfileResult& o) const noexcept {
        return Profile == o.Profile && Volume == o.Volume && SinglePrints == o.SinglePrints && Vwap == o.Vwap &&
               CandleCount == o.CandleCount && common::SameDouble(FirstCandleTime, o.FirstCandleTime) &&
               common::SameDouble(LastCandleTime, o.LastCandleTime);
    }
};

}  // namespace vc::core::indicators
