#include "Core/Common/LocalTime.h"

#include <ctime>

#include <fmt/format.h>

namespace vc::core::common {

std::string FormatLocalTime(std::chrono::system_clock::time_point t, LocalTimeFormat format) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(t);
    const auto secs = std::chrono::floor<std::chrono::seconds>(ms);
    const std::time_t tt = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    if (format == LocalTimeFormat::Compact)
        return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                           tm.tm_hour, tm.tm_min, tm.tm_sec);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, (ms - secs).count());
}

LocalDateTime LocalTimeOf(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    localtime_r(&tt, &tm);
    return LocalDateTime{(t + std::chrono::seconds{tm.tm_gmtoff}).time_since_epoch()};
}

}  // namespace vc::core::common
