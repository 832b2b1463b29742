/*
 * Sizes and places the countdown badge from the measured text and the frame layout. The text is
 * measured in the font of FontSize before Place can box it, and EndingAt shifts a finished badge.
 */
#include "Core/Rendering/BarTimerBadge.h"

#include <algorithm>

namespace vc::core::rendering {

double BarTimerBadge::FontSize(const FootprintLayout& layout) noexcept {
    return std::clamp(layout.VolumeHeight * 0.34, 11.0, 18.0);
}

BarTimerBadge BarTimerBadge::Place(double textWidth, double ascent, double descent, bool showProgress,
                                   float bottomInset, double clipBottom, const FootprintLayout& layout) noexcept {
    const bool inVolumePanel = layout.VolumeHeight >= 20;
    double h = ascent + descent + (showProgress ? 12 : 8);
    // Leaves at least 3 px above and below in the panel: a height of 28 in a 32 px panel becomes
    // 26.
    if (inVolumePanel) h = std::min(h, layout.VolumeHeight - 6);
    const double w = textWidth + 26;
    BarTimerBadge b;
    b.Left = layout.AxisLeft - 10 - w;
    if (bottomInset > 0) b.Top = clipBottom - bottomInset - h;
    else if (inVolumePanel) b.Top = layout.PlotHeight + layout.OscillatorHeight + (layout.VolumeHeight - h) * 0.5;
    else b.Top = layout.PlotHeight - h - 6;
    b.Right = b.Left + w;
    b.Bottom = b.Top + h;
    b.TextX = b.Left + w * 0.5;
    // Centres the text in the box, less 6 px at the foot with progress: Top 0, Bottom 28, ascent
    // 12 and descent 4 give 11.5 + 4 = 15.5.
    b.Baseline = (b.Top + 1 + b.Bottom - (showProgress ? 6 : 1)) * 0.5 + (ascent - descent) * 0.5;
    return b;
}

BarTimerBadge BarTimerBadge::EndingAt(double right) const noexcept {
    BarTimerBadge b = *this;
    const double dx = right - Right;
    b.Left += dx;
    b.Right = right;
    b.TextX += dx;
    return b;
}

}  // namespace vc::core::rendering
