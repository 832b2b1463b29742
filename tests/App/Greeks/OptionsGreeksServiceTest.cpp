// The greeks service over a real main connection and its own feed link to the fake gateway: when a
// run starts and stops, its status texts, and how often it publishes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "App/Connections/IbkrConnection.h"
#include "App/Greeks/OptionsGreeksService.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"
#include "Support/RunUntil.h"

namespace options_greeks_service_test {

using namespace std::chrono_literals;
using vc::app::connections::IbkrConnection;
using vc::app::greeks::OptionsGreeksService;
using vc::ibkr::TwsConnectionState;
using vc::test::FakeContract;
using vc::test::FakePosition;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using vc::test::RunAwaitable;
using vc::test::RunUntil;

namespace {

FakeContract Contract(int conId, const std::string& secType) {
    FakeContract c;
    c.ConId = conId;
    c.Symbol = "SPY";
    c.SecType = secType;
    c.LastTradeDateOrContractMonth = secType == "OPT" ? "20240621" : "";
    c.Strike = secType == "OPT" ? 520 : 0;
    c.Right = secType == "OPT" ? "C" : "";
    c.Multiplier = secType == "OPT" ? "100" : "";
    c.Exchange = "SMART";
    return c;
}

struct GreeksRig {
    // What the window saw at one Changed.
    struct Seen {
        std::string Status;
        std::size_t Positions;
        bool Running;
    };

    GreeksRig() : connection(std::nullopt, IbkrConnection::Options{20ms, 1h, 2s}), service(connection) {
        service.Changed.connect([this] {
            ++publications;
            seen.push_back({service.Status(), service.Positions().size(), service.Running()});
        });
    }
    void Connect() {
        ASSERT_EQ(RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 1000, "", "CME"})), std::nullopt);
    }
    // The client ids the fake has seen a startApi from.
    std::vector<int> ClientIds() const { return fake.ConnectedClientIds(); }

    FakeTwsGateway fake;
    IbkrConnection connection;
    // Before the service: it raises Changed once more when it goes with a run under way.
    int publications = 0;
    std::vector<Seen> seen;
    OptionsGreeksService service;
};

TEST(OptionsGreeksServiceTest, RunsWhileTheWindowIsOpenAndTheConnectionUp) {
    GreeksRig s;
    s.fake.SetPositions({FakePosition{"DU111111", Contract(1, "STK"), "100", 500}});
    s.service.SetActive(true);
    s.service.Evaluate();
    EXPECT_FALSE(s.service.Running());
    EXPECT_EQ(s.service.Status(), OptionsGreeksService::IdleText);

    // connecting afterwards starts a run without the window doing anything; the feed is client 1003
    s.Connect();
    ASSERT_TRUE(RunUntil([&] { return s.service.Running(); }));
    EXPECT_EQ(s.service.Status(), OptionsGreeksService::ReadingText);
    ASSERT_TRUE(RunUntil([&] { return s.service.Status() == OptionsGreeksService::NoPositionsText; }));
    EXPECT_EQ(s.ClientIds(), (std::vector<int>{1000, 1003}));

    // the window closes: the run stops, the feed's link goes, the status is empty
    s.service.SetActive(false);
    s.service.Evaluate();
    EXPECT_FALSE(s.service.Running());
    EXPECT_TRUE(s.service.Positions().empty());
    EXPECT_EQ(s.service.Status(), "");
    ASSERT_TRUE(RunUntil([&] { return s.ClientIds() == std::vector<int>{1000}; }));

    // reopened, then the main connection drops
    s.service.SetActive(true);
    s.service.Evaluate();
    ASSERT_TRUE(s.service.Running());
    s.connection.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return !s.service.Running(); }));
    EXPECT_EQ(s.service.Status(), OptionsGreeksService::IdleText);
}

TEST(OptionsGreeksServiceTest, PublishesOncePerIntervalWithTheMarketDataNote) {
    GreeksRig s;
    s.fake.SetPositions({FakePosition{"DU111111", Contract(601, "OPT"), "2", 150}});
    s.Connect();
    s.service.SetActive(true);
    s.service.Evaluate();
    ASSERT_TRUE(RunUntil([&] { return s.service.Positions().size() == 1; }));
    EXPECT_EQ(s.service.Status(), "");
    // two changes within one interval: one publication
    ASSERT_TRUE(RunUntil([&] { return s.fake.WaitForRequest(9, 1, 0ms); }));
    const int before = s.publications;
    s.fake.SendToAll(FakeTwsFrames::Position({"DU111111", Contract(601, "OPT"), "3", 150}));
    s.fake.SendToAll(FakeTwsFrames::Position({"DU111111", Contract(601, "OPT"), "4", 150}));
    ASSERT_TRUE(RunUntil([&] { return !s.service.Positions().empty() && s.service.Positions()[0].Quantity == 4; }));
    RunUntil([] { return false; }, 600ms);
    EXPECT_EQ(s.publications, before + 1);
    // error 354 becomes the status once positions are listed
    s.fake.SendError(710000002, 354, "Requested market data is not subscribed");
    s.fake.SendToAll(FakeTwsFrames::Position({"DU111111", Contract(601, "OPT"), "5", 150}));
    ASSERT_TRUE(RunUntil([&] { return s.service.Status() == OptionsGreeksService::MarketDataNote; }));
    // The feed's link drops (the main link with it): the run ends, its greeks are taken off the
    // window and it says why. The main link comes back at once and a new run may start on a new
    // feed link before this test looks, so the end is looked for among what the window was shown.
    const std::size_t seenBefore = s.seen.size();
    s.fake.DropClients();
    const auto ended = [&] {
        for (std::size_t i = seenBefore; i < s.seen.size(); ++i)
            if (!s.seen[i].Running) return i;
        return s.seen.size();
    };
    ASSERT_TRUE(RunUntil([&] { return ended() < s.seen.size(); }));
    const GreeksRig::Seen end = s.seen[ended()];
    EXPECT_EQ(end.Positions, 0u);
    EXPECT_TRUE(end.Status == OptionsGreeksService::LinkClosedText || end.Status == OptionsGreeksService::IdleText)
        << end.Status;
}

}  // namespace

}  // namespace options_greeks_service_test
