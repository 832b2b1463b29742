/*
 * Turns schedule text into sorted windows, turns windows back into text, and tests a minute
 * against them. TryParse uses Split at two levels, for the list and for the two ends of a window,
 * and Minutes uses it again for hours and minutes; one malformed part rejects the whole text.
 * Sorting has to come before the overlap check, which compares neighbours only. Format and IsOpen
 * take the windows in whatever order they are given.
 */
#include "Core/AutoStrategies/SessionSchedule.h"

#include <algorithm>

#include <fmt/format.h>

#include "Core/Common/Text.h"

namespace vc::core::autostrategies {

namespace {

using common::Text;

constexpr std::int32_t MinutesPerDay = 1440;

// The pieces of the text between separators, each trimmed (empty pieces kept).
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    // The pieces are views into text, so its characters must outlive them. There is one piece more
    // than there are separators: "9:" gives "9" and an empty piece, and an empty text gives one
    // empty piece.
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find_first_of(separators, from);
        pieces.push_back(
            Text::Trim(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from)));
        if (at == std::string_view::npos) return pieces;
        from = at + 1;
    }
}

// A non-empty run of the digits 0-9; values past the day are capped (they are rejected anyway).
std::optional<std::int64_t> Digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping after each digit keeps value * 10 from overflowing on a long run of digits, and
        // the capped value is still far above the limits that Minutes applies.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 1'000'000);
    }
    return value;
}

// "H" or "H:MM" as minutes after midnight, at most 24:00.
std::optional<std::int32_t> Minutes(std::string_view text) {
    const std::vector<std::string_view> parts = Split(text, ":");
    if (parts.size() != 1 && parts.size() != 2) return std::nullopt;
    const std::optional<std::int64_t> hours = Digits(parts[0]);
    if (!hours) return std::nullopt;
    std::int64_t minutes = 0;
    if (parts.size() == 2) {
        const std::optional<std::int64_t> m = Digits(parts[1]);
        // "9:" fails here because Digits refuses an empty piece, while "9:5" is accepted and means
        // 9:05, or 545.
        if (!m || *m > 59) return std::nullopt;
        minutes = *m;
    }
    const std::int64_t total = *hours * 60 + minutes;
    // 24:00 gives 1440 and passes so that a window can end at midnight; 24:01 gives 1441 and
    // fails. As a start, 1440 is ruled out later because no end can be greater.
    if (total > MinutesPerDay) return std::nullopt;
    return static_cast<std::int32_t>(total);
}

std::string Clock(std::int32_t minutes) { return fmt::format("{}:{:02}", minutes / 60, minutes % 60); }

}  // namespace

std::optional<std::vector<SessionWindow>> SessionSchedule::TryParse(std::optional<std::string_view> text) {
    if (!text || Text::IsBlank(*text)) return std::nullopt;
    std::vector<SessionWindow> windows;
    for (const std::string_view piece : Split(*text, ",;")) {
        // Skipping empty pieces allows a trailing or doubled separator, as in "8:00-21:00,".
        if (piece.empty()) continue;
        const std::vector<std::string_view> ends = Split(piece, "-");
        if (ends.size() != 2) return std::nullopt;
        const std::optional<std::int32_t> start = Minutes(ends[0]);
        const std::optional<std::int32_t> end = Minutes(ends[1]);
        if (!start || !end || *start >= *end) return std::nullopt;
        windows.push_back({*start, *end});
    }
    std::sort(windows.begin(), windows.end(), [](const SessionWindow& a, const SessionWindow& b) {
        return a.Start != b.Start ? a.Start < b.Start : a.End < b.End;
    });
    // No window is empty, so once each starts at or after the end of the one before, no two can
    // overlap. 540-840 followed by 840-900 passes; followed by 830-900 it fails, as 830 < 840. A
    // repeated window fails as well.
    for (std::size_t i = 1; i < windows.size(); ++i)
        if (windows[i].Start < windows[i - 1].End) return std::nullopt;
    // Reached with no windows when the text holds separators only, such as ",;", which is not
    // blank.
    if (windows.empty()) return std::nullopt;
    return windows;
}

std::string SessionSchedule::Format(std::span<const SessionWindow> windows) {
    std::string text;
    for (const SessionWindow& w : windows) {
        if (!text.empty()) text += ", ";
        text += Clock(w.Start) + "-" + Clock(w.End);
    }
    return text;
}

bool SessionSchedule::IsOpen(std::span<const SessionWindow> windows, std::int32_t minute) noexcept {
    return std::any_of(windows.begin(), windows.end(),
                       [minute](const SessionWindow& w) { return w.Start <= minute && minute < w.End; });
}

}  // namespace vc::core::autostrategies
