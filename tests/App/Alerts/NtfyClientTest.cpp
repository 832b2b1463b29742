/*
 * Checks what NtfyClient posts, what it refuses to post and how it behaves when the server fails,
 * against an HTTP server on the loopback that records each request. Send only starts a post, so
 * the tests call WaitForPosts before they look at the outcome; it gives false when posts are still
 * pending at the end of the wait. The HTTP client and the log are shared by the whole process: the
 * fixture sets both up for each test, and its teardown ends the posts before it closes and
 * searches the log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "App/Alerts/NtfyClient.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/HttpClient.h"
#include "Support/Eventually.h"
#include "Support/FileText.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/TempFolder.h"

using namespace std::chrono;
using vc::app::alerts::NtfyClient;
using vc::core::common::AppLog;
using vc::test::LoopbackHttpReply;
using vc::test::LoopbackHttpRequest;
using vc::test::LoopbackHttpServer;

namespace {

// Unusual enough that finding it in the log can only mean that a topic was written there.
constexpr const char* Topic = "vc-tema-secreto-8841";


// Posts go through a client with a short time-out; the run's log is in a folder of the test.
class NtfyClientTest : public ::testing::Test {
protected:
    NtfyClientTest() {
        log_ = AppLog::Configure(folder_.Path() / "logs");
        vc::core::common::HttpClientOptions options;
        // Long enough for a loopback answer, and far below both the 5 s waits and the 30 s for
        // which a silent server holds its reply.
        options.RequestTimeout = milliseconds(300);
        NtfyClient::UseClient(vc::core::common::MakeHttpClient(options));
    }
    ~NtfyClientTest() override {
        // The order matters: the server goes first so that it holds no post any longer, the posts
        // end before the log closes so that whatever they write is in it, and the log is read
        // last.
        server_.Stop();
        EXPECT_TRUE(NtfyClient::WaitForPosts(seconds(5)));
        AppLog::Shutdown();
        // Nothing about the posts reaches the log, least of all the topic.
        EXPECT_EQ(vc::test::ReadAll(log_).find(Topic), std::string::npos);
    }

    vc::test::TempFolder folder_;
    std::filesystem::path log_;
    LoopbackHttpServer server_;
};

TEST_F(NtfyClientTest, PostsOneCompactJsonMessageToTheServerItself) {
    NtfyClient::Send(Topic, server_.Url("/ntfy///"), "VeltranoCharts: orden ejecutada", "Compra 1 ES <5000.25> & más");
    // Posts run in the background; waiting between the two keeps requests[0] and requests[1] in
    // the order of the sends.
    ASSERT_TRUE(NtfyClient::WaitForPosts(seconds(5)));
    NtfyClient::Send(Topic, server_.Url(), std::nullopt, std::nullopt);
    ASSERT_TRUE(NtfyClient::WaitForPosts(seconds(5)));

    const std::vector<LoopbackHttpRequest> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Target, "/ntfy");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json; charset=utf-8");
    // The body is compared as one string, so key order, the lack of spaces and the upper-case hex
    // escapes of <, >, & and á are all fixed here.
    EXPECT_EQ(requests[0].Body,
              std::string("{\"topic\":\"") + Topic +
                  "\",\"title\":\"VeltranoCharts: orden ejecutada\",\"message\":\"Compra 1 ES \\u003C5000.25\\u003E "
                  "\\u0026 m\\u00E1s\",\"priority\":5,\"tags\":[\"rotating_light\"]}");
    EXPECT_EQ(requests[1].Target, "/");
    // An absent title or message is sent as null; its key is not left out.
    EXPECT_EQ(requests[1].Body, std::string("{\"topic\":\"") + Topic +
                                    "\",\"title\":null,\"message\":null,\"priority\":5,\"tags\":[\"rotating_light\"]}");
}

TEST_F(NtfyClientTest, ABlankTopicNoServerOrAnAddressThatIsNotHttpSendsNothing) {
    // Most refused addresses below are built on the live server's own, so a post let through by
    // mistake could reach it and raise the final count above 1.
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server_.Port());
    const struct {
        std::string Topic, Server;
    } cases[] = {
        {"", server_.Url()},
        {" \t ", server_.Url()},
        {Topic, hostAndPort},
        {Topic, "ftp://" + hostAndPort},
        {Topic, "file:///etc/hostname"},
        {Topic, "http://"},
        {Topic, " " + server_.Url()},
        {Topic, ""},
        {Topic, "  "},
    };
    for (const auto& c : cases) NtfyClient::Send(c.Topic, c.Server, "t", "m");
    EXPECT_TRUE(NtfyClient::WaitForPosts(milliseconds(0)));  // nothing was even started
    NtfyClient::Send(Topic, server_.Url(), "t", "m");          // the same server answers a proper post
    ASSERT_TRUE(NtfyClient::WaitForPosts(seconds(5)));
    EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(NtfyClientTest, AddressesAreTheServerWithoutTrailingSlashesAndNoneWithoutOne) {
    const struct {
        const char* Server;
        std::optional<std::string> Address;
    } cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"https://push.example.org//", "https://push.example.org"},
        {"HTTP://push.example.org/base/", "HTTP://push.example.org/base"},
        {"push.example.org", std::nullopt},
        {"ftp://push.example.org", std::nullopt},
        {"https:///ruta", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(NtfyClient::AddressOf(c.Server), c.Address) << c.Server;
}

TEST_F(NtfyClientTest, AnErrorStatusAndASilentServerEndQuietlyWhileTheCallerHasLongReturned) {
    server_.SetHandler([](const LoopbackHttpRequest&) { return LoopbackHttpReply{.Status = 500, .Body = "no"}; });
    NtfyClient::Send(Topic, server_.Url(), "t", "m");
    ASSERT_TRUE(NtfyClient::WaitForPosts(seconds(5)));

    server_.SetHandler([](const LoopbackHttpRequest&) { return LoopbackHttpReply{.Delay = seconds(30)}; });
    NtfyClient::Send(Topic, server_.Url(), "t", "m");
    // Send has returned while the post is still under way, held by the server.
    EXPECT_FALSE(NtfyClient::WaitForPosts(milliseconds(0)));
    ASSERT_TRUE(vc::test::Eventually([&] { return server_.Requests().size() == 2; }));
    // The request is recorded on arrival, before the delayed reply; this check has to fall within
    // the client's 300 ms.
    EXPECT_FALSE(NtfyClient::WaitForPosts(milliseconds(0)));
    // The client's time-out ends it; nothing is reported.
    EXPECT_TRUE(NtfyClient::WaitForPosts(seconds(5)));
}

TEST_F(NtfyClientTest, TheProcessEndsAtOnceWithAPostHanging) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The child runs this test again from the start with its own fixture, so its server begins
    // with no requests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: only this test's threads
    server_.SetHandler([](const LoopbackHttpRequest&) { return LoopbackHttpReply{.Delay = seconds(30)}; });
    // Exit code 3 means the post never reached the server, 9 that the exit took over a second, as
    // it would if it waited for the 10 s time-out. Only 0 passes.
    EXPECT_EXIT(
        {
            NtfyClient::UseClient(vc::core::common::MakeHttpClient());  // the default 10 s time-out
            NtfyClient::Send(Topic, server_.Url(), "t", "m");
            if (!vc::test::Eventually([&] { return server_.Requests().size() == 1; })) std::_Exit(3);
            // Ending the process has to be quick: a watchdog cuts a slow exit short with code 9.
            std::thread([] {
                std::this_thread::sleep_for(seconds(1));
                std::_Exit(9);
            }).detach();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
