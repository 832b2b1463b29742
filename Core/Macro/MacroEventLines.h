#pragma once
// The macro events on a chart frame: a vertical line with a short label for each event of the
// visible time span, the event whose label lies under the pointer, and the label and tooltip
// texts. Stateless; draws nothing.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroEvent.h"
#include "Core/Macro/MacroLine.h"

namespace vc::core::rendering {
class OverlayProjection;
}

namespace vc::core::macro {

class MacroEventLines {
public:
    // The pointer finds a line only in the band of its label's row at the top of the plot (rows
    // LabelBandHeight high, the first at the top), within this reach.
    static constexpr double LabelBandHeight = 18;
    static constexpr double PointerReach = 4;

    // A line per event whose time lies in the projection's visible span (both ends included) and
    // whose x lies within 0..plotWidth, in the order of the events, labelled in the zone (the
    // computer's when none). Lines are not spread apart.
    static std::vector<MacroLine> Layout(std::span<const MacroEvent> events, const std::optional<common::TimeZone>& zone,
                                         const rendering::OverlayProjection& projection, double plotWidth);

    // The event of the first line within PointerReach of x whose label row's band holds y.
    static std::optional<MacroEvent> EventAt(std::span<const MacroLine> lines, double x, double y);

    // The currency and the time "HH:mm" in the zone: "USD 14:30".
    static std::string LabelOf(const MacroEvent& event, const common::TimeZone& zone);

    // Four lines: currency · impact; title; "ddd dd/MM HH:mm" in the zone (Spanish names); the
    // forecast and previous figures, "—" for a missing one.
    static std::string TooltipOf(const MacroEvent& event, const common::TimeZone& zone);
};

}  // namespace vc::core::macro
