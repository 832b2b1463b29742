/*
 * Builds the Spanish texts of a trading panel and picks the colours of its session chip and open
 * result. The methods work from their arguments alone and keep no state. The order messages share
 * Price and SideName, so prices and sides read alike throughout, and SwitchWarning reuses Position
 * to describe what a session leaves behind.
 */
#include "Core/Panel/PanelTexts.h"

#include <algorithm>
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

// The order of the tests matters: without a session the other flags are ignored, and a simulated
// session is never coloured as real or paper.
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
        // The account is left out here; the closing words say instead that nothing reaches the
        // broker.
        text = replay ? "REPLAY" : "SIMULADO";
        return text.append(Dot).append(label).append(Dot).append("no sale nada al broker");
    }
    text = real ? "REAL" : "PAPER";
    return text.append(Dot).append(account).append(Dot).append(label);
}

std::string PanelTexts::Position(const brokers::TradingSnapshotPtr& snapshot) {
    if (!snapshot) return "Posición: —";
    // A position never read that cannot be known is not shown as flat.
    const bool neverRead = !snapshot->PositionLoaded && snapshot->PositionUnknown;
    // The sign carries the direction: two sold at 5000.25 read "Posición: -2 @ 5000,25", with the
    // Spanish decimal comma.
    std::string text = neverRead ? "Posición: —"
                       : snapshot->PositionQuantity == 0
                           ? "Posición: plana"
                           : "Posición: " + common::FormatInteger(snapshot->PositionQuantity, "+0;-0") + " @ " +
                                 common::FormatNumber(snapshot->AveragePrice, "0.00", common::NumberCulture::Spanish);
    // Unknown outranks stale, so at most one suffix follows the position.
    if (snapshot->PositionUnknown)
        text += UnknownPosition;
    else if (snapshot->PositionStale)
        text += StalePosition;
    return text;
}

// The quantity must not be 0, which would read as "Corto 0"; the sign becomes the word and the
// number is shown without it.
std::string PanelTexts::HeldPosition(std::int32_t quantity, std::string_view contract, double averagePrice,
                                     std::string_view result) {
    std::string text = std::string(quantity > 0 ? "Largo " : "Corto ") + std::to_string(std::abs(quantity)) + " " +
                       std::string(contract) + " @ " + Price(averagePrice);
    if (!result.empty()) text.append(Dot).append(result);
    return text;
}

std::string PanelTexts::StopGone(std::string_view broker, std::int32_t position, std::string_view contract) {
    // Only the size is told, so long and short positions read the same; it also selects the
    // singular or plural.
    const std::int32_t size = position < 0 ? -position : position;
    return "La posición de " + std::to_string(size) + (size == 1 ? " contrato de " : " contratos de ") +
           std::string(contract) + " en " + std::string(broker) +
           " está sin stop: el stop de protección que le puso el programa ya no está (se canceló o venció mientras el "
           "panel estaba cerrado)";
}

std::string PanelTexts::Result(double points, std::int32_t quantity, double tickSize, double pointValue) {
    // The quantity's sign is dropped, so points must already be negative for a loss, on a short as
    // well. Points of -2.5 on a quantity of -2 at 50 per point give 2 × -2.5 × 50 = -250; with a
    // tick of 0.25 that is -10 ticks.
    const double money = std::abs(static_cast<double>(quantity)) * points * pointValue;
    // A tick size of 0 or less shows 0 ticks rather than dividing by it; the money does not depend
    // on it.
    return "Abierto: " + brokers::TradingLines::SignedTicks(tickSize > 0 ? points / tickSize : 0) + std::string(Dot) +
           brokers::Money::Signed(money, "USD", 2);
}

std::string_view PanelTexts::ResultColor(double points) noexcept {
    if (points > 0) return PanelPalette::Positive;
    if (points < 0) return PanelPalette::Negative;
    // Reached by 0 and also by NaN, which fails both comparisons.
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
    // When flat, only the cancellation is announced, so the user is not asked about closing a
    // position that does not exist.
    if (position == 0) return "Se cancelarán las órdenes pendientes.";
    return "Se cerrará a mercado la posición (" + common::FormatInteger(position, "+0;-0") +
           ") y se cancelarán las órdenes pendientes.";
}

