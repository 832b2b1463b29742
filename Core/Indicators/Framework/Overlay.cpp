/*
 * Keeps an overlay's six lists non-null, so that the accessors and IsEmpty can dereference them
 * without a check. The constructor and both With methods pass the lists they are given through
 * OrEmpty, which swaps a null pointer for the shared empty list of that element type. Since
 * equality compares pointers, two overlays built from null lists share those lists and are equal.
 */
#include "Core/Indicators/Framework/Overlay.h"

namespace vc::core::indicators {

namespace {

// One shared empty list per element kind.
template <class T>
const OverlayList<T>& EmptyList() {
    static const OverlayList<T> list = std::make_shared<const std::vector<T>>();
    return list;
}

template <class T>
OverlayList<T> OrEmpty(OverlayList<T> list) {
    return list ? std::move(list) : EmptyList<T>();
}

}  // namespace

Overlay::Overlay(OverlayList<Segment> segments, OverlayList<Marker> markers, OverlayList<Zone> zones,
                 OverlayList<Histogram> histograms, OverlayList<PanelBar> panelBars,
                 OverlayList<OscillatorPanel> panels)
    : segments_(OrEmpty(std::move(segments))),
      markers_(OrEmpty(std::move(markers))),
      zones_(OrEmpty(std::move(zones))),
      histograms_(OrEmpty(std::move(histograms))),
      panelBars_(OrEmpty(std::move(panelBars))),
      panels_(OrEmpty(std::move(panels))) {}

const Overlay& Overlay::Empty() {
    static const Overlay empty(nullptr, nullptr, nullptr, nullptr);
    return empty;
}

bool Overlay::IsEmpty() const noexcept {
    return segments_->empty() && markers_->empty() && zones_->empty() && histograms_->empty() && panelBars_->empty() &&
           panels_->empty();
}

Overlay Overlay::WithPanelBars(OverlayList<PanelBar> panelBars) const {
    // Copies six shared pointers, not the elements, so the five untouched lists still compare
    // equal to the source's.
    Overlay copy = *this;
    copy.panelBars_ = OrEmpty(std::move(panelBars));
    return copy;
}

Overlay Overlay::WithPanels(OverlayList<OscillatorPanel> panels) const {
    Overlay copy = *this;
    copy.panels_ = OrEmpty(std::move(panels));
    return copy;
}

}  // namespace vc::core::indicators
