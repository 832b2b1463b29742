/*
 * Decides where a window goes when its recorded place or size does not suit the present screens.
 * Positions and working areas are in pixels, while a window's own size is multiplied by its
 * scaling to get pixels. KeepOnScreen recentres a window too little of which shows, whereas
 * BringWholeInside moves a frame by as little as it can, through FitInside. Both return nothing
 * when the window should stay as it is. Edges are added up in 64 bits, since a position near the
 * int limit plus a width would overflow.
 */
#include "Core/Settings/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/Common/Numeric.h"

namespace vc::core::settings {

namespace {

int Pixels(double value) { return common::SaturateToInt32(value); }

std::int64_t RightOf(const WindowPlacement::Rect& r) { return std::int64_t{r.X} + r.Width; }
std::int64_t BottomOf(const WindowPlacement::Rect& r) { return std::int64_t{r.Y} + r.Height; }

// Whether every pixel of the rectangle lies in some screen's working area: the rectangle is cut
// into cells along the areas' edges, and each cell must fall in one area.
bool CoveredByScreens(const WindowPlacement::Rect& rect, const std::vector<WindowPlacement::Screen>& screens) {
    // Areas 0 to 100 and 100 to 300 cover a frame from 0 to 200 together though neither does
    // alone: the cuts 0, 100, 200 give two cells, each inside one area. Were the second area to
    // start at 120, the cell from 100 to 120 would fail.
    std::vector<std::int64_t> xs{rect.X, RightOf(rect)};
    std::vector<std::int64_t> ys{rect.Y, BottomOf(rect)};
    for (const auto& screen : screens) {
        const auto& a = screen.WorkingArea;
        for (const std::int64_t x : {std::int64_t{a.X}, RightOf(a)})
            if (x > rect.X && x < RightOf(rect)) xs.push_back(x);
        for (const std::int64_t y : {std::int64_t{a.Y}, BottomOf(a)})
            if (y > rect.Y && y < BottomOf(rect)) ys.push_back(y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            // Areas that share an edge add the same cut twice; the cell between holds no pixel.
            if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
            const bool inside = std::any_of(screens.begin(), screens.end(), [&](const auto& screen) {
                const auto& a = screen.WorkingArea;
                return xs[i] >= a.X && xs[i + 1] <= RightOf(a) && ys[j] >= a.Y && ys[j + 1] <= BottomOf(a);
            });
            if (!inside) return false;
        }
    return true;
}

}  // namespace

std::optional<WindowPlacement::Moved> WindowPlacement::KeepOnScreen(const Window& window,
                                                                    const std::vector<Screen>& screens) {
    if (screens.empty()) return std::nullopt;
    const std::int64_t left = window.X;
    const std::int64_t top = window.Y;
    const std::int64_t right = left + Pixels(window.Width * window.Scaling);
    const std::int64_t bottom = top + Pixels(window.Height * window.Scaling);

    // A window left of ParkedX skips the overlap test and is recentred at once.
    if (window.X >= ParkedX) {
        for (const Screen& screen : screens) {
            const Rect& area = screen.WorkingArea;
            const std::int64_t w = std::min<std::int64_t>(right, std::int64_t{area.X} + area.Width) -
                                   std::max<std::int64_t>(left, area.X);
            const std::int64_t h = std::min<std::int64_t>(bottom, std::int64_t{area.Y} + area.Height) -
                                   std::max<std::int64_t>(top, area.Y);
            // Both minimums must be met on one screen; parts on different screens are not added
            // up.
            if (w >= MinimumOverlapWidth && h >= MinimumOverlapHeight) return std::nullopt;
        }
    }

    const auto primary = std::find_if(screens.begin(), screens.end(), [](const Screen& s) { return s.Primary; });
    const Screen& target = primary != screens.end() ? *primary : screens.front();
    const Rect& area = target.WorkingArea;
    const double scaling = target.Scaling > 0 ? target.Scaling : 1;
    Moved moved;
    // The 40 is in scaled units: an area 1920 wide at scaling 1.5 allows 1920 / 1.5 - 40 = 1240.
    moved.Width = std::min(window.Width, area.Width / scaling - 40);
    moved.Height = std::min(window.Height, area.Height / scaling - 40);
    const double pixelWidth = moved.Width * window.Scaling;
    const double pixelHeight = moved.Height * window.Scaling;
    // At scaling 1, a width of 1100 in an area from 0 to 1920 gives X = 410.
    moved.X = Pixels(area.X + (area.Width - pixelWidth) / 2);
    moved.Y = Pixels(area.Y + (area.Height - pixelHeight) / 2);
    return moved;
}

std::optional<WindowPlacement::Rect> WindowPlacement::BringWholeInside(const Rect& frame,
                                                                      const std::vector<Screen>& screens) {
    if (frame.Width <= 0 || frame.Height <= 0 || CoveredByScreens(frame, screens)) return std::nullopt;
    const Screen* most = nullptr;
    std::int64_t mostShared = 0;
    for (const Screen& screen : screens) {
        const Rect& a = screen.WorkingArea;
        const std::int64_t w = std::min(RightOf(frame), RightOf(a)) - std::max<std::int64_t>(frame.X, a.X);
        const std::int64_t h = std::min(BottomOf(frame), BottomOf(a)) - std::max<std::int64_t>(frame.Y, a.Y);
        // Both sides are checked because two negative ones would multiply to a positive area. On a
        // tie the earlier screen stays.
        if (w > 0 && h > 0 && w * h > mostShared) {
            most = &screen;
            mostShared = w * h;
        }
    }
    // A frame that touches no area is left alone here; recentring it is KeepOnScreen's part.
    if (!most) return std::nullopt;
    return FitInside(frame, most->WorkingArea);
}

WindowPlacement::Rect WindowPlacement::FitInside(const Rect& window, const Rect& area) {
    Rect fitted = window;
    fitted.Width = std::clamp(window.Width, 0, std::max(0, area.Width));
    fitted.Height = std::clamp(window.Height, 0, std::max(0, area.Height));
    // Taken from the size already cut, so a frame wider than the area gets maxX equal to area.X
    // and lands on its left edge. A frame at 1500, 800 wide, in an area from 0 to 1920 moves to
    // 1120 and keeps its width.
    const std::int64_t maxX = std::int64_t{area.X} + area.Width - fitted.Width;
    const std::int64_t maxY = std::int64_t{area.Y} + area.Height - fitted.Height;
    fitted.X = static_cast<int>(std::clamp<std::int64_t>(window.X, area.X, maxX));
    fitted.Y = static_cast<int>(std::clamp<std::int64_t>(window.Y, area.Y, maxY));
    return fitted;
}

WindowPlacement::Size WindowPlacement::SavedSize(double width, double height, Size minimum, const Rect& area) {
    const auto side = [](double saved, int least, int most) {
        // clamp would let NaN through, as its comparisons are all false.
        if (std::isnan(saved)) return least;
        // The minimum wins over a smaller area, which also keeps clamp's bounds in order: least
        // 300 and most 200 give 300.
        return Pixels(std::clamp(saved, static_cast<double>(least), static_cast<double>(std::max(least, most))));
    };
    return {side(width, minimum.Width, area.Width), side(height, minimum.Height, area.Height)};
}

}  // namespace vc::core::settings
