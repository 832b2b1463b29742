/*
 * Checks that LocalTimeOf turns a UTC instant into wall-clock time by the zone the process is set
 * to. Each case switches TZ through a guard, converts and compares, and the guard puts the old
 * zone back before the next case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "Core/Common/LocalTime.h"

using namespace std::chrono;
using vc::core::common::LocalDateTime;
using vc::core::common::LocalTimeOf;

namespace {

// Sets the process time zone for the life of the guard.
class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* tz) {
        // Copied into a string because the pointer from getenv may stop being valid once setenv
        // changes the variable. An empty optional means TZ was not set, so the destructor removes
        // it instead of setting it to an empty text.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZoneGuard() {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(LocalTimeTest, LocalTimeOfFollowsTheComputerZone) {
    const sys_time<milliseconds> summer = sys_days{2024y / July / 1} + 7h + 30min + 250ms;
    const sys_time<milliseconds> winter = sys_days{2024y / January / 15} + 23h + 59min;
    struct Case {
        const char* tz;
        sys_time<milliseconds> utc;
        local_time<milliseconds> local;
    };
    // Madrid is two hours ahead in July and one in January, so 23:59 on the 15th becomes 00:59 on
    // the 16th. New York, five hours behind, shows 18:59.
    const Case cases[] = {
        {"UTC", summer, local_days{2024y / July / 1} + 7h + 30min + 250ms},
        {"Europe/Madrid", summer, local_days{2024y / July / 1} + 9h + 30min + 250ms},
        {"Europe/Madrid", winter, local_days{2024y / January / 16} + 0h + 59min},
        {"America/New_York", winter, local_days{2024y / January / 15} + 18h + 59min},
    };
    for (const Case& c : cases) {
        TimeZoneGuard zone(c.tz);
        EXPECT_EQ(LocalTimeOf(c.utc), LocalDateTime(c.local)) << c.tz;
    }
}

}  // namespace
