/*
 * Computes the box of a marked range profile, the close button within it and the text of its price
 * labels. The box takes its sides from the projected candle times and its top and bottom from the
 * price rows, without clipping; the button is then placed against the part of that box lying in
 * the plot.
 */
#include "Core/Rendering/RangeProfileGeometry.h"

#include <algorithm>

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"

namespace vc::core::rendering {

RangeRect RangeProfileGeometry::RangeBox(const indicators::RangeProfileResult& result,
                                         const OverlayProjection& projection, const FootprintLayout& layout) {
    // XOfTime gives the middle of a candle body, so half a body either way reaches the outer
    // edges.
    const double half = layout.BodyWidth * 0.5;
    return RangeRect{static_cast<float>(projection.XOfTime(result.FirstCandleTime) - half),
                     static_cast<float>(layout.TicksToTop(result.Profile.HighTicks)),
                     static_cast<float>(projection.XOfTime(result.LastCandleTime) + half),
                     static_cast<float>(layout.TicksToTop(result.Profile.LowTicks) + layout.RowHeight)};
}

RangeRect RangeProfileGeometry::RangeCloseBox(const RangeRect& box, const FootprintLayout& layout) {
    const float axisLeft = static_cast<float>(layout.AxisLeft);
    const float plotHeight = static_cast<float>(layout.PlotHeight);
    // A box from 100 to 300 puts the button at max(104, 278) = 278. One from 100 to 110 gives
    // max(104, 88) = 104, so the button then sticks out on the right.
    const float x = std::max(std::max(box.Left, 0.0f) + CloseInset, std::min(box.Right, axisLeft) - CloseInset - CloseSize);
    float y = std::max(std::max(box.Top, 0.0f) + CloseInset, std::min(box.Bottom, plotHeight) - CloseInset - CloseSize);
    y = std::max(y, 0.0f);
    return RangeRect{x, y, x + CloseSize, y + CloseSize};
}

std::string RangeProfileGeometry::LabelledPrice(std::string_view label, double price, int decimals) {
    std::string text(label);
    text += ' ';
    text += common::FormatNumber(price, fmt::format("F{}", decimals));
    return text;
}

}  // namespace vc::core::rendering
