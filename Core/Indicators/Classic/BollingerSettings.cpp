/*
 * Builds the one table that ties each Bollinger setting to its text key, label, group and limits;
 * BollingerSettings::operator== compares through the same table, so each entry here counts towards
 * equality.
 */
#include "Core/Indicators/Classic/BollingerSettings.h"

namespace vc::core::indicators {

const common::FieldTable<BollingerSettings>& BollingerSettings::Fields() {
    using T = common::FieldTable<BollingerSettings>;
    using S = BollingerSettings;
    // Built on the first call and shared by reference afterwards, with thread-safe initialisation.
    // The minimum Period of 2 matches the floor that BollingerIndicator::Bands applies itself;
    // change one and the other should follow, or the dialog would offer a period that the
    // computation replaces. OnlyWhenRanging and ShowMiddle are switches and carry no limits.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::Period>("Period",
                                  {.Label = "Periodos de la media", .Group = "Bandas", .Minimum = 2, .Maximum = 1000}),
            T::Member<&S::Multiplier>("Multiplier", {.Label = "Amplitud (desviaciones tipicas)",
                                                     .Group = "Bandas",
                                                     .Minimum = 0.1,
                                                     .Maximum = 10,
                                                     .Step = 0.1}),
            T::Member<&S::OnlyWhenRanging>(
                "OnlyWhenRanging",
                {.Label = "Solo en rango (2 de 3 temporalidades del HUD en rango)", .Group = "Bandas"}),
            T::Member<&S::ShowMiddle>("ShowMiddle", {.Label = "Mostrar la media", .Group = "Visual"}),
            T::Member<&S::BandColor>("BandColor",
                                     {.Label = "Color de las bandas", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::MiddleColor>("MiddleColor",
                                       {.Label = "Color de la media", .Group = "Visual", .TextKind = "color"}),
            T::Member<&S::LineWidth>("LineWidth",
                                     {.Label = "Grosor de las lineas", .Group = "Visual", .Minimum = 1, .Maximum = 6}),
        });
    return table;
}

}  // namespace vc::core::indicators
