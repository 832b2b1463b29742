// The asset search over the fake gateway: which matches it offers and how each is completed from
// its contract details, the candidates it skips, and its own link (client id + 1), closed on every
// way out.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Ibkr/AssetSearcher.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"

using namespace vc::ibkr;
using vc::core::quotes::AssetMatch;
using vc::test::FakeContract;
using vc::test::FakeContractDetails;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using vc::test::RunAwaitable;
using namespace std::chrono_literals;

namespace {

FakeContract Contract(const std::string& symbol, const std::string& type, const std::string& primary,
                      const std::string& currency) {
    FakeContract c;
    c.Symbol = symbol;
    c.SecType = type;
    c.PrimaryExchange = primary;
    c.Currency = currency;
    return c;
}

// The defaults suit a stock; futures also pass expiry, multiplier and exchange.
FakeContractDetails Details(const std::string& symbol, const std::string& type, double minTick,
                            const std::string& longName, const std::string& expiry = "",
                            const std::string& multiplier = "", const std::string& exchange = "") {
    FakeContractDetails d;
    d.Contract.Symbol = symbol;
    d.Contract.SecType = type;
    d.Contract.LastTradeDateOrContractMonth = expiry;
    d.Contract.Multiplier = multiplier;
    d.Contract.Exchange = exchange;
    d.MinTick = minTick;
    d.LongName = longName;
    return d;
}

class AssetSearcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each sample pairs a contract with its derivative types. ES arrives as an index, and the
        // FUT in its list is what gets it offered as a future.
        fake_.SetSymbolSamples({
            {Contract("ES", "IND", "CME", ""), {"FUT", "OPT"}},  // a futures family without a currency
            {Contract("AAPL", "STK", "NASDAQ", "USD"), {"OPT"}},
            {Contract("EURUSD", "CASH", "IDEALPRO", "USD"), {}},  // not wanted
            {Contract("TINY", "STK", "NASDAQ", "USD"), {}},
            {Contract("REFUSED", "STK", "NYSE", "USD"), {}},
            {Contract("LATE", "STK", "NYSE", "USD"), {}},
            {Contract("MYM", "FUT", "CBOT", "USD"), {}},
            {Contract("AAPL", "STK", "LSE", "GBP"), {}},  // the same key again: the first counts
        });
        fake_.SetContractDetails({
            Details("AAPL", "STK", 0.01, "APPLE INC"),
            Details("TINY", "STK", 0.001, " "),  // below a cent, no long name
            Details("ES", "FUT", 0.5, "E-mini Jun", "20240621", "50", "CME"),
            Details("ES", "FUT", 0.25, "E-mini Mar", "20240315", "50", "CME"),  // the nearest, sent second
            Details("MYM", "FUT", 1, "Micro Dow", "20240315", "", ""),  // no multiplier, no exchange
        });
        // Neither symbol gets the fake's usual answer to a contract details request (message 9).
        // REFUSED receives an error from the handler below, while LATE receives nothing and has to
        // run into AnswerTimeout.
        fake_.LeaveUnanswered([](const FakeRequest& r) {
            return r.Id() == 9 && (r.Fields[4] == "REFUSED" || r.Fields[4] == "LATE");
        });
        fake_.OnRequest([](FakeTwsGateway::Connection& c, const FakeRequest& r) {
            // Field 2 holds the request id, which the error must repeat so that it can be matched
            // to this candidate.
            if (r.Id() == 9 && r.Fields[4] == "REFUSED")
                c.Send(FakeTwsFrames::Error(std::stoi(r.Fields[2]), 200, "No security definition has been found"));
        });
        // Kept short because the search has to sit out LATE's silence; the connection gets far
        // longer, since it is expected to succeed.
        options_.AnswerTimeout = 300ms;
        options_.ConnectTimeout = 5s;
        options_.ConnectPoll = 5ms;
    }

    // The search connects as 4441, one above this client id, because TWS does not accept two
    // connections with the same id.
    TwsConnectionSettings Settings() const { return {"127.0.0.1", fake_.Port(), 4440, "", "CME"}; }

    // The own link's client has gone from the fake.
    bool OwnLinkClosed() const {
        // Polls, as the fake may notice the disconnection only after the search has returned. A
        // client listed as -1 also counts as still open.
        return vc::test::Eventually([&] {
            for (int id : fake_.ConnectedClientIds())
                if (id == 4441 || id == -1) return false;
            return true;
        });
    }

    FakeTwsGateway fake_;
    AssetSearcher::Options options_;
};

