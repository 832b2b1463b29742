/*
 * Describes the settings of the "bos" indicator as a table that ties each member to its key,
 * Spanish label and group, with numeric limits for the bar and tick counts. The equality operator
 * compares two settings objects through this same table. The limits live here, while the defaults
 * are the member initialisers in the header, so a change to one has to be checked against the
 * other.
 */
#include "Core/Indicators/Structure/BosPullbackSettings.h"

namespace vc::core::indicators {

const common::FieldTable<BosPullbackSettings>& BosPullbackSettings::Fields() {
    using T = common::FieldTable<BosPullbackSettings>;
    using S = BosPullbackSettings;
    // Built on the first call and shared by later ones; C++ makes this initialisation thread-safe.
    // Tolerance, untouched bars and extension may be 0, but the pivot sides and the wait need at
    // least 1 bar, and the lookback at least 5.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::LeftBars>(
                "LeftBars",
                {.Label = "Barras a la izquierda del pivote", .Group = "Detección", .Minimum = 1, .Maximum = 30}),
            T::Member<&S::RightBars>(
                "RightBars",
                {.Label = "Barras a la derecha del pivote", .Group = "Detección", .Minimum = 1, .Maximum = 30}),
            T::Member<&S::LookbackBars>(
                "LookbackBars", {.Label = "Barras hacia atrás", .Group = "Detección", .Minimum = 5, .Maximum = 1000}),
            T::Member<&S::TouchTicks>(
                "TouchTicks",
                {.Label = "Tolerancia del toque (ticks)", .Group = "Detección", .Minimum = 0, .Maximum = 100}),
            T::Member<&S::MinUntouchedBars>(
                "MinUntouchedBars",
                {.Label = "Barras mínimas sin tocar", .Group = "Detección", .Minimum = 0, .Maximum = 200}),
            T::Member<&S::MinExtensionTicks>(
                "MinExtensionTicks",
                {.Label = "Extensión mínima (ticks)", .Group = "Detección", .Minimum = 0, .Maximum = 100}),
            T::Member<&S::MaxWaitBars>(
                "MaxWaitBars",
                {.Label = "Barras máximas de espera", .Group = "Detección", .Minimum = 1, .Maximum = 2000}),
            T::Member<&S::ShowDeveloping>("ShowDeveloping",
                                          {.Label = "Mostrar los que aún se forman", .Group = "Visual"}),
            T::Member<&S::ShowPullbackText>("ShowPullbackText",
                                            {.Label = "Mostrar el texto del pullback", .Group = "Visual"}),
            T::Member<&S::ShowTouchCircle>("ShowTouchCircle",
                                           {.Label = "Mostrar el círculo del toque", .Group = "Visual"}),
        });
    return table;
}

}  // namespace vc::core::indicators
