#pragma once
// The trading events that can sound, with their labels and default sounds, and the forms of a
// sound choice: "none", "builtin:" + catalogue name, "windows:" + file name, "file:" + path.

#include <array>
#include <string_view>

namespace vc::core::sounds {

struct SoundEvents {
    static constexpr std::string_view NoSound = "none";
    static constexpr std::string_view BuiltinPrefix = "builtin:";
    static constexpr std::string_view WindowsPrefix = "windows:";
    static constexpr std::string_view FilePrefix = "file:";

    static constexpr std::string_view OrderPlaced = "order_placed";
    static constexpr std::string_view PositionOpened = "position_opened";
    static constexpr std::string_view PositionClosed = "position_closed";
    static constexpr std::string_view PositionClosedByTarget = "position_closed_by_target";
    static constexpr std::string_view PositionClosedByStop = "position_closed_by_stop";
    static constexpr std::string_view OrderCancelled = "order_cancelled";
    static constexpr std::string_view LineAlarm = "line_alarm";
    static constexpr std::string_view CrtEntry = "crt_entry";

    struct Event {
        std::string_view Key;
        std::string_view Label;
        std::string_view DefaultSound;
    };

    // Every event in the order the preferences list them, with its label and default choice.
    static constexpr std::array<Event, 8> Events = {{
        {OrderPlaced, "Orden colocada", "builtin:Pulso"},
        {PositionOpened, "Posición abierta", "builtin:Ascendente"},
        {PositionClosed, "Posición cerrada (manual)", "builtin:Descendente"},
        {PositionClosedByTarget, "Posición cerrada por objetivo (TP)", "builtin:Exito"},
        {PositionClosedByStop, "Posición cerrada por stop (SL)", "builtin:Fallo"},
        {OrderCancelled, "Orden cancelada", "builtin:Cancelación"},
        {LineAlarm, "Alarma de línea", "builtin:Campana"},
        {CrtEntry, "Entrada CRT confirmada", "builtin:Alerta"},
    }};

    // The event of a key (compared exactly); null for a key that is no event.
    static constexpr const Event* Find(std::string_view key) noexcept {
        for (const Event& e : Events)
            if (e.Key == key) return &e;
        return nullptr;
    }
};

}  // namespace vc::core::sounds
