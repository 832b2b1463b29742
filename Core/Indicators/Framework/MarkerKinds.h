/*
 * Names the marker kinds as compile-time strings and tests whether a text is one of them. IsKnown
 * looks only in All, so a new kind needs both a constant and a place in that list.
 */
#pragma once

#include <array>
#include <string_view>

namespace vc::core::indicators {

// The kinds of marker the chart draws.
struct MarkerKinds {
    static constexpr std::string_view Dot = "dot";
    static constexpr std::string_view Tag = "tag";
    static constexpr std::string_view Text = "text";
    static constexpr std::string_view Label = "label";
    static constexpr std::string_view Arrow = "arrow";
    static constexpr std::string_view Badge = "badge";
    static constexpr std::string_view Check = "check";
    static constexpr std::string_view Bubble = "bubble";
    static constexpr std::string_view Circle = "circle";
    static constexpr std::string_view Outcome = "outcome";

    // Keep the size in step with the names: too small does not compile, too large leaves an empty
    // view at the end, which IsKnown would then accept.
    static constexpr std::array<std::string_view, 10> All = {Dot,   Tag,   Text,   Label,  Arrow,
                                                             Badge, Check, Bubble, Circle, Outcome};

    // Whether the chart draws markers of this kind (exact letter case).
    static constexpr bool IsKnown(std::string_view kind) noexcept {
        for (std::string_view k : All)
            if (k == kind) return true;
        return false;
    }
};

}  // namespace vc::core::indicators
