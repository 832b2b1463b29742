#pragma once
// Where a key pressed in a chart window goes: nowhere (typing in a text box, a modifier alone),
// one of the window's fixed shortcuts (Z for the left panel when the window has one, Ctrl+N, F11),
// or the action the hotkey store binds to the key's gesture text. UI thread.

#include <optional>
#include <string>
#include <string_view>

#include "Core/Drawings/DrawingKind.h"

namespace vc::core::settings {

class HotkeyStore;

class ChartKeyRoute {
public:
    enum class Fixed { None, ToggleLeftPanel, NewWindow, ToggleFullScreen };

    // What a bound action id asks of the window.
    enum class ActionKind { Unknown, TradingOrder, ToggleTradingPanel, Tool };
    struct Action {
        ActionKind Kind = ActionKind::Unknown;
        std::optional<drawings::DrawingKind> Tool;  // for Tool: none is the plain cursor
    };

    struct Decision {
        Fixed Shortcut = Fixed::None;
        std::optional<std::string> ActionId;  // set only when no fixed shortcut took the key
    };

    // The fixed shortcut of a gesture text ("Z", "Ctrl+N", "F11"), none otherwise.
    static Fixed FixedShortcutFor(std::string_view gesture, bool hasLeftPanel);
    static Decision Route(std::string_view gesture, bool fromTextBox, bool hasLeftPanel, const HotkeyStore& hotkeys);
    // The trading ids, "toggle_trading_panel", "tool_cursor" and the drawing tools' ids (first
    // matching kind in declared order); anything else is Unknown.
    static Action ActionOf(std::string_view actionId);
};

}  // namespace vc::core::settings
