/*
 * Drives the HTTP client against a loopback server whose handler scripts the reply, then checks
 * what the caller got back and, in several tests, what the server recorded. An answer of whatever
 * status comes back as a response, while a missing answer, a refused certificate, a timeout or a
 * stop comes back as an exception of its own type. The delays are chosen so that the client's
 * limit or the stop fires long before the reply would, which keeps the tests short.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "Core/Common/HttpClient.h"
#include "Support/HttpsTestAuthority.h"
#include "Support/LoopbackHttpServer.h"

using namespace vc::core::common;
using vc::test::LoopbackHttpServer;
using namespace std::chrono_literals;

namespace {

TEST(HttpClientTest, GetSendsTheDefaultHeadersAndReturnsAnyStatusAsAnAnswer) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& r) {
        return LoopbackHttpServer::Reply{.Status = r.Target == "/fallo" ? 500 : 200, .Body = "[1,2]"};
    });
    const auto client = MakeHttpClient({.DefaultHeaders = {{"User-Agent", "VeltranoCharts/Prueba"}, {"Accept", "application/json"}}});

    const HttpResponse ok = client->Get(server.Url("/ticks?symbol=ES"));
    EXPECT_EQ(ok.Status, 200);
    EXPECT_TRUE(ok.IsSuccess());
    EXPECT_EQ(ok.Body, "[1,2]");
    // The handler sets no content type, so this value is the test server's own; the lower-case
    // name also shows that response headers are looked up without regard to case.
    EXPECT_EQ(ok.Header("content-type"), "application/json");

    // The name is in lower case while the default is "Accept", so the last check of this test
    // holds only if both count as the same header.
    HttpRequest request{.Url = server.Url("/fallo"), .Headers = {{"accept", "text/plain"}}};
    const HttpResponse failed = client->Send(request);
    EXPECT_EQ(failed.Status, 500);
    EXPECT_FALSE(failed.IsSuccess());

    const auto requests = server.Requests();
    // Fatal, because the lines below index the list and an index past its end would be undefined
    // behaviour.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, "GET");
    EXPECT_EQ(requests[0].Target, "/ticks?symbol=ES");
    EXPECT_EQ(requests[0].Header("User-Agent"), "VeltranoCharts/Prueba");
    EXPECT_EQ(requests[0].Header("Accept"), "application/json");
    EXPECT_EQ(requests[1].Header("Accept"), "text/plain");  // the request's header replaces the default
}

TEST(HttpClientTest, HttpsTrustsTheSystemStoreAndAnAddedAuthorityOnly) {
    // The clients below are made without options, so this object, not a client setting, is what
    // makes its authority trusted; it is held for the whole loop.
    const vc::test::HttpsTestAuthority trusted;
    struct Case {
        const char* Name;
        vc::test::TestCertificate Certificate;
        bool Answers;
    };
    // Each refusal has one cause: the second certificate names the right address but comes from
    // another issuer, the third comes from the trusted issuer but names another host.
    const Case cases[] = {
        {"firmado por la autoridad añadida", trusted.Server(), true},
        {"otra autoridad", vc::test::TestCertificates::MakeServer(vc::test::TestCertificates::MakeAuthority("Ajena"), {"127.0.0.1"}), false},
        {"otro nombre", trusted.Server({"otro.example"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{.Body = "{}"}; },
                                  c.Certificate);
        // rfind with position 0 is a prefix test. Over plain HTTP the first case would pass
        // without proving anything about certificates.
        ASSERT_EQ(server.Url().rfind("https://", 0), 0u);
        if (c.Answers) {
            const HttpResponse answer = MakeHttpClient()->Get(server.Url("/_SPX.json"));
            EXPECT_EQ(answer.Status, 200);
            EXPECT_EQ(answer.Body, "{}");
        } else {
            EXPECT_THROW(MakeHttpClient()->Get(server.Url("/_SPX.json")), HttpError);
            // The connection fails during the TLS handshake, before a request is sent, so neither
            // path nor headers reach a server that was not verified.
            EXPECT_TRUE(server.Requests().empty());
        }
    }
}

TEST(HttpClientTest, PostJsonSendsTheBodyAsIs) {
    LoopbackHttpServer server;
    // The dash is not ASCII, so comparing the received body with this string also catches
    // re-encoding or escaping on the way.
    const std::string json = R"({"topic":"t","message":"Orden ejecutada – ES"})";
    EXPECT_EQ(MakeHttpClient()->PostJson(server.Url("/"), json).Status, 200);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Body, json);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json; charset=utf-8");
}

TEST(HttpClientTest, ASlowAnswerTimesOut) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{.Delay = 5s}; });
    const auto client = MakeHttpClient({.RequestTimeout = 200ms});
    EXPECT_THROW(client->Get(server.Url("/")), HttpTimeoutError);
    // This limit belongs to the request, the 200 ms one to the client; both lie far below the 5 s
    // delay.
    HttpRequest longer{.Url = server.Url("/"), .Timeout = 100ms};
    EXPECT_THROW(client->Send(longer), HttpTimeoutError);
}

TEST(HttpClientTest, AStopEndsAWaitingExchangeAtOnce) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{.Delay = 30s}; });
    std::stop_source stop;
    // Get blocks this thread, so the stop has to come from another one. It captures `stop` by
    // reference and must be joined before the test returns: destroying a joinable std::thread ends
    // the process.
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // EXPECT rather than ASSERT, since a fatal failure would return before the join below.
    EXPECT_THROW(MakeHttpClient()->Get(server.Url("/"), stop.get_token()), OperationCanceledError);
    canceller.join();
    // The bound sits between the 100 ms at which the stop is asked for and the 30 s of the reply,
    // so it fails if the client waits for the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_THROW(MakeHttpClient()->Get(server.Url("/"), stop.get_token()), OperationCanceledError);  // already stopped
}

TEST(HttpClientTest, NoAnswerIsAnErrorThatNamesOnlyTheHost) {
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{.Drop = true}; });
    const auto client = MakeHttpClient();
    // A plain try block instead of EXPECT_THROW, because the message has to be examined too.
    try {
        client->Get(server.Url("/secreto?topic=privado"));
        FAIL() << "an answer";
    } catch (const HttpError& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("privado"), std::string::npos) << e.what();
    }
    // The server lives only inside the lambda, which leaves a port number that was valid a moment
    // ago and has no listener once the lambda returns.
    const unsigned short closedPort = [] {
        LoopbackHttpServer gone;
        return gone.Port();
    }();
    EXPECT_THROW(client->Get("http://127.0.0.1:" + std::to_string(closedPort) + "/"), HttpError);
}

TEST(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
    const auto client = MakeHttpClient();
    for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/"})
        EXPECT_THROW(client->Get(url), HttpError) << url;
}

TEST(HttpClientTest, ASinkTakesTheBodyAndMayStopIt) {
    // Far longer than one network packet, so the sink should be called with several pieces and
    // must append them. Declared before the server because the handler refers to it.
    const std::string big(300000, 'x');
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{.Body = big}; });
    const auto client = MakeHttpClient();
    std::string received;
    const HttpResponse response = client->Send({.Url = server.Url("/")}, {}, [&](std::string_view piece) {
        received.append(piece);
        return true;
    });
    EXPECT_EQ(received, big);
    // With a sink the body goes there only and the response does not keep a second copy.
    EXPECT_TRUE(response.Body.empty());
    // Returning false from the sink ends the exchange with the same exception as a stop token, so
    // callers handle both alike.
    EXPECT_THROW(client->Send({.Url = server.Url("/")}, {}, [](std::string_view) { return false; }), OperationCanceledError);
}

}  // namespace
