#pragma once
// Where the bar-timer countdown badge lies: a rounded box ending 10 px left of the price axis,
// centred in the volume panel, just above the plot's bottom when the panel is too low, or a set
// distance above the bottom of the control.

#include "Core/Rendering/FootprintLayout.h"

namespace vc::core::rendering {

struct BarTimerBadge {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    double TextX = 0;     // centre of the text
    double Baseline = 0;  // of the text

    // Pixel size of the countdown font: a third of the volume panel, within 11 … 18.
    static double FontSize(const FootprintLayout& layout) noexcept;

    // textWidth, ascent and descent (both positive) of the countdown in its font; clipBottom is
    // the bottom of the whole control, used when bottomInset is above 0.
    static BarTimerBadge Place(double textWidth, double ascent, double descent, bool showProgress, float bottomInset,
                               double clipBottom, const FootprintLayout& layout) noexcept;

    // The same badge moved sideways to end at `right`.
    BarTimerBadge EndingAt(double right) const noexcept;

    bool operator==(const BarTimerBadge&) const = default;
};

}  // namespace vc::core::rendering
