/*
 * Checks how option legs are identified, merged, edited and priced. A leg's key is built from
 * underlying, trading class, expiry, right and strike, and the strategy uses it as identity:
 * adding a leg with a known key changes the existing one, and later edits find their leg by the
 * same text. Quantity sign carries the side, so a positive premium is money paid and a negative
 * one money received. Most strategy tests add legs in a set order and then compare the whole list
 * through one text helper, which catches changes of order as well as of value. The last test
 * covers choosing a price from a quote before a leg is built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Options/OptionStrategy.h"
#include "Core/Options/StrategyLegPricing.h"
#include "Core/Options/TestLegs.h"

namespace option_strategy_test {

using vc::core::options::ChainQuoteView;
using vc::core::options::OptionRight;
using vc::core::options::OptionStrategy;
using vc::core::options::StrategyLeg;
using vc::core::options::StrategyLegPricing;
using vc::test::Call;
using vc::test::Put;

namespace {

// Needed because NaN differs from itself under the built-in comparison, which makes it the value
// that shows whether leg equality handles it specially.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The strategy's legs as "key quantity price" lines, in order.
std::vector<std::string> Lines(const OptionStrategy& s) {
    // Prices go through std::to_string, so they have six decimals whatever their value, and a leg
    // without a price ends in "-". Expected strings must follow that form: 2.1 is written
    // "2.100000".
    std::vector<std::string> lines;
    for (const StrategyLeg& l : s.Legs())
        lines.push_back(l.Key() + " " + std::to_string(l.Quantity) + " " + (l.Price ? std::to_string(*l.Price) : "-"));
    return lines;
}

// The strike is rounded to four decimals, trailing zeros are dropped and the decimal sign is a
// comma. So 4500.123456 becomes "4500,1235", and 4500.00004 becomes "4500", the same text as a
// strike of exactly 4500. Two strikes that differ past the fourth decimal therefore count as one
// contract.
TEST(StrategyLegTest, KeyWritesTheStrikeWithFourDecimalsInSpanish) {
    struct Case {
        double strike;
        OptionRight right;
        const char* key;
    };
    const Case cases[] = {
        {5000, OptionRight::Put, "SPX|SPXW|20251219|Put|5000"},
        {4500, OptionRight::Call, "SPX|SPXW|20251219|Call|4500"},
        {4500.125, OptionRight::Call, "SPX|SPXW|20251219|Call|4500,125"},
        {4500.123456, OptionRight::Call, "SPX|SPXW|20251219|Call|4500,1235"},
        {4500.00004, OptionRight::Put, "SPX|SPXW|20251219|Put|4500"},
    };
    for (const Case& c : cases) EXPECT_EQ(vc::test::Leg(c.right, c.strike, 1, 2.0).Key(), c.key);
}

// Premium is quantity × price × multiplier: 2 × 1.5 × 100 = 300 and −3 × 1.25 × 50 = −187.5.
// Without a price the result is empty, not 0, so a caller can tell an unpriced leg from a free
// one.
TEST(StrategyLegTest, PremiumAndSide) {
    EXPECT_EQ(Call(100, 2, 1.5).Premium(), 300.0);  // paid
    EXPECT_EQ(Put(100, -3, 1.25, 50).Premium(), -187.5);  // received
    EXPECT_EQ(Call(100, 2, std::nullopt).Premium(), std::nullopt);
    EXPECT_TRUE(Call(100, 1, 1.0).IsBuy());
    EXPECT_FALSE(Call(100, -1, 1.0).IsBuy());
}

TEST(StrategyLegTest, EqualityComparesEveryFieldWithNaNEqual) {
    // Strike, price and multiplier are all NaN here, so a plain field-by-field == would report the
    // leg as different from itself.
    const StrategyLeg leg = Call(NaN, 1, NaN, NaN);
    EXPECT_EQ(leg, leg);
    EXPECT_NE(Call(100, 1, 1.0), Call(100, 1, std::nullopt));
    EXPECT_NE(Call(100, 1, 1.0), Call(100, 1, 1.0, 50));
    StrategyLeg other = Call(100, 1, 1.0);
    // Exchange takes part in equality but not in the key. Code that needs "same contract" must
    // compare keys; == is the stricter test.
    other.Exchange = "CBOE";
    EXPECT_NE(Call(100, 1, 1.0), other);
    EXPECT_EQ(other.Key(), Call(100, 1, 1.0).Key());  // the same contract all the same
}

// The strike has a point in its own field but a comma inside the key, so the two must be formatted
// separately. The premium is −2 × 1.25 × 100 = −250.
TEST(StrategyLegTest, TextForm) {
    EXPECT_EQ(Put(4500.5, -2, 1.25).ToString(),
              "StrategyLeg { Underlying = SPX, Expiry = 20251219, TradingClass = SPXW, Multiplier = 100, Right = Put, "
              "Strike = 4500.5, Quantity = -2, Price = 1.25, SecType = OPT, Exchange = SMART, Currency = USD, "
              "Key = SPX|SPXW|20251219|Put|4500,5, IsBuy = False, Premium = -250 }");
}

TEST(OptionStrategyTest, AddMergesByKey) {
    struct Case {
        const char* name;
        std::vector<StrategyLeg> adds;
        std::vector<std::string> expected;
    };
    // Quantities are summed and the newest known price wins: 1 unpriced plus −3 at 1.9 gives −2 at
    // 1.9. A sum of 0 drops the leg and the rest keep their order. Sums are held to the 32-bit
    // range instead of wrapping, so 2147483647 + 5 stays 2147483647 and −2147483647 − 5 stops at
    // −2147483648.
    const Case cases[] = {
        {"opposite quantity removes, order kept",
         {Call(100, 1, 2.0), Put(95, -1, 1.0), Call(105, 1, 0.5), Call(100, -1, 1.9)},
         {"SPX|SPXW|20251219|Put|95 -1 1.000000", "SPX|SPXW|20251219|Call|105 1 0.500000"}},
        {"same side adds in place",
         {Call(100, 1, 2.0), Put(95, -1, 1.0), Call(100, 1, 2.1)},
         {"SPX|SPXW|20251219|Call|100 2 2.100000", "SPX|SPXW|20251219|Put|95 -1 1.000000"}},
        {"an unpriced leg keeps the old price", {Call(100, 1, 2.0), Call(100, 1, std::nullopt)},
         {"SPX|SPXW|20251219|Call|100 2 2.000000"}},
        {"a priced leg prices an unpriced one", {Call(100, 1, std::nullopt), Call(100, -3, 1.9)},
         {"SPX|SPXW|20251219|Call|100 -2 1.900000"}},
        {"a new key of quantity 0 is ignored", {Call(100, 1, 2.0), Put(90, 0, 1.0)},
         {"SPX|SPXW|20251219|Call|100 1 2.000000"}},
        {"sums stop at the 32-bit bounds",
         {Call(100, 2147483647, 1.0), Call(100, 5, 1.0), Put(90, -2147483647, 1.0), Put(90, -5, 1.0)},
         {"SPX|SPXW|20251219|Call|100 2147483647 1.000000", "SPX|SPXW|20251219|Put|90 -2147483648 1.000000"}},
    };
    for (const Case& c : cases) {
        OptionStrategy s;
        // Added one by one because the outcome depends on order: the first leg of a key fixes its
        // place in the list, and the last priced one fixes its price.
        for (const StrategyLeg& l : c.adds) s.Add(l);
        EXPECT_EQ(Lines(s), c.expected) << c.name;
    }
}

TEST(OptionStrategyTest, AMergedLegKeepsItsOwnExchangeAndType) {
    OptionStrategy s;
    StrategyLeg first = Call(100, 1, 2.0);
    first.Exchange = "CBOE";
    StrategyLeg second = Call(100, 1, 2.2);
    second.SecType = "FOP";
    s.Add(first);
    s.Add(second);
    // Differences in exchange or security type do not split a contract into two legs. The merged
    // leg takes the newcomer's price but keeps the first leg's other details.
    ASSERT_EQ(s.Legs().size(), 1u);
    EXPECT_EQ(s.Legs()[0].Exchange, "CBOE");
    EXPECT_EQ(s.Legs()[0].SecType, "OPT");
    EXPECT_EQ(s.Legs()[0].Price, 2.2);
}

TEST(OptionStrategyTest, EditsByKey) {
    OptionStrategy s;
    s.Add(Call(100, 1, 2.0));
    s.Add(Put(95, -1, 1.0));
    s.Add(Call(105, 1, 0.5));
    const std::string call100 = Call(100, 1, 2.0).Key();
    // Built with quantity 1 although the held leg has −1. The key still matches, since side and
    // size are not part of it.
    const std::string put95 = Put(95, 1, 1.0).Key();

    s.SetQuantity(call100, 3);
    s.SetPrice(put95, 1.1);
    s.SetPrice(put95, std::nullopt);  // never clears
    // An edit with an unknown key leaves the strategy as it was; it does not create a leg.
    s.SetQuantity("no such key", 4);
    s.SetPrice("no such key", 9.0);
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"SPX|SPXW|20251219|Call|100 3 2.000000",
                                                   "SPX|SPXW|20251219|Put|95 -1 1.100000",
                                                   "SPX|SPXW|20251219|Call|105 1 0.500000"}));
    // Setting the quantity to 0 removes the leg, just as a merge that sums to 0 does.
    s.SetQuantity(call100, 0);
    EXPECT_EQ(s.Legs().size(), 2u);
    // Remove returns how many legs it took out, so 0 means the key was not found.
    EXPECT_EQ(s.Remove("no such key"), 0);
    EXPECT_EQ(s.Remove(put95), 1);
    EXPECT_EQ(Lines(s), (std::vector<std::string>{"SPX|SPXW|20251219|Call|105 1 0.500000"}));
    s.Clear();
    EXPECT_TRUE(s.Legs().empty());
}

TEST(OptionStrategyTest, NetPremiumCountsUnpricedLegsAsZero) {
    OptionStrategy unpriced;
    unpriced.Add(Call(100, 1, std::nullopt));
    unpriced.Add(Put(95, -2, std::nullopt));
    // A total of 0 can mean "no prices yet" as well as a true zero cost, so it has to be read
    // together with HasUnpricedLegs.
    EXPECT_EQ(unpriced.NetPremium(), 0.0);
    EXPECT_TRUE(unpriced.HasUnpricedLegs());

    OptionStrategy spread;
    spread.Add(Put(100, -1, 2.10));
    spread.Add(Put(95, 1, 0.60));
    spread.Add(Call(110, 1, std::nullopt));
    // −1 × 2.10 × 100 + 1 × 0.60 × 100 = −150, a net credit; the unpriced call adds nothing.
    // Pricing that call at 0.25 below adds 25 and gives −125.
    EXPECT_DOUBLE_EQ(spread.NetPremium(), -150.0);
    spread.SetPrice(Call(110, 1, 0.0).Key(), 0.25);
    EXPECT_FALSE(spread.HasUnpricedLegs());
    EXPECT_DOUBLE_EQ(spread.NetPremium(), -125.0);
    EXPECT_FALSE(OptionStrategy{}.HasUnpricedLegs());
}

TEST(StrategyLegPricingTest, MarketPriceTakesTheNaturalSide) {
    const ChainQuoteView full{1.10, 1.20, 1.15, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const ChainQuoteView noAsk{1.10, std::nullopt, 1.15, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    struct Case {
        int quantity;
        std::optional<ChainQuoteView> view;
        std::optional<double> expected;
    };
    // A positive quantity takes the ask, 1.20; zero or a negative one takes the bid, 1.10. When
    // the needed side is missing the result is empty, even though 1.15 is present in the quote:
    // there is no fallback to it.
    const Case cases[] = {
        {1, full, 1.20}, {-1, full, 1.10}, {0, full, 1.10}, {3, noAsk, std::nullopt}, {-3, noAsk, 1.10},
        {1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrategyLegPricing::MarketPrice(c.quantity, c.view), c.expected) << c.quantity;
}

}  // namespace

}  // namespace option_strategy_test
