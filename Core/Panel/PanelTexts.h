#pragma once
// The texts of a trading panel that depend on its session and its orders. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Brokers/Order.h"
#include "Core/Brokers/OrderKind.h"
#include "Core/Brokers/Side.h"
#include "Core/Brokers/TradingSnapshot.h"

namespace vc::core::panel {

class PanelTexts {
public:
    static constexpr std::string_view Sending = "Enviando…";
    static constexpr std::string_view FailedPrefix = "No se pudo: ";
    static constexpr std::string_view Busy = "Hay otra orden en curso: espera a que termine";
    static constexpr std::string_view NoLimitQuote = "Sin cotización todavía: no se puede poner el precio";
    static constexpr std::string_view NoMarketQuote = "Sin cotización todavía: no se puede enviar a mercado";
    static constexpr std::string_view NoSessionForChart =
        "Sin sesión de operativa: elige el destino en el panel de operativa (T)";
    static constexpr std::string_view DisarmedForChart =
        "Envío de órdenes desactivado: actívalo en el panel de operativa (T)";
    // In place of what was said of the exits of a position once it is flat.
    static constexpr std::string_view PositionClosed = "Posición cerrada";

    // The chip's colour: none, simulated, real or paper.
    static std::string_view ChipColor(bool hasSession, bool simulated, bool real) noexcept;
    // "Sin sesión de operativa"; "SIMULADO · <label> · no sale nada al broker" ("REPLAY" with a
    // replay clock); "REAL · <account> · <label>" or "PAPER · …".
    static std::string Title(bool hasSession, bool simulated, bool replay, bool real, std::string_view account,
                             std::string_view label);
    // Added to the position while the broker's position report is away.
    static constexpr std::string_view StalePosition = " · sin confirmar por el bróker (según las ejecuciones)";
    static constexpr std::string_view UnknownPosition =
        " · sin confirmar por el bróker y con ejecuciones que no cuadran: compruébala en el bróker";
    // "Posición: —" (none, or never read and not to be known), "Posición: plana" or "Posición: -2 @
    // 4510,25" (es-ES decimals), StalePosition after it while the broker's position report is away
    // (UnknownPosition when it cannot be known).
    static std::string Position(const brokers::TradingSnapshotPtr& snapshot);
    // An open position named with its side, size and contract, then its result when there is one:
    // "Largo 1 MES @ 6711.75 · Abierto: +4 ticks · +$5.00", "Corto 2 ES @ 6700.00".
    static std::string HeldPosition(std::int32_t quantity, std::string_view contract, double averagePrice,
                                    std::string_view result);
    // Added to the position the program protected once its stop is gone.
    static constexpr std::string_view NoStop = " · sin stop";
    // A session opened on a position the program protected whose stop the broker ended while no
    // session followed it: "La posición de 2 contratos de ESZ6 en IBKR está sin stop: el stop de
    // protección que le puso el programa ya no está (se canceló o venció mientras el panel estaba
    // cerrado)".
    static std::string StopGone(std::string_view broker, std::int32_t position, std::string_view contract);
    // "Abierto: +8 ticks · +$100.00" for the points of one contract times the position.
    static std::string Result(double points, std::int32_t quantity, double tickSize, double pointValue);
    static std::string_view ResultColor(double points) noexcept;

    // "Buy limit 2 @ 5012.25 enviada".
    static std::string LimitSent(brokers::Side side, std::int32_t quantity, double price);
    // "Sell a mercado 1 enviada".
    static std::string MarketSent(brokers::Side side, std::int32_t quantity);
    // "Sell Stop 1 @ 4990.50 enviada".
    static std::string ChartOrderSent(brokers::Side side, brokers::OrderKind kind, std::int32_t quantity,
                                      double price);
    // The close-all question for a signed position.
    static std::string CloseAllQuestion(std::int32_t position);
    // A leg of a filled entry that orders already working stand for: they cover its quantity, so
    // it was not sent again.
    struct CoveredLeg {
        std::string Leg;                  // "SL" or "TP"
        std::vector<std::string> Orders;  // OrderAt of each covering order
    };
    // What the exits of a filled entry came to, by the legs now working ("SL", "TP" in order) and
    // the legs that working orders cover: "Entrada ejecutada: SL colocado; el TP lo cubre la orden
    // Sell limit @ 23947.75 ya activa".
    static std::string ExitsPlaced(const std::vector<std::string>& legs, const std::vector<CoveredLeg>& covered = {});
    // "Se ejecutó el SL y con él se canceló la orden Sell limit @ 23947.75, que cubría el TP" (the
    // orders in the form of OrderAt).
    static std::string CoverCancelled(const std::vector<std::string>& orders, std::string_view stopLeg,
                                      std::string_view coveredLeg);
    // A stop asked at one price while the position's protective stop works at another, which the
    // broker kept: "el SL sigue en 4490.00, el precio del stop que ya protegía la posición (se pidió
    // 4488.00)".
    static std::string StopKept(double kept, double asked);
    // "Sell limit @ 23947.75".
    static std::string OrderAt(const brokers::Order& order);
    // "El BE no puede quedar a menos de 3 ticks de la entrada (offset 2 + 1 tick)".
    static std::string BreakEvenTooClose(std::int32_t offsetTicks);
    // A session that a switch of its window's instrument or traded contract would end.
    struct EndedSession {
        std::string Account;   // "SIMULADO", "DU123", "grupo G"
        std::string Contract;  // what it trades now
        bool Simulated = true;
        brokers::TradingSnapshotPtr Snapshot;
    };
    // None when no session holds a position or an own working order. Otherwise what each holds
    // ("Esta ventana pasará a operar NQ y deja en SIMULADO · MES:" and the position and order lines),
    // what the switch does with it (simulated: the position closed at market and the orders
    // cancelled; at a broker, named by `broker`: they stay there and the window no longer follows
    // them) and the question.
    static std::optional<std::string> SwitchWarning(const std::vector<EndedSession>& ended, std::string_view next,
                                                    std::string_view broker);
    // "0.00" in the invariant culture.
    static std::string Price(double price);
    static std::string_view SideName(brokers::Side side) noexcept;
    static std::string_view KindName(brokers::OrderKind kind) noexcept;
};

}  // namespace vc::core::panel
