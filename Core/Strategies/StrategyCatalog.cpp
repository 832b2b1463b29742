/*
 * Supplies the one list of strategy kinds, each with its key, display name and Spanish
 * description.
 */
#include "Core/Strategies/StrategyCatalog.h"

namespace vc::core::strategies {

const std::vector<StrategyEntry>& StrategyCatalog::Entries() {
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until the program shuts down.
    static const std::vector<StrategyEntry> entries = {
        {"strongob", "Strong OB",
         "Límite un tick por fuera de cada Strong OB nuevo, stop en la mitad del OB y objetivo a R veces el riesgo. "
         "Órdenes independientes, antiametralleta y cancelación al acabar la sesión."},
        {"rangos", "Rangos y rupturas",
         "Zona que el precio no logra romper (3 o más toques con los cuerpos de las velas, siempre del mismo lado). "
         "Si rompe y vuelve dentro, opera la falsa ruptura hacia el otro borde; si cierra dos veces fuera, límite en "
         "el retest del borde roto con el recorrido del rango como objetivo."},
    };
    return entries;
}

}  // namespace vc::core::strategies
