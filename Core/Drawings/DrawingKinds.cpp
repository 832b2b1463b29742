/*
 * Holds the behaviour that depends on a drawing's kind: how many points it takes, how they may
 * move, its starting style and its Fibonacci prices. The functions keep no state and work on the
 * points passed in, handing back new lists rather than editing the caller's. Normalize and
 * MoveHandle keep one rule between them, that the stop and target of a position share one time.
 * The distance functions at the end measure from a screen position to the nearest segment.
 */
#include "Core/Drawings/DrawingKinds.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vc::core::drawings {

std::string_view DrawingKinds::Label(DrawingKind kind) noexcept {
    switch (kind) {
        case DrawingKind::HorizontalLine: return "Línea horizontal";
        case DrawingKind::HorizontalRay: return "Rayo horizontal";
        case DrawingKind::TrendLine: return "Línea de tendencia";
        case DrawingKind::FibRetracement: return "Retroceso Fibonacci";
        case DrawingKind::FibExtension: return "Extensión Fibonacci";
        case DrawingKind::Rectangle: return "Rectángulo";
        case DrawingKind::Long: return "Largo (compra) con riesgo y beneficio";
        case DrawingKind::Short: return "Corto (venta) con riesgo y beneficio";
    }
    // Reached just for a value outside the enumeration, as each enumerator returns above.
    return "Rectángulo";
}

std::string_view DrawingKinds::MemberName(DrawingKind kind) noexcept {
    switch (kind) {
        case DrawingKind::HorizontalLine: return "HorizontalLine";
        case DrawingKind::HorizontalRay: return "HorizontalRay";
        case DrawingKind::TrendLine: return "TrendLine";
        case DrawingKind::FibRetracement: return "FibRetracement";
        case DrawingKind::FibExtension: return "FibExtension";
        case DrawingKind::Rectangle: return "Rectangle";
        case DrawingKind::Long: return "Long";
        case DrawingKind::Short: return "Short";
    }
    return {};
}

bool DrawingKinds::IsLine(DrawingKind kind) noexcept {
    return kind == DrawingKind::HorizontalLine || kind == DrawingKind::HorizontalRay || kind == DrawingKind::TrendLine;
}

bool DrawingKinds::IsPosition(DrawingKind kind) noexcept {
    return kind == DrawingKind::Long || kind == DrawingKind::Short;
}

// The store refuses a drawing whose point count differs from this number, so changing one makes
// saved drawings of that kind unreadable. The default covers trend line, retracement and
// rectangle.
int DrawingKinds::PointsNeeded(DrawingKind kind) noexcept {
    switch (kind) {
        case DrawingKind::HorizontalLine:
        case DrawingKind::HorizontalRay: return 1;
        case DrawingKind::FibExtension:
        case DrawingKind::Long:
        case DrawingKind::Short: return 3;
        default: return 2;
    }
}

std::vector<DrawingPoint> DrawingKinds::Normalize(DrawingKind kind, std::vector<DrawingPoint> points) {
    // Fewer than three points pass through unchanged, so a position still being placed can be
    // given here.
    if (!IsPosition(kind) || points.size() <= 2) return points;
    // Points are entry, stop, target: the target keeps its own price but takes the stop's time,
    // and anything past the third is dropped.
    return {points[0], points[1], DrawingPoint{points[1].Time, points[2].Price}};
}

std::vector<DrawingPoint> DrawingKinds::MoveHandle(DrawingKind kind, std::span<const DrawingPoint> points, int handle,
                                                   double time, double price) {
    std::vector<DrawingPoint> moved(points.begin(), points.end());
    // An index outside the list changes no point here.
    if (handle >= 0 && static_cast<std::size_t>(handle) < moved.size()) moved[handle] = DrawingPoint{time, price};
    // Handle 0, the entry, is left out: dragging it moves that point alone.
    if (IsPosition(kind) && handle != 0 && moved.size() > 2) {
        // With the entry at time 100, dragging the stop to time 80 gives t = 100, and stop and
        // target both land there. The dragged handle's new price is already in `moved`, while the
        // other keeps its old one.
        const double t = std::max(time, points[0].Time);
        return {points[0], DrawingPoint{t, moved[1].Price}, DrawingPoint{t, moved[2].Price}};
    }
    return moved;
}

