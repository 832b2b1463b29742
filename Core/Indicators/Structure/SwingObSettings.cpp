/*
 * Describes the swing order-block settings as a table that ties members to string keys, Spanish
 * labels, display groups and, for the numbers, limits and steps. Fields creates it once and
 * returns the same instance from then on. SwingObIndicator reads the members directly and doesn't
 * check them against these limits, so a change here alters what the table declares, not how the
 * detection treats a value.
 */
#include "Core/Indicators/Structure/SwingObSettings.h"

namespace vc::core::indicators {

// The table is a function-local static, so its construction is thread-safe and the returned
// reference stays valid between calls. Callers share it and must not keep it past the end of the
// program's static lifetime.
const common::FieldTable<SwingObSettings>& SwingObSettings::Fields() {
    using T = common::FieldTable<SwingObSettings>;
    using S = SwingObSettings;
    // The two wick limits are fractions of the candle's range, from 0 to 1, not percentages as in
    // StrongObSettings. Some entries depend on others: FreshExtremeLookback matters only while
    // RequireFreshExtreme is on, whereas PowerThreshold still picks the label colour when
    // OnlyPowerObs is off. At the lowest OpacityScale, 0.05, even an alpha of 204 scales to about
    // 10 and ends at the indicator's floor of 12.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::MinObSizeTicks>(
                "MinObSizeTicks",
                {.Label = "Tamaño mínimo del OB (ticks)", .Group = "Detección", .Minimum = 1, .Maximum = 200}),
            T::Member<&S::MaxOppositeWickFirstSwing>("MaxOppositeWickFirstSwing",
                                                     {.Label = "Mecha contraria máx. (primer swing)",
                                                      .Group = "Detección",
                                                      .Minimum = 0,
                                                      .Maximum = 1,
                                                      .Step = 0.05}),
            T::Member<&S::MaxOppositeWickLastSwing>("MaxOppositeWickLastSwing",
                                                    {.Label = "Mecha contraria máx. (último swing)",
                                                     .Group = "Detección",
                                                     .Minimum = 0,
                                                     .Maximum = 1,
                                                     .Step = 0.05}),
            T::Member<&S::DetectHidden>("DetectHidden", {.Label = "Detectar OB ocultos (HOB)", .Group = "Detección"}),
            T::Member<&S::OnlyPowerObs>("OnlyPowerObs",
                                        {.Label = "Solo OB con potencia suficiente", .Group = "Potencia"}),
            T::Member<&S::PowerThreshold>(
                "PowerThreshold",
                {.Label = "Potencia mínima", .Group = "Potencia", .Minimum = 0, .Maximum = 50, .Step = 0.5}),
            T::Member<&S::InternalSwingLeftRight>(
                "InternalSwingLeftRight",
                {.Label = "Barras a cada lado del swing interno", .Group = "Detección", .Minimum = 1, .Maximum = 20}),
            T::Member<&S::MaxBarsAfterOb>(
                "MaxBarsAfterOb",
                {.Label = "Barras máximas tras el OB", .Group = "Detección", .Minimum = 1, .Maximum = 200}),
            T::Member<&S::RequireFreshExtreme>("RequireFreshExtreme",
                                               {.Label = "Exigir un extremo reciente", .Group = "Detección"}),
            T::Member<&S::FreshExtremeLookback>(
                "FreshExtremeLookback",
                {.Label = "Barras para el extremo reciente", .Group = "Detección", .Minimum = 1, .Maximum = 1000}),
            T::Member<&S::HighlightWithBos>("HighlightWithBos",
                                            {.Label = "Resaltar SuperOB (con BOS)", .Group = "Visual"}),
            T::Member<&S::ShowPowerLabels>("ShowPowerLabels", {.Label = "Mostrar la potencia", .Group = "Visual"}),
            T::Member<&S::OpacityScale>("OpacityScale", {.Label = "Opacidad (1,0 = aspecto de referencia)",
                                                         .Group = "Visual",
                                                         .Minimum = 0.05,
                                                         .Maximum = 1,
                                                         .Step = 0.05}),
        });
    return table;
}

}  // namespace vc::core::indicators
