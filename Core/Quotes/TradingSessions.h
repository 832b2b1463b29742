#pragma once
// The open periods of one instrument, read from a broker's trading-hours text such as
// "20240101:1700-20240102:1600;20240102:CLOSED" in the time zone the broker names.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Common/TimeZones.h"

namespace vc::core::quotes {

class TradingSessions {
public:
    using Period = std::pair<std::chrono::sys_seconds, std::chrono::sys_seconds>;  // [start, end) in UTC

    // Abbreviations the brokers use (letter case ignored) -> zone names.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> Aliases = {{
        {"EST", "America/New_York"},
        {"EDT", "America/New_York"},
        {"CST", "America/Chicago"},
        {"CDT", "America/Chicago"},
        {"MST", "America/Denver"},
        {"PST", "America/Los_Angeles"},
        {"GMT", "Etc/GMT"},
        {"BST", "Europe/London"},
        {"CEST", "Europe/Berlin"},
        {"MET", "Europe/Berlin"},
        {"CET", "Europe/Berlin"},
        {"JST", "Asia/Tokyo"},
    }};

    // None for blank hours, an unknown zone, or text without a valid session.
    static std::optional<TradingSessions> Parse(std::string_view hours, std::string_view timeZone);

    // "yyyyMMdd" and "HHmm" as a local time of the zone, in UTC; none when the text does not
    // read or the zone skips that time.
    static std::optional<std::chrono::sys_seconds> ToUtc(std::string_view date, std::string_view time,
                                                         const common::TimeZone& zone);

    // The zone a text names: the whole text, the part before "(", the part inside "(...)", then
    // the zones of those that are abbreviations. Looked up in the zone database only.
    static std::optional<common::TimeZone> FindZone(std::string_view text);

    bool IsOpen(std::chrono::sys_seconds instant) const noexcept;

    const std::vector<Period>& Sessions() const noexcept { return sessions_; }
    const std::string& ZoneName() const noexcept { return zoneName_; }

private:
    TradingSessions(std::vector<Period> sessions, std::string zoneName)
        : sessions_(std::move(sessions)), zoneName_(std::move(zoneName)) {}

    std::vector<Period> sessions_;
    std::string zoneName_;
};

}  // namespace vc::core::quotes
