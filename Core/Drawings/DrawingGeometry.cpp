/*
 * Converts between a drawing's time and price points and screen pixels, in both directions.
 * Segments projects the points and breaks the shape into straight lines, DistanceTo measures a
 * position against them, and HitTest uses that distance to pick one drawing from a list. HandleAt
 * looks for a single point under the pointer, and PointAt turns a pointer position into a new
 * point snapped to a candle column and a price tick. No state is kept between calls; results
 * depend on the layout or projection passed in.
 */
#include "Core/Drawings/DrawingGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Common/Numeric.h"
#include "Core/Drawings/DrawingKinds.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::drawings {

using rendering::ScreenPoint;

rendering::ScreenPoint DrawingGeometry::ToScreen(const DrawingPoint& point,
                                                 const rendering::OverlayProjection& projection) noexcept {
    return {projection.XOfTime(point.Time), projection.YOfPrice(point.Price)};
}

// Snaps the price to a whole tick, then goes half a row down from the top of that row. PointAt
// takes the same half row off again.
double DrawingGeometry::RowMiddle(double price, const rendering::FootprintLayout& layout) noexcept {
    return layout.TicksToTop(market::PriceMath::PriceToTicks(price, layout.TickSize)) + layout.RowHeight * 0.5;
}

// Gives the left and right ends of the level lines. A retracement starts at the leftmost of its
// first two points, an extension at its third; with too few points there is no span and no level
// is drawn.
std::optional<std::pair<double, double>> DrawingGeometry::FibonacciSpan(const Drawing& drawing,
                                                                        std::span<const ScreenPoint> s,
                                                                        double right) noexcept {
    if (drawing.Kind == DrawingKind::FibRetracement && s.size() >= 2) return std::pair{std::min(s[0].X, s[1].X), right};
    if (drawing.Kind == DrawingKind::FibExtension && s.size() >= 3) return std::pair{s[2].X, right};
    return std::nullopt;
}

DrawingSegmentList DrawingGeometry::Segments(const Drawing& drawing, double right,
                                             const rendering::OverlayProjection& projection) noexcept {
    DrawingSegmentList out;
    const auto& points = drawing.PointList();
    boost::container::static_vector<ScreenPoint, 3> s;
    // The cap of 3 matches the capacity of s; points beyond the third are not drawn.
    for (std::size_t i = 0; i < points.size() && i < 3; ++i) s.push_back(ToScreen(points[i], projection));
    const auto box = [&out](double left, double top, double rightEdge, double bottom) {
        out.push_back({{left, top}, {rightEdge, top}});
        out.push_back({{rightEdge, top}, {rightEdge, bottom}});
        out.push_back({{rightEdge, bottom}, {left, bottom}});
        out.push_back({{left, bottom}, {left, top}});
    };
    switch (drawing.Kind) {
        case DrawingKind::HorizontalLine:
            if (!s.empty()) out.push_back({{0, s[0].Y}, {right, s[0].Y}});
            break;
        case DrawingKind::HorizontalRay:
            if (!s.empty()) out.push_back({s[0], {right, s[0].Y}});
            break;
        case DrawingKind::TrendLine:
            if (s.size() >= 2) out.push_back({s[0], s[1]});
            break;
        case DrawingKind::FibRetracement:
        case DrawingKind::FibExtension: {
            if (s.size() < 2) break;
            out.push_back({s[0], s[1]});
            // With only two points an extension shows its first leg alone, as FibonacciSpan then
            // returns none.
            if (drawing.Kind == DrawingKind::FibExtension && s.size() >= 3) out.push_back({s[1], s[2]});
            if (const auto span = FibonacciSpan(drawing, s, right)) {
                for (const FibonacciLevel& level : DrawingKinds::FibonacciLevels(drawing.Kind, points)) {
                    // A full list ends the loop, so further levels are left out rather than pushed
                    // past its capacity.
                    if (out.size() == out.capacity()) break;
                    const double y = RowMiddle(level.Price, projection.Layout());
                    out.push_back({{span->first, y}, {span->second, y}});
                }
            }
            break;
        }
        case DrawingKind::Rectangle:
            if (s.size() >= 2)
                box(std::min(s[0].X, s[1].X), std::min(s[0].Y, s[1].Y), std::max(s[0].X, s[1].X),
                    std::max(s[0].Y, s[1].Y));
            break;
        case DrawingKind::Long:
        case DrawingKind::Short: {
            if (s.size() < 2) break;
            const double left = s[0].X;
            // The box starts at the first point and keeps a minimum width even when the second
            // lies at the same time or to its left.
            const double rightEdge = std::max(s[1].X, s[0].X + MinPositionWidth);
            double top = s[0].Y, bottom = s[0].Y;
            for (const ScreenPoint& p : s) {
                top = std::min(top, p.Y);
                bottom = std::max(bottom, p.Y);
            }
            box(left, top, rightEdge, bottom);
            out.push_back({{left, s[0].Y}, {rightEdge, s[0].Y}});
            break;
        }
    }
    return out;
}

