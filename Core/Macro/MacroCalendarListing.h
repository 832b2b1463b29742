#pragma once
// What the left panel's calendar list shows for the calendar's state and the three filters: the
// hints (a download not yet done or failed, nothing to show) and the rows, at most 12 upcoming
// events, preceded, when past events are included, by today's earlier ones. The panel lays it out
// with its table builders: a header over the rows, the row tooltip and the dialog on a double click.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Macro/MacroCalendarRow.h"
#include "Core/Macro/MacroEvent.h"

namespace vc::core::common {
class TimeZone;
}

namespace vc::core::macro {

struct MacroCalendarListing {
    static constexpr int MaxUpcoming = 12;
    static constexpr double PastOpacity = 0.6;
    static constexpr std::string_view Columns = "Auto,Auto,*,Auto";
    static constexpr std::array<std::string_view, 4> Titles = {"Hora", "Divisa", "Evento", "Prev. / Ant."};
    static constexpr int RightAlignedColumn = 3;
    static constexpr std::string_view RowTooltip = "Doble clic para ver qué es y cómo suele afectar";

    // In order above the rows; the header and rows follow only when there are rows.
    std::vector<std::string> Hints;
    std::vector<MacroCalendarRow> Rows;

    bool operator==(const MacroCalendarListing&) const = default;

    // Before the first week is held: only "No se pudo descargar el calendario: " and the error, or
    // "Descargando el calendario…" while none failed. Afterwards "Calendario sin actualizar: " and
    // the error when the last refresh failed, then the rows, or "Sin eventos macro (USD/EUR) por
    // ahora" without any. Times are read in the zone; now in epoch seconds.
    static MacroCalendarListing Build(bool loaded, const std::optional<std::string>& lastError,
                                      std::span<const MacroEvent> events, bool highImpactOnly, bool unitedStatesOnly,
                                      bool includePast, const common::TimeZone& zone, double now);
};

}  // namespace vc::core::macro
