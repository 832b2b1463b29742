/*
 * Reads trading-hours text into UTC periods and tells whether an instant falls inside one. Parse
 * resolves the zone first, then scans the text for sessions, converts both ends of each match and
 * keeps the pairs that run forward. It returns an object only when at least one period was kept.
 */
#include "Core/Quotes/TradingSessions.h"

#include "Core/Common/Text.h"

namespace vc::core::quotes {

namespace c = std::chrono;
using common::Text;
using common::TimeZone;

namespace {

// False also when fewer than `count` characters remain, so callers may probe beyond the end of the
// text.
bool Digits(std::string_view s, size_t at, size_t count) {
    if (at + count > s.size()) return false;
    for (size_t i = at; i < at + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Expects digits only; callers check that first and pass at most four, so the sum cannot overflow.
int Value(std::string_view s) {
    int v = 0;
    for (char ch : s) v = v * 10 + (ch - '0');
    return v;
}

// One match of "(\d{8}):(\d{4})-(?:(\d{8}):)?(\d{4})" starting exactly at `at`.
struct Match {
    std::string_view StartDate, StartTime, EndDate, EndTime;
    size_t End = 0;
};

std::optional<Match> MatchAt(std::string_view s, size_t at) {
    if (!Digits(s, at, 8) || at + 8 >= s.size() || s[at + 8] != ':' || !Digits(s, at + 9, 4) || at + 13 >= s.size() ||
        s[at + 13] != '-')
        return std::nullopt;
    Match m;
    m.StartDate = s.substr(at, 8);
    m.StartTime = s.substr(at + 9, 4);
    // Date, colon, time and dash take 8 + 1 + 4 + 1 = 14 characters.
    const size_t rest = at + 14;
    // The optional end date is tried first, as a greedy group would.
    if (Digits(s, rest, 8) && rest + 8 < s.size() && s[rest + 8] == ':' && Digits(s, rest + 9, 4)) {
        m.EndDate = s.substr(rest, 8);
        m.EndTime = s.substr(rest + 9, 4);
        m.End = rest + 13;
        return m;
    }
    if (!Digits(s, rest, 4)) return std::nullopt;
    m.EndTime = s.substr(rest, 4);
    m.End = rest + 4;
    return m;
}

}  // namespace

std::optional<c::sys_seconds> TradingSessions::ToUtc(std::string_view date, std::string_view time, const TimeZone& zone) {
    if (date.size() != 8 || time.size() != 4 || !Digits(date, 0, 8) || !Digits(time, 0, 4)) return std::nullopt;
    const c::year_month_day ymd{c::year{Value(date.substr(0, 4))}, c::month{static_cast<unsigned>(Value(date.substr(4, 2)))},
                                c::day{static_cast<unsigned>(Value(date.substr(6, 2)))}};
    const int hour = Value(time.substr(0, 2));
    const int minute = Value(time.substr(2, 2));
    // ok() refuses dates such as 20240230 but accepts year 0, hence the separate year test. "2400"
    // is refused as well.
    if (!ymd.ok() || ymd.year() < c::year{1} || hour > 23 || minute > 59) return std::nullopt;
    const c::local_seconds local{c::local_days{ymd}.time_since_epoch() + c::hours{hour} + c::minutes{minute}};
    // A conversion that throws counts as an unreadable time, so Parse drops one session instead of
    // failing.
    try {
        return zone.ToUtcIfExists(local);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "EST (Eastern)" is tried whole, then as "EST", "Eastern" and, through the alias,
// "America/New_York"; the first zone found wins.
std::optional<TimeZone> TradingSessions::FindZone(std::string_view text) {
    if (Text::IsBlank(text)) return std::nullopt;
    std::vector<std::string_view> candidates;
    candidates.push_back(Text::Trim(text));
    const size_t open = text.find('(');
    if (open != std::string_view::npos && open > 0) candidates.push_back(Text::Trim(text.substr(0, open)));
    if (open != std::string_view::npos) {
        const size_t close = text.find(')', open + 1);
        if (close != std::string_view::npos) candidates.push_back(Text::Trim(text.substr(open + 1, close - open - 1)));
    }
    // Fixed before the loop appends to the list, so alias results are not looked up as aliases
    // again.
    const size_t named = candidates.size();
    for (size_t i = 0; i < named; ++i)
        for (const auto& [alias, zone] : Aliases)
            if (Text::EqualsIgnoreCase(candidates[i], alias)) candidates.push_back(zone);
    for (std::string_view candidate : candidates)
        if (auto zone = TimeZone::Find(candidate)) return zone;
    return std::nullopt;
}

std::optional<TradingSessions> TradingSessions::Parse(std::string_view hours, std::string_view timeZone) {
    if (Text::IsBlank(hours)) return std::nullopt;
    const auto zone = FindZone(timeZone);
    if (!zone) return std::nullopt;
    std::vector<Period> sessions;
    size_t at = 0;
    while (at < hours.size()) {
        const auto m = MatchAt(hours, at);
        if (!m) {
            // Steps one character on, which passes over separators and entries such as
            // "20240102:CLOSED".
            ++at;
            continue;
        }
        at = m->End;
        const auto start = ToUtc(m->StartDate, m->StartTime, *zone);
        // Without an end date the session ends on its start day, so "20240101:1700-1600" runs
        // backwards and is dropped below.
        const auto end = ToUtc(m->EndDate.empty() ? m->StartDate : m->EndDate, m->EndTime, *zone);
        if (start && end && *start < *end) sessions.emplace_back(*start, *end);
    }
    if (sessions.empty()) return std::nullopt;
    return TradingSessions(std::move(sessions), zone->Name());
}

bool TradingSessions::IsOpen(c::sys_seconds instant) const noexcept {
    for (const auto& [start, end] : sessions_)
        if (start <= instant && instant < end) return true;
    return false;
}

}  // namespace vc::core::quotes
