#pragma once
// One canonical text for any way of writing a key combination: the modifiers present, in the
// order Ctrl, Alt, Shift, Meta, then the key, joined by "+" ("shift + w" and "W+shift" both give
// "Shift+W").

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace vc::core::settings {

struct KeySequence {
    static constexpr std::array<std::string_view, 4> ModifierOrder = {"Ctrl", "Alt", "Shift", "Meta"};

    // Lower-case alias -> canonical name.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> Aliases = {{
        {"control", "Ctrl"},
        {"ctrl", "Ctrl"},
        {"alt", "Alt"},
        {"shift", "Shift"},
        {"meta", "Meta"},
        {"win", "Meta"},
        {"cmd", "Meta"},
        {"delete", "Del"},
        {"del", "Del"},
        {"escape", "Esc"},
        {"esc", "Esc"},
        {"return", "Enter"},
        {"enter", "Enter"},
    }};
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> SpaceAliases = {{
        {"spacebar", "Space"},
        {"space", "Space"},
    }};

    // The canonical text; empty for a blank or invalid sequence (an empty piece, no key, two keys).
    static std::string Normalize(std::string_view text);
};

}  // namespace vc::core::settings