TEST_F(AssetSearcherTest, OffersTheChosenMatchesCompletedFromTheirDetails) {
    const std::vector<AssetMatch> matches = RunAwaitable(AssetSearcher::SearchAsync(Settings(), "a", options_));
    // TINY's tick of 0.001 is raised to 0.01 and its blank name becomes the symbol. ES takes the
    // 20240315 contract although it was sent second, with its 0.25 tick and multiplier 50. MYM has
    // no multiplier or exchange, so it gets 1 and its primary exchange, CBOT. Stocks come before
    // futures even though ES was the first sample.
    EXPECT_EQ(matches,
              (std::vector<AssetMatch>{
                  {"AAPL", "APPLE INC", "SMART", 0.01, 1, "STK", "USD", "NASDAQ"},
                  {"TINY", "TINY", "SMART", 0.01, 1, "STK", "USD", "NASDAQ"},
                  {"ES", "E-mini Mar", "CME", 0.25, 50, "FUT", "USD", ""},
                  {"MYM", "Micro Dow", "CBOT", 1, 1, "FUT", "USD", ""},
              }));
    for (const FakeRequest& r : fake_.RequestsWithId(9)) {
        if (r.Fields[4] == "ES") {  // a family without a currency asks in dollars on its primary exchange
            EXPECT_EQ(r.Fields[5], "FUT");
            EXPECT_EQ(r.Fields[10], "CME");
            EXPECT_EQ(r.Fields[12], "USD");
        }
        if (r.Fields[4] == "AAPL") {
            // A stock is asked for through SMART, with its primary exchange in a field of its own;
            // the future above puts CME directly in the exchange field.
            EXPECT_EQ(r.Fields[10], "SMART");
            EXPECT_EQ(r.Fields[11], "NASDAQ");
        }
    }
    // Message 71 starts the session, so its client id shows that the search used its own link.
    // Message 81 carries the search text.
    EXPECT_EQ(fake_.RequestsWithId(71).at(0).ClientId, 4441);
    EXPECT_EQ(fake_.RequestsWithId(81).at(0).Fields[2], "a");
    EXPECT_TRUE(OwnLinkClosed());
}

TEST_F(AssetSearcherTest, ASearchWhoseCandidatesAreAllSkippedIsEmpty) {
    // One candidate fails by an error and the other by silence. Neither makes the search throw: it
    // ends normally with an empty list.
    fake_.SetSymbolSamples({{Contract("REFUSED", "STK", "NYSE", "USD"), {}}, {Contract("LATE", "STK", "NYSE", "USD"), {}}});
    EXPECT_TRUE(RunAwaitable(AssetSearcher::SearchAsync(Settings(), "x", options_)).empty());
    EXPECT_TRUE(OwnLinkClosed());
}

TEST_F(AssetSearcherTest, AnUnansweredSearchFailsAndClosesItsLink) {
    // Here the symbol search itself (message 81) goes unanswered. That fails the whole search,
    // whereas silence on one contract's details just drops that candidate.
    fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 81; });
    try {
        RunAwaitable(AssetSearcher::SearchAsync(Settings(), "zz", options_));
        FAIL();
    } catch (const vc::core::common::TimeoutError& e) {
        EXPECT_STREQ(e.what(), "IBKR no respondió a la búsqueda de «zz»");
    }
    EXPECT_TRUE(OwnLinkClosed());
}

TEST_F(AssetSearcherTest, AnOwnLinkThatNeverConnectsTimesOutAndIsClosed) {
    // A second gateway, apart from the fixture's. The timeout is bound to run out here, so it is
    // cut to 60 ms.
    FakeTwsGateway silent({.Silent = true});
    options_.ConnectTimeout = 60ms;
    try {
        RunAwaitable(AssetSearcher::SearchAsync(TwsConnectionSettings{"127.0.0.1", silent.Port(), 4440, "", "CME"},
                                                "es", options_));
        FAIL();
    } catch (const vc::core::common::TimeoutError& e) {
        EXPECT_STREQ(e.what(), "el Gateway no respondió a la conexión de búsqueda; ¿está su clientId en uso?");
    }
    // Waiting for the handshake first gives the next check its meaning: the client list would also
    // be empty if the search had never reached this gateway.
    ASSERT_TRUE(silent.WaitForHandshakes(1));
    EXPECT_TRUE(vc::test::Eventually([&] { return silent.ConnectedClientIds().empty(); }));
}

}  // namespace
