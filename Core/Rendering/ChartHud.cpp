/*
 * Formats a candle as seven short texts, either separate or joined into one line. Both public
 * functions share PartsAt and differ only in the time they pass: Parts lets the timeframe decide
 * its form, while Describe has no timeframe and uses the local clock.
 */
#include "Core/Rendering/ChartHud.h"

#include "Core/Common/LocalTime.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Rendering/TimeAxisLabel.h"

namespace vc::core::rendering {

using common::FormatNumber;

namespace {

// The order is fixed: time, open, high, low, close, delta, volume. The delta format has sections
// for positive, negative and zero, so 340 gives "+340", -340 gives "-340" and 0 gives "+0".
std::vector<std::string> PartsAt(std::string time, const market::FrozenCandle& candle, int priceDecimals) {
    const std::string price = "F" + std::to_string(priceDecimals);
    return {std::move(time),
            "O " + FormatNumber(candle.Open(), price),
            "H " + FormatNumber(candle.High(), price),
            "L " + FormatNumber(candle.Low(), price),
            "C " + FormatNumber(candle.Close(), price),
            "Δ " + FormatNumber(candle.Delta(), "+0.##;-0.##;+0"),
            "V " + FormatNumber(candle.TotalVolume(), "0.##")};
}

}  // namespace

std::vector<std::string> ChartHud::Parts(const market::FrozenCandle& candle, int priceDecimals,
                                         const market::Timeframe& timeframe) {
    return PartsAt(TimeAxisLabel::PointText(timeframe, candle.OpenTime(), common::LocalTimeFormat::DayMonthHourMinute),
                   candle, priceDecimals);
}

std::string ChartHud::Describe(const market::FrozenCandle& candle, int priceDecimals) {
    std::string text;
    for (const std::string& part :
         PartsAt(common::FormatLocalTime(candle.OpenTime(), common::LocalTimeFormat::DayMonthHourMinute), candle,
                 priceDecimals))
        text += (text.empty() ? "" : "  ") + part;
    // Two spaces stand between parts and none before the first, since text is still empty then.
    return text;
}
}  // namespace vc::core::rendering
