/*
 * Pins the fallback rules for the two text settings of a session, its time zone name and its time
 * of day. Input that is not accepted never throws: an unusable zone becomes Europe/Madrid, and an
 * unusable time becomes the caller's default.
 */
#include <gtest/gtest.h>

#include "Core/Market/SessionTime.h"

using vc::core::market::SessionTime;
using namespace std::chrono;

namespace {

TEST(SessionTimeTest, ZoneInfoLooksNamesUpInTheDatabaseOnly) {
    // Path-like names must fall back even where they would lead to an existing zone file, so a
    // name is never treated as a path.
    const std::pair<const char*, const char*> cases[] = {
        {"Asia/Tokyo", "Asia/Tokyo"},
        {"America/New_York", "America/New_York"},
        {"Nowhere/City", "Europe/Madrid"},
        {"Eastern Standard Time", "Europe/Madrid"},
        {"../../../../etc/passwd", "Europe/Madrid"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "Europe/Madrid"},
        {"Asia/../Asia/Tokyo", "Europe/Madrid"},
        {"", "Europe/Madrid"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(SessionTime::ZoneInfo(name).Name(), expected) << name;
}

TEST(SessionTimeTest, TimeOfDayParsesExactlyHHmm) {
    // 15:30 matches none of the valid times below, so a fallback cannot pass for a parsed value.
    const minutes fallback = hours{15} + minutes{30};
    const std::pair<const char*, minutes> cases[] = {
        {"09:30", hours{9} + minutes{30}}, {"00:00", minutes{0}}, {"23:59", hours{23} + minutes{59}},
        {"9:30", fallback},  {" 09:30", fallback}, {"09:30 ", fallback}, {"24:00", fallback},
        {"12:60", fallback}, {"12:3a", fallback},  {"", fallback},       {"0930", fallback},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SessionTime::TimeOfDay(text, fallback), expected) << text;
}

}  // namespace
