#include "Core/Rendering/ChartHud.h"

#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::rendering {

using common::FormatNumber;

std::vector<std::string> ChartHud::Parts(const market::FrozenCandle& candle, int priceDecimals) {
    const std::string price = "F" + std::to_string(priceDecimals);
    return {common::FormatLocalTime(candle.OpenTime(), common::LocalTimeFormat::DayMonthHourMinute),
            "O " + FormatNumber(candle.Open(), price),
            "H " + FormatNumber(candle.High(), price),
            "L " + FormatNumber(candle.Low(), price),
            "C " + FormatNumber(candle.Close(), price),
            "Δ " + FormatNumber(candle.Delta(), "+0.##;-0.##;+0"),
            "V " + FormatNumber(candle.TotalVolume(), "0.##")};
}

std::string ChartHud::Describe(const market::FrozenCandle& candle, int priceDecimals) {
    std::string text;
    for (const std::string& part : Parts(candle, priceDecimals)) text += (text.empty() ? "" : "  ") + part;
    return text;
}
}  // namespace vc::core::rendering
