/*
 * Maps each outcome of a break-even request to a fixed Spanish text; the returned views point at
 * string literals, so they stay valid for the whole run.
 */
#include "Core/Brokers/BreakEvenMessages.h"

namespace vc::core::brokers {

std::string_view BreakEvenMessages::ByResult(BreakEvenResult result) noexcept {
    switch (result) {
        case BreakEvenResult::Applied: return "Break even aplicado";
        case BreakEvenResult::NoPosition: return "No hay posición abierta";
        case BreakEvenResult::NoQuote: return "Sin cotización: no se puede calcular el break even";
        case BreakEvenResult::PriceBeyondEntry:
            return "El precio ya está más allá de la entrada: no hay break even posible";
        case BreakEvenResult::AlreadyProtected: return "El stop ya está en el break even o mejor: no se mueve";
        case BreakEvenResult::ExternalStop:
            return "El stop es de otro cliente (TradingView o TWS): muévelo allí, desde aquí no se puede modificar";
        case BreakEvenResult::StopsGone: return "Los stops ya no están activos: no se ha movido ninguno";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new result has no text.
    return "";
}

}  // namespace vc::core::brokers
