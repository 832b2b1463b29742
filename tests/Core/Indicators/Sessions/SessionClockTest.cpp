/*
 * Checks how a moment in time is assigned to a trading session and how days, weeks and price
 * levels are named. KeyOf takes a time in seconds, reads it in the zone of the settings and
 * returns the date on which the session began, or nothing outside the window. Settings that are
 * missing or cannot be read fall back to 15:30, 22:15 and Europe/Madrid, which the cases prove by
 * probing times that only the fallback window would accept or refuse. The week and label helpers
 * are pure functions of a date or of text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "Core/Common/Errors.h"
#include "Core/Indicators/Sessions/SessionClock.h"
#include "Core/Indicators/Sessions/Valhalla.h"
#include "Support/ZoneTime.h"

using namespace std::chrono;
using vc::test::Madrid;
using vc::core::indicators::SessionClock;
using vc::core::indicators::Valhalla;
using vc::core::indicators::ValhallaSettings;

namespace {

// The strings are stored as given, without a check, so that a case can hand the clock a malformed
// hour or an unknown zone.
ValhallaSettings Window(std::string start, std::string end, std::string zone = "Europe/Madrid") {
    ValhallaSettings s;
    s.RthStart = std::move(start);
    s.RthEnd = std::move(end);
    s.Timezone = std::move(zone);
    return s;
}

constexpr year_month_day Mon18 = year{2024} / 3 / 18;
constexpr year_month_day Tue19 = year{2024} / 3 / 19;

TEST(SessionClockTest, KeyOf) {
    struct Case {
        const char* name;
        ValhallaSettings settings;
        double t;
        // No value means that the time lies outside the session. After midnight the expected date
        // is still that of the evening before: 01:00 on Tuesday belongs to Monday's 22:00 session.
        std::optional<year_month_day> expected;
    } cases[] = {
        {"before the start", Window("15:30", "22:15"), Madrid(2024, 3, 18, 15, 29, 59), std::nullopt},
        {"at the start", Window("15:30", "22:15"), Madrid(2024, 3, 18, 15, 30), Mon18},
        {"exactly at the end", Window("15:30", "22:15"), Madrid(2024, 3, 18, 22, 15), Mon18},
        {"a second after the end", Window("15:30", "22:15"), Madrid(2024, 3, 18, 22, 15, 1), std::nullopt},
        {"over midnight, evening", Window("22:00", "02:00"), Madrid(2024, 3, 18, 23, 0), Mon18},
        {"over midnight, after midnight", Window("22:00", "02:00"), Madrid(2024, 3, 19, 1, 0), Mon18},
        {"over midnight, at its end", Window("22:00", "02:00"), Madrid(2024, 3, 19, 2, 0), Mon18},
        {"over midnight, midday", Window("22:00", "02:00"), Madrid(2024, 3, 19, 12, 0), std::nullopt},
        {"one-digit hour falls back to 15:30", Window("9:30", "22:15"), Madrid(2024, 3, 19, 15, 30), Tue19},
        {"one-digit hour is not 09:30", Window("9:30", "22:15"), Madrid(2024, 3, 19, 9, 45), std::nullopt},
        {"25:00 falls back to 22:15", Window("15:30", "25:00"), Madrid(2024, 3, 19, 22, 15), Tue19},
        {"unknown zone reads as Madrid", Window("15:30", "22:15", "Marte/Base"), Madrid(2024, 3, 19, 15, 30), Tue19},
        {"New York window", Window("09:30", "16:00", "America/New_York"), Madrid(2024, 3, 19, 14, 30), Tue19},
    };
    // The New York case depends on the date: on 19 March New York is already on summer time and
    // Madrid is not, so the gap is five hours and 14:30 in Madrid is 09:30 there.
    for (const Case& c : cases) EXPECT_EQ(SessionClock(c.settings).KeyOf(c.t), c.expected) << c.name;

    ValhallaSettings none;
    none.RthStart = std::nullopt;
    none.Timezone = std::nullopt;
    const SessionClock fallback(none);
    EXPECT_EQ(fallback.Start(), hours{15} + minutes{30});
    EXPECT_EQ(fallback.Zone().Name(), "Europe/Madrid");
    // 1e13 seconds is more than 300,000 years, past the last year std::chrono::year can hold, so
    // the clock has to throw instead of returning a wrapped date.
    EXPECT_THROW((void)fallback.KeyOf(1e13), vc::core::common::OutOfRangeError);
}

TEST(SessionClockTest, WeeksAndLabels) {
    EXPECT_EQ(Valhalla::WeeklyKey(year{2024} / 3 / 17), year{2024} / 3 / 11);  // a Sunday closes its week
    EXPECT_EQ(Valhalla::WeeklyKey(Mon18), Mon18);
    // 1 March 2024 is a Friday; its Monday lies in the month before, so the key has to come from
    // day arithmetic and not from the day number.
    EXPECT_EQ(Valhalla::WeeklyKey(year{2024} / 3 / 1), year{2024} / 2 / 26);
    EXPECT_EQ(Valhalla::DailyLabel(year{2024} / 3 / 15), "1503");
    EXPECT_EQ(Valhalla::DailyLabel(year{2024} / 12 / 1), "0112");
    EXPECT_EQ(Valhalla::WeeklyLabel(year{2024} / 3 / 11), "W1103");
    EXPECT_EQ(Valhalla::OvernightLabel(year{2024} / 3 / 15), "ON 1503");
    // The bare prefixes Y and ON join the level name directly, while a prefix that carries a date
    // is separated by a space.
    EXPECT_EQ(Valhalla::LevelLabel("Y", "HOD"), "YHOD");
    EXPECT_EQ(Valhalla::LevelLabel("ON", "H"), "ONH");
    EXPECT_EQ(Valhalla::LevelLabel("1503", "HOD"), "1503 HOD");
    EXPECT_EQ(Valhalla::LevelLabel("ON 1503", "L"), "ON 1503 L");
}

}  // namespace