std::optional<DrawingStyle> DrawingKinds::StyleForNew(DrawingKind kind, const std::optional<DrawingStyle>& current) {
    if (!current) return std::nullopt;
    // Equality with a default-constructed style is what counts as "not chosen", so picking exactly
    // the default values by hand has the same effect as picking nothing.
    if (!(*current == DrawingStyle{})) return current;
    switch (kind) {
        case DrawingKind::HorizontalLine:
        case DrawingKind::HorizontalRay:
        case DrawingKind::TrendLine:
        case DrawingKind::Rectangle:
            return DrawingStyle{DrawingStyle::LineColor, DrawingStyle::DefaultWidth, DrawingLineStyle::Solid,
                                DrawingStyle::DefaultTextColor};
        case DrawingKind::Long:
        case DrawingKind::Short:
            return DrawingStyle{DrawingStyle::PositionLineColor, DrawingStyle::DefaultWidth, DrawingLineStyle::Solid,
                                DrawingStyle::DefaultTextColor};
        // Both Fibonacci kinds keep the default style as it is.
        default: return current;
    }
}

// Too few points or another kind give an empty list. The ratio arrays must not outgrow the list's
// fixed capacity of four.
FibonacciLevelList DrawingKinds::FibonacciLevels(DrawingKind kind, std::span<const DrawingPoint> points) noexcept {
    FibonacciLevelList levels;
    if (kind == DrawingKind::FibRetracement && points.size() >= 2) {
        const double p0 = points[0].Price, p1 = points[1].Price;
        // Measured back from the second point: from 100 to 200, ratio 0.38 gives 200 - 100 * 0.38
        // = 162.
        for (double r : RetracementRatios) levels.push_back({r, p1 - (p1 - p0) * r});
    } else if (kind == DrawingKind::FibExtension && points.size() >= 3) {
        const double p0 = points[0].Price, p1 = points[1].Price, p2 = points[2].Price;
        // The first move is projected from the third point: with 100, 150 and 120, ratio 1.68
        // gives 120 + 1.68 * 50 = 204. A falling first move projects downwards.
        for (double r : ExtensionRatios) levels.push_back({r, p2 + r * (p1 - p0)});
    }
    return levels;
}

double DrawingKinds::DistanceToSegment(double x, double y, const DrawingSegment& segment) noexcept {
    const double x1 = segment.A.X, y1 = segment.A.Y;
    const double dx = segment.B.X - x1, dy = segment.B.Y - y1;
    const double len2 = dx * dx + dy * dy;
    double nx = x1, ny = y1;
    // A segment whose ends coincide has no direction; skipping the division leaves its first end
    // as the nearest point.
    if (len2 != 0) {
        // u is the projection's position along the segment, clamped so that the nearest point
        // stays between the ends. For (0,0)-(10,0) and the position (13,4), u is 1.3, becomes 1,
        // and the distance to (10,0) is 5.
        const double u = std::clamp(((x - x1) * dx + (y - y1) * dy) / len2, 0.0, 1.0);
        nx = x1 + dx * u;
        ny = y1 + dy * u;
    }
    return std::sqrt((x - nx) * (x - nx) + (y - ny) * (y - ny));
}

double DrawingKinds::DistanceToSegments(std::span<const DrawingSegment> segments, double x, double y) noexcept {
    // Starting from infinity makes an empty list farther away than any finite tolerance.
    double best = std::numeric_limits<double>::infinity();
    for (const DrawingSegment& s : segments) best = std::min(best, DistanceToSegment(x, y, s));
    return best;
}

}  // namespace vc::core::drawings
