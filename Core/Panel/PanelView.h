#pragma once
// Everything a trading panel shows that its session decides, recomputed by each refresh.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vc::core::panel {

struct OrderRowView {
    std::int32_t OrderId = 0;
    std::string Description;
    bool Cancelable = false;     // has a "✕" (not an external order)
    bool CancelEnabled = false;  // armed and not busy

    bool operator==(const OrderRowView&) const = default;
};

struct PanelView {
    std::string ChipColor = "#696969";
    std::string Title = "Sin sesión de operativa";
    bool ToggleEnabled = false;
    bool ToggleChecked = false;
    std::string ToggleText = "Envío de órdenes: DESACTIVADO";
    std::optional<std::string> ToggleBackground;
    std::int32_t ContractsMaximum = 5;
    bool TradeEnabled = false;      // the six trade buttons
    bool BreakEvenEnabled = false;  // and close-all
    bool OffsetError = false;       // both break-even boxes in the negative colour
    std::string Position = "Posición: —";
    std::string Result;
    std::string ResultColor = "#808080";
    std::vector<OrderRowView> Orders;  // empty: "Sin órdenes pendientes"
    std::string Message;

    bool operator==(const PanelView&) const = default;
};

}  // namespace vc::core::panel
