/*
 * Holds the panels' colours as hex strings, from which PanelTexts picks those of the session chip
 * and the open result. Roles with equal values, such as Sell and Real, stay separate so that one
 * can change alone.
 */
#pragma once

#include <string_view>

namespace vc::core::panel {

// The colours of every trading panel.
struct PanelPalette {
    static constexpr std::string_view Buy = "#1f6f54";
    static constexpr std::string_view Sell = "#a8433b";
    static constexpr std::string_view BreakEven = "#9a6700";
    static constexpr std::string_view Real = "#a8433b";
    static constexpr std::string_view Simulated = "#1f6feb";
    static constexpr std::string_view Paper = "#9a6700";
    static constexpr std::string_view NoSession = "#696969";
    static constexpr std::string_view Positive = "#3fb950";
    static constexpr std::string_view Negative = "#f85149";
    static constexpr std::string_view Neutral = "#808080";
};

}  // namespace vc::core::panel
