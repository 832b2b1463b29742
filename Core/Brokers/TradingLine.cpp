#include "Core/Brokers/TradingLine.h"

namespace vc::core::brokers {

std::optional<std::int32_t> TradingLine::LegLineId(std::int32_t orderId, std::string_view leg) noexcept {
    std::int64_t code = 0;
    if (leg == "SL") code = 1;
    else if (leg == "TP") code = 2;
    else if (leg == "BE") code = 3;
    else return std::nullopt;
    return common::SaturateToInt32(static_cast<double>(-(static_cast<std::int64_t>(orderId) * 10) - code));
}

std::optional<std::int32_t> TradingLine::Key() const noexcept {
    if (CancelOrderId) return CancelOrderId;
    if (PlanOrderId && PlanLeg) return LegLineId(*PlanOrderId, *PlanLeg);
    return std::nullopt;
}

}  // namespace vc::core::brokers
