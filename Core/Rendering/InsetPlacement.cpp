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
                                                            std::optional<double> riseTo) {
    width = std::min(width, room.Width);
    height = std::min(height, room.Height);
    if (width < minWidth || height < minHeight) return std::nullopt;
    const double bottom = room.Bottom();
    const auto corner = [&](bool right, double w, double h) {
        return Place{{right ? room.Right() - w : room.X, bottom - h, w, h}, right};
    };
    for (const bool right : {true, false})
        if (const Place whole = corner(right, width, height); Clear(whole.Rect, keepClear)) return whole;
    // Where it is now, when it is there at its size or nothing at its size is left.
    const auto stays = [&](bool wholeOnly) {
        if (!current) return false;
        const ScreenRect& r = current->Rect;
        const bool inRoom = r.X >= room.X && r.Right() <= room.Right() && r.Y >= room.Y && r.Bottom() <= bottom &&
                            (current->Right ? r.Right() == room.Right() : r.X == room.X);
        const bool whole = r.Width == width && r.Height == height;
        return inRoom && (whole || !wholeOnly) && r.Width >= minWidth && r.Width <= width && r.Height >= minHeight &&
               r.Height <= height && Clear(r, keepClear);
    };
    if (stays(true)) return current;
    // At its size higher up a side: the lowest place clear of the texts, each just above a text, its
    // top in the room, else up to riseTo.
    std::vector<double> tops;
    for (const ScreenRect& text : keepClear) tops.push_back(std::floor(text.Y - Gap - height));
    std::sort(tops.begin(), tops.end(), std::greater<>());
    for (const double highest : {room.Y, std::min(room.Y, riseTo.value_or(room.Y))})
        for (const bool right : {true, false})
            for (const double top : tops) {
                if (top < highest || top + height > bottom) continue;
                const Place raised{{right ? room.Right() - width : room.X, top, width, height}, right};
                if (Clear(raised.Rect, keepClear)) return raised;
            }
    if (stays(false)) return current;

    // Smaller: lower (its top under the texts it meets) or narrower (its inner edge beside them).
    std::optional<Place> best;
    const auto consider = [&](const Place& place) {
        if (place.Rect.Width < minWidth || place.Rect.Height < minHeight || !Clear(place.Rect, keepClear)) return;
        if (!best || place.Rect.Width * place.Rect.Height > best->Rect.Width * best->Rect.Height) best = place;
    };
    for (const bool right : {true, false}) {
        const ScreenRect whole = corner(right, width, height).Rect;
        double top = whole.Y;
        double inner = right ? whole.X : whole.Right();
        for (const ScreenRect& text : keepClear) {
            if (!FrameLabels::Intersect(whole, text)) continue;
            top = std::max(top, text.Bottom() + Gap);
            inner = right ? std::max(inner, text.Right() + Gap) : std::min(inner, text.X - Gap);
        }
        consider(corner(right, width, bottom - top));
        consider(corner(right, right ? whole.Right() - inner : inner - whole.X, height));
    }
    return best;
}

}  // namespace vc::core::rendering
