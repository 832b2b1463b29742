/*
 * Runs the macro calendar service against a local HTTPS server that records its requests, and
 * checks what it sends, publishes and writes to disk. A test sets the server's reply, builds a
 * service on a kept file in a temporary folder, starts a refresh and waits for Changed before it
 * reads the state. Reply and address are shared with code that runs during a download, so both are
 * used under one mutex. The kept file must be written before the service is built, because the
 * constructor already loads it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "App/Panel/MacroCalendarService.h"
#include "Core/Common/TimeZones.h"
#include "Core/Macro/MacroCalendar.h"
#include "Support/FileText.h"
#include "Support/HttpsTestAuthority.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/MacroCalendarWeek.h"
#include "Support/RunUntil.h"
#include "Support/TempFolder.h"

namespace vc::test::macro_calendar_service {
namespace {

using namespace std::chrono_literals;
using app::panel::MacroCalendarService;
using core::macro::MacroCalendar;
using Request = LoopbackHttpServer::Request;
using Reply = LoopbackHttpServer::Reply;

// The service and the expected parse share this zone, so comparing events does not depend on the
// zone of the machine.
const core::common::TimeZone MadridZone = core::common::TimeZone::Find("Europe/Madrid").value();

// Sets the offline switch for the life of the object.
class OfflineSwitch {
public:
    explicit OfflineSwitch(const char* value) { ::setenv("VELTRANOCHARTS_OFFLINE", value, 1); }
    // Removes the variable and does not bring back an earlier value, so what follows runs as if
    // the switch had never been set.
    ~OfflineSwitch() { ::unsetenv("VELTRANOCHARTS_OFFLINE"); }
};

// Counts the service's Changed events and checks that each arrives on the UI thread.
struct ChangedCounter {
    // The connection names no receiver, so Qt calls the lambda directly in the thread that emits.
    // That is what makes the thread check below meaningful. The lambda holds this, so the counter
    // must stay where it was built.
    explicit ChangedCounter(MacroCalendarService& service) {
        QObject::connect(&service, &MacroCalendarService::Changed, [this] {
            ++Count;
            // Once false it stays false, so one event on a wrong thread is still seen after later
            // correct ones.
            OnUiThread = OnUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    }
    int Count = 0;
    bool OnUiThread = true;
};

// The order of the members matters: kept needs folder, server needs authority, and address needs a
// server that can give its URL. Destruction runs backwards, so the server is gone before the reply
// and the mutex that its handler uses.
class MacroCalendarServiceTest : public ::testing::Test {
protected:
    MacroCalendarServiceTest() {
        // Hands out a copy of the reply made under the lock, so Answer can change it while the
        // server is running.
        server.SetHandler([this](const Request&) {
            std::lock_guard lock(mutex);
            return reply;
        });
    }

    std::unique_ptr<MacroCalendarService> Service(std::chrono::milliseconds timeout = 20s) {
        MacroCalendarService::Options options;
        // The address is a callable that reads the member when it is called, not a value fixed
        // here. It captures the fixture, which must outlive the service.
        options.Feed.Address = [this] {
            std::lock_guard lock(mutex);
            return address;
        };
        options.Feed.KeptFile = kept;
        options.Feed.Timeout = timeout;
        options.Feed.Zone = MadridZone;
        return std::make_unique<MacroCalendarService>(std::move(options));
    }

    void Answer(Reply r) {
        std::lock_guard lock(mutex);
        reply = std::move(r);
    }

    TempFolder folder;
    std::filesystem::path kept = folder / "macro_calendar.json";
    std::mutex mutex;
    Reply reply{.Body = std::string(MacroCalendarWeek)};
    HttpsTestAuthority authority;
    LoopbackHttpServer server{[](const Request&) { return Reply{}; }, authority.Server()};
    std::string address = server.Url("/");
};

TEST_F(MacroCalendarServiceTest, TwoStartsMakeOneDownloadOfTheWeek) {
    const auto service = Service();
    ChangedCounter changed(*service);
    EXPECT_FALSE(service->Loaded());
    EXPECT_TRUE(service->Events()->empty());
    service->Start();
    service->Start();
    EXPECT_TRUE(service->IsStarted());
    ASSERT_TRUE(RunUntil([&] { return changed.Count == 1; }));
    EXPECT_TRUE(changed.OnUiThread);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The configured address ends at the root, so the file name in the target is added by the
    // service.
    EXPECT_EQ(requests[0].Target, "/ff_calendar_thisweek.json");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) VeltranoCharts/MacroCalendar");
    EXPECT_EQ(requests[0].Header("Accept"), "application/json");
    EXPECT_TRUE(service->Loaded());
    EXPECT_FALSE(service->LastError());
    EXPECT_EQ(*service->Events(), MacroCalendar::Parse(MacroCalendarWeek, MadridZone));
    EXPECT_EQ(static_cast<int>(service->Events()->size()), MacroCalendarWeekEvents);
    EXPECT_EQ(ReadAll(kept), MacroCalendarWeek);
}

TEST_F(MacroCalendarServiceTest, ARefreshDuringASlowDownloadDoesNothing) {
    // The 400 ms delay keeps the first download running while the second call is made; with an
    // instant reply the refusal below could be missed.
    Answer({.Body = std::string(MacroCalendarWeek), .Delay = 400ms});
    const auto service = Service();
    ChangedCounter changed(*service);
    EXPECT_TRUE(service->RefreshAsync());
    EXPECT_TRUE(service->IsRefreshing());
    EXPECT_FALSE(service->RefreshAsync());
    ASSERT_TRUE(RunUntil([&] { return changed.Count == 1; }));
    EXPECT_FALSE(service->IsRefreshing());
    EXPECT_EQ(server.Requests().size(), 1u);
    // The refusal lasts only as long as the download: once Changed has arrived, a new refresh is
    // accepted and makes a second request.
    EXPECT_TRUE(service->RefreshAsync());
    ASSERT_TRUE(RunUntil([&] { return changed.Count == 2; }));
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(MacroCalendarServiceTest, TheOfflineSwitchSendsNothingButAnEmptyValueDownloads) {
    // Built before the switch is set and used again after it changes, which shows that the switch
    // is read at each refresh and not at construction.
    const auto service = Service();
    ChangedCounter changed(*service);
    {
        OfflineSwitch offline("1");
        // Being offline does not refuse the call: it returns true, and the reason arrives through
        // Changed and LastError.
        EXPECT_TRUE(service->RefreshAsync());
        ASSERT_TRUE(RunUntil([&] { return changed.Count == 1; }));
        EXPECT_EQ(service->LastError(), "descargas desactivadas");
        EXPECT_FALSE(service->Loaded());
        EXPECT_TRUE(server.Requests().empty());
    }
    // The first switch has already left its block; were it still alive, its destructor would later
    // unset the variable under this one.
    OfflineSwitch empty("");
    EXPECT_TRUE(service->RefreshAsync());
    ASSERT_TRUE(RunUntil([&] { return changed.Count == 2; }));
    EXPECT_FALSE(service->LastError());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(MacroCalendarServiceTest, AFailedRefreshKeepsTheWeekAndTheKeptFile) {
    // The stalled server waits 20 s against a timeout of 500 ms, so the timeout comes first. The
    // oversized body is 4 << 20 = 4194304 spaces plus two brackets, 4194306 bytes, just two over
    // the limit of 4 MiB.
    const struct {
        const char* Name;
        Reply Answer;
        std::string Address;  // empty: the server's
        const char* Error;    // the start of LastError
        std::chrono::milliseconds Timeout = 20s;
    } cases[] = {
        {"status 500", {.Status = 500, .Body = "{}"}, "", "el servidor respondió con el estado 500"},
        {"stalled server", {.Body = "[]", .Delay = 20s}, "", "Sin respuesta de", 500ms},
        {"malformed JSON", {.Body = R"([{"title":"CPI m/m",)"}, "", ""},
        {"oversized body", {.Body = "[" + std::string(4u << 20, ' ') + "]"}, "", "la respuesta supera el límite de 4 MiB"},
        {"plain http", {}, "http://127.0.0.1:1", "la dirección del calendario macro debe empezar por https://"},
        {"no address", {}, " ", "no hay dirección del calendario macro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The week of an earlier download is held and kept.
        WriteAll(kept, std::string(MacroCalendarWeek));
        Answer(c.Answer);
        {
            std::lock_guard lock(mutex);
            address = c.Address.empty() ? server.Url("/") : c.Address;
        }
        // Built anew for each case, after the file is written, so it begins with the kept week
        // before any refresh.
        const auto service = Service(c.Timeout);
        ChangedCounter changed(*service);
        const auto week = service->Events();
        ASSERT_EQ(static_cast<int>(week->size()), MacroCalendarWeekEvents);
        ASSERT_TRUE(service->RefreshAsync());
        ASSERT_TRUE(RunUntil([&] { return changed.Count == 1; }));
        EXPECT_TRUE(changed.OnUiThread);
        ASSERT_TRUE(service->LastError());
        EXPECT_FALSE(service->LastError()->empty());
        EXPECT_TRUE(service->LastError()->starts_with(c.Error)) << *service->LastError();
        EXPECT_EQ(service->Events(), week);
        EXPECT_TRUE(service->Loaded());
        EXPECT_EQ(ReadAll(kept), MacroCalendarWeek);
    }
}

TEST_F(MacroCalendarServiceTest, AnObjectIsAnEmptyWeekAndTheNextOfflineStartShowsTheKeptWeek) {
    {
        const auto service = Service();
        ChangedCounter changed(*service);
        service->Start();
        ASSERT_TRUE(RunUntil([&] { return changed.Count == 1; }));
    }
    OfflineSwitch offline("1");
    const auto service = Service();
    ChangedCounter changed(*service);
    // Loaded is true before Start, so the week comes from the file that the first service left
    // behind.
    EXPECT_TRUE(service->Loaded());
    EXPECT_EQ(*service->Events(), MacroCalendar::Parse(MacroCalendarWeek, MadridZone));
    service->Start();
    ASSERT_TRUE(RunUntil([&] { return changed.Count == 1; }));
    EXPECT_EQ(service->LastError(), "descargas desactivadas");
    EXPECT_EQ(static_cast<int>(service->Events()->size()), MacroCalendarWeekEvents);
    // Still the one request of the first service: the offline start sent none.
    EXPECT_EQ(server.Requests().size(), 1u);

    ::unsetenv("VELTRANOCHARTS_OFFLINE");
    // Valid JSON that is an object and not a list counts as a successful answer with no events.
    // Unlike the malformed body in the failure test, it clears the error and replaces the week in
    // memory.
    Answer({.Body = R"({"title":"not a list"})"});
    ASSERT_TRUE(service->RefreshAsync());
    ASSERT_TRUE(RunUntil([&] { return changed.Count == 2; }));
    EXPECT_FALSE(service->LastError());
    EXPECT_TRUE(service->Events()->empty());
    // An answer that is no calendar never replaces the last good week.
    EXPECT_EQ(ReadAll(kept), MacroCalendarWeek);
}

TEST_F(MacroCalendarServiceTest, AnUnreadableKeptWeekIsPutAside) {
    // JSON cut off in the middle, as a partly written file would be. The constructor alone moves
    // it away, without Start or a refresh.
    WriteAll(kept, "[{\"title\":");
    const auto service = Service();
    EXPECT_FALSE(service->Loaded());
    EXPECT_TRUE(service->Events()->empty());
    EXPECT_FALSE(std::filesystem::exists(kept));
    // Adds one for each matching name; the rest of the name after the prefix is left open.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        aside += entry.path().filename().string().starts_with("macro_calendar.json.corrupt-");
    EXPECT_EQ(aside, 1);
}

}  // namespace
}  // namespace vc::test::macro_calendar_service
