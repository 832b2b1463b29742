// The held-options feed over a real socket to the fake gateway: which positions it keeps, the
// requests it makes for them (read in the fake's record), the greeks it accepts and its snapshot.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <limits>
#include <string>
#include <vector>

#include "Ibkr/TwsOptionsFeed.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"

namespace tws_options_feed_test {

using namespace vc::ibkr;
using vc::core::options::OptionGreeks;
using vc::core::options::OptionPosition;
using vc::core::options::OptionRight;
using vc::test::Eventually;
using vc::test::FakeContract;
using vc::test::FakeContractDetails;
using vc::test::FakePosition;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;

namespace {

// Only "FOP" gets the multiplier "50"; the other types, futures and stocks included, get "100".
// The blanks put around LocalSymbol are deliberate input: " SPY 20240621C " has to come back as
// the description "SPY 20240621C", so the feed must trim it.
FakeContract Option(int conId, const std::string& symbol, const std::string& secType, const std::string& expiry,
                    double strike, const std::string& right, const std::string& exchange = "CBOE") {
    FakeContract c;
    c.ConId = conId;
    c.Symbol = symbol;
    c.SecType = secType;
    c.LastTradeDateOrContractMonth = expiry;
    c.Strike = strike;
    c.Right = right;
    c.Multiplier = secType == "FOP" ? "50" : "100";
    c.Exchange = exchange;
    c.LocalSymbol = " " + symbol + " " + expiry + right + " ";
    c.TradingClass = symbol;
    return c;
}

// The quantity is text, as the fake sends it, so a test can hold fractions such as "2.9" or send
// "0" to remove a position.
FakePosition Held(const FakeContract& c, const std::string& quantity, const std::string& account = "DU111111") {
    return FakePosition{account, c, quantity, 1.5};
}

FakeContractDetails Details(const FakeContract& c, const std::string& validExchanges) {
    FakeContractDetails d;
    d.Contract = c;
    d.ValidExchanges = validExchanges;
    return d;
}

std::vector<FakeRequest> OfKind(const FakeTwsGateway& fake, int id) { return fake.RequestsWithId(id); }

// A feed wired to its own fake gateway. Script the fake's positions and details before calling
// Connect, which returns once the first positions have been loaded.
struct Feed {
    explicit Feed(std::string account = "") : feed({"127.0.0.1", fake.Port(), 1003, std::move(account), "CME"}) {
        // Connected before Connect is called, so that the count includes the very first change and
        // the tests can expect exact totals.
        feed.Changed.connect([this] { ++changes; });
    }

    // Kept out of the constructor because the ASSERT macros return from the enclosing function and
    // need one that returns void. Being connected is not enough for the tests: the positions
    // arrive later, hence the second wait.
    void Connect() {
        feed.Connect();
        ASSERT_TRUE(Eventually([&] { return feed.State() == TwsConnectionState::Connected; }));
        ASSERT_TRUE(Eventually([&] { return feed.PositionsLoaded(); }));
    }

    // The market-data request of a contract id: the request id, or -1.
    int LineOf(int conId) const {
        // In a market-data request (message 1) field 2 is the request id and field 3 the contract
        // id. Wait for the request before calling this, or the answer is -1.
        for (const FakeRequest& r : fake.RequestsWithId(1))
            if (std::stoi(r.Fields[3]) == conId) return std::stoi(r.Fields[2]);
        return -1;
    }

