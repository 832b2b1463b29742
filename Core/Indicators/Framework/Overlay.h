#pragma once
// The result of one indicator computation: lines, symbols, rectangles and volume histograms in
// chart coordinates, plus the bars of the strip under the candles and the oscillator panels.
// Immutable and shared between threads. The lists compare by identity: a copy of an overlay
// equals it, an overlay built again from equal elements does not.

#include <memory>
#include <vector>

#include "Core/Indicators/Framework/Histogram.h"
#include "Core/Indicators/Framework/Marker.h"
#include "Core/Indicators/Framework/OscillatorPanel.h"
#include "Core/Indicators/Framework/PanelBar.h"
#include "Core/Indicators/Framework/Segment.h"
#include "Core/Indicators/Framework/Zone.h"

namespace vc::core::indicators {

template <class T>
using OverlayList = std::shared_ptr<const std::vector<T>>;

class Overlay {
public:
    // A missing list is an empty one. Panel bars and panels are empty unless given.
    Overlay(OverlayList<Segment> segments, OverlayList<Marker> markers, OverlayList<Zone> zones,
            OverlayList<Histogram> histograms, OverlayList<PanelBar> panelBars = nullptr,
            OverlayList<OscillatorPanel> panels = nullptr);

    // The one shared overlay with six empty lists.
    static const Overlay& Empty();

    const std::vector<Segment>& Segments() const noexcept { return *segments_; }
    const std::vector<Marker>& Markers() const noexcept { return *markers_; }
    const std::vector<Zone>& Zones() const noexcept { return *zones_; }
    const std::vector<Histogram>& Histograms() const noexcept { return *histograms_; }
    const std::vector<PanelBar>& PanelBars() const noexcept { return *panelBars_; }
    const std::vector<OscillatorPanel>& Panels() const noexcept { return *panels_; }

    // All six lists are empty.
    bool IsEmpty() const noexcept;

    Overlay WithPanelBars(OverlayList<PanelBar> panelBars) const;
    Overlay WithPanels(OverlayList<OscillatorPanel> panels) const;

    bool operator==(const Overlay& o) const noexcept {
        return segments_ == o.segments_ && markers_ == o.markers_ && zones_ == o.zones_ &&
               histograms_ == o.histograms_ && panelBars_ == o.panelBars_ && panels_ == o.panels_;
    }

private:
    OverlayList<Segment> segments_;
    OverlayList<Marker> markers_;
    OverlayList<Zone> zones_;
    OverlayList<Histogram> histograms_;
    OverlayList<PanelBar> panelBars_;
    OverlayList<OscillatorPanel> panels_;
};

}  // namespace vc::core::indicators
