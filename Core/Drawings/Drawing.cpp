/*
 * Works out a drawing's alarm level and makes copies with new points; the distance for line kinds
 * builds on AlarmPrice, while rectangles are measured against their price band.
 */
#include "Core/Drawings/Drawing.h"

#include <algorithm>
#include <cmath>

#include "Core/Drawings/DrawingKinds.h"

namespace vc::core::drawings {

bool Drawing::SupportsText() const noexcept {
    return Kind == DrawingKind::HorizontalLine || Kind == DrawingKind::HorizontalRay ||
           Kind == DrawingKind::TrendLine || Kind == DrawingKind::Rectangle;
}

// The shared empty list lets a null Points be read like an empty one.
const std::vector<DrawingPoint>& Drawing::PointList() const noexcept {
    static const std::vector<DrawingPoint> none;
    return Points ? *Points : none;
}

std::optional<double> Drawing::AlarmPrice(double time) const noexcept {
    const auto& p = PointList();
    if (!DrawingKinds::IsLine(Kind) || p.empty()) return std::nullopt;
    if (Kind != DrawingKind::TrendLine) return p[0].Price;
    // A trend line needs both of its points; a damaged one has no level.
    if (p.size() < 2) return std::nullopt;
    const auto [t0, p0] = p[0];
    const auto [t1, p1] = p[1];
    if (t1 == t0) return p0;
    // Points (0, 100) and (10, 110) give 115 at time 15; equal times returned above, as they would
    // divide by zero.
    return p0 + (p1 - p0) * (time - t0) / (t1 - t0);
}

std::optional<double> Drawing::AlarmDistance(double price, double time) const noexcept {
    const auto& p = PointList();
    if (Kind == DrawingKind::Rectangle && p.size() >= 2) {
        const double low = std::min(p[0].Price, p[1].Price);
        const double high = std::max(p[0].Price, p[1].Price);
        // For a band of 100 to 110, price 113 gives max(0, −13, 3) = 3.
        return std::max({0.0, low - price, price - high});
    }
    if (const auto level = AlarmPrice(time)) return std::fabs(price - *level);
    return std::nullopt;
}

Drawing Drawing::WithPoints(std::vector<DrawingPoint> points) const {
    Drawing copy = *this;
    copy.Points = MakePoints(DrawingKinds::Normalize(Kind, std::move(points)));
    // New points can change the level, so an alarm that already sounded may sound again.
    copy.AlarmFired = false;
    return copy;
}

}  // namespace vc::core::drawings
