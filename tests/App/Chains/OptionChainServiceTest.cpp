// The option chain service over a real main connection and its own chain link to the fake gateway:
// when the chain runs, what it asks for (read in the fake's record), what it publishes, and the
// expiry list of several families.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "App/Chains/OptionChainService.h"
#include "App/Connections/IbkrConnection.h"
#include "Ibkr/TwsOptionOrders.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"
#include "Support/RunUntil.h"

namespace option_chain_service_test {

using namespace std::chrono_literals;
using vc::app::chains::ChainExpiry;
using vc::app::chains::OptionChainService;
using vc::app::connections::IbkrConnection;
using vc::core::market::Instrument;
using vc::core::options::OptionFamily;
using vc::test::FakeContractDetails;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using vc::test::RunAwaitable;
using vc::test::RunUntil;

namespace {

Instrument Spy() {
    Instrument i;
    i.Symbol = "SPY";
    i.SecType = "STK";
    i.Exchange = "SMART";
    i.Currency = "USD";
    i.TickSize = 0.01;
    return i;
}

std::vector<double> Strikes(double from, int count) {
    std::vector<double> s;
    for (int i = 0; i < count; ++i) s.push_back(from + 5 * i);
    return s;
}

OptionChainService::Timings Fast() {
    OptionChainService::Timings t;
    t.Open = 2s;
    t.OpenPoll = 10ms;
    t.Price = 300ms;
    t.PricePoll = 10ms;
    t.Families = 2s;
    t.Publish = 30ms;
    return t;
}

// A gateway that knows SPY, answers its option parameters with one family and, when `price` is
// set, gives the underlying's line a last price. While `silentFamilies` is above 0, a request for
// option parameters takes one from it and goes unanswered.
struct Chain {
    explicit Chain(bool withPrice = true, double from = 500, int strikes = 9) {
        FakeContractDetails spy;
        spy.Contract.ConId = 756733;
        spy.Contract.Symbol = "SPY";
        spy.Contract.SecType = "STK";
        spy.Contract.Exchange = "SMART";
        spy.Contract.LocalSymbol = "SPY";
        fake.SetContractDetails({spy});
        fake.OnRequest([=, this](FakeTwsGateway::Connection& c, const FakeRequest& r) {
            if (r.Id() == 78 && silentFamilies.fetch_sub(1) > 0) return;
            if (r.Id() == 78) {
                const int id = std::stoi(r.Fields[1]);
                c.Send(FakeTwsFrames::SecDefOptParameter(id, "SMART", 756733, "SPY", "", {"20991215", "20991117"},
                                                         Strikes(from, strikes)));
                c.Send(FakeTwsFrames::SecDefOptParameterEnd(id));
            } else if (r.Id() == 1 && r.Fields[5] == "STK" && withPrice) {
                c.Send(FakeTwsFrames::TickPrice(std::stoi(r.Fields[2]), 4, 520.4, "3"));
            }
        });
    }

    void Connect() {
        ASSERT_EQ(RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 1000, "", "CME"})), std::nullopt);
    }

    void Open() {
        service.SetUnderlying(Spy());
        service.SetActive(true);
        service.Evaluate();
    }

    // The option lines subscribed so far (market-data requests of type OPT).
    std::vector<FakeRequest> OptionLines() const {
        std::vector<FakeRequest> lines;
        for (const FakeRequest& r : fake.RequestsWithId(1))
            if (r.Fields[5] == "OPT") lines.push_back(r);
        return lines;
    }

    std::atomic<int> silentFamilies{0};
    FakeTwsGateway fake;
    IbkrConnection connection{std::nullopt, IbkrConnection::Options{20ms, 1h, 2s}};
    OptionChainService service{connection, Fast()};
};

TEST(OptionChainServiceTest, WaitsForTheConnectionAndStopsWhenTheWindowCloses) {
    Chain chain;
    chain.Open();
    EXPECT_FALSE(chain.service.HasChainLink());
    EXPECT_EQ(chain.service.State().Message, OptionChainService::IdleText);
    EXPECT_EQ(chain.service.OrderConnection(), nullptr);  // no account yet

    chain.Connect();
    ASSERT_TRUE(RunUntil([&] { return chain.service.State().Rows.size() == 9; }));
    const int generation = chain.service.Generation();
    EXPECT_EQ(chain.fake.ConnectedClientIds(), (std::vector<int>{1000, 1004}));

    chain.service.SetActive(false);
    chain.service.Evaluate();
    EXPECT_FALSE(chain.service.HasChainLink());
    EXPECT_EQ(chain.service.State().Message, "");
    EXPECT_TRUE(chain.service.State().Rows.empty());
    EXPECT_GT(chain.service.Generation(), generation);
    ASSERT_TRUE(RunUntil([&] { return chain.fake.ConnectedClientIds() == std::vector<int>{1000}; }));

    // the order link: client id + 5 and the connection's account, the same one afterwards
    const auto orders = chain.service.OrderConnection();
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->Settings().ClientId, 1005);
    EXPECT_EQ(orders->Settings().Account, "DU111111");
    EXPECT_EQ(chain.service.OrderConnection(), orders);
    // another base client id: a new link
    ASSERT_EQ(RunAwaitable(chain.connection.ConnectAsync({"127.0.0.1", chain.fake.Port(), 2000, "", "CME"})),
              std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return !chain.connection.Account().empty(); }));  // managed accounts arrived
    const auto replaced = chain.service.OrderConnection();
    ASSERT_NE(replaced, orders);
    EXPECT_EQ(replaced->Settings().ClientId, 2005);
}

