/*
 * Holds the strategy settings to working limits and gives them a hash, a readable text and a table
 * of editable fields. Hash and ToString name no setting themselves: both walk the table that
 * Fields builds, read each value through the entry's Get and branch on its type. A setting added
 * to the table is therefore hashed and printed with no further edit, while one left out of it is
 * missing from both. Normalized stands apart, naming the fields it limits one by one, and neither
 * of the other two calls it.
 */
#include "Core/RangeStrategy/RangeStrategySettings.h"

#include <algorithm>
#include <functional>
#include <variant>

#include "Core/Common/NumberFormat.h"

namespace vc::core::rangestrategy {

// Works on a copy, so the object it is called on keeps its values. Settings not named here, such
// as ImpulseCandles and StopPercentOfRange, pass through unchanged. The limits are written out
// here and not read from the Minimum and Maximum in Fields, so a change in one place does not
// reach the other. RangeScanner does not call this and takes its settings as given; a caller that
// wants the limits has to apply them first.
RangeStrategySettings RangeStrategySettings::Normalized() const {
    RangeStrategySettings s = *this;
    s.AtrPeriod = std::clamp(AtrPeriod, 2, 100);
    s.MinTouches = std::clamp(MinTouches, 2, 10);
    s.MinRangeCandles = std::clamp(MinRangeCandles, 4, 500);
    // Must follow the line above, because the lower bound is the already clamped s.MinRangeCandles
    // and not the raw member. A raw minimum of 600 with a raw maximum of 100 ends as 500 and 500.
    // The clamped minimum is at most 500, which keeps the bounds in order; std::clamp is undefined
    // when the lower one exceeds the upper.
    s.MaxRangeCandles = std::clamp(MaxRangeCandles, s.MinRangeCandles, 1000);
    // Limited on one side only: zero and negative counts become 1, large ones stay.
    s.MinStopTicks = std::max(1, MinStopTicks);
    s.MinPatternCandles = std::clamp(MinPatternCandles, 5, 200);
    // Also depends on the line above. At least four candles are kept between the two limits: a raw
    // 30 and 20 end as 30 and 34. The lower bound is at most 204, so it cannot pass 500.
    s.MaxPatternCandles = std::clamp(MaxPatternCandles, s.MinPatternCandles + 4, 500);
    return s;
}

// Folds the table's fields into one number, in table order. Reordering, adding or removing an
// entry changes the result, and std::hash itself may differ between standard libraries, so the
// value suits lookups within a running program and not storage.
std::size_t RangeStrategySettings::Hash() const {
    std::size_t h = 0;
    for (const auto& field : Fields().Fields()) {
        // The variant's active type picks the branch at compile time, so a new type among the
        // field values needs a std::hash or a branch of its own, here and in ToString.
        const std::size_t v = std::visit(
            [](const auto& x) -> std::size_t {
                using T = std::decay_t<decltype(x)>;
                // The empty alternative has no value to hash and yields 0, yet the mixing step
                // still runs for it. NaN is singled out by x != x, as it differs from itself; all
                // NaNs then give one hash whatever their bits.
                if constexpr (std::is_same_v<T, std::monostate>)
                    return 0;
                else if constexpr (std::is_floating_point_v<T>)
                    return x != x ? 0x7ff8u : std::hash<T>{}(x);
                else
                    return std::hash<T>{}(x);
            },
            field.Get(*this));
        // The shifts bring the hash so far into each step, so a field's position matters as well
        // as its value: two settings that swap values will normally give another result. Overflow
        // simply wraps, since the arithmetic is unsigned.
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    }
    return h;
}

// Builds one line in the form of the type name, then { AtrPeriod = 14, ImpulseCandles = 5, … },
// with the fields in table order. It prints the values as they are, without normalising them.
std::string RangeStrategySettings::ToString() const {
    std::string text(TypeName);
    text += " { ";
    bool first = true;
    for (const auto& field : Fields().Fields()) {
        // The separator goes before each field but the first, which leaves no trailing comma.
        if (!first) text += ", ";
        first = false;
        text += field.Name;
        text += " = ";
        text += std::visit(
            [](const auto& x) -> std::string {
                using T = std::decay_t<decltype(x)>;
                // The types are compared exactly, so a bool is never taken for an integer and
                // prints as True or False. A double goes through FormatNumber, not std::to_string,
                // which would cut it to six decimals. A type without a branch, the empty
                // alternative included, leaves nothing after the equals sign.
                if constexpr (std::is_same_v<T, bool>)
                    return x ? "True" : "False";
                else if constexpr (std::is_same_v<T, std::int32_t>)
                    return std::to_string(x);
                else if constexpr (std::is_floating_point_v<T>)
                    return common::FormatNumber(x, "R");
                else if constexpr (std::is_same_v<T, std::string>)
                    return x;
                else
                    return "";
            },
            field.Get(*this));
    }
    text += " }";
    return text;
}

// Each entry ties a member pointer to its name and to the label, group, limits, step and help text
// that describe it. The name is given as a separate string, so renaming a member does not rename
// its entry. Minimum and Maximum are only stored here; this code does not enforce them.
const common::FieldTable<RangeStrategySettings>& RangeStrategySettings::Fields() {
    using T = common::FieldTable<RangeStrategySettings>;
    using S = RangeStrategySettings;
    // Built on the first call and shared by all later ones, so callers can keep the returned
    // reference; C++ guarantees that concurrent first calls build it once. The order of the
    // entries is the order in which Hash mixes and ToString prints. The units differ from field to
    // field: TouchTolerancePercent and StopPercentOfRange are percentages that the scanner divides
    // by 100, ImpulseAtrMultiple and MaxHeightAtr multiply the ATR, MinStopTicks counts ticks, and
    // the candle limits count candles and not time, so their duration depends on the chart.
    static const T table(
        common::AbsentKeys::ZeroValue,
        {
            T::Member<&S::AtrPeriod>(
                "AtrPeriod",
                {.Label = "Periodo del ATR",
                 .Group = "Impulso",
                 .Minimum = 2,
                 .Maximum = 100,
                 .Tooltip = "Periodo del ATR (rango medio verdadero) con el que se mide la volatilidad normal: el "
                            "impulso, la altura máxima del rango y el stop se comparan con ella."}),
            T::Member<&S::ImpulseCandles>(
                "ImpulseCandles",
                {.Label = "Velas del impulso",
                 .Group = "Impulso",
                 .Minimum = 1,
                 .Maximum = 20,
                 .Tooltip = "Cuántas velas seguidas se miran para decidir si hubo un empuje fuerte. El empuje es lo "
                            "que cierra el cierre actual menos el cierre de esta cantidad de velas atrás."}),
            T::Member<&S::ImpulseAtrMultiple>(
                "ImpulseAtrMultiple",
                {.Label = "Impulso mínimo (veces el ATR)",
                 .Group = "Impulso",
                 .Minimum = 0.5,
                 .Maximum = 20,
                 .Step = 0.5,
                 .Tooltip = "El empuje tiene que recorrer al menos tantas veces el ATR para que lo que venga después "
                            "se considere una P (si fue alcista) o una B (si fue bajista)."}),
            T::Member<&S::MinTouches>(
                "MinTouches",
                {.Label = "Toques mínimos",
                 .Group = "Rango",
                 .Minimum = 1,
                 .Maximum = 10,
                 .Tooltip = "Veces que el precio toca el mismo lado del rango: 3 arriba o 3 abajo, no valen 1 arriba y "
                            "2 abajo. El extremo del propio impulso no cuenta. Las velas seguidas pegadas al nivel son "
                            "un solo toque. Se miden con los cuerpos de las velas, sin mechas. La falsa ruptura solo "
                            "se opera por el lado que tiene los toques."}),
            T::Member<&S::TouchTolerancePercent>(
                "TouchTolerancePercent",
                {.Label = "Tolerancia del toque (% de la altura)",
                 .Group = "Rango",
                 .Minimum = 0,
                 .Maximum = 50,
                 .Tooltip = "Una vela toca el extremo si su máximo (o mínimo) queda a esta distancia, medida como "
                            "porcentaje de la altura del rango, o más allá."}),
            T::Member<&S::MinRangeCandles>(
                "MinRangeCandles",
                {.Label = "Velas mínimas del rango",
                 .Group = "Rango",
                 .Minimum = 1,
                 .Maximum = 500,
                 .Tooltip = "Duración mínima del rango desde el final del impulso. Cuanto más largo, más probable que "
                            "la ruptura funcione; en 15 minutos, 24 velas son 6 horas y 48 son medio día."}),
            T::Member<&S::MaxRangeCandles>(
                "MaxRangeCandles",
                {.Label = "Velas máximas del rango",
                 .Group = "Rango",
                 .Minimum = 1,
                 .Maximum = 1000,
                 .Tooltip = "Pasado este tiempo sin romperse, el rango se da por caducado y deja de operarse."}),
            T::Member<&S::MaxHeightAtr>(
                "MaxHeightAtr",
                {.Label = "Altura máxima (veces el ATR)",
                 .Group = "Rango",
                 .Minimum = 1,
                 .Maximum = 50,
                 .Step = 0.5,
                 .Tooltip = "Si el rango se hace más alto que esto, ya no es una consolidación y se descarta."}),
            T::Member<&S::TradeFalseBreakouts>(
                "TradeFalseBreakouts",
                {.Label = "Operar falsas rupturas",
                 .Group = "Falsa ruptura",
                 .Tooltip = "Una vela cierra fuera del rango y la siguiente vuelve a cerrar dentro: los que rompieron "
                            "no tuvieron fuerza. Orden limitada en el borde del rango con el stop pegado al extremo de "
                            "la falsa ruptura y el objetivo en el borde contrario."}),
            T::Member<&S::OnlyLongFalseBreakouts>(
                "OnlyLongFalseBreakouts",
                {.Label = "Solo largos en falsas rupturas",
                 .Group = "Falsa ruptura",
                 .Tooltip = "Solo se opera la falsa ruptura por debajo del rango (compra). La de por encima (venta) se "
                            "opera menos porque cuando hay fuerza alcista suele venir más."}),
            T::Member<&S::MinRiskRewardFalseBreakout>(
                "MinRiskRewardFalseBreakout",
                {.Label = "Riesgo/beneficio mínimo",
                 .Group = "Falsa ruptura",
                 .Minimum = 0.5,
                 .Maximum = 20,
                 .Step = 0.5,
                 .Tooltip = "Si el objetivo (borde contrario) no ofrece al menos tanto beneficio como veces el riesgo "
                            "(entrada a stop), la entrada no se coloca."}),
            T::Member<&S::TradeBreakouts>(
                "TradeBreakouts",
                {.Label = "Operar rupturas válidas",
                 .Group = "Ruptura válida",
                 .Tooltip = "Dos cierres seguidos fuera del lado con los toques: la ruptura es válida. Orden limitada "
                            "a favor de la ruptura esperando el retest del borde roto, stop dentro del rango y "
                            "objetivo igual a la altura del rango proyectada desde el borde."}),
            T::Member<&S::TradeRange>(
                "TradeRange", {.Label = "Operar el rango",
                               .Group = "Operar el rango",
                               .Tooltip = "Al validarse el rango se colocan dos órdenes limitadas: compra en el suelo "
                                          "con objetivo en el techo y venta en el techo con objetivo en el suelo. "
                                          "Apagado por defecto: la estrategia se centra en la ruptura de la zona."}),
            T::Member<&S::StopPercentOfRange>(
                "StopPercentOfRange",
                {.Label = "Stop (% de la altura del rango)",
                 .Group = "Operar el rango",
                 .Minimum = 1,
                 .Maximum = 100,
                 .Tooltip = "Distancia del stop al borde del rango, como porcentaje de su altura (respetando el mínimo "
                            "en ticks). El stop nunca se aleja una vez colocado."}),
            T::Member<&S::MinStopTicks>("MinStopTicks",
                                        {.Label = "Stop mínimo (ticks)",
                                         .Group = "Operar el rango",
                                         .Minimum = 1,
                                         .Maximum = 200,
                                         .Tooltip = "Distancia mínima del stop al borde del rango, en ticks."}),
            T::Member<&S::MinRiskRewardRange>("MinRiskRewardRange",
                                              {.Label = "Riesgo/beneficio mínimo del rango",
                                               .Group = "Operar el rango",
                                               .Minimum = 0.5,
                                               .Maximum = 20,
                                               .Step = 0.5,
                                               .Tooltip = "Si la altura del rango no da al menos tanto beneficio como "
                                                          "veces el stop, no se opera dentro de él."}),
            T::Member<&S::EveningCutoffHour>(
                "EveningCutoffHour", {.Label = "No operar dentro del rango desde las (hora Madrid)",
                                      .Group = "Operar el rango",
                                      .Minimum = 0,
                                      .Maximum = 24,
                                      .Tooltip = "Un rango que se valida a partir de esta hora no se opera dentro: "
                                                 "pasar toda la noche sin ver el mercado es demasiado riesgo."}),
            T::Member<&S::ShowLastRanges>(
                "ShowLastRanges",
                {.Label = "Rangos que se dibujan",
                 .Group = "Visualización",
                 .Minimum = 1,
                 .Maximum = 30,
                 .Tooltip = "Cuántos de los últimos rangos (con sus órdenes) se dibujan en el gráfico."}),
            T::Member<&S::TradePatterns>(
                "TradePatterns",
                {.Label = "Operar patrones inclinados",
                 .Group = "Patrones inclinados",
                 .Tooltip = "Además de los rangos horizontales, busca banderines inclinados, cuñas y triángulos "
                            "uniendo los máximos y los mínimos (cuerpos de las velas) con dos rectas. Rompe el patrón "
                            "un cierre más allá de la recta proyectada; se opera igual que el rango: falsa ruptura y "
                            "ruptura válida con retest."}),
            T::Member<&S::MinPatternCandles>(
                "MinPatternCandles",
                {.Label = "Velas mínimas del patrón",
                 .Group = "Patrones inclinados",
                 .Minimum = 5,
                 .Maximum = 200,
                 .Tooltip = "Duración mínima del patrón, desde su primer toque hasta que se valida."}),
            T::Member<&S::MaxPatternCandles>(
                "MaxPatternCandles",
                {.Label = "Velas máximas del patrón",
                 .Group = "Patrones inclinados",
                 .Minimum = 20,
                 .Maximum = 500,
                 .Tooltip =
                     "Un patrón más largo que esto no se busca y uno validado que no rompe en este tiempo caduca."}),
        });
    return table;
}

}  // namespace vc::core::rangestrategy
