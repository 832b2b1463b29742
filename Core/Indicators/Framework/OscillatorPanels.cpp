/*
 * Gathers the panels of the overlays into one list, extending each closed series with its live
 * points. Panels and series are paired by position, and the closed side decides how many there are
 * and how they look.
 */
#include "Core/Indicators/Framework/OscillatorPanels.h"

#include <memory>

namespace vc::core::indicators {

namespace {

// The closed series with the live points that come after its last point.
PanelSeries Joined(const PanelSeries& closed, const PanelSeries& live) {
    // Nothing to add, so the copy goes on sharing the closed point list.
    if (!live.Points || live.Points->empty()) return closed;
    const std::vector<PanelPoint> none;
    const auto& before = closed.Points ? *closed.Points : none;
    std::vector<PanelPoint> points(before);
    // Each live point is checked against the last closed one, not against other live points. If
    // the closed series ends at time 300, live points at 300 and 360 add only the second.
    for (const PanelPoint& p : *live.Points)
        if (before.empty() || p.Time > before.back().Time) points.push_back(p);
    PanelSeries joined = closed;
    joined.Points = std::make_shared<const std::vector<PanelPoint>>(std::move(points));
    return joined;
}

OscillatorPanel Joined(const OscillatorPanel& closed, const OscillatorPanel& live) {
    if (!closed.Series || !live.Series) return closed;
    std::vector<PanelSeries> series;
    series.reserve(closed.Series->size());
    // A closed series without a live partner passes through as it is; surplus live series are
    // dropped.
    for (std::size_t j = 0; j < closed.Series->size(); ++j)
        series.push_back(j < live.Series->size() ? Joined((*closed.Series)[j], (*live.Series)[j])
                                                 : (*closed.Series)[j]);
    OscillatorPanel joined = closed;
    joined.Series = std::make_shared<const std::vector<PanelSeries>>(std::move(series));
    return joined;
}

}  // namespace

std::vector<OscillatorPanel> OscillatorPanels::Collect(const std::vector<indicators::IndicatorOverlay>& overlays) {
    std::vector<OscillatorPanel> panels;
    for (const indicators::IndicatorOverlay& overlay : overlays) {
        const auto& closed = overlay.Closed.Panels();
        const auto& live = overlay.Live.Panels();
        // Live panels beyond the closed ones are dropped too, which is why Count can look at the
        // closed part alone and still match the size of this list.
        for (std::size_t i = 0; i < closed.size(); ++i)
            panels.push_back(i < live.size() ? Joined(closed[i], live[i]) : closed[i]);
    }
    return panels;
}

int OscillatorPanels::Count(const std::vector<indicators::IndicatorOverlay>& overlays) noexcept {
    std::size_t count = 0;
    for (const indicators::IndicatorOverlay& overlay : overlays) count += overlay.Closed.Panels().size();
    return static_cast<int>(count);
}

}  // namespace vc::core::indicators
