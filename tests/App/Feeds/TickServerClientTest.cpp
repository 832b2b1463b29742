/*
 * Drives the tick server client against a real HTTP server on the loopback interface and checks
 * the URL it builds, the rows it keeps or drops, the errors it raises and how it stops. In most
 * tests a handler picks the reply from the request's target, TickServerClient::For binds an
 * address and a symbol into a fetcher, and Fetch blocks until that fetcher has its rows or throws.
 * The server records the requests it receives, so a test can also look at what was sent. URL
 * building and the lookup of the configured address need no server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "App/Feeds/TickServerClient.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/HttpClient.h"
#include "Support/FileText.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"

namespace tick_server_client_test {

using vc::app::feeds::TickServerClient;
using vc::core::common::HttpError;
using vc::core::common::HttpTimeoutError;
using vc::core::common::OperationCanceledError;
using vc::core::market::Tick;
using vc::test::LoopbackHttpServer;
using vc::test::RunAwaitable;
using namespace std::chrono_literals;

namespace {

// The clock handed to the client in place of the real one. It lies 100,000 seconds after
// 1700000000, so rows near that start count as past while a row at 1800000000 lies in the future.
constexpr double Now = 1'700'100'000;

// The fetcher returns an awaitable, and RunAwaitable waits for it here. Exceptions from the
// request must come out of this call, since the EXPECT_THROW checks rely on it.
std::vector<Tick> Fetch(const vc::core::history::TickBatchFetcher& source, std::int64_t from) {
    return RunAwaitable(source(from));
}

TEST(TickServerClientTest, TheAddressEscapesTheSymbolAndWritesTheShortestStart) {
    struct Case {
        const char* Address;
        const char* Symbol;
        double From;
        const char* Url;
    };
    // Trailing slashes of the address go, however many, while a base path stays. The symbol is
    // escaped byte by byte in UTF-8, so € becomes %E2%82%AC, and the characters - . _ ~ stay as
    // they are. The start has the fewest digits that read back as the same double: 0.1 + 0.2 needs
    // all of 0.30000000000000004.
    const Case cases[] = {
        {"http://h:8080", "ES", 1700000000, "http://h:8080/v1/ticks?symbol=ES&from=1700000000&limit=20000"},
        {"http://h:8080///", "ES", 1700000000.5, "http://h:8080/v1/ticks?symbol=ES&from=1700000000.5&limit=20000"},
        {"http://h/base/", "MES Z4/€&x=1", 0.1 + 0.2,
         "http://h/base/v1/ticks?symbol=MES%20Z4%2F%E2%82%AC%26x%3D1&from=0.30000000000000004&limit=20000"},
        {"http://h", "a-b.c_d~", 1e-7, "http://h/v1/ticks?symbol=a-b.c_d~&from=1E-07&limit=20000"},
    };
    for (const Case& c : cases) EXPECT_EQ(TickServerClient::RequestUrl(c.Address, c.Symbol, c.From), c.Url) << c.Url;
}

TEST(TickServerClientTest, OneRequestReadsRowsOfThreeFiveAndSixElements) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        // Numbers may come quoted: the first price and the second size are strings here. A null in
        // fourth place gives the same empty value as a row that ends after three elements, and the
        // sixth element leaves no trace in the tick.
        return LoopbackHttpServer::Reply{.Body = R"([[1700000000.25,"5000.25",2],[1700000001,5000.5,"1",null,5000.75],)"
                                                 R"([1700000002,5001,3,5000.75,5001.25,7]])"};
    });
    const auto source = TickServerClient::For(server.Url("/"), "ES/Z4", {}, nullptr, [] { return Now; });
    const std::vector<Tick> expected = {{1700000000.25, 5000.25, 2, std::nullopt, std::nullopt},
                                        {1700000001, 5000.5, 1, std::nullopt, 5000.75},
                                        {1700000002, 5001, 3, 5000.75, 5001.25}};
    EXPECT_EQ(Fetch(source, 1700000000), expected);
    // The short answer must not lead to a second request, and the slash inside the symbol must
    // arrive as %2F, or it would split the query's value from what the caller asked for.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Target, "/v1/ticks?symbol=ES%2FZ4&from=1700000000&limit=20000");
    EXPECT_TRUE(requests[0].Body.empty());
}

TEST(TickServerClientTest, ANullBodyIsNoRowsAndRejectedRowsAreCountedInOneLogLine) {
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) {
        // "from=1" is also the beginning of "from=1700000000", so the second condition is needed
        // to give the null body to the first fetch alone.
        if (r.Target.find("from=1") != std::string::npos && r.Target.find("from=1700") == std::string::npos)
            return LoopbackHttpServer::Reply{.Body = "null"};
        // Only the first row survives a fetch from 1700000000. The second is a second too early,
        // the third has a price of 0, the fourth has one element and the fifth is later than Now:
        // one incomplete row and three with invalid values.
        return LoopbackHttpServer::Reply{
            .Body = "[[1700000000,5000,1],[1699999999,5000,1],[1700000000,0,1],[1700000000],[1800000000,5000,1]]"};
    });
    const auto source = TickServerClient::For(server.Url(), "ES", {}, nullptr, [] { return Now; });
    EXPECT_TRUE(Fetch(source, 1).empty());
    EXPECT_EQ(Fetch(source, 1700000000).size(), 1u);
    // The log is closed before its file is read, so that the search below works on the finished
    // text.
    vc::core::common::AppLog::Shutdown();
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    // The second search starts one character after the first match. Finding nothing there proves
    // that the four dropped rows share one line and that the null body added none.
    const auto first = log.find("filas descartadas");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("filas descartadas", first + 1), std::string::npos) << log;
    EXPECT_NE(log.find("Servidor de ticks ES desde 1700000000: 4 filas descartadas (1 incompletas, 3 con valores no "
                       "válidos)"),
              std::string::npos)
        << log;
}

TEST(TickServerClientTest, AFailedStatusASlowAnswerAndABadBodyRaise) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) {
        // The body is a valid empty list, so the error can only come from the status.
        if (r.Target.find("symbol=FAIL") != std::string::npos) return LoopbackHttpServer::Reply{.Status = 500, .Body = "[]"};
        if (r.Target.find("symbol=SLOW") != std::string::npos) return LoopbackHttpServer::Reply{.Body = "[]", .Delay = 5s};
        // This is well-formed JSON, but an object where the client expects an array of rows.
        return LoopbackHttpServer::Reply{.Body = R"({"ticks": []})"};
    });
    // Limits of a second instead of the program's 3 s and 30 s.
    const auto client = vc::core::common::MakeHttpClient({.ConnectTimeout = 1s, .RequestTimeout = 1s});
    EXPECT_THROW(Fetch(TickServerClient::For(server.Url(), "FAIL", {}, client), 1700000000), HttpError);
    EXPECT_THROW(Fetch(TickServerClient::For(server.Url(), "SLOW", {}, client), 1700000000), HttpTimeoutError);
    EXPECT_THROW(Fetch(TickServerClient::For(server.Url(), "BAD", {}, client), 1700000000),
                 vc::core::common::JsonError);
}

TEST(TickServerClientTest, ACancelledRequestEndsAtOnce) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Reply{.Body = "[]", .Delay = 10s};
    });
    std::stop_source stop;
    const auto source = TickServerClient::For(server.Url(), "ES", stop.get_token());
    // The stop is requested only after the server has seen the request, so it hits a request in
    // flight and not one that has yet to start. The thread is declared after the server and the
    // stop source, so it is joined before either of them is destroyed.
    std::jthread canceller([&] {
        while (server.Requests().empty()) std::this_thread::sleep_for(1ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(Fetch(source, 1700000000), OperationCanceledError);
    // The reply is held back for 10 s, so finishing in under 5 s shows that the cancellation ended
    // the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(TickServerClientTest, TheConfiguredAddressComesFromThePreferences) {
    vc::test::TempFolder folder;
    const auto path = folder / "preferences.json";
    EXPECT_FALSE(TickServerClient::ConfiguredAddress(path));  // no file
    // Outer blanks are trimmed as well as the slashes, and the slashes are followed by a blank
    // here, so the trimming has to come first.
    vc::test::WriteAll(path, R"({"tick_server": "  http://ticks.local:8080// "})");
    EXPECT_EQ(TickServerClient::ConfiguredAddress(path), "http://ticks.local:8080");
    vc::test::WriteAll(path, R"({"tick_server": ""})");
    EXPECT_FALSE(TickServerClient::ConfiguredAddress(path));
}

}  // namespace

}  // namespace tick_server_client_test
