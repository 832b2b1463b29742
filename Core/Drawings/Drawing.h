#pragma once
// A user's drawing on a chart: an immutable value. Edits make changed copies.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Drawings/DrawingKind.h"
#include "Core/Drawings/DrawingPoint.h"
#include "Core/Drawings/DrawingStyle.h"

namespace vc::core::drawings {

struct Drawing {
    DrawingKind Kind = DrawingKind::HorizontalLine;
    DrawingPoints Points = MakePoints({});
    DrawingStyle Style;
    bool Alarm = false;
    bool AlarmFired = false;   // sounded; silent until re-armed
    std::string Text;
    bool Locked = false;       // the pointer can neither move nor edit it

    // Text and alarms exist for the two horizontal kinds, trend lines and rectangles.
    bool SupportsText() const noexcept;
    bool SupportsAlarm() const noexcept { return SupportsText(); }

    std::size_t PointCount() const noexcept { return Points ? Points->size() : 0; }
    const std::vector<DrawingPoint>& PointList() const noexcept;

    // The price of the alarm line at that time (trend lines extend beyond both points); none for
    // kinds without a line alarm or without the points it needs.
    std::optional<double> AlarmPrice(double time) const noexcept;

    // Price distance to the alarm level, or to a rectangle's band (0 inside); none for kinds that
    // never alarm.
    std::optional<double> AlarmDistance(double price, double time) const noexcept;

    // A copy with the points normalised for the kind and the alarm re-armed.
    Drawing WithPoints(std::vector<DrawingPoint> points) const;

    // Points compare by identity, everything else by value.
    bool operator==(const Drawing& other) const noexcept {
        return Kind == other.Kind && Points == other.Points && Style == other.Style && Alarm == other.Alarm &&
               AlarmFired == other.AlarmFired && Text == other.Text && Locked == other.Locked;
    }
};

// A chart's drawings in paint order (later ones on top). Each drawing is shared and never changed,
// so that its identity survives copies of the list.
using DrawingRef = std::shared_ptr<const Drawing>;
using DrawingList = std::vector<DrawingRef>;

inline DrawingRef MakeDrawing(Drawing drawing) { return std::make_shared<const Drawing>(std::move(drawing)); }

}  // namespace vc::core::drawings
