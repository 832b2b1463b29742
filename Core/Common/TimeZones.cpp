/*
 * Looks zones up by name in the date library and converts between UTC and local time. A null zone
 * pointer stands for UTC, and each conversion handles it before touching the database. FirstKnown
 * and Local both go through Find, so they share its name check and its early loading of the rules,
 * and end in UTC when it yields nothing.
 */
#include "Core/Common/TimeZones.h"

#include <date/tz.h>

namespace vc::core::common {

TimeZone TimeZone::Utc() { return TimeZone(nullptr, "UTC"); }

bool TimeZone::IsWellFormedName(std::string_view name) noexcept {
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/') return false;
    char prev = 0;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '/' || c == '_' || c == '-' || c == '+';
        if (!ok) return false;
        if (c == '/' && prev == '/') return false;
        prev = c;
    }
    // Only letters and digits may start a component, so "." and ".." never reach the database.
    size_t start = 0;
    // Checks the first character of each component: "Etc/GMT+1" passes because its "+" comes
    // later, while "Etc/+1" fails.
    while (start < name.size()) {
        const size_t end = name.find('/', start);
        const char first = name[start];
        if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || (first >= '0' && first <= '9')))
            return false;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return true;
}

std::optional<TimeZone> TimeZone::Find(std::string_view name) {
    if (!IsWellFormedName(name)) return std::nullopt;
    try {
        // An unknown name makes locate_zone throw, which the handler below turns into no result.
        const date::time_zone* z = date::locate_zone(name);
        if (!z) return std::nullopt;
        // Force the zone's rules to load now, so a broken zone file fails the lookup.
        (void)z->get_info(date::sys_seconds{});
        // Keeps the name as the caller gave it, so Name() returns that text.
        return TimeZone(z, std::string(name));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TimeZone TimeZone::FirstKnown(std::initializer_list<std::string_view> names) {
    for (auto n : names)
        if (auto z = Find(n)) return *z;
    return Utc();
}

TimeZone TimeZone::Local() {
    try {
        if (const date::time_zone* local = date::current_zone())
            if (auto zone = Find(local->name())) return *zone;
    } catch (const std::exception&) {
    }
    return Utc();
}

TimeZone::OffsetPeriod TimeZone::PeriodAt(std::chrono::sys_seconds utc) const {
    // UTC has a single period over the whole range, so a caller that keeps the period need not ask
    // again.
    if (!zone_) return {std::chrono::seconds{0}, std::chrono::sys_seconds::min(), std::chrono::sys_seconds::max()};
    const date::sys_info info = zone_->get_info(date::sys_seconds{utc.time_since_epoch()});
    return {info.offset, std::chrono::sys_seconds{info.begin.time_since_epoch()},
            std::chrono::sys_seconds{info.end.time_since_epoch()}};
}

std::chrono::seconds TimeZone::OffsetAt(std::chrono::sys_seconds utc) const {
    if (!zone_) return std::chrono::seconds{0};
    return zone_->get_info(date::sys_seconds{utc.time_since_epoch()}).offset;
}

std::chrono::sys_seconds TimeZone::ToUtc(std::chrono::local_seconds local) const {
    if (!zone_) return std::chrono::sys_seconds{local.time_since_epoch()};
    const auto info = zone_->get_info(date::local_seconds{local.time_since_epoch()});
    // In New York's spring gap, 02:30 takes the earlier offset of -5 h and becomes 07:30 UTC,
    // which reads back as 03:30 local. When clocks go back, the first 01:30, at -4 h, is taken:
    // 05:30 UTC.
    std::chrono::seconds off = info.first.offset;
    // nonexistent: first is the period before the gap; ambiguous: first is the earlier period
    return std::chrono::sys_seconds{local.time_since_epoch() - off};
}

std::optional<std::chrono::sys_seconds> TimeZone::ToUtcIfExists(std::chrono::local_seconds local) const {
    // Only skipped times are refused; an ambiguous one still goes to ToUtc and gets the earlier
    // instant.
    if (zone_ && zone_->get_info(date::local_seconds{local.time_since_epoch()}).result == date::local_info::nonexistent)
        return std::nullopt;
    return ToUtc(local);
}

}  // namespace vc::core::common
