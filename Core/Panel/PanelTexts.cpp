#include "Core/Panel/PanelTexts.h"

#include <cmath>

#include "Core/Brokers/Money.h"
#include "Core/Brokers/TradingLines.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Panel/PanelPalette.h"

namespace vc::core::panel {

using brokers::OrderKind;
using brokers::Side;

namespace {
constexpr std::string_view Dot = " · ";
}

std::string_view PanelTexts::ChipColor(bool hasSession, bool simulated, bool real) noexcept {
    if (!hasSession) return PanelPalette::NoSession;
    if (simulated) return PanelPalette::Simulated;
    return real ? PanelPalette::Real : PanelPalette::Paper;
}

std::string PanelTexts::Title(bool hasSession, bool simulated, bool replay, bool real, std::string_view account,
                              std::string_view label) {
    if (!hasSession) return "Sin sesión de operativa";
    std::string text;
    if (simulated) {
        text = replay ? "REPLAY" : "SIMULADO";
        return text.append(Dot).append(label).append(Dot).append("no sale nada al broker");
    }
    text = real ? "REAL" : "PAPER";
    return text.append(Dot).append(account).append(Dot).append(label);
}

std::string PanelTexts::Position(const brokers::TradingSnapshotPtr& snapshot) {
    if (!snapshot) return "Posición: —";
    if (snapshot->PositionQuantity == 0) return "Posición: plana";
    return "Posición: " + common::FormatInteger(snapshot->PositionQuantity, "+0;-0") + " @ " +
           common::FormatNumber(snapshot->AveragePrice, "0.00", common::NumberCulture::Spanish);
}

std::string PanelTexts::Result(double points, std::int32_t quantity, double tickSize, double pointValue) {
    const double money = std::abs(static_cast<double>(quantity)) * points * pointValue;
    return "Abierto: " + brokers::TradingLines::SignedTicks(tickSize > 0 ? points / tickSize : 0) + std::string(Dot) +
           brokers::Money::Signed(money, "USD", 2);
}

std::string_view PanelTexts::ResultColor(double points) noexcept {
    if (points > 0) return PanelPalette::Positive;
    if (points < 0) return PanelPalette::Negative;
    return PanelPalette::Neutral;
}

std::string PanelTexts::LimitSent(Side side, std::int32_t quantity, double price) {
    return std::string(SideName(side)) + " limit " + std::to_string(quantity) + " @ " + Price(price) + " enviada";
}

std::string PanelTexts::MarketSent(Side side, std::int32_t quantity) {
    return std::string(SideName(side)) + " a mercado " + std::to_string(quantity) + " enviada";
}

std::string PanelTexts::ChartOrderSent(Side side, OrderKind kind, std::int32_t quantity, double price) {
    return std::string(SideName(side)) + " " + std::string(KindName(kind)) + " " + std::to_string(quantity) + " @ " +
           Price(price) + " enviada";
}

std::string PanelTexts::CloseAllQuestion(std::int32_t position) {
    if (position == 0) return "Se cancelarán las órdenes pendientes.";
    return "Se cerrará a mercado la posición (" + common::FormatInteger(position, "+0;-0") +
           ") y se cancelarán las órdenes pendientes.";
}

std::string PanelTexts::ExitsPlaced(const std::vector<std::string>& legs) {
    if (legs.size() >= 2) return "Entrada ejecutada: SL y TP colocados";
    if (legs.empty()) return "Entrada ejecutada sin SL ni TP: arrastra los chips SL y TP para colocarlos";
    const std::string missing = legs.front() == "SL" ? "TP" : "SL";
    return "Entrada ejecutada: " + legs.front() + " colocado, sin " + missing + " (arrastra el chip " + missing +
           " para colocarlo)";
}

std::string PanelTexts::BreakEvenTooClose(std::int32_t offsetTicks) {
    return "El BE no puede quedar a menos de " + std::to_string(offsetTicks + 1) + " ticks de la entrada (offset " +
           std::to_string(offsetTicks) + " + 1 tick)";
}

std::string PanelTexts::Price(double price) { return common::FormatNumber(price, "0.00"); }

std::string_view PanelTexts::SideName(Side side) noexcept { return side == Side::Buy ? "Buy" : "Sell"; }

std::string_view PanelTexts::KindName(OrderKind kind) noexcept {
    switch (kind) {
        case OrderKind::Limit: return "Limit";
        case OrderKind::Stop: return "Stop";
        case OrderKind::Market: return "Market";
    }
    return "Limit";
}

}  // namespace vc::core::panel
