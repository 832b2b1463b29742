#pragma once
// The fixed table of chart actions that can be bound to keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Drawings/DrawingKind.h"
#include "Core/Settings/HotkeyAction.h"

namespace vc::core::settings {

struct HotkeyActions {
    static constexpr std::string_view BuyAtBid = "buy_at_bid";
    static constexpr std::string_view SellAtAsk = "sell_at_ask";
    static constexpr std::string_view BuyAtAsk = "buy_at_ask";
    static constexpr std::string_view SellAtBid = "sell_at_bid";
    static constexpr std::string_view BuyAtMarket = "buy_at_market";
    static constexpr std::string_view SellAtMarket = "sell_at_market";
    static constexpr std::string_view BreakEven = "break_even";
    static constexpr std::string_view CloseAll = "close_all";
    static constexpr std::string_view CancelOrders = "cancel_orders";
    static constexpr std::string_view ToggleTradingPanel = "toggle_trading_panel";
    static constexpr std::string_view ToolCursor = "tool_cursor";
    static constexpr std::string_view UndoDrawing = "undo_drawing";
    static constexpr std::string_view DeleteDrawing = "delete_drawing";
    static constexpr std::string_view CancelDrawing = "cancel_drawing";

    // The twenty-two actions in table order, built once.
    static const std::vector<HotkeyAction>& All();

    // "tool_cursor" for no kind; "tool_" and the kind's member name in snake case otherwise.
    static std::string ToolId(std::optional<drawings::DrawingKind> kind);
};

}  // namespace vc::core::settings
