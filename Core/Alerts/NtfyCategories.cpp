/*
 * Maps drawing kinds to push categories and builds the Spanish text of an execution from its side,
 * quantity, symbol and price.
 */
#include "Core/Alerts/NtfyCategories.h"

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::alerts {

NtfyCategory NtfyCategories::OfAlarm(drawings::DrawingKind kind) noexcept {
    return kind == drawings::DrawingKind::Rectangle ? NtfyCategory::RectangleAlarms : NtfyCategory::LineAlarms;
}

std::string NtfyCategories::FillMessage(brokers::Side side, std::int32_t quantity, std::string_view symbol,
                                        double price, double tickSize) {
    // The decimals become a fixed-point pattern: two decimals give "F2", so a price of 5000.5 is
    // written 5000.50.
    const int decimals = market::PriceMath::DecimalsOf(tickSize);
    return fmt::format("{} {} {} @ {}", side == brokers::Side::Buy ? "Compra" : "Venta", quantity, symbol,
                       common::FormatNumber(price, "F" + std::to_string(decimals)));
}

}  // namespace vc::core::alerts
