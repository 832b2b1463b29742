/*
 * Reads expiry texts as dates and chooses a futures contract by them. Pick works on the list from
 * Ordered, which has dropped what ParseExpiry can't read, so its own second parse is sure to give
 * a date.
 */
#include "Ibkr/FrontMonth.h"

#include <algorithm>

#include "Ibkr/TwsTime.h"

namespace vc::ibkr {

namespace {

bool AllDigits(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits alone; the callers here pass four at most, so the int can't overflow.
int Number(std::string_view digits) noexcept {
    int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

}  // namespace

std::optional<std::chrono::sys_days> FrontMonth::ParseExpiry(std::string_view text) noexcept {
    using namespace std::chrono;
    if (const auto day = TwsTime::ParseDate(text)) return day;
    if (text.size() != 6 || !AllDigits(text)) return std::nullopt;
    const int y = Number(text.substr(0, 4));
    const int m = Number(text.substr(4, 2));
    if (y < 1 || m < 1 || m > 12) return std::nullopt;
    // The last day follows the calendar: "202402" gives 29 February 2024.
    return sys_days(year_month_day_last(year(y), month_day_last(month(static_cast<unsigned>(m)))));
}

std::vector<FrontMonth::Candidate> FrontMonth::Ordered(const std::vector<Candidate>& candidates) {
    // The pointers refer to the caller's vector, so the strings are copied just once, after the
    // sort.
    std::vector<std::pair<std::chrono::sys_days, const Candidate*>> dated;
    for (const Candidate& c : candidates)
        if (const auto expiry = ParseExpiry(c.Expiry)) dated.emplace_back(*expiry, &c);
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Candidate> ordered;
    ordered.reserve(dated.size());
    for (const auto& [expiry, c] : dated) ordered.push_back(*c);
    return ordered;
}

std::optional<FrontMonth::Candidate> FrontMonth::Pick(const std::vector<Candidate>& candidates,
                                                      std::chrono::sys_days today, int days) {
    const std::vector<Candidate> ordered = Ordered(candidates);
    if (ordered.empty()) return std::nullopt;
    const std::chrono::sys_days limit = today + std::chrono::days(days);
    // With today 10 June and days 8 the limit is 18 June: an expiry on the 18th is passed over,
    // one on the 19th is taken.
    for (const Candidate& c : ordered)
        if (*ParseExpiry(c.Expiry) > limit) return c;
    return ordered.back();
}

}  // namespace vc::ibkr
