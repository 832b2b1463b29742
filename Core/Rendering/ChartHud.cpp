#include "Core/Rendering/ChartHud.h"

#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::rendering {

using common::FormatNumber;

std::string ChartHud::Describe(const market::FrozenCandle& candle, int priceDecimals) {
    const std::string price = "F" + std::to_string(priceDecimals);
    std::string text = common::FormatLocalTime(candle.OpenTime(), common::LocalTimeFormat::DayMonthHourMinute);
    text += "  O " + FormatNumber(candle.Open(), price);
    text += "  H " + FormatNumber(candle.High(), price);
    text += "  L " + FormatNumber(candle.Low(), price);
    text += "  C " + FormatNumber(candle.Close(), price);
    text += "  Δ " + FormatNumber(candle.Delta(), "+0.##;-0.##;+0");
    text += "  V " + FormatNumber(candle.TotalVolume(), "0.##");
    return text;
}

}  // namespace vc::core::rendering
