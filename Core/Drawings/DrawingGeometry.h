#pragma once
// Drawings on the screen: the segments a drawing is made of, which drawing or handle lies under
// the pointer, and which chart point a pointer position means. Pixels of the chart control, y
// downwards; `right` is the right edge of the price plot (the layout's AxisLeft).

#include <optional>
#include <span>
#include <utility>

#include <boost/container/static_vector.hpp>

#include "Core/Drawings/Drawing.h"
#include "Core/Drawings/DrawingSegment.h"
#include "Core/Market/PriceBarList.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/ScreenPoint.h"

namespace vc::core::drawings {

// A drawing is at most five segments.
using DrawingSegmentList = boost::container::static_vector<DrawingSegment, 5>;

class DrawingGeometry {
public:
    static constexpr double HitTolerance = 7;
    static constexpr double HandleTolerance = 9;  // in x and in y separately
    static constexpr double MinPositionWidth = 40;

    static rendering::ScreenPoint ToScreen(const DrawingPoint& point, const rendering::OverlayProjection& projection) noexcept;

    // The x range of a Fibonacci drawing's levels: from the retracement's leftmost end, or the
    // extension's third point, to `right`.
    static std::optional<std::pair<double, double>> FibonacciSpan(const Drawing& drawing,
                                                                  std::span<const rendering::ScreenPoint> screenPoints,
                                                                  double right) noexcept;

    static DrawingSegmentList Segments(const Drawing& drawing, double right,
                                       const rendering::OverlayProjection& projection) noexcept;

    // +infinity for a drawing without segments.
    static double DistanceTo(const Drawing& drawing, double x, double y, double right,
                             const rendering::OverlayProjection& projection) noexcept;

    // The drawing within 7 px of the pointer; of equally near ones the later (painted on top).
    static DrawingRef HitTest(const DrawingList& drawings, double right, double x, double y,
                              const rendering::OverlayProjection& projection) noexcept;

    // The first point whose handle square (9 px each way) holds the pointer.
    static std::optional<int> HandleAt(const Drawing& drawing, double x, double y,
                                       const rendering::OverlayProjection& projection) noexcept;

    // The point a click places: a candle open time (extrapolated beyond both ends) and a tick
    // price; none without candles.
    static std::optional<DrawingPoint> PointAt(market::PriceBarList candles, double barSeconds, double x, double y,
                                               const rendering::FootprintLayout& layout);

    // y of the middle of the row of a price.
    static double RowMiddle(double price, const rendering::FootprintLayout& layout) noexcept;
};

}  // namespace vc::core::drawings
