#pragma once
// Where a marked range profile and its close button lie on screen, and its label texts. The renderer paints them here
// and the chart control hit-tests the same rectangles, so what is clicked is what is painted.

#include <string>
#include <string_view>

#include "Core/Indicators/Profiles/RangeProfileResult.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Rendering/OverlayProjection.h"
#include "Core/Rendering/RangeRect.h"

namespace vc::core::rendering {

class RangeProfileGeometry {
public:
    static constexpr float CloseSize = 18;
    static constexpr float CloseInset = 4;

    // From the left edge of the first candle's body to the right edge of the last one's, from the
    // top of the highest traded row to the bottom of the lowest.
    static RangeRect RangeBox(const indicators::RangeProfileResult& result, const OverlayProjection& projection,
                              const FootprintLayout& layout);

    // The 18 × 18 close button 4 px inside the bottom-right corner of the box, kept inside the
    // plot; in a box narrower or lower than 26 px it sits 4 px from the left or top edge instead.
    static RangeRect RangeCloseBox(const RangeRect& box, const FootprintLayout& layout);

    // The text of a level or VWAP label: the label, a blank and the price in fixed notation with
    // the decimals of the instrument's tick size ("POC 412.50").
    static std::string LabelledPrice(std::string_view label, double price, int decimals);
};

}  // namespace vc::core::rendering
