// The account identity's paper mark and route choice, the account figures' numbers, and the
// credentials' text form.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "Rithmic/RithmicAccountIdentity.h"
#include "Rithmic/RithmicAccountSummary.h"
#include "Rithmic/RithmicCredentials.h"

namespace rithmic_account_identity_test {

using vc::rithmic::RithmicAccountIdentity;
using vc::rithmic::RithmicAccountSummary;
using vc::rithmic::RithmicTradeRoute;

namespace {

// Checks plain values with no connection behind them. WithRoutes fixes every part of an account
// identity but its route list, so the answers of IsPaper and RouteFor depend on the routes alone.
// The other tests call the money parser and the credentials directly, and no state is shared
// between tests.
RithmicAccountIdentity WithRoutes(std::vector<RithmicTradeRoute> routes) { return {"A1", "F", "I", std::move(routes)}; }

// An empty list is not paper, although "every route" would hold for it trivially. The mark is
// found inside a longer name, as in MyTestRoute, and one Live route among paper ones is enough to
// lose it.
TEST(RithmicAccountIdentityTest, PaperWhenEveryRouteSaysSo) {
    EXPECT_FALSE(WithRoutes({}).IsPaper());
    EXPECT_TRUE(WithRoutes({{"CME", "Simulator", "", false}, {"CME", "PAPER-1", "", false}}).IsPaper());
    EXPECT_TRUE(WithRoutes({{"CME", "MyTestRoute", "", false}}).IsPaper());
    EXPECT_FALSE(WithRoutes({{"CME", "Simulator", "", false}, {"CME", "PAPER-1", "", false}, {"CME", "Live", "", false}}).IsPaper());
}

// Exchanges match whatever their case, and the exchange is settled before any preference: the
// NYMEX route is both default and enabled, yet never answers for CME.
TEST(RithmicAccountIdentityTest, RouteForPrefersDefaultThenEnabledThenFirst) {
    const RithmicTradeRoute disabled{"CME", "R-disabled", "disabled", false};
    const RithmicTradeRoute enabled{"CME", "R-enabled", "Enabled", false};
    const RithmicTradeRoute fallback{"CME", "R-first", "", false};
    const RithmicTradeRoute byDefault{"cme", "R-default", "", true};
    const RithmicTradeRoute other{"NYMEX", "R-nymex", "enabled", true};
    EXPECT_EQ(WithRoutes({disabled, enabled}).RouteFor("cme"), enabled);
    EXPECT_EQ(WithRoutes({enabled, byDefault}).RouteFor("CME"), byDefault);
    EXPECT_EQ(WithRoutes({fallback, disabled, other}).RouteFor("CME"), fallback);
    EXPECT_EQ(WithRoutes({other}).RouteFor("CME"), std::nullopt);
}

TEST(RithmicAccountSummaryTest, MoneyTextsParseInTheInvariantFloatingPointForm) {
    struct Case {
        const char* Text;
        std::optional<double> Value;
    };
    // Refused text gives an empty optional, not zero. 1e999 is well formed but exceeds a double,
    // so it is refused too instead of becoming infinity.
    const Case cases[] = {
        {"12345.67", 12345.67}, {" -250.5 ", -250.5}, {"1e3", 1000.0}, {"+7", 7.0}, {".5", 0.5},
        {"1,234.50", std::nullopt}, {"$100", std::nullopt}, {"(50)", std::nullopt}, {"50-", std::nullopt},
        {"", std::nullopt}, {"NaN", std::nullopt}, {"Infinity", std::nullopt}, {"-inf", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(RithmicAccountSummary::ParseMoney(c.Text), c.Value) << c.Text;
}

TEST(RithmicCredentialsTest, TheTextFormMasksThePassword) {
    const vc::rithmic::RithmicCredentials credentials{"wss://x", "Rithmic Test", "u", "s3cr3t", "VeltranoCharts", "1.0"};
    // The mask has eight characters for a password of six, so its length tells nothing about the
    // real one.
    EXPECT_EQ(credentials.ToString(),
              "RithmicCredentials { Url = wss://x, SystemName = Rithmic Test, User = u, Password = ********, "
              "AppName = VeltranoCharts, AppVersion = 1.0 }");
    // The copy must carry the real password, not the mask, or a login made with it would fail.
    EXPECT_EQ(credentials.WithSystemName("Otro").Password, "s3cr3t");
}

}  // namespace

}  // namespace rithmic_account_identity_test
