#pragma once
// Keeping a newly opened window on the screens that exist now: a window whose rectangle shares
// less than 200 × 100 pixels with every screen's working area (or that sits parked at X below
// -29999) is moved onto the primary screen, shrunk to fit its working area less 40, and centred.
// A window opened beside another is kept wholly inside its screen's working area, and a window
// restored from its saved size within it.

#include <optional>
#include <vector>

namespace vc::core::settings {

class WindowPlacement {
public:
    struct Rect {
        int X = 0;
        int Y = 0;
        int Width = 0;
        int Height = 0;
        bool operator==(const Rect&) const = default;
    };
    struct Size {
        int Width = 0;
        int Height = 0;
        bool operator==(const Size&) const = default;
    };
    struct Screen {
        Rect WorkingArea;  // pixels
        double Scaling = 1;
        bool Primary = false;
    };
    // Position in pixels, size in device-independent units, as the window gives them.
    struct Window {
        int X = 0;
        int Y = 0;
        double Width = 0;
        double Height = 0;
        double Scaling = 1;
    };
    struct Moved {
        int X = 0;
        int Y = 0;
        double Width = 0;
        double Height = 0;
        bool operator==(const Moved&) const = default;
    };

    static constexpr int MinimumOverlapWidth = 200;
    static constexpr int MinimumOverlapHeight = 100;
    static constexpr int ParkedX = -29999;

    // None when the window stays where it is (or there is no screen at all).
    static std::optional<Moved> KeepOnScreen(const Window& window, const std::vector<Screen>& screens);
    // A window frame that lies partly beyond every screen (a workspace saved on a larger screen),
    // moved and shrunk the least into the screen holding most of it; none when it lies wholly on
    // the screens (a window spanning two screens side by side included) or on none of them.
    static std::optional<Rect> BringWholeInside(const Rect& frame, const std::vector<Screen>& screens);
    // The window moved (and, when larger, shrunk) the least so that it lies wholly inside the area.
    static Rect FitInside(const Rect& window, const Rect& area);
    // A size read from a window's saved state, made safe to apply: each side at least the minimum
    // and at most the area's (the minimum wins over a smaller area); a side that is not a number
    // takes the minimum.
    static Size SavedSize(double width, double height, Size minimum, const Rect& area);
};

}  // namespace vc::core::settings
