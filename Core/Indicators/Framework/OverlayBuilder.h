#pragma once
// Collects the elements of one overlay, each kind in the order added. Build hands the lists over:
// a builder makes one overlay and is not used after Build. Used by one thread.

#include <cstddef>
#include <vector>

#include "Core/Indicators/Framework/Overlay.h"

namespace vc::core::indicators {

class OverlayBuilder {
public:
    OverlayBuilder& Add(Segment segment) {
        segments_.push_back(std::move(segment));
        return *this;
    }
    OverlayBuilder& Add(Marker marker) {
        markers_.push_back(std::move(marker));
        return *this;
    }
    OverlayBuilder& Add(Zone zone) {
        zones_.push_back(std::move(zone));
        return *this;
    }
    OverlayBuilder& Add(Histogram histogram) {
        histograms_.push_back(std::move(histogram));
        return *this;
    }
    OverlayBuilder& Add(PanelBar bar) {
        panelBars_.push_back(std::move(bar));
        return *this;
    }
    OverlayBuilder& Add(OscillatorPanel panel) {
        panels_.push_back(std::move(panel));
        return *this;
    }

    // Room for that many segments and markers, so that long lists are allocated once.
    OverlayBuilder& Reserve(std::size_t segments, std::size_t markers = 0) {
        segments_.reserve(segments);
        markers_.reserve(markers);
        return *this;
    }

    Overlay Build();

private:
    std::vector<Segment> segments_;
    std::vector<Marker> markers_;
    std::vector<Zone> zones_;
    std::vector<Histogram> histograms_;
    std::vector<PanelBar> panelBars_;
    std::vector<OscillatorPanel> panels_;
};

}  // namespace vc::core::indicators
