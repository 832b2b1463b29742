/*
 * Derives a line's key: an order id wins over a plan leg, and a leg with an unknown code gives
 * none.
 */
#include "Core/Brokers/TradingLine.h"

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/BracketLegs.h"

namespace vc::core::brokers {

std::optional<std::int32_t> TradingLine::Key() const noexcept {
    if (CancelOrderId) return CancelOrderId;
    if (PlanOrderId && PlanLeg && BracketLegs::CodeOf(*PlanLeg)) return BracketHelpers::LegLineId(*PlanOrderId, *PlanLeg);
    return std::nullopt;
}

}  // namespace vc::core::brokers
