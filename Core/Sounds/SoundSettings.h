#pragma once
// The sound chosen for each trading event: an immutable map from event key to sound identifier,
// compared by content.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vc::core::sounds {

class SoundSettings {
public:
    struct Event {
        std::string_view Key;
        std::string_view Label;
        std::string_view DefaultSound;
    };

    // The trading events in their declared order.
    static constexpr std::array<Event, 8> Events = {{
        {"order_placed", "Orden colocada", "builtin:Pulso"},
        {"position_opened", "Posición abierta", "builtin:Ascendente"},
        {"position_closed", "Posición cerrada (manual)", "builtin:Descendente"},
        {"position_closed_by_target", "Posición cerrada por objetivo (TP)", "builtin:Exito"},
        {"position_closed_by_stop", "Posición cerrada por stop (SL)", "builtin:Fallo"},
        {"order_cancelled", "Orden cancelada", "builtin:Cancelación"},
        {"line_alarm", "Alarma de línea", "builtin:Campana"},
        {"crt_entry", "Entrada CRT confirmada", "builtin:Alerta"},
    }};

    using Entries = std::vector<std::pair<std::string, std::string>>;

    // The default settings: every event with its default sound.
    SoundSettings();
    explicit SoundSettings(Entries entries) : entries_(std::move(entries)) {}

    // Every trading event in declared order; a missing, empty or blank sound takes the default.
    SoundSettings Completed() const;

    // The event's sound; "none" when the map has no entry.
    std::string For(std::string_view eventKey) const;

    // A copy with the event's sound set (added at the end when the map has no entry for it).
    SoundSettings With(std::string_view eventKey, std::string sound) const;

    const Entries& Items() const noexcept { return entries_; }

    // Same keys with the same sounds, whatever the order.
    bool operator==(const SoundSettings& other) const;

private:
    const std::string* Find(std::string_view key) const noexcept;

    Entries entries_;
};

}  // namespace vc::core::sounds
