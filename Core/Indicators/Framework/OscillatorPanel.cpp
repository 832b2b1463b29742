/*
 * Works out a panel's vertical scale from its fixed bounds and the points in a time window, and
 * compares panels.
 */
#include "Core/Indicators/Framework/OscillatorPanel.h"

#include <algorithm>
#include <limits>

#include "Core/Common/Numeric.h"

namespace vc::core::indicators {

std::pair<double, double> OscillatorPanel::ScaleFor(double fromTime, double toTime) const {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool anyHistogram = false;
    if (Series) {
        for (const PanelSeries& series : *Series) {
            anyHistogram = anyHistogram || series.IsHistogram;
            if (!series.Points) continue;
            for (const PanelPoint& p : *series.Points) {
                // Both ends of the window count as inside.
                if (p.Time < fromTime || p.Time > toTime) continue;
                low = std::min(low, p.Value);
                high = std::max(high, p.Value);
            }
        }
    }
    // Without a point in the window the bounds are still infinitely inverted, so this is false.
    const bool anyPoint = low <= high;
    double bottom = Minimum ? *Minimum : (anyPoint ? low : -1.0);
    double top = Maximum ? *Maximum : (anyPoint ? high : 1.0);
    // With a fixed Minimum neither bound is widened. Otherwise histogram values 2 to 5 give 0 to
    // 5, and -5 to -2 give -5 to 0.
    if (!Minimum && anyHistogram) {
        bottom = std::min(bottom, 0.0);
        if (!Maximum) top = std::max(top, 0.0);
    }
    // Also catches an inverted scale: a Minimum of 50 over values up to 40 gives 50 to 51.
    if (top - bottom < 1e-9) top = bottom + 1.0;
    return {bottom, top};
}

bool OscillatorPanel::operator==(const OscillatorPanel& o) const noexcept {
    return Title == o.Title && common::SameOptional(Minimum, o.Minimum) && common::SameOptional(Maximum, o.Maximum) &&
           Guides == o.Guides && Series == o.Series;
}

}  // namespace vc::core::indicators
