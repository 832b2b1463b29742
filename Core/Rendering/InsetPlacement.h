#pragma once
// Where a small window laid over a chart (the lower-timeframe inset) goes so that it covers none
// of the chart's texts that must stay in sight, keeping its size while any place allows it: in the
// bottom-right corner of the room it is given, else in the bottom-left corner, else where it is now
// at its size while that stays clear (so that it does not twitch with every text that changes),
// else at its size higher up the right side, then the left one, just above a text, in the room,
// else up to a higher top it is given; only where no place takes its size, where it is now while
// that stays clear, else made smaller in whichever corner leaves it the most room; none when no
// place is left at its least size. Texts that give way (the trading labels) count only against
// places they cannot end left of.

#include <optional>
#include <span>

#include "Core/Rendering/ScreenRect.h"

namespace vc::core::rendering {

class InsetPlacement {
public:
    // Kept between the inset and a text (px).
    static constexpr double Gap = 4;
    // The least room left of a place on the right side for the texts that give way to it (px).
    static constexpr double GiveWayRoom = 200;

    struct Place {
        ScreenRect Rect;
        bool Right = true;  // in the bottom-right corner
        bool GivenWay = false;  // the giving-way texts end left of it (they met it where they lay)
        bool operator==(const Place&) const = default;
    };

    // room: where the inset may lie; width × height: its size (no larger than the room);
    // minWidth × minHeight: the least worth showing; current: where it lies now, if shown; riseTo:
    // the highest top it may take at its size where no place in the room is clear (none: the room's);
    // givingWay: texts kept clear too, but for places on the right side that leave them room
    // (GivesWay), which they end left of (the trading labels).
    static std::optional<Place> Choose(const ScreenRect& room, double width, double height, double minWidth,
                                       double minHeight, std::span<const ScreenRect> keepClear,
                                       const std::optional<Place>& current = std::nullopt,
                                       std::optional<double> riseTo = std::nullopt,
                                       std::span<const ScreenRect> givingWay = {});
    // Whether the texts that give way do so to an inset at `place` over a plot whose right edge (the
    // price axis) is at `plotRight`: it lies against the plot's right side (within 12 px) and leaves
    // them GiveWayRoom left of it.
    static bool GivesWay(const ScreenRect& place, double plotRight) noexcept {
        return place.Right() >= plotRight - 12 && place.X >= GiveWayRoom;
    }
};

}  // namespace vc::core::rendering
