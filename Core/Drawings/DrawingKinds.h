#pragma once
// The rules that differ from one drawing kind to another.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <boost/container/static_vector.hpp>

#include "Core/Drawings/DrawingKind.h"
#include "Core/Drawings/DrawingPoint.h"
#include "Core/Drawings/DrawingSegment.h"
#include "Core/Drawings/DrawingStyle.h"
#include "Core/Drawings/FibonacciLevel.h"

namespace vc::core::drawings {

// The levels of one Fibonacci drawing (at most four).
using FibonacciLevelList = boost::container::static_vector<FibonacciLevel, 4>;

struct DrawingKinds {
    static constexpr std::array<double, 4> RetracementRatios = {0.38, 0.5, 0.61, 0.79};
    static constexpr std::array<double, 3> ExtensionRatios = {1.0, 1.68, 2.0};

    // The Spanish name of the tool; "Rectángulo" for a value outside the enumeration.
    static std::string_view Label(DrawingKind kind) noexcept;

    // The enumeration member's name ("HorizontalLine"); empty outside the enumeration.
    static std::string_view MemberName(DrawingKind kind) noexcept;

    static bool IsLine(DrawingKind kind) noexcept;
    static bool IsPosition(DrawingKind kind) noexcept;
    static int PointsNeeded(DrawingKind kind) noexcept;

    // The points stored for a kind: a position's target takes the stop's time.
    static std::vector<DrawingPoint> Normalize(DrawingKind kind, std::vector<DrawingPoint> points);

    // The points after handle `handle` was dragged to (time, price). Dragging a position's stop or
    // target moves both to one time, never left of the entry.
    static std::vector<DrawingPoint> MoveHandle(DrawingKind kind, std::span<const DrawingPoint> points, int handle,
                                                double time, double price);

    // The style of a drawing about to be created from the chart's current style: a style the user
    // chose applies to every kind; the default style gives lines and positions their own colours.
    static std::optional<DrawingStyle> StyleForNew(DrawingKind kind, const std::optional<DrawingStyle>& current);

    static FibonacciLevelList FibonacciLevels(DrawingKind kind, std::span<const DrawingPoint> points) noexcept;

    static double DistanceToSegment(double x, double y, const DrawingSegment& segment) noexcept;
    // +infinity for no segments.
    static double DistanceToSegments(std::span<const DrawingSegment> segments, double x, double y) noexcept;
};

}  // namespace vc::core::drawings
