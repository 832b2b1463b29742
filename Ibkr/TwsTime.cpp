/*
 * Reads the gateway's date and time texts by fixed character positions and turns them into UTC
 * moments with an offset. ParseExecution tells the UTC form from the local form by the character
 * after the date, then hands the parts to ParseDate and ParseClock. Those two report bad input as
 * none, which ParseExecution turns into a TwsFormatError.
 */
#include "Ibkr/TwsTime.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/Common/Text.h"
#include "Ibkr/TwsFormatError.h"

namespace vc::ibkr {

namespace {

// Does no bounds check: callers must first make sure that at + count lies within the text. On
// false, value may hold the digits read so far.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) noexcept {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// "HH:mm:ss" exactly.
std::optional<std::chrono::seconds> ParseClock(std::string_view text) noexcept {
    int h = 0, m = 0, s = 0;
    // The size test must come first, since it makes the indexing here and in Digits valid.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
    if (!Digits(text, 0, 2, h) || !Digits(text, 3, 2, m) || !Digits(text, 6, 2, s)) return std::nullopt;
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return std::chrono::hours(h) + std::chrono::minutes(m) + std::chrono::seconds(s);
}

[[noreturn]] void NotATime(std::string_view text) {
    throw TwsFormatError(
        fmt::format("La hora de ejecución '{}' no tiene la forma yyyyMMdd HH:mm:ss ni yyyyMMdd-HH:mm:ss", text));
}

}  // namespace

std::optional<std::chrono::sys_days> TwsTime::ParseDate(std::string_view text) noexcept {
    int y = 0, m = 0, d = 0;
    if (text.size() != 8 || !Digits(text, 0, 4, y) || !Digits(text, 4, 2, m) || !Digits(text, 6, 2, d))
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                           std::chrono::day(static_cast<unsigned>(d))};
    // The calendar type accepts year 0, so that is refused separately; ok() refuses days such as
    // 20230229.
    if (y < 1 || !date.ok()) return std::nullopt;
    return std::chrono::sys_days(date);
}

core::brokers::TimeWithOffset TwsTime::ParseExecution(std::string_view text, const core::common::TimeZone& zone) {
    using namespace std::chrono;
    const std::string_view trimmed = core::common::Text::Trim(text);
    // 17 is 8 date characters, the dash and 8 clock characters. Whatever follows is ignored, so
    // "20240315-14:30:05.123" reads as 14:30:05.
    if (trimmed.size() >= 17 && trimmed[8] == '-') {
        const auto day = ParseDate(trimmed.substr(0, 8));
        const auto clock = ParseClock(trimmed.substr(9, 8));
        if (!day || !clock) NotATime(text);
        return {system_clock::time_point(sys_seconds(*day) + *clock), seconds{0}};
    }
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < trimmed.size();) {
        const std::size_t blank = trimmed.find(' ', at);
        const std::size_t end = blank == std::string_view::npos ? trimmed.size() : blank;
        // Repeated blanks give no empty piece, so the date and the clock stay at indexes 0 and 1.
        if (end > at) pieces.push_back(trimmed.substr(at, end - at));
        at = end + 1;
    }
    if (pieces.size() < 2) throw TwsFormatError(fmt::format("Hora de ejecucion no reconocida: '{}'", text));
    const auto day = ParseDate(pieces[0]);
    const auto clock = ParseClock(pieces[1]);
    if (!day || !clock) NotATime(text);
    std::optional<core::common::TimeZone> named;
    if (pieces.size() >= 3) named = FindZone(pieces[2]);
    const core::common::TimeZone& used = named ? *named : zone;
    // Moves the digits unchanged onto the local time line; ToUtc then does the actual shift.
    const local_seconds local(sys_seconds(*day).time_since_epoch() + *clock);
    const sys_seconds utc = used.ToUtc(local);
    // The offset is looked up from the UTC moment because a local time can occur twice when clocks
    // go back.
    return {system_clock::time_point(utc), used.OffsetAt(utc)};
}

std::optional<core::common::TimeZone> TwsTime::FindZone(std::string_view id) {
    return core::common::TimeZone::Find(id);
}

core::common::TimeZone TwsTime::LocalZone() { return core::common::TimeZone::Local(); }

}  // namespace vc::ibkr
