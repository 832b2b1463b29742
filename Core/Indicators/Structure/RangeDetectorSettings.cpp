/*
 * Describes the range detector's settings for generic code: each member gets a key, a Spanish
 * label, a group and, where they apply, limits, choices and a tooltip. The groups follow the
 * detector's stages, from the choice of mode and its thresholds through the touch filter to the
 * delta split and the bands. Detect and BuildOverlay read the same members directly and test the
 * choice strings by literal text, so the choices listed here and the comparisons there have to
 * stay in step.
 */
#include "Core/Indicators/Structure/RangeDetectorSettings.h"

namespace vc::core::indicators {

namespace {

// Each string selects one branch in RangeDetectorIndicator::Detect: "candles" uses
// MinCompressedCandles, "adx" uses the ADX length, smoothing, threshold and minimum run, and
// "visual" uses MinCandlesInRange. Settings of the other modes have no effect on the result. A
// string added or respelled here without a matching comparison in Detect would find no zones at
// all, because an unknown mode offers nothing.
constexpr std::string_view DetectionModeChoices[] = {"candles", "adx", "visual"};
// Labels pair with the choices by position, so "visual" at index 2 is shown as "Rango visual".
// Inserting or reordering a choice means doing the same here.
constexpr std::string_view DetectionModeLabels[] = {"Velas", "ADX", "Rango visual"};
// Detect compares only with "wick" and treats anything else as "close". For a zone with its top at
// 110, a candle with a high of 111 and a close of 109 breaks it under "wick" and leaves it in
// force under "close".
constexpr std::string_view InvalidationChoices[] = {"close", "wick"};
// Paired by position with InvalidationChoices, so both arrays need the same length and order.
constexpr std::string_view InvalidationLabels[] = {"Rotura por cierre", "Rotura por mecha"};

}  // namespace

// Entries name their member through a template argument, so the compiler checks that it exists,
// while the key beside it is plain text that nothing ties to the member's name. Changing a key
// changes the name under which the value is known outside the struct, even though the code still
// compiles.
const common::FieldTable<RangeDetectorSettings>& RangeDetectorSettings::Fields() {
    using T = common::FieldTable<RangeDetectorSettings>;
    using S = RangeDetectorSettings;
    // Built once, on the first call; the choice arrays above have static storage, so they last as
    // long as the table that refers to them. Several limits reflect the detector's arithmetic.
    // MinFavourableTouches may be 0 because every zone then passes, while ImpulseLookback starts
    // at 1 because 0 would compare a candle with itself and give no direction. The band distances
    // are multiples of the zone's height: for a zone of 100 to 110, a distance of 0.5 puts the
    // lines at 115 and 95.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::DetectionMode>(
                "DetectionMode",
                {.Label = "Tipo de consolidación",
                 .Group = "Zonas de consolidación",
                 .Choices = DetectionModeChoices,
                 .ChoiceLabels = DetectionModeLabels,
                 .Tooltip = "Cómo se detecta el rango: por velas pequeñas y comprimidas, por ADX bajo (tendencia "
                            "débil) o por un rango en el que el precio se mantiene un mínimo de velas."}),
            T::Member<&S::ShowLastZones>("ShowLastZones",
                                         {.Label = "Mostrar las últimas",
                                          .Group = "Zonas de consolidación",
                                          .Minimum = 1,
                                          .Maximum = 50,
                                          .Tooltip = "Número de zonas más recientes que se dibujan en el gráfico."}),
            T::Member<&S::Invalidation>(
                "Invalidation",
                {.Label = "Invalidación",
                 .Group = "Zonas de consolidación",
                 .Choices = InvalidationChoices,
                 .ChoiceLabels = InvalidationLabels,
                 .Tooltip = "Cuándo deja de extenderse la zona: con rotura por mecha, en cuanto cualquier mecha sale "
                            "del rango; con rotura por cierre, cuando una vela cierra fuera."}),
            T::Member<&S::MergeOverlap>("MergeOverlap", {.Label = "Fusionar zonas solapadas",
                                                         .Group = "Zonas de consolidación",
                                                         .Tooltip = "Si una zona nueva se solapa en precio con la zona "
                                                                    "activa, se amplía esa en lugar de crear otra."}),
            T::Member<&S::MinCompressedCandles>(
                "MinCompressedCandles",
                {.Label = "Velas comprimidas mínimas",
                 .Group = "Velas",
                 .Minimum = 1,
                 .Maximum = 10,
                 .Tooltip = "Velas seguidas con cuerpo pequeño (menos de la mitad de su rango) y rango menor que el "
                            "ATR(4) necesarias para confirmar la consolidación."}),
            T::Member<&S::MinLowAdxCandles>(
                "MinLowAdxCandles",
                {.Label = "Velas mínimas con ADX bajo",
                 .Group = "ADX",
                 .Minimum = 1,
                 .Maximum = 10,
                 .Tooltip =
                     "Velas seguidas con el ADX por debajo del umbral necesarias para confirmar la consolidación."}),
            T::Member<&S::AdxLength>(
                "AdxLength",
                {.Label = "Periodo del ADX",
                 .Group = "ADX",
                 .Minimum = 2,
                 .Maximum = 100,
                 .Tooltip = "Periodo de los indicadores direccionales (+DI y -DI) con los que se calcula el ADX."}),
            T::Member<&S::AdxSmoothing>("AdxSmoothing", {.Label = "Suavizado del ADX",
                                                         .Group = "ADX",
                                                         .Minimum = 2,
                                                         .Maximum = 100,
                                                         .Tooltip = "Periodo de suavizado del ADX."}),
            T::Member<&S::AdxThreshold>(
                "AdxThreshold",
                {.Label = "Umbral del ADX",
                 .Group = "ADX",
                 .Minimum = 1,
                 .Maximum = 100,
                 .Tooltip = "Por debajo de este valor del ADX el mercado se considera en consolidación."}),
            T::Member<&S::MinCandlesInRange>(
                "MinCandlesInRange",
                {.Label = "Velas mínimas dentro del rango",
                 .Group = "Rango visual",
                 .Minimum = 1,
                 .Maximum = 500,
                 .Tooltip =
                     "Velas seguidas que deben mantenerse dentro del máximo y mínimo del rango para confirmarlo."}),
            T::Member<&S::MinFavourableTouches>(
                "MinFavourableTouches",
                {.Label = "Toques mínimos a favor",
                 .Group = "Validación",
                 .Minimum = 0,
                 .Maximum = 10,
                 .Tooltip = "Una zona solo es válida si el precio toca al menos este número de veces el lado a favor "
                            "del impulso previo: el techo si venía subiendo, el suelo si venía bajando. Dos velas "
                            "seguidas pegadas al nivel cuentan como un solo toque. 0 desactiva el filtro."}),
            T::Member<&S::TouchTolerancePercent>(
                "TouchTolerancePercent",
                {.Label = "Tolerancia del toque (% de la altura)",
                 .Group = "Validación",
                 .Minimum = 0,
                 .Maximum = 50,
                 .Step = 1,
                 .Tooltip = "Una vela toca el extremo si su máximo (o mínimo) queda a esta distancia, como porcentaje "
                            "de la altura de la zona, del techo (o del suelo) o más allá."}),
            T::Member<&S::ImpulseLookback>(
                "ImpulseLookback", {.Label = "Velas para medir el impulso previo",
                                    .Group = "Validación",
                                    .Minimum = 1,
                                    .Maximum = 100,
                                    .Tooltip = "La dirección del impulso es el signo de cierre de la primera vela de "
                                               "la zona menos cierre de esta cantidad de velas antes: si es positivo "
                                               "se cuentan toques en el techo y si es negativo en el suelo."}),
            T::Member<&S::ShowDelta>(
                "ShowDelta",
                {.Label = "Reparto del delta",
                 .Group = "Delta",
                 .Tooltip =
                     "Reparte la caja entre compras (abajo) y ventas (arriba) según el volumen negociado dentro de la "
                     "zona, con el bid/ask real de cada nivel del footprint. Las velas sin footprint no cuentan."}),
            T::Member<&S::ShowDeltaPercent>(
                "ShowDeltaPercent", {.Label = "Mostrar los porcentajes",
                                     .Group = "Delta",
                                     .Tooltip = "Escribe el porcentaje de compras y de ventas dentro de la caja."}),
            T::Member<&S::BullColor>("BullColor",
                                     {.Label = "Color de las compras", .Group = "Delta", .TextKind = "color"}),
            T::Member<&S::BearColor>("BearColor",
                                     {.Label = "Color de las ventas", .Group = "Delta", .TextKind = "color"}),
            T::Member<&S::ZoneColor>(
                "ZoneColor", {.Label = "Color de la zona",
                              .Group = "Visual",
                              .TextKind = "color",
                              .Tooltip = "Color de la caja cuando no se reparte el delta o aún no hay volumen."}),
            T::Member<&S::ShowBands>(
                "ShowBands",
                {.Label = "Bandas de desviación",
                 .Group = "Bandas",
                 .Tooltip = "Dibuja líneas por encima y por debajo de la zona a una distancia múltiplo de su altura."}),
            T::Member<&S::ShowBand1>("ShowBand1",
                                     {.Label = "Banda 1", .Group = "Bandas", .Tooltip = "Muestra la primera banda."}),
            T::Member<&S::Band1Distance>("Band1Distance", {.Label = "Distancia de la banda 1 (x altura)",
                                                           .Group = "Bandas",
                                                           .Minimum = 0.1,
                                                           .Maximum = 20,
                                                           .Step = 0.1}),
            T::Member<&S::ShowBand2>("ShowBand2",
                                     {.Label = "Banda 2", .Group = "Bandas", .Tooltip = "Muestra la segunda banda."}),
            T::Member<&S::Band2Distance>("Band2Distance", {.Label = "Distancia de la banda 2 (x altura)",
                                                           .Group = "Bandas",
                                                           .Minimum = 0.1,
                                                           .Maximum = 20,
                                                           .Step = 0.1}),
        });
    // Every caller gets the same table, and the reference remains valid for the rest of the
    // program.
    return table;
}

}  // namespace vc::core::indicators