double DrawingGeometry::DistanceTo(const Drawing& drawing, double x, double y, double right,
                                   const rendering::OverlayProjection& projection) noexcept {
    const DrawingSegmentList segments = Segments(drawing, right, projection);
    return DrawingKinds::DistanceToSegments(segments, x, y);
}

DrawingRef DrawingGeometry::HitTest(const DrawingList& drawings, double right, double x, double y,
                                    const rendering::OverlayProjection& projection) noexcept {
    // Shrinks with each hit, so a later drawing must be at least as near to replace the one found.
    double best = HitTolerance;
    DrawingRef found;
    const rendering::FootprintLayout& layout = projection.Layout();
    for (const DrawingRef& drawing : drawings) {
        if (!drawing) continue;
        // Every piece of a drawing lies between the rows of its lowest and highest price (y falls
        // as the price rises): a pointer farther than the tolerance from that band cannot hit it.
        const auto& points = drawing->PointList();
        if (points.empty()) continue;
        double low = points[0].Price, high = points[0].Price;
        for (const DrawingPoint& p : points) {
            low = std::min(low, p.Price);
            high = std::max(high, p.Price);
        }
        // Levels can lie outside the range of the points, so the band must include them or those
        // lines could not be hit.
        for (const FibonacciLevel& level : DrawingKinds::FibonacciLevels(drawing->Kind, points)) {
            low = std::min(low, level.Price);
            high = std::max(high, level.Price);
        }
        if (y < RowMiddle(high, layout) - best || y > RowMiddle(low, layout) + best) continue;
        const double d = DistanceTo(*drawing, x, y, right, projection);
        // The <= lets the later drawing, painted on top, win a tie.
        if (d <= best) {
            found = drawing;
            best = d;
        }
    }
    return found;
}

std::optional<int> DrawingGeometry::HandleAt(const Drawing& drawing, double x, double y,
                                             const rendering::OverlayProjection& projection) noexcept {
    const auto& points = drawing.PointList();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double hx = projection.XOfTime(points[i].Time);
        const double hy = RowMiddle(points[i].Price, projection.Layout());
        // The test area is a square, not a circle; where two overlap, the point earlier in the
        // list wins.
        if (std::fabs(hx - x) <= HandleTolerance && std::fabs(hy - y) <= HandleTolerance) return static_cast<int>(i);
    }
    return std::nullopt;
}

std::optional<DrawingPoint> DrawingGeometry::PointAt(market::PriceBarList candles, double barSeconds, double x,
                                                     double y, const rendering::FootprintLayout& layout) {
    const std::size_t count = candles.size();
    if (count == 0) return std::nullopt;
    // Finds the nearest column index: with StartIndex 100, LeftInset 10, BodyWidth 20, ColumnPitch
    // 25 and no pad columns, x = 70 gives 100 + 50 / 25 = 102. Saturation keeps a far-off x within
    // the integer range.
    const std::int32_t i = common::SaturateToInt32(common::RoundHalfEven(
        layout.StartIndex + (x - layout.LeftInset - layout.BodyWidth * 0.5) / layout.ColumnPitch -
        layout.LeftPadColumns));
    // Outside the candles, time runs on by barSeconds per column: with 50 candles of 60 s, index
    // 52 is the last open time plus 3 · 60 = 180 s, and index −2 is the first minus 120 s.
    double time;
    if (i < 0)
        time = candles[0].OpenTime() + static_cast<double>(i) * barSeconds;
    else if (static_cast<std::size_t>(i) < count)
        time = candles[static_cast<std::size_t>(i)].OpenTime();
    else
        time = candles.back().OpenTime() + (static_cast<double>(i) - static_cast<double>(count - 1)) * barSeconds;
    // With HighestTicks 500 and RowHeight 10, y = 35 gives 500 − (35 − 5) / 10 = 497; prices fall
    // as y grows.
    const std::int32_t ticks =
        common::SaturateToInt32(common::RoundHalfEven(layout.HighestTicks - (y - layout.RowHeight * 0.5) / layout.RowHeight));
    return DrawingPoint{time, market::PriceMath::TicksToPrice(ticks, layout.TickSize)};
}

}  // namespace vc::core::drawings
