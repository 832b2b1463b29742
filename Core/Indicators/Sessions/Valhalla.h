#pragma once
// The session zones: the levels of earlier sessions across the chart (overnight highs and lows,
// daily and weekly highs, lows, value areas and points of control), the volume profiles of the
// daily sessions, and the nearest unswept swing highs and lows as liquidity levels. Sessions are
// the regular-trading-hours windows of a SessionClock. Stateless.

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Common/TimeZones.h"
#include "Core/Indicators/Framework/Overlay.h"
#include "Core/Indicators/Sessions/SessionSpan.h"
#include "Core/Indicators/Sessions/ValhallaSettings.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Market/SessionTime.h"

namespace vc::core::indicators {

class Valhalla {
public:
    using Date = std::chrono::year_month_day;
    using Key = std::optional<Date>;  // a session date, or none outside every session
    using LabelOf = std::function<std::string(Date)>;

    static constexpr std::string_view DefaultTimezone = market::SessionTime::DefaultTimezone;
    static constexpr int LevelProjectionBars = 3;
    static constexpr std::array<std::string_view, 3> CompactLabels = {"Y", "W", "ON"};

    // The session-window helpers of the program, kept in Market's SessionTime.
    static common::TimeZone ZoneInfo(std::string_view zoneName) { return market::SessionTime::ZoneInfo(zoneName); }
    static std::chrono::minutes TimeOfDay(std::string_view text, std::chrono::minutes fallback) noexcept {
        return market::SessionTime::TimeOfDay(text, fallback);
    }

    // The overlay over the candles (oldest first, the forming one last); empty for fewer than 2.
    static Overlay Compute(std::span<const market::FootprintCandle> candles, double tickSize, int barSeconds,
                           const ValhallaSettings& settings);

    // The Monday of the date's week (weeks run Monday to Sunday).
    static Date WeeklyKey(Date date) noexcept;

    // Every candle outside the regular session keyed by the regular session that follows it; the
    // sessions' own candles and the candles after the last session get none.
    static std::vector<Key> OvernightKeys(std::span<const Key> rthKeys);

    // Up to `count` (at least one) sessions, newest first, before the session of the newest candle:
    // the newest labelled `latestLabel`, the others by `labelOf`.
    static std::vector<SessionSpan> FindSessions(std::span<const Key> keys, int count, std::string_view latestLabel,
                                                 const LabelOf& labelOf);

    // "1503" for 15 March; "W1503"; "ON 1503".
    static std::string DailyLabel(Date date);
    static std::string WeeklyLabel(Date monday);
    static std::string OvernightLabel(Date date);

    // "YHOD" for a compact session label, "1503 HOD" for the others.
    static std::string LevelLabel(std::string_view sessionLabel, std::string_view suffix);
};

}  // namespace vc::core::indicators
