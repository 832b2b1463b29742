#include "Core/Indicators/Framework/OverlayBuilder.h"

#include <memory>

namespace vc::core::indicators {

namespace {

// An empty list stays unallocated: the overlay then shares the empty list of its kind.
template <class T>
OverlayList<T> HandOver(std::vector<T>& list) {
    if (list.empty()) return nullptr;
    return std::make_shared<const std::vector<T>>(std::move(list));
}

}  // namespace

Overlay OverlayBuilder::Build() {
    return Overlay(HandOver(segments_), HandOver(markers_), HandOver(zones_), HandOver(histograms_),
                   HandOver(panelBars_), HandOver(panels_));
}

}  // namespace vc::core::indicators
