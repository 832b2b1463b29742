// The front-contract resolver over a real link to the fake gateway.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Ibkr/FrontContractResolver.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/RunAwaitable.h"

using namespace vc::ibkr;
using vc::test::FakeContractDetails;
using vc::test::FakeTwsGateway;
using vc::test::RunAwaitable;
using namespace std::chrono_literals;

namespace {

// Builds one contract as the gateway would report it. An empty expiry stands for a contract
// without a date, as with the stocks and the undated NQ future below.
FakeContractDetails Details(int conId, const std::string& symbol, const std::string& local, const std::string& expiry,
                            const std::string& type = "FUT") {
    FakeContractDetails d;
    d.Contract.ConId = conId;
    d.Contract.Symbol = symbol;
    d.Contract.SecType = type;
    d.Contract.LocalSymbol = local;
    d.Contract.LastTradeDateOrContractMonth = expiry;
    return d;
}

// Each test gets its own gateway, connected link and options, so a test may change the timeout or
// drop the link without touching the others.
class FrontContractResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // ES comes with the later expiry first, so taking the first answer and choosing by date
        // give different results only when the margin is ignored or misread. AAPL has two
        // contracts to show that arrival order decides for a stock, and the only NQ future has no
        // expiry to choose by.
        fake_.SetContractDetails({Details(12, "ES", "ESM4", "20240621"), Details(11, "ES", "ESH4", "20240314"),
                                  Details(21, "AAPL", "AAPL", "", "STK"), Details(22, "AAPL", "AAPL.B", "", "STK"),
                                  Details(31, "NQ", "NQ?", "")});
        // The port is the one the fake gateway listens on, so the link must be made after the
        // gateway exists.
        link_ = std::make_shared<TwsGateway>(TwsConnectionSettings{"127.0.0.1", fake_.Port(), 5, "", "CME"});
        link_->Connect();
        // The link has to be up before a test resolves anything; a fatal failure here keeps the
        // test body from running.
        ASSERT_TRUE(vc::test::Eventually([&] { return link_->State() == TwsConnectionState::Connected; }));
        // A fixed date keeps the choice the same on any day the test runs: on 7 March 2024, ESH4
        // has 7 days left and ESM4 more than three months.
        options_.Today = [] { return std::chrono::sys_days(std::chrono::year(2024) / 3 / 7); };
    }
    // Runs after success, error, timeout and disconnection alike, so a handler left on the shared
    // link by any of those paths fails the test.
    void TearDown() override {
        // Every way out removed its subscriptions.
        EXPECT_EQ(link_->ContractDetailsReceived.num_slots(), 0u);
        EXPECT_EQ(link_->ContractDetailsEnded.num_slots(), 0u);
    }

    // Declared before the link so that it is destroyed after it: members go in reverse order.
    FakeTwsGateway fake_;
    std::shared_ptr<TwsGateway> link_;
    FrontContractResolver::Options options_;
};

TEST_F(FrontContractResolverTest, AFutureResolvesToItsFrontMonthAStockToItsFirstContract) {
    EXPECT_EQ(RunAwaitable(FrontContractResolver::ResolveAsync(link_, vc::core::market::Instruments::Get("ES"), options_)),
              (ResolvedContract{12, "ESM4"}));  // ESH4 expires within the margin
    // A stock has no expiry, so the date rules cannot apply; contract 21 arrives before 22 and is
    // taken.
    vc::core::market::Instrument aapl{.Symbol = "AAPL", .Exchange = "SMART", .SecType = "STK"};
    EXPECT_EQ(RunAwaitable(FrontContractResolver::ResolveAsync(link_, aapl, options_)), (ResolvedContract{21, "AAPL"}));
}

TEST_F(FrontContractResolverTest, NoContractWithAnExpiryFails) {
    try {
        RunAwaitable(FrontContractResolver::ResolveAsync(link_, vc::core::market::Instruments::Get("NQ"), options_));
        FAIL();
    } catch (const vc::core::common::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "IBKR no devolvió contratos para NQ en CME");
    }
}

// The given requester counts its call and never answers, which leaves the 40 ms timeout as the
// only way out.
TEST_F(FrontContractResolverTest, AnUnansweredRequestTimesOutAndAGivenRequesterIsUsed) {
    int asked = 0;
    options_.Timeout = 40ms;
    options_.RequestDetails = [&](std::int32_t id, const TwsContract& c) {
        ++asked;
        EXPECT_GE(id, 700000000);
        EXPECT_EQ(c.Symbol, "ES");
        EXPECT_EQ(c.SecType, "FUT");
        EXPECT_EQ(c.Exchange, "CME");
        EXPECT_EQ(c.Currency, "USD");
    };
    try {
        RunAwaitable(FrontContractResolver::ResolveAsync(link_, vc::core::market::Instruments::Get("ES"), options_));
        FAIL();
    } catch (const vc::core::common::TimeoutError& e) {
        // The message gives whole seconds, so 40 ms reads as 0.
        EXPECT_STREQ(e.what(), "IBKR no respondió con los contratos de ES en 0 s");
    }
    EXPECT_EQ(asked, 1);
    // The requester is called instead of the link's own request, not besides it.
    EXPECT_TRUE(fake_.RequestsWithId(9).empty());
    // The long timeout and the cleared requester leave the closed link as the cause of the
    // failure, told apart from a timeout by its exception type.
    options_.Timeout = 10s;
    options_.RequestDetails = {};
    link_->Disconnect();
    EXPECT_THROW(
        RunAwaitable(FrontContractResolver::ResolveAsync(link_, vc::core::market::Instruments::Get("ES"), options_)),
        vc::core::common::InvalidOperationError);
}

}  // namespace
