/*
 * Describes the absorption settings to the generic field-table code: each entry ties a struct
 * member to its text key, its label and group and, for the numbers, a minimum and maximum. The
 * table is built once and shared by its callers, and the struct's operator== compares through it,
 * so this one list decides what counts as a setting.
 */
#include "Core/Indicators/OrderFlow/AbsorptionSettings.h"

namespace vc::core::indicators {

// A new member needs an entry here as well: operator== asks this table, so a member without one
// would not count when two settings are compared.
const common::FieldTable<AbsorptionSettings>& AbsorptionSettings::Fields() {
    using T = common::FieldTable<AbsorptionSettings>;
    using S = AbsorptionSettings;
    // The function-local static is built on the first call, exactly once even when several threads
    // arrive together. EffortAverageBars starts at 1 so that the averaging window holds at least
    // the judged candle. MinEffortVsAveragePercent may pass 100 because it is measured against an
    // average: 1000 stands for ten times it.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::WickPercent>(
                "WickPercent",
                {.Label = "Mecha dominante mínima (%)", .Group = "Mechas", .Minimum = 1, .Maximum = 100}),
            T::Member<&S::MinWickSizePercent>(
                "MinWickSizePercent",
                {.Label = "Tamaño mínimo de la mecha (% de la vela)", .Group = "Mechas", .Minimum = 0, .Maximum = 100}),
            T::Member<&S::DetectEffortResult>(
                "DetectEffortResult", {.Label = "Detectar esfuerzo/resultado (ABS)", .Group = "Esfuerzo/resultado"}),
            T::Member<&S::EffortThresholdPercent>(
                "EffortThresholdPercent",
                {.Label = "Umbral de esfuerzo (%)", .Group = "Esfuerzo/resultado", .Minimum = 0, .Maximum = 100}),
            T::Member<&S::ResultThresholdPercent>(
                "ResultThresholdPercent",
                {.Label = "Umbral de resultado (%)", .Group = "Esfuerzo/resultado", .Minimum = 0, .Maximum = 100}),
            T::Member<&S::MinEffortVsAveragePercent>("MinEffortVsAveragePercent",
                                                     {.Label = "Esfuerzo mínimo frente a la media (%)",
                                                      .Group = "Esfuerzo/resultado",
                                                      .Minimum = 0,
                                                      .Maximum = 1000}),
            T::Member<&S::EffortAverageBars>("EffortAverageBars", {.Label = "Velas para la media de esfuerzo",
                                                                   .Group = "Esfuerzo/resultado",
                                                                   .Minimum = 1,
                                                                   .Maximum = 500}),
            T::Member<&S::ShowWickLabels>("ShowWickLabels", {.Label = "Etiquetas de mecha", .Group = "Visual"}),
            T::Member<&S::ShowEffortLabels>("ShowEffortLabels",
                                            {.Label = "Etiquetas de esfuerzo/resultado", .Group = "Visual"}),
            T::Member<&S::LabelFontSize>("LabelFontSize",
                                         {.Label = "Tamaño de letra", .Group = "Visual", .Minimum = 6, .Maximum = 24}),
            T::Member<&S::LabelOffsetPx>(
                "LabelOffsetPx",
                {.Label = "Separación de las etiquetas (px)", .Group = "Visual", .Minimum = -50, .Maximum = 50}),
        });
    return table;
}

}  // namespace vc::core::indicators
