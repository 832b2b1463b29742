/*
 * Describes the candle-range pattern settings as one table of keys, Spanish labels and groups,
 * covering detection, session, display and alerts. Only the lookback and the reward-to-risk ratio
 * carry numeric limits; the session times are text marked as "time", and the rest are switches.
 * The header's equality operator goes through this table, so a new member needs an entry here to
 * count as a difference.
 */
#include "Core/Indicators/Structure/CrtSettings.h"

namespace vc::core::indicators {

// Returns a reference to a function-local static, so callers share one table that lives until the
// program exits and must not expect a copy of their own.
const common::FieldTable<CrtSettings>& CrtSettings::Fields() {
    using T = common::FieldTable<CrtSettings>;
    using S = CrtSettings;
    // The ratio is reward divided by risk, and its label says the stop is derived from the target:
    // at 1.5, a target 30 ticks away goes with a stop 20 ticks away. The session times are
    // optional strings without limits here, so code reading them has to handle an unset value.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::LookbackBars>(
                "LookbackBars", {.Label = "Velas hacia atrás", .Group = "Detección", .Minimum = 10, .Maximum = 20000}),
            T::Member<&S::RiskRewardRatio>(
                "RiskRewardRatio", {.Label = "Ratio Beneficio:Riesgo (el SL se coloca en base al TP para mantenerlo)",
                                    .Group = "Detección",
                                    .Minimum = 0.1,
                                    .Maximum = 10,
                                    .Step = 0.1}),
            T::Member<&S::TrendOnly>(
                "TrendOnly", {.Label = "Solo patrones a favor de tendencia (al menos 2 de los 3 indicadores de "
                                       "tendencia del HUD de arriba a la derecha); las estadisticas cuentan solo esos",
                              .Group = "Detección"}),
            T::Member<&S::RthStart>("RthStart",
                                    {.Label = "Inicio de RTH para separar las estadísticas (hora de Nueva York)",
                                     .Group = "Sesión",
                                     .TextKind = "time"}),
            T::Member<&S::RthEnd>("RthEnd",
                                  {.Label = "Fin de RTH (hora de Nueva York)", .Group = "Sesión", .TextKind = "time"}),
            T::Member<&S::ShowPending>("ShowPending",
                                       {.Label = "Mostrar patrones pendientes de confirmar", .Group = "Visual"}),
            T::Member<&S::ShowInvalidated>(
                "ShowInvalidated",
                {.Label = "Mantener en el gráfico los patrones invalidados (histórico de qué hubiera pasado)",
                 .Group = "Visual"}),
            T::Member<&S::ShowZones>("ShowZones", {.Label = "Mostrar zonas de riesgo y beneficio", .Group = "Visual"}),
            T::Member<&S::ShowStats>(
                "ShowStats", {.Label = "Mostrar estadísticas (ganados, perdidos, win rate y PnL) abajo a la izquierda",
                              .Group = "Visual"}),
            T::Member<&S::ShowLabels>("ShowLabels", {.Label = "Mostrar etiquetas", .Group = "Visual"}),
            T::Member<&S::AlertOnEntry>("AlertOnEntry",
                                        {.Label = "Avisar al confirmarse la entrada", .Group = "Alertas"}),
        });
    return table;
}

}  // namespace vc::core::indicators
