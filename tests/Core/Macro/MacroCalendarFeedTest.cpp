#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Common/Errors.h"
#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroCalendar.h"
#include "Core/Macro/MacroCalendarFeed.h"
#include "Support/FileText.h"
#include "Support/HttpsTestAuthority.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/MacroCalendarWeek.h"
#include "Support/TempFolder.h"

namespace vc::test::macro_calendar_feed {
namespace {

using core::macro::MacroCalendar;
using core::macro::MacroCalendarFeed;
using core::macro::MacroCalendarFeedOptions;

const core::common::TimeZone MadridZone = core::common::TimeZone::Find("Europe/Madrid").value();

TEST(MacroCalendarFeedTest, OnlyAnHttpsAddressWithAServerIsFetched) {
    const struct {
        const char* Address;
        const char* Url;  // "": refused
    } cases[] = {
        {"https://calendario.test", "https://calendario.test/ff_calendar_thisweek.json"},
        {" https://calendario.test:8443/feed// ", "https://calendario.test:8443/feed/ff_calendar_thisweek.json"},
        {"HTTPS://calendario.test", "HTTPS://calendario.test/ff_calendar_thisweek.json"},
        {"", ""},
        {"   ", ""},
        {"http://calendario.test", ""},
        {"ftp://calendario.test", ""},
        {"file:///etc/passwd", ""},
        {"https://", ""},
        {"https:///", ""},
        {"calendario.test", ""},
        {"https://calendario.test/a b", ""},
    };
    for (const auto& c : cases) {
        if (*c.Url) {
            EXPECT_EQ(MacroCalendarFeed::UrlAt(c.Address), c.Url) << c.Address;
        } else {
            EXPECT_THROW(MacroCalendarFeed::UrlAt(c.Address), core::common::ArgumentError) << c.Address;
        }
    }
}

TEST(MacroCalendarFeedTest, AGoodWeekIsKeptAndReadBackAndABadOneLeavesIt) {
    HttpsTestAuthority authority;
    std::mutex mutex;
    std::string body(MacroCalendarWeek);
    LoopbackHttpServer server(
        [&](const LoopbackHttpServer::Request&) {
            std::lock_guard lock(mutex);
            return LoopbackHttpServer::Reply{.Body = body};
        },
        authority.Server());
    TempFolder folder;
    MacroCalendarFeedOptions options;
    options.Address = [&] { return server.Url(); };
    options.KeptFile = folder / "macro_calendar.json";
    options.Zone = MadridZone;
    MacroCalendarFeed feed(options);
    EXPECT_FALSE(feed.ReadKept());

    const auto week = feed.Download();
    EXPECT_EQ(week, MacroCalendar::Parse(MacroCalendarWeek, MadridZone));
    EXPECT_EQ(ReadAll(folder / "macro_calendar.json"), MacroCalendarWeek);
    EXPECT_EQ(MacroCalendarFeed(options).ReadKept(), week);

    {
        std::lock_guard lock(mutex);
        body = "[{\"title\":";  // malformed
    }
    EXPECT_THROW(feed.Download(), core::common::JsonError);
    EXPECT_EQ(ReadAll(folder / "macro_calendar.json"), MacroCalendarWeek);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(feed.Download(stop.get_token()), core::common::OperationCanceledError);
    EXPECT_EQ(server.Requests().size(), 2u);
}

}  // namespace
}  // namespace vc::test::macro_calendar_feed
