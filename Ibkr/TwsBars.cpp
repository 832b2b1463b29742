/*
 * Turns a number of days into the duration text of a history request, and a received bar into a
 * footprint candle whose open time comes from either epoch seconds or a calendar date.
 */
#include "Ibkr/TwsBars.h"

#include <charconv>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Common/Text.h"
#include "Ibkr/TwsTime.h"

namespace vc::ibkr {

using core::market::FootprintCandle;

std::string TwsBars::DurationFor(int days) {
    // 365 gives "365 D" and 366 gives (366 + 364) / 365 = "2 Y". Widening to long long keeps the
    // addition from overflowing near the largest int.
    if (days > 365) return fmt::format("{} Y", (static_cast<long long>(days) + 364) / 365);
    return fmt::format("{} D", days < 1 ? 1 : days);
}

std::optional<FootprintCandle> TwsBars::ToCandle(const TwsBar& bar, const core::market::Timeframe& timeframe,
                                                 double tickSize) {
    const std::string_view text = bar.Time;
    double openTime = 0;
    std::int64_t epoch = 0;
    // Checked separately because from_chars would also accept a leading minus sign.
    const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), epoch);
    // The length decides between two all-digit forms: "20240115" has 8 digits and goes on to the
    // date branch, "1705329000" has 10 and is epoch seconds.
    if (digitsOnly && ec == std::errc() && end == text.data() + text.size() && text.size() > 8) {
        openTime = static_cast<double>(epoch);
    } else {
        const std::optional<std::chrono::sys_days> day = TwsTime::ParseDate(core::common::Text::Trim(text));
        if (!day) return std::nullopt;
        const double noon = static_cast<double>(std::chrono::sys_seconds(*day).time_since_epoch().count()) + 43200;
        try {
            openTime = timeframe.OpenTime(noon);
        } catch (const core::common::OutOfRangeError&) {
            return std::nullopt;
        }
    }
    FootprintCandle candle(openTime, bar.Open, bar.High, bar.Low, bar.Close, tickSize);
    candle.SetBarVolume(bar.Volume <= 0 ? 0 : bar.Volume);
    return candle;
}

}  // namespace vc::ibkr
