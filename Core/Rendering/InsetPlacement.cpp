#include "Core/Rendering/InsetPlacement.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "Core/Rendering/FrameLabels.h"

namespace vc::core::rendering {

namespace {

bool Clear(const ScreenRect& rect, std::span<const ScreenRect> texts) {
    return std::none_of(texts.begin(), texts.end(),
                        [&](const ScreenRect& text) { return FrameLabels::Intersect(rect, text); });
}

}  // namespace

std::optional<InsetPlacement::Place> InsetPlacement::Choose(const ScreenRect& room, double width, double height,
                                                            double minWidth, double minHeight,
                                                            std::span<const ScreenRect> keepClear,
                                                            const std::optional<Place>& current,
                                                            std::optional<double> riseTo,
                                                            std::span<const ScreenRect> givingWay) {
    width = std::min(width, room.Width);
    height = std::min(height, room.Height);
    if (width < minWidth || height < minHeight) return std::nullopt;
    const double bottom = room.Bottom();
    // Clear of the texts, and of the giving-way ones unless `givenWay` lets them give way to it.
    const auto clear = [&](const Place& place, bool givenWay) {
        return Clear(place.Rect, keepClear) &&
               ((givenWay && place.Right && place.Rect.X >= GiveWayRoom) || Clear(place.Rect, givingWay));
    };
    const auto corner = [&](bool right, double w, double h) {
        return Place{{right ? room.Right() - w : room.X, bottom - h, w, h}, right};
    };
    // Where it is now, when it is there at its size or nothing at its size is left.
    const auto stays = [&](bool wholeOnly) {
        if (!current) return false;
        const ScreenRect& r = current->Rect;
        const bool inRoom = r.X >= room.X && r.Right() <= room.Right() && r.Y >= room.Y && r.Bottom() <= bottom &&
                            (current->Right ? r.Right() == room.Right() : r.X == room.X);
        const bool whole = r.Width == width && r.Height == height;
        return inRoom && (whole || !wholeOnly) && r.Width >= minWidth && r.Width <= width && r.Height >= minHeight &&
               r.Height <= height && clear(*current, true);
    };
    // A place taken where the giving-way texts met it keeps them giving way while it stays.
    const auto taken = [&](Place place, bool givenWay) {
        place.GivenWay = givenWay && !Clear(place.Rect, givingWay);
        if (current && current->Rect == place.Rect && current->Right == place.Right)
            place.GivenWay = place.GivenWay || current->GivenWay;
        return place;
    };
    std::vector<double> tops;
    for (const ScreenRect& text : keepClear) tops.push_back(std::floor(text.Y - Gap - height));
    for (const ScreenRect& text : givingWay) tops.push_back(std::floor(text.Y - Gap - height));
    std::sort(tops.begin(), tops.end(), std::greater<>());
    // A bottom corner, else where it is now at its size, else at its size higher up a side: the
    // lowest place clear of the texts, each just above a text, its top in the room, else up to riseTo.
    // First among places clear of every text as it lies; then where the giving-way ones give way.
    for (const bool givenWay : {false, true}) {
        for (const bool right : {true, false})
            if (const Place whole = corner(right, width, height); clear(whole, givenWay)) return taken(whole, givenWay);
        if (!givenWay && stays(true)) return current;
        for (const double highest : {room.Y, std::min(room.Y, riseTo.value_or(room.Y))})
            for (const bool right : {true, false})
                for (const double top : tops) {
                    if (top < highest || top + height > bottom) continue;
                    const Place raised{{right ? room.Right() - width : room.X, top, width, height}, right};
                    if (clear(raised, givenWay)) return taken(raised, givenWay);
                }
    }
    if (stays(false)) return current;

    // Smaller: lower (its top under the texts it meets) or narrower (its inner edge beside them).
    std::optional<Place> best;
    const auto consider = [&](const Place& place) {
        if (place.Rect.Width < minWidth || place.Rect.Height < minHeight || !clear(place, true)) return;
        if (!best || place.Rect.Width * place.Rect.Height > best->Rect.Width * best->Rect.Height)
            best = taken(place, true);
    };
    for (const bool right : {true, false}) {
        const Place whole = corner(right, width, height);
        double top = whole.Rect.Y;
        double inner = right ? whole.Rect.X : whole.Rect.Right();
        const auto under = [&](const ScreenRect& text) {
            if (!FrameLabels::Intersect(whole.Rect, text)) return;
            top = std::max(top, text.Bottom() + Gap);
            inner = right ? std::max(inner, text.Right() + Gap) : std::min(inner, text.X - Gap);
        };
        for (const ScreenRect& text : keepClear) under(text);
        if (!clear(whole, true) || !right)
            for (const ScreenRect& text : givingWay) under(text);
        consider(corner(right, width, bottom - top));
        consider(corner(right, right ? whole.Rect.Right() - inner : inner - whole.Rect.X, height));
    }
    return best;
}

}  // namespace vc::core::rendering