namespace {

// "A", "A y B", "A, B y C".
std::string JoinedWithY(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " y " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

// Tells which exits were placed, which are covered by orders already active and which are missing.
// With "SL" placed and "TP" covered by "Sell limit @ 105.00" it reads "Entrada ejecutada: SL
// colocado; el TP lo cubre la orden Sell limit @ 105.00 ya activa".
std::string PanelTexts::ExitsPlaced(const std::vector<std::string>& legs, const std::vector<CoveredLeg>& covered) {
    std::vector<std::string> present = legs;
    // A covered leg counts as present, otherwise the end of the text would ask the user to place
    // it.
    for (const CoveredLeg& c : covered) present.push_back(c.Leg);
    const auto has = [&](std::string_view leg) { return std::find(present.begin(), present.end(), leg) != present.end(); };
    if (present.empty()) return "Entrada ejecutada sin SL ni TP: arrastra los chips SL y TP para colocarlos";
    std::vector<std::string> parts;
    // Two entries are taken to be SL and TP without reading their names; a single one is named as
    // given.
    if (legs.size() >= 2)
        parts.push_back("SL y TP colocados");
    else if (legs.size() == 1)
        parts.push_back(legs.front() + " colocado");
    for (const CoveredLeg& c : covered) {
        const bool one = c.Orders.size() == 1;
        parts.push_back("el " + c.Leg + (one ? " lo cubre la orden " : " lo cubren las órdenes ") + JoinedWithY(c.Orders) +
                        (one ? " ya activa" : " ya activas"));
    }
    std::string text = "Entrada ejecutada: ";
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
    // At most one leg is missing here when the names are SL and TP, because having neither
    // returned earlier.
    for (const std::string_view missing : {std::string_view("SL"), std::string_view("TP")})
        if (!has(missing)) {
            const std::string leg(missing);
            text += ", sin " + leg + " (arrastra el chip " + leg + " para colocarlo)";
        }
    return text;
}

// The number of orders decides both verbs, "se canceló" with "cubría" or "se cancelaron" with
// "cubrían", so they have to change together.
std::string PanelTexts::CoverCancelled(const std::vector<std::string>& orders, std::string_view stopLeg,
                                       std::string_view coveredLeg) {
    const bool one = orders.size() == 1;
    return "Se ejecutó el " + std::string(stopLeg) + " y con él " +
           (one ? "se canceló la orden " : "se cancelaron las órdenes ") + JoinedWithY(orders) +
           (one ? ", que cubría el " : ", que cubrían el ") + std::string(coveredLeg);
}

std::string PanelTexts::StopKept(double kept, double asked) {
    return "el SL sigue en " + Price(kept) + ", el precio del stop que ya protegía la posición (se pidió " +
           Price(asked) + ")";
}

// Every kind other than Stop reads as "limit", a market order included.
std::string PanelTexts::OrderAt(const brokers::Order& order) {
    return std::string(SideName(order.Side)) + (order.Kind == OrderKind::Stop ? " stop" : " limit") + " @ " +
           Price(order.Price);
}

// The minimum distance is the offset plus one tick: an offset of 2 gives 3 ticks.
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
    // Reached only by a value outside the three enumerators; it keeps the function from ending
    // without a result.
    return "Limit";
}

// Lists what each ended session leaves open, then says what becomes of it. No value means nothing
// is left open, so there is nothing to ask.
std::optional<std::string> PanelTexts::SwitchWarning(const std::vector<EndedSession>& ended, std::string_view next,
                                                     std::string_view broker) {
    std::string text;
    bool simulated = false;
    bool real = false;
    for (const EndedSession& session : ended) {
        // A session without a snapshot has nothing to list. Where there is one, its Orders pointer
        // must be set, as it is dereferenced unchecked.
        if (!session.Snapshot) continue;
        std::string lines;
        if (session.Snapshot->PositionQuantity != 0) lines += "\n  · " + Position(session.Snapshot);
        for (const brokers::Order& order : *session.Snapshot->Orders)
            if (!order.External) lines += "\n  · " + order.Description();
        // External orders were skipped above, so a flat session holding only those adds no text
        // and does not set the simulated or real flag.
        if (lines.empty()) continue;
        (session.Simulated ? simulated : real) = true;
        text += (text.empty() ? "" : "\n\n") + std::string("Esta ventana pasará a operar ") + std::string(next) +
                " y deja en " + session.Account + " · " + session.Contract + ":" + lines;
    }
    if (text.empty()) return std::nullopt;
    // Both endings can appear in one warning, since simulated and real sessions may end together
    // and their positions fare differently.
    if (simulated)
        text += "\n\nEs simulado: al cambiar, la posición se cierra a mercado (queda en el diario como cualquier "
                "cierre) y sus órdenes se cancelan.";
    if (real)
        text += "\n\nLa posición y sus órdenes siguen vivas en " + std::string(broker) +
                ": esta ventana dejará de seguirlas.";
    return text + "\n\n¿Cambiar de todos modos?";
}

}  // namespace vc::core::panel
