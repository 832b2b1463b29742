#pragma once
// Time zones by IANA name, from the system's zone database (never a path from outside).

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace vc::core::common {

class TimeZone {
public:
    // Coordinated universal time; also what every lookup falls back to last.
    static TimeZone Utc();

    // The database zone with exactly this IANA name ("America/New_York"). Names that are not of
    // the IANA form (blanks, "..", a leading "/") are not looked up at all.
    static std::optional<TimeZone> Find(std::string_view name);

    // The first of the names that the database knows; UTC when none is.
    static TimeZone FirstKnown(std::initializer_list<std::string_view> names);

    // The computer's zone; UTC when the system names none the database knows.
    static TimeZone Local();

    static bool IsWellFormedName(std::string_view name) noexcept;

    const std::string& Name() const noexcept { return name_; }
    bool IsUtc() const noexcept { return zone_ == nullptr; }

    // Offset from UTC in force at a UTC instant.
    std::chrono::seconds OffsetAt(std::chrono::sys_seconds utc) const;

    // The offset in force at a UTC instant and the UTC span [Begin, End) over which it holds, so
    // that a caller converting many instants looks the zone up once per period.
    struct OffsetPeriod {
        std::chrono::seconds Offset{0};
        std::chrono::sys_seconds Begin;
        std::chrono::sys_seconds End;
    };
    OffsetPeriod PeriodAt(std::chrono::sys_seconds utc) const;

    template <class D>
    std::chrono::local_time<D> ToLocal(std::chrono::sys_time<D> utc) const {
        const auto off = OffsetAt(std::chrono::floor<std::chrono::seconds>(utc));
        return std::chrono::local_time<D>((utc + off).time_since_epoch());
    }

    // A local time back to UTC by the zone's rules for that date. A time that does not exist
    // (skipped by a DST change) is read with the offset in force before the change; an ambiguous
    // one takes the earlier instant.
    std::chrono::sys_seconds ToUtc(std::chrono::local_seconds local) const;

    // The same, but none for a local time that does not exist (skipped by a DST change).
    std::optional<std::chrono::sys_seconds> ToUtcIfExists(std::chrono::local_seconds local) const;

    bool operator==(const TimeZone& other) const noexcept { return zone_ == other.zone_; }

private:
    TimeZone(const date::time_zone* zone, std::string name) : zone_(zone), name_(std::move(name)) {}

    const date::time_zone* zone_ = nullptr;  // nullptr: UTC
    std::string name_;
};

}  // namespace vc::core::common