    // Must stay declared before feed: members are initialised in declaration order, and the feed's
    // settings read the port of a fake that already exists.
    FakeTwsGateway fake;
    TwsOptionsFeed feed;
    // Atomic because the handler may add to it while the test's own thread is polling it.
    std::atomic<int> changes{0};
};

TEST(TwsOptionsFeedTest, KeepsOnlyOptionsAsksDetailsOnceAndTruncatesQuantities) {
    Feed f;
    const FakeContract call = Option(601, "SPY", "OPT", "20240621", 520, "C");
    const FakeContract fop = Option(701, "ES", "FOP", "20240621", 5200, "P", "CME");
    const FakeContract put = Option(602, "SPY", "OPT", "20240621", 500, "P");
    FakeContract future = Option(801, "ES", "FUT", "202406", 0, "", "CME");
    FakeContract stock = Option(901, "SPY", "STK", "", 0, "", "SMART");
    // Contract 601 comes twice, so the list shows both that a later quantity replaces the earlier
    // one (3, not 5) and that its details are asked once: four option callbacks, three requests.
    f.fake.SetPositions({Held(stock, "100"), Held(future, "1"), Held(call, "2"), Held(call, "3"), Held(fop, "2.9"),
                         Held(put, "-1.5")});
    f.Connect();

    // the stock and the future: no entry and no Changed; 4 option callbacks and the end: 5 changes
    EXPECT_TRUE(Eventually([&] { return f.changes == 5; }));
    ASSERT_TRUE(f.fake.WaitForRequest(9, 3));
    const auto details = OfKind(f.fake, 9);
    // An ASSERT, since the lines below index the three requests and must not run on a shorter
    // list.
    ASSERT_EQ(details.size(), 3u);
    // each carries only the contract id; ids from 710000001 on
    EXPECT_EQ(details[0].Fields[2], "710000001");
    EXPECT_EQ(details[0].Fields[3], "601");
    EXPECT_EQ(details[0].Fields[4], "");
    EXPECT_EQ(details[1].Fields[3], "701");
    EXPECT_EQ(details[2].Fields[3], "602");

    const auto snapshot = f.feed.Snapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    // ES before SPY; SPY by strike
    EXPECT_EQ(snapshot[0].ConId, 701);
    // Quantities are cut towards zero, not rounded or floored: "2.9" gives 2 and, below, "-1.5"
    // gives -1 rather than -2.
    EXPECT_EQ(snapshot[0].Quantity, 2);
    EXPECT_EQ(snapshot[0].Multiplier, 50);
    EXPECT_EQ(snapshot[0].Right, OptionRight::Put);
    EXPECT_EQ(snapshot[1].ConId, 602);
    EXPECT_EQ(snapshot[1].Quantity, -1);
    EXPECT_EQ(snapshot[2].ConId, 601);
    EXPECT_EQ(snapshot[2].Quantity, 3);
    EXPECT_EQ(snapshot[2].Description, "SPY 20240621C");
    EXPECT_EQ(snapshot[2].Expiry, std::chrono::year_month_day(std::chrono::year(2024), std::chrono::June,
                                                               std::chrono::day(21)));
    EXPECT_FALSE(snapshot[2].Greeks.has_value());

    // 0 removes; a later quantity stores it again without a new details request
    f.fake.SendToAll(FakeTwsFrames::Position(Held(call, "0")));
    // This wait has to come before the next frame. The snapshot already holds three entries before
    // the removal, so waiting for three straight away would pass without proving anything.
    ASSERT_TRUE(Eventually([&] { return f.feed.Snapshot().size() == 2; }));
    f.fake.SendToAll(FakeTwsFrames::Position(Held(call, "4")));
    ASSERT_TRUE(Eventually([&] { return f.feed.Snapshot().size() == 3; }));
    // Still three: the feed remembers that it asked for 601 even after the position was removed.
    EXPECT_EQ(OfKind(f.fake, 9).size(), 3u);
}

// Each contract changes one condition. 611 lists SMART among others and goes through it; 612 does
// not list it; 613 lists "smart", which does not match because case counts; 711 lists it but is a
// future option. The last three keep their own exchange.
TEST(TwsOptionsFeedTest, SubscribesThroughSmartOnlyForStockOptionsThatListIt) {
    Feed f;
    const FakeContract between = Option(611, "SPY", "OPT", "20240621", 510, "C", "CBOE");
    const FakeContract lacking = Option(612, "SPY", "OPT", "20240621", 511, "C", "CBOE");
    const FakeContract lower = Option(613, "SPY", "OPT", "20240621", 512, "C", "CBOE");
    const FakeContract fop = Option(711, "ES", "FOP", "20240621", 5200, "C", "CME");
    f.fake.SetContractDetails({Details(between, "CBOE,SMART,AMEX"), Details(lacking, "CBOE,AMEX"),
                               Details(lower, "smart,CBOE"), Details(fop, "CME,SMART")});
    f.fake.SetPositions({Held(between, "1"), Held(lacking, "1"), Held(lower, "1"), Held(fop, "1")});
    f.Connect();
    ASSERT_TRUE(f.fake.WaitForRequest(1, 4));
    // Field 10 of a market-data request is the exchange. "none" stands for a contract without a
    // line, so a missing request fails with a readable value.
    const auto exchangeOf = [&](int conId) {
        for (const FakeRequest& r : f.fake.RequestsWithId(1))
            if (std::stoi(r.Fields[3]) == conId) return r.Fields[10];
        return std::string("none");
    };
    EXPECT_EQ(exchangeOf(611), "SMART");
    EXPECT_EQ(exchangeOf(612), "CBOE");
    EXPECT_EQ(exchangeOf(613), "CBOE");
    EXPECT_EQ(exchangeOf(711), "CME");
    // delayed-frozen before the positions; no generic ticks on the lines
    const auto type = f.fake.RequestsWithId(59);
    // One request of this kind serves all four lines; it is not repeated for each of them.
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(type[0].Fields, (std::vector<std::string>{"59", "1", "4"}));
    EXPECT_EQ(f.fake.RequestsWithId(1)[0].Fields[16], "");
    // a second answer to an answered details request is ignored
    const int answered = std::stoi(f.fake.RequestsWithId(9)[0].Fields[2]);
    f.fake.SendToAll(FakeTwsFrames::ContractData(answered, Details(between, "SMART")));
    f.fake.SendToAll(FakeTwsFrames::ContractDataEnd(answered));
    // A fixed pause, because the absence of a request cannot be polled for: the count is already 4
    // and would pass before the frames were read. An accepted second answer would make it 5.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing is expected to arrive
    EXPECT_EQ(f.fake.RequestsWithId(1).size(), 4u);
}

// The refused frames go first on the same connection and carry delta 0.5 or 0.4 and underlying 520
// or 0, while the good one carries 0.55 and 521, so greeks taken from a refused frame would show
// other numbers.
TEST(TwsOptionsFeedTest, AcceptsModelGreeksWithDeltaAndAnUnderlyingPrice) {
    Feed f;
    const FakeContract call = Option(621, "SPY", "OPT", "20240621", 520, "C");
    f.fake.SetContractDetails({Details(call, "SMART")});
    f.fake.SetPositions({Held(call, "1")});
    f.Connect();
    ASSERT_TRUE(f.fake.WaitForRequest(1));
    // Read after the wait for message 1, so the line exists; adding 100 to it further down gives
    // an id that the feed never asked for with its single position.
    const int line = f.LineOf(621);
    const double max = std::numeric_limits<double>::max();
    // field 10 (bid computation), underlying 0, delta the largest double: nothing changes
    f.fake.SendToAll(FakeTwsFrames::TickOptionComputation(line, 10, 0, 0.2, 0.5, 3, 0, 0.01, 0.1, -0.05, 520));
    f.fake.SendToAll(FakeTwsFrames::TickOptionComputation(line, 13, 0, 0.2, 0.5, 3, 0, 0.01, 0.1, -0.05, 0));
    f.fake.SendToAll(FakeTwsFrames::TickOptionComputation(line, 13, 0, 0.2, max, 3, 0, 0.01, 0.1, -0.05, 520));
    // an unknown line is dropped
    f.fake.SendToAll(FakeTwsFrames::TickOptionComputation(line + 100, 13, 0, 0.2, 0.4, 3, 0, 0.01, 0.1, -0.05, 520));
    // the delayed model computation, gamma not computed (-2): stored with gamma 0
    f.fake.SendToAll(FakeTwsFrames::TickOptionComputation(line, 83, 0, 0.25, 0.55, 3.2, 0, -2, 0.12, -0.06, 521));
    ASSERT_TRUE(Eventually([&] { return f.feed.Snapshot()[0].Greeks.has_value(); }));
    // The record's order is not the frame's: 0.25, sent before the delta, comes fifth here, and
    // the price 3.2 comes last. The gamma sent as -2 is the 0 in second place.
    EXPECT_EQ(*f.feed.Snapshot()[0].Greeks, (OptionGreeks{0.55, 0, 0.12, -0.06, 0.25, 521, 3.2}));
}

TEST(TwsOptionsFeedTest, SnapshotListsTheSettingsAccountOnly) {
    const FakeContract a = Option(631, "SPY", "OPT", "20240621", 520, "C");
    const FakeContract b = Option(632, "QQQ", "OPT", "20240621", 440, "P");
    // The same two positions are read once with an account in the settings and once with none; an
    // empty account means no filter.
    for (const std::string account : {"DU111111", ""}) {
        Feed f(account);
        f.fake.SetPositions({Held(a, "1", "DU111111"), Held(b, "-2", "DU222222")});
        f.Connect();
        // Three in both rounds: two option callbacks and the end of the list. The other account's
        // position also raises Changed, so the filter acts on the snapshot and not on what is
        // received.
        ASSERT_TRUE(Eventually([&] { return f.changes == 3; }));
        const auto snapshot = f.feed.Snapshot();
        if (account.empty()) {
            ASSERT_EQ(snapshot.size(), 2u);
            // QQQ was sent second but comes first, as entries are ordered by underlying.
            EXPECT_EQ(snapshot[0].Underlying, "QQQ");
            EXPECT_EQ(snapshot[0].Account, "DU222222");
        } else {
            ASSERT_EQ(snapshot.size(), 1u);
            EXPECT_EQ(snapshot[0].Underlying, "SPY");
        }
    }
}

TEST(TwsOptionsFeedTest, StatesAndMessages) {
    // Declared outside the block below so that they outlive the feed whose handlers write to them,
    // possibly from another thread.
    std::mutex mutex;
    std::vector<TwsConnectionState> states;
    std::vector<int> codes;
    // Takes the mutex itself, so it must not be called with the mutex held: std::mutex cannot be
    // locked twice by one thread.
    const auto seen = [&](int code) {
        std::lock_guard lock(mutex);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    {
        Feed f;
        // Connected before Connect, or the Connecting state would be missed.
        f.feed.StateChanged.connect([&](TwsConnectionState s) {
            std::lock_guard lock(mutex);
            states.push_back(s);
        });
        f.feed.MessageReceived.connect([&](const TwsMessage& m) {
            std::lock_guard lock(mutex);
            codes.push_back(m.Code);
        });
        f.Connect();
        f.fake.SendError(710000001, 354, "Requested market data is not subscribed");
        ASSERT_TRUE(Eventually([&] { return seen(354); }));
        f.fake.DropClients();
        ASSERT_TRUE(Eventually([&] { return f.feed.State() == TwsConnectionState::Disconnected; }));
    }
    // The feed has been destroyed by now, so the list is read without the mutex. The comparison is
    // exact: destroying a feed that was already dropped must not report Disconnected a second
    // time.
    EXPECT_EQ(states, (std::vector<TwsConnectionState>{TwsConnectionState::Connecting, TwsConnectionState::Connected,
                                                       TwsConnectionState::Disconnected}));
    // a refused port: back to disconnected
    TwsOptionsFeed refused({"127.0.0.1", FakeTwsGateway::RefusedPort(), 1003, "", "CME"});
    // There is no wait after this call: the state must already be Disconnected when Connect
    // returns.
    refused.Connect();
    EXPECT_EQ(refused.State(), TwsConnectionState::Disconnected);
}

}  // namespace

}  // namespace tws_options_feed_test
