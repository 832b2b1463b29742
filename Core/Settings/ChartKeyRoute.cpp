/*
 * Decides in two stages what a key press in a chart means. Route yields a fixed window shortcut or
 * a bound action id, and ActionOf sorts an id into the kind of work it asks for. Nothing is
 * carried out or remembered here; callers get plain values to act on.
 */
#include "Core/Settings/ChartKeyRoute.h"

#include <array>

#include "Core/Settings/HotkeyActions.h"
#include "Core/Settings/HotkeyStore.h"

namespace vc::core::settings {

ChartKeyRoute::Fixed ChartKeyRoute::FixedShortcutFor(std::string_view gesture, bool hasLeftPanel) {
    if (gesture == "Z" && hasLeftPanel) return Fixed::ToggleLeftPanel;
    if (gesture == "Ctrl+N") return Fixed::NewWindow;
    if (gesture == "F11") return Fixed::ToggleFullScreen;
    return Fixed::None;
}

ChartKeyRoute::Decision ChartKeyRoute::Route(std::string_view gesture, bool fromTextBox, bool hasLeftPanel,
                                             const HotkeyStore& hotkeys) {
    Decision decision;
    if (fromTextBox || gesture.empty()) return decision;
    decision.Shortcut = FixedShortcutFor(gesture, hasLeftPanel);
    // The store is asked only when no fixed shortcut took the key, so "Z" gets here in a window
    // without a left panel.
    if (decision.Shortcut == Fixed::None) decision.ActionId = hotkeys.ActionFor(gesture);
    return decision;
}

ChartKeyRoute::Action ChartKeyRoute::ActionOf(std::string_view id) {
    using A = HotkeyActions;
    static constexpr std::array<std::string_view, 9> trading = {
        A::BuyAtBid,    A::SellAtAsk, A::BuyAtAsk,     A::SellAtBid,    A::BuyAtMarket,
        A::SellAtMarket, A::BreakEven, A::CloseAll,     A::CancelOrders,
    };
    for (std::string_view t : trading)
        if (id == t) return {ActionKind::TradingOrder, std::nullopt};
    if (id == A::ToggleTradingPanel) return {ActionKind::ToggleTradingPanel, std::nullopt};
    if (id == A::ToolCursor) return {ActionKind::Tool, std::nullopt};
    // Ids are rebuilt with ToolId, the same function that fills the action table, so the two
    // cannot disagree.
    for (const drawings::DrawingKind kind : drawings::AllDrawingKinds)
        if (A::ToolId(kind) == id) return {ActionKind::Tool, kind};
    return {};
}

}  // namespace vc::core::settings
