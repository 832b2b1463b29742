#pragma once
// Which push category an event belongs to, and the text of the push sent for an execution.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Alerts/NtfyCategory.h"
#include "Core/Brokers/Side.h"
#include "Core/Drawings/DrawingKind.h"

namespace vc::core::alerts {

struct NtfyCategories {
    // RectangleAlarms for a rectangle, LineAlarms for every other drawing.
    static NtfyCategory OfAlarm(drawings::DrawingKind kind) noexcept;

    // "Venta 2 MES @ 5000.25": the price with the decimals of the tick size. The account stays out
    // of a text that leaves for a push server.
    static std::string FillMessage(brokers::Side side, std::int32_t quantity, std::string_view symbol, double price,
                                   double tickSize);
};

}  // namespace vc::core::alerts
