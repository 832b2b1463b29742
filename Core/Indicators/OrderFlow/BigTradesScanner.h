#pragma once
// The statistics of one pass of the big-trades indicator over candles: the trade count and summed
// trade size of the current period before the candle being judged. A period runs from
// SessionStart to SessionStart in the session zone and, with RestartAtRth, is cut again when
// regular trading hours open and close in New York.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/TimeZones.h"
#include "Core/Indicators/OrderFlow/BigTradesSettings.h"
#include "Core/Indicators/OrderFlow/Bubble.h"
#include "Core/Market/FootprintCandle.h"

namespace vc::core::indicators {

class BigTradesScanner {
public:
    // The zone of the regular-trading-hours clock: the program's New York zone.
    static constexpr std::string_view RthTimezone = "America/New_York";

    // The statistics period of a time.
    struct Key {
        enum class Hours : std::int8_t { Any, OutsideRth, Rth };

        int SessionDay = 0;   // day number of the session date
        Hours Part = Hours::Any;
        int NewYorkDay = 0;   // day number of the New York date, in regular hours only

        bool operator==(const Key&) const = default;

        // "2024-03-12", "2024-03-12|outside_rth" or "2024-03-12|rth|2024-03-12".
        std::string Text() const;
    };

    // Unparsable times count as 00:00; an unknown zone as "Europe/Madrid", then UTC.
    explicit BigTradesScanner(const BigTradesSettings& settings);

    // The bubbles of one candle, judged against the earlier trades of its period; then the candle's
    // own trades join the statistics.
    std::vector<Bubble> Feed(const market::FootprintCandle& candle);

    // The bubbles of the forming candle, with the statistics of the closed candles of its period.
    std::vector<Bubble> FeedLive(std::span<const market::FootprintCandle> closed,
                                 const market::FootprintCandle& forming);

    // An OutOfRangeError for a time outside the calendar.
    Key StatisticsKey(double t) const;

    // The zone's local date and time of a time, taken to the whole millisecond.
    static std::chrono::local_time<std::chrono::milliseconds> Local(const common::TimeZone& zone, double t);

private:
    const BigTradesSettings* settings_;
    common::TimeZone zone_;
    const common::TimeZone* rthZone_;
    std::chrono::minutes offset_;
    std::chrono::minutes rthOpen_;
    std::chrono::minutes rthClose_;
    std::optional<Key> sessionKey_;
    std::int64_t tradeCount_ = 0;
    double sizeSum_ = 0;
};

}  // namespace vc::core::indicators