TEST(OptionChainServiceTest, SubscribesBothOptionsOfEveryStrikeAroundThePrice) {
    Chain chain(true, 480, 21);
    chain.Connect();
    chain.Open();
    ASSERT_TRUE(RunUntil([&] { return chain.service.State().Rows.size() == 17; }));
    const auto& state = chain.service.State();
    EXPECT_EQ(state.UnderlyingPrice, 520.4);
    EXPECT_EQ(state.AtTheMoney, 520);
    EXPECT_EQ(state.Rows.front().Strike, 480);
    EXPECT_EQ(state.Rows.back().Strike, 560);
    EXPECT_EQ(state.Expiries.size(), 2u);
    EXPECT_EQ(state.Expiry->Choice.Code, "20991117");
    EXPECT_EQ(state.Message, "");
    // delayed-frozen on the chain link; 17 strikes, call then put, generic ticks "101", multiplier "100"
    const auto lines = chain.OptionLines();
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0].Fields, (std::vector<std::string>{"1", "11", lines[0].Fields[2], "0", "SPY", "OPT", "20991117",
                                                          "480", "C", "100", "SMART", "", "USD", "", "SPY", "0",
                                                          "101", "0", "0", ""}));
    EXPECT_EQ(lines[1].Fields[8], "P");
    EXPECT_EQ(chain.fake.RequestsWithId(59).size(), 1u);

    // a resubscription cancels every option line and keeps the underlying's line and price
    chain.service.ChooseStrikesEachSide(5);
    ASSERT_TRUE(RunUntil([&] { return chain.service.State().Rows.size() == 11; }));
    const auto cancels = chain.fake.RequestsWithId(2);
    EXPECT_EQ(cancels.size(), 34u);
    for (const FakeRequest& c : cancels) EXPECT_NE(c.Fields[2], chain.fake.RequestsWithId(1)[0].Fields[2]);
    EXPECT_EQ(chain.service.State().UnderlyingPrice, 520.4);
    // error 354 shows while the message is empty
    chain.fake.SendError(-1, 354, "Requested market data is not subscribed");
    ASSERT_TRUE(RunUntil([&] { return chain.service.State().Message == OptionChainService::SubscriptionText; }));
}

TEST(OptionChainServiceTest, AStaleStepLeavesTheNewChainAlone) {
    Chain chain;
    chain.silentFamilies = 1;
    chain.Connect();
    chain.Open();
    ASSERT_TRUE(RunUntil([&] { return chain.fake.RequestsWithId(78).size() == 1; }, 20s));
    // closed and opened again while the first chain waits for its option parameters
    chain.service.SetActive(false);
    chain.service.Evaluate();
    chain.service.SetActive(true);
    chain.service.Evaluate();
    ASSERT_TRUE(RunUntil([&] { return chain.service.State().Rows.size() == 9; }, 20s));
    // the first chain's wait runs out (2 s) and must change nothing
    RunUntil([] { return false; }, Fast().Families + 500ms);
    EXPECT_EQ(chain.service.State().Message, "");
    EXPECT_EQ(chain.service.State().Rows.size(), 9u);
    EXPECT_EQ(chain.fake.RequestsWithId(78).size(), 2u);
}

TEST(OptionChainServiceTest, WithoutAPriceCentresOnTheMiddleStrike) {
    Chain chain(false, 500, 9);
    chain.Connect();
    chain.service.SetStrikesEachSide(5);
    chain.Open();
    ASSERT_TRUE(RunUntil([&] { return chain.service.State().Message == OptionChainService::NoPriceText; }));
    const auto& state = chain.service.State();
    ASSERT_EQ(state.Rows.size(), 9u);  // the 5th strike (520) with 4 on each side
    EXPECT_EQ(state.Rows[4].Strike, 520);
    EXPECT_FALSE(state.AtTheMoney.has_value());
}

TEST(OptionChainServiceTest, ExpiriesOfSeveralFamiliesCarryTheirClass) {
    const auto family = [](std::string cls, std::vector<std::string> expiries) {
        return OptionFamily::FromAnswer("SMART", std::move(cls), "", std::move(expiries), {500, 505});
    };
    const std::chrono::year_month_day today{std::chrono::year(2026), std::chrono::December, std::chrono::day(15)};
    const auto two = OptionChainService::ExpiriesOf(
        Spy(), {family("SPYW", {"20261218"}), family("SPY", {"20261218", "20261214", "20261231"})}, today);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0].Label(), "18/12/26 · 3 d · SPY");
    EXPECT_EQ(two[1].Label(), "18/12/26 · 3 d · SPYW");
    EXPECT_EQ(two[2].Label(), "31/12/26 · 16 d · SPY");
    EXPECT_EQ(two[0].Family.Multiplier, 100);
    const auto one = OptionChainService::ExpiriesOf(Spy(), {family("SPY", {"20261218"})}, today);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Label(), "18/12/26 · 3 d");
}

}  // namespace

}  // namespace option_chain_service_test
