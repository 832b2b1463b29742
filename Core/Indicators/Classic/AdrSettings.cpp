/*
 * Describes each average daily range setting once, with its key, its Spanish label, group and
 * tooltip, and its limits. Comparison of two settings objects goes through the same table, so a
 * new member needs an entry here to count in it.
 */
#include "Core/Indicators/Classic/AdrSettings.h"

namespace vc::core::indicators {

const common::FieldTable<AdrSettings>& AdrSettings::Fields() {
    using T = common::FieldTable<AdrSettings>;
    using S = AdrSettings;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The limits describe the intended input, but the computation does not lean on the one
    // for Days: AdrBefore works in 64 bits and yields no average for a count of zero or less,
    // which leaves the day without levels.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Days>("Days", {.Label = "Días para la media",
                                         .Group = "ADR",
                                         .Minimum = 1,
                                         .Maximum = 100,
                                         .Tooltip = "Cuántos días anteriores completos entran en el rango medio."}),
            T::Member<&S::LevelPercent>("LevelPercent",
                                        {.Label = "Niveles (% del ADR desde la apertura)",
                                         .Group = "ADR",
                                         .Minimum = 10,
                                         .Maximum = 300,
                                         .Step = 10,
                                         .Tooltip = "50 = apertura ± la mitad del ADR (un rango medio entero entre los "
                                                    "dos niveles); 100 = apertura ± un ADR."}),
            T::Member<&S::DayStartHourUtc>("DayStartHourUtc",
                                           {.Label = "Hora de inicio del día (UTC)",
                                            .Group = "ADR",
                                            .Minimum = 0,
                                            .Maximum = 23,
                                            .Tooltip = "El día se corta a esta hora UTC. 0 = medianoche UTC."}),
            T::Member<&S::ShowOpen>("ShowOpen", {.Label = "Mostrar la apertura del día", .Group = "Visual"}),
            T::Member<&S::Color>("Color", {.Label = "Color de los niveles", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::LineWidth>("LineWidth",
                                     {.Label = "Grosor de la línea", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
        });
    return table;
}

}  // namespace vc::core::indicators
