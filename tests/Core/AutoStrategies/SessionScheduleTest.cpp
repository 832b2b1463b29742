/*
 * Follows a trading session from its text to the decision whether it is open. The text is parsed
 * into sorted windows in minutes since midnight, and an instant is turned from UTC into Madrid
 * wall-clock time before it is tested against them. The clock cases are therefore written in UTC
 * and placed around both daylight-saving switches, where the offset changes. The last test covers
 * a zone name that cannot be resolved, where the machine's clock takes over and a message is
 * logged.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Core/AutoStrategies/MadridSession.h"
#include "Core/AutoStrategies/SessionSchedule.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/LocalTime.h"
#include "Core/RangeStrategy/StrategyTimeZone.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using namespace vc::core::autostrategies;
using namespace std::chrono;
using Windows = std::vector<SessionWindow>;

namespace {

system_clock::time_point UtcAt(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// "yyyy-MM-dd HH:mm:ss" of a wall-clock time.
std::string Text(vc::core::common::LocalDateTime t) {
    // floor rounds towards the past, so even a time before 1970 falls on its own day and leaves a
    // time of day that is not negative.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> time{floor<seconds>(t - day)};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return buffer;
}

TEST(SessionScheduleTest, ParsesTheWindowGrammar) {
    // Windows count minutes from midnight: "8-21" is 8 * 60 = 480 to 21 * 60 = 1260, and both
    // "8:5" and "8:005" start at 480 + 5 = 485. The result is sorted by start whatever the order
    // written, touching windows stay separate, and empty pieces between separators are skipped.
    const std::pair<const char*, Windows> valid[] = {
        {"8:00-21:00", {{480, 1260}}},
        {"8-21", {{480, 1260}}},
        {"  8 - 21  ", {{480, 1260}}},
        {"14:00-21:00;8:00-13:00", {{480, 780}, {840, 1260}}},
        {"8:00-12:00,12:00-14:00", {{480, 720}, {720, 840}}},  // touching windows
        {"0-24", {{0, 1440}}},
        {"8:5-9", {{485, 540}}},
        {"8:005-9", {{485, 540}}},
        {"22:00-24:00, 0:00-2:00", {{0, 120}, {1320, 1440}}},
        {",8-9;;", {{480, 540}}},
    };
    for (const auto& [text, windows] : valid) EXPECT_EQ(SessionSchedule::TryParse(text), windows) << text;

    // One bad window refuses the whole text, and so does a text without a window. An end must come
    // after its start and no later than 24:00, and windows may not overlap. 35791395 hours would
    // be 2147483700 minutes, past the 32-bit limit of 2147483647, so such an hour must be refused,
    // not wrapped into range.
    const std::optional<std::string_view> invalid[] = {
        std::nullopt,
        "",
        "   ",
        "21-8",
        "8-8",
        "8",
        "8-12-14",
        "8:00:00-9",
        "8:60-9",
        "24:01-24:02",
        "23-25",
        "8h-9",
        "+8-9",
        "-8-9",
        "8-9a",
        "8 30-9",
        "8.5-9",
        ",;,",
        "8:00-12:00,11:59-14:00",
        "99999999999999999999-1",
        "35791395-35791396",
        ":30-9",
        "8:-9",
    };
    for (const auto& text : invalid)
        EXPECT_FALSE(SessionSchedule::TryParse(text)) << (text ? std::string(*text) : std::string("null"));
}

TEST(SessionScheduleTest, FormatsCanonicallyAndTestsMinutes) {
    EXPECT_EQ(SessionSchedule::Format(*SessionSchedule::TryParse("14:00-21:00;8:00-13:00")), "8:00-13:00, 14:00-21:00");
    EXPECT_EQ(SessionSchedule::Format(*SessionSchedule::TryParse("8:5-9")), "8:05-9:00");
    EXPECT_EQ(SessionSchedule::Format(Windows{{30, 1440}}), "0:30-24:00");

    const Windows day{{480, 1260}};
    // The start minute belongs to the window and the end minute does not, so touching windows
    // share no minute.
    for (const auto& [minute, open] : {std::pair{479, false}, {480, true}, {1259, true}, {1260, false}})
        EXPECT_EQ(SessionSchedule::IsOpen(day, minute), open) << minute;
    const Windows all = *SessionSchedule::TryParse("0-24");
    // ASSERT stops at the first closed minute instead of reporting up to 1440 failures.
    for (int minute = 0; minute < 1440; ++minute) ASSERT_TRUE(SessionSchedule::IsOpen(all, minute)) << minute;
}

TEST(SessionScheduleTest, MadridClockFollowsDaylightSaving) {
    const std::pair<system_clock::time_point, const char*> cases[] = {
        {UtcAt(2024, 7, 1, 6, 0), "2024-07-01 08:00:00"},        // summer, UTC+2
        {UtcAt(2024, 1, 15, 7, 0), "2024-01-15 08:00:00"},       // winter, UTC+1
        {UtcAt(2024, 3, 31, 0, 59, 59), "2024-03-31 01:59:59"},  // the last second before the switch
        {UtcAt(2024, 3, 31, 1, 0), "2024-03-31 03:00:00"},       // 02:00 is skipped
        {UtcAt(2024, 10, 27, 0, 59, 59), "2024-10-27 02:59:59"},
        {UtcAt(2024, 10, 27, 1, 0), "2024-10-27 02:00:00"},  // 02:00 to 03:00 again
    };
    for (const auto& [instant, text] : cases) EXPECT_EQ(Text(MadridSession::MadridTime(instant)), text);
    // 23:30 UTC in winter time is 00:30 in Madrid, already the next day; 22:59 is 23:59, still the
    // same one.
    EXPECT_EQ(MadridSession::Day(UtcAt(2024, 3, 30, 23, 30)), year{2024} / March / 31);
    EXPECT_EQ(MadridSession::Day(UtcAt(2024, 1, 15, 22, 59)), year{2024} / January / 15);
    EXPECT_FALSE(MadridSession::Madrid().UsesMachineZone());

    // A window from 2:00 to 3:00 is never open on the spring switch and open twice on the autumn one.
    AutoStrategySettings night;
    night.Sessions = "2:00-3:00";
    // 00:30 UTC is 01:30 in Madrid and 01:00 UTC is already 03:00, so the clock steps over the
    // window.
    EXPECT_FALSE(MadridSession::IsOpen(night, UtcAt(2024, 3, 31, 0, 30)));
    EXPECT_FALSE(MadridSession::IsOpen(night, UtcAt(2024, 3, 31, 1, 0)));
    // Both instants read 02:30 in Madrid, first at UTC+2 and then at UTC+1; 02:00 UTC reads 03:00,
    // the excluded end.
    EXPECT_TRUE(MadridSession::IsOpen(night, UtcAt(2024, 10, 27, 0, 30)));
    EXPECT_TRUE(MadridSession::IsOpen(night, UtcAt(2024, 10, 27, 1, 30)));
    EXPECT_FALSE(MadridSession::IsOpen(night, UtcAt(2024, 10, 27, 2, 0)));

    // A text that is not a schedule behaves as the default 8:00-21:00; seconds are ignored.
    AutoStrategySettings word;
    word.Sessions = "siempre";
    // In winter 06:59:59 UTC is 07:59:59 in Madrid, minute 479, one short of the opening at 480.
    // At the other end 19:59:59 is minute 1259, still open, and 20:00 is 1260, closed.
    EXPECT_FALSE(MadridSession::IsOpen(word, UtcAt(2024, 1, 15, 6, 59, 59)));
    EXPECT_TRUE(MadridSession::IsOpen(word, UtcAt(2024, 1, 15, 7, 0)));
    EXPECT_TRUE(MadridSession::IsOpen(word, UtcAt(2024, 1, 15, 19, 59, 59)));
    EXPECT_FALSE(MadridSession::IsOpen(word, UtcAt(2024, 1, 15, 20, 0)));
}

TEST(SessionScheduleTest, AnUnknownZoneFallsBackToTheMachinesClockAndSaysSo) {
    vc::test::TempFolder dir;
    // The log must be configured before Resolve, whose message is checked below, and shut down
    // before the file is read back.
    const auto log = vc::core::common::AppLog::Configure(dir / "logs");
    const auto zone = vc::core::rangestrategy::StrategyTimeZone::Resolve("Nowhere/Madrid");
    vc::core::common::AppLog::Shutdown();
    EXPECT_TRUE(zone.UsesMachineZone());
    const auto instant = UtcAt(2024, 7, 1, 6, 0);
    EXPECT_EQ(zone.WallClock(instant), vc::core::common::LocalTimeOf(instant));
    EXPECT_NE(vc::test::ReadAll(log).find("No se encontró la zona horaria \"Nowhere/Madrid\""), std::string::npos);
}

}  // namespace
