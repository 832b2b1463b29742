/*
 * Runs the calendar feed against a loopback HTTPS server whose body the test can change, with a
 * temporary folder for the kept file. A reply that parses ends up in that file, and ReadKept
 * rebuilds the same week from it; a reply that does not parse leaves the file alone. The address
 * rules and the reading of a partly unreadable kept file are tested without a server.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Common/FileNotices.h"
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
    // The second case shows the joining: the outer spaces and both trailing slashes go, then one
    // slash and the file name are added. A scheme in capitals is accepted and stays as written.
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
    // Guards body, which the handler reads while answering and the test replaces between
    // downloads.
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
    // With no kept file yet, reading gives no week instead of throwing.
    EXPECT_FALSE(feed.ReadKept());

    const auto week = feed.Download();
    EXPECT_EQ(week, MacroCalendar::Parse(MacroCalendarWeek, MadridZone));
    // The file holds the served text unchanged, not a rewritten form of the parsed events.
    EXPECT_EQ(ReadAll(folder / "macro_calendar.json"), MacroCalendarWeek);
    // A second feed has downloaded nothing, so its week can come only from the file.
    EXPECT_EQ(MacroCalendarFeed(options).ReadKept(), week);

    {
        std::lock_guard lock(mutex);
        body = "[{\"title\":";  // malformed
    }
    EXPECT_THROW(feed.Download(), core::common::JsonError);
    EXPECT_EQ(ReadAll(folder / "macro_calendar.json"), MacroCalendarWeek);
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the call, so the download is cancelled without reaching the
    // server: the two requests counted below are the good week and the malformed one.
    EXPECT_THROW(feed.Download(stop.get_token()), core::common::OperationCanceledError);
    EXPECT_EQ(server.Requests().size(), 2u);
}

// The kept week's rows that cannot be read, a row without its country among them, are told; the
// rest of the week is read.
TEST(MacroCalendarFeedTest, RowsOfTheKeptWeekThatCannotBeReadAreTold) {
    TempFolder folder;
    const std::filesystem::path kept = folder / "macro_calendar.json";
    // One good row, one without a country and one for GBP. The GBP row is left out silently, so
    // the notice below counts 1 entry, not 2.
    const std::string week = R"([{"title":"CPI m/m","country":"USD","date":"2024-06-07T08:30:00Z"},
        {"title":"PPI m/m","date":"2024-06-07T08:30:00Z"}, {"title":"GDP","country":"GBP","date":"2024-06-07"}])";
    WriteAll(kept, week);
    // Taken before the read, so that notices left by earlier tests are not compared.
    std::size_t mark = core::common::FileNotices::Mark();
    const auto events = MacroCalendarFeed({.KeptFile = kept, .Zone = MadridZone}).ReadKept();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ(events->front().Title, "CPI m/m");
    EXPECT_EQ(core::common::FileNotices::Since(mark),
              std::vector<std::string>{"«macro_calendar.json»: 1 entrada del calendario no se pudo leer (no es un "
                                       "objeto, no dice su país o no tiene una fecha válida) y se omite."});
    EXPECT_EQ(ReadAll(kept), week);
}

}  // namespace
}  // namespace vc::test::macro_calendar_feed
