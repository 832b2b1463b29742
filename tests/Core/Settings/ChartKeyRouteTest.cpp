/*
 * Checks what a key pressed on a chart leads to. ChartKeyRoute::Route takes the key's text and
 * where it was typed, and answers with a fixed shortcut, the id of an action bound in the
 * HotkeyStore, or neither. ActionOf then sorts such an id into a trading order, the trading panel,
 * a drawing tool or unknown. Both are tested through tables of examples.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/Settings/ChartKeyRoute.h"
#include "Core/Settings/HotkeyStore.h"

namespace chart_key_route_test {

using vc::core::drawings::DrawingKind;
using vc::core::settings::ChartKeyRoute;
using vc::core::settings::HotkeyStore;
using Fixed = ChartKeyRoute::Fixed;
using Kind = ChartKeyRoute::ActionKind;

// Shortcut and Action are never both set in the table: None together with no action means that the
// key is left alone.
struct RouteCase {
    const char* Gesture;
    bool FromTextBox;
    bool HasLeftPanel;
    Fixed Shortcut;
    std::optional<std::string> Action;
};

TEST(ChartKeyRouteTest, RouteChecksTextBoxesThenFixedShortcutsThenBindings) {
    // The store gets no file, so W and Shift+W rely on the bindings it starts with.
    HotkeyStore hotkeys(std::nullopt);
    // An empty text means the binding was accepted. The Alt+T case depends on it, hence ASSERT.
    ASSERT_EQ(hotkeys.SetSequence("tool_trend_line", "Alt+T"), "");
    // Order decides: Ctrl+N opens a window, yet does nothing from a text box because that check
    // comes first. Z is a fixed shortcut while there is a left panel and otherwise goes on to the
    // bindings.
    const std::vector<RouteCase> cases = {
        {"W", true, true, Fixed::None, std::nullopt},  // typing in a text box never trades
        {"W", false, true, Fixed::None, "buy_at_bid"},
        {"Shift+W", false, false, Fixed::None, "buy_at_ask"},
        {"Z", false, true, Fixed::ToggleLeftPanel, std::nullopt},
        {"Z", false, false, Fixed::None, std::nullopt},  // no left panel: looked up, bound to nothing
        {"Ctrl+N", false, false, Fixed::NewWindow, std::nullopt},
        {"F11", false, true, Fixed::ToggleFullScreen, std::nullopt},
        {"Alt+T", false, true, Fixed::None, "tool_trend_line"},
        {"", false, true, Fixed::None, std::nullopt},  // a modifier alone
        {"Ctrl+N", true, true, Fixed::None, std::nullopt},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(std::string(c.Gesture) + (c.FromTextBox ? " in a text box" : "") +
                     (c.HasLeftPanel ? " with left panel" : ""));
        const auto d = ChartKeyRoute::Route(c.Gesture, c.FromTextBox, c.HasLeftPanel, hotkeys);
        EXPECT_EQ(d.Shortcut, c.Shortcut);
        EXPECT_EQ(d.ActionId, c.Action);
    }
}

TEST(ChartKeyRouteTest, ActionOfKnowsTradingPanelAndToolIds) {
    struct ActionCase {
        const char* Id;
        Kind Expected;
        std::optional<DrawingKind> Tool;
    };
    // The cursor is a tool that draws nothing, so it has no DrawingKind. The "tool_" prefix is not
    // enough: tool_circle names no known kind and is unknown.
    const std::vector<ActionCase> cases = {
        {"buy_at_bid", Kind::TradingOrder, std::nullopt},    {"cancel_orders", Kind::TradingOrder, std::nullopt},
        {"toggle_trading_panel", Kind::ToggleTradingPanel, std::nullopt},
        {"tool_cursor", Kind::Tool, std::nullopt},           {"tool_fib_retracement", Kind::Tool, DrawingKind::FibRetracement},
        {"tool_short", Kind::Tool, DrawingKind::Short},      {"undo_drawing", Kind::Unknown, std::nullopt},
        {"tool_circle", Kind::Unknown, std::nullopt},        {"", Kind::Unknown, std::nullopt},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.Id);
        const auto a = ChartKeyRoute::ActionOf(c.Id);
        EXPECT_EQ(a.Kind, c.Expected);
        EXPECT_EQ(a.Tool, c.Tool);
    }
}

}  // namespace chart_key_route_test
