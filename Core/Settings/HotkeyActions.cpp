/*
 * Builds the table of bindable chart actions and derives the drawing tools' ids from their member
 * names. HotkeyStore takes its defaults and its search order from All, while ChartKeyRoute
 * recognises tools by comparing ids with ToolId.
 */
#include "Core/Settings/HotkeyActions.h"

#include "Core/Drawings/DrawingKinds.h"

namespace vc::core::settings {

// Each ASCII capital becomes a lower-case letter with an underscore before it, except at the
// start: a member named TrendLine would give "tool_trend_line". The ids are keys in the hotkey
// file, so renaming a member detaches the bindings saved for it.
std::string HotkeyActions::ToolId(std::optional<drawings::DrawingKind> kind) {
    if (!kind) return std::string(ToolCursor);
    std::string id = "tool_";
    const std::string_view name = drawings::DrawingKinds::MemberName(*kind);
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) id += '_';
            id += static_cast<char>(c - 'A' + 'a');
        } else {
            id += c;
        }
    }
    return id;
}

// The vector is never changed once built, so pointers to its entries stay valid.
const std::vector<HotkeyAction>& HotkeyActions::All() {
    static const std::vector<HotkeyAction> all = [] {
        using S = HotkeySection;
        // HotkeyStore adopts these default keys without a conflict check, so a new one must differ
        // from the others and from the window's fixed shortcuts. An empty text leaves the action
        // unbound.
        std::vector<HotkeyAction> a = {
            {std::string(BuyAtBid), "Comprar: limitada al bid", S::Trading, "W"},
            {std::string(SellAtAsk), "Vender: limitada al ask", S::Trading, "S"},
            {std::string(BuyAtAsk), "Comprar: limitada al ask", S::Trading, "Shift+W"},
            {std::string(SellAtBid), "Vender: limitada al bid", S::Trading, "Shift+S"},
            {std::string(BuyAtMarket), "Comprar: a mercado", S::Trading, ""},
            {std::string(SellAtMarket), "Vender: a mercado", S::Trading, ""},
            {std::string(BreakEven), "Break even (BE)", S::Trading, ""},
            {std::string(CloseAll), "Cerrar posición y cancelar órdenes", S::Trading, "Q"},
            {std::string(CancelOrders), "Cancelar las órdenes pendientes", S::Trading, ""},
            {std::string(ToggleTradingPanel), "Mostrar u ocultar el panel de trading", S::Trading, "T"},
            {std::string(ToolCursor), "Cursor (sin herramienta)", S::Drawing, ""},
        };
        for (drawings::DrawingKind kind : drawings::AllDrawingKinds)
            a.push_back({ToolId(kind), std::string(drawings::DrawingKinds::Label(kind)), S::Drawing, ""});
        a.push_back({std::string(UndoDrawing), "Deshacer el último dibujo", S::Drawing, "Ctrl+Z"});
        a.push_back({std::string(DeleteDrawing), "Borrar el dibujo seleccionado", S::Drawing, "Del"});
        a.push_back({std::string(CancelDrawing), "Cancelar el dibujo en curso", S::Drawing, "Esc"});
        return a;
    }();
    return all;
}

}  // namespace vc::core::settings
