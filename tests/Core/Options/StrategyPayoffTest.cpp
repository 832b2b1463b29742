/*
 * Checks the profit of a set of legs at expiry, from the value of one leg up to the curve drawn
 * for a whole strategy. That profit is piecewise linear in the underlying's price, so its values
 * at 0 and at the strikes, plus the slope above the last strike, are enough to find the extremes
 * and the break-evens. The tests cover those parts first with hand-worked numbers, then the
 * summaries and curves built on them, and finally compare random strategies with a dense grid of
 * prices. Empty and NaN input have their own cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "Core/Options/StrategyPayoff.h"
#include "Core/Options/TestLegs.h"

namespace strategy_payoff_test {

using vc::core::options::PayoffPoint;
using vc::core::options::PayoffSummary;
using vc::core::options::StrategyLeg;
using vc::core::options::StrategyPayoff;
using vc::test::Call;
using vc::test::Put;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(StrategyPayoffTest, IntrinsicAndProfit) {
    // Intrinsic is per share and ignores the leg's quantity, price and multiplier; ProfitAt brings
    // those in.
    EXPECT_EQ(StrategyPayoff::Intrinsic(Call(100, 1, 5.0), 110), 10);
    EXPECT_EQ(StrategyPayoff::Intrinsic(Call(100, 1, 5.0), 90), 0);
    EXPECT_EQ(StrategyPayoff::Intrinsic(Put(100, 1, 5.0), 90), 10);
    EXPECT_EQ(StrategyPayoff::Intrinsic(Put(100, 1, 5.0), 110), 0);
    // A comparison with NaN is false, so clamping at 0 could turn a NaN strike or price into a
    // plausible 0. These two lines require that NaN comes through.
    EXPECT_TRUE(std::isnan(StrategyPayoff::Intrinsic(Put(NaN, 1, 5.0), 110)));
    EXPECT_TRUE(std::isnan(StrategyPayoff::Intrinsic(Call(100, 1, 5.0), NaN)));

    const std::vector<StrategyLeg> spread = {Put(100, -1, 2.10), Put(95, 1, std::nullopt, 50)};
    EXPECT_DOUBLE_EQ(StrategyPayoff::ProfitAt(spread, 97), -300 + 210 + 0);  // the unpriced leg costs 0
    // The sold put loses 10 × 100 = 1000 and keeps its 210 premium. The bought put gains 5 × 50 =
    // 250, using its own multiplier of 50 and not its neighbour's.
    EXPECT_DOUBLE_EQ(StrategyPayoff::ProfitAt(spread, 90), -1000 + 210 + 250);
    // Above the highest strike puts are worthless and calls gain one for one, so the slope is 2 ×
    // 100 − 1 × 50 = 150.
    EXPECT_EQ(StrategyPayoff::UpperSlope(std::vector<StrategyLeg>{Call(100, 2, 1.0), Put(90, 3, 1.0), Call(110, -1, 1.0, 50)}),
              150);
    // Sorted, without duplicates, and starting at 0, since a put's extreme lies at price 0 and not
    // at a strike.
    EXPECT_EQ(StrategyPayoff::KeyPrices(std::vector<StrategyLeg>{Call(105, 1, 1.0), Put(95, 1, 1.0), Put(105, -1, 1.0)}),
              (std::vector<double>{0, 95, 105}));
}

TEST(StrategyPayoffTest, SummaryOfSingleLegs) {
    struct Case {
        const char* name;
        StrategyLeg leg;
        PayoffSummary expected;
    };
    // The sold put loses most at price 0: −100 × 100 + 500 = −9500. The call bought for nothing is
    // at zero all the way from 0 to 100, and such a stretch is not reported as break-evens. The
    // unpriced put does report 100, because the profit at the neighbouring key price, 0, is 10000.
    const Case cases[] = {
        {"call bought at 5", Call(100, 1, 5.0), {std::nullopt, -500.0, true, false, {105}, 500}},
        {"put sold at 5", Put(100, -1, 5.0), {500.0, -9500.0, false, false, {95}, -500}},
        {"call sold uncovered", Call(100, -1, 5.0), {500.0, std::nullopt, false, true, {105}, -500}},
        {"call bought at 0", Call(100, 1, 0.0), {std::nullopt, 0.0, true, false, {}, 0}},
        {"unpriced put bought", Put(100, 1, std::nullopt), {10000.0, 0.0, false, false, {100}, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrategyPayoff::Summary(std::vector<StrategyLeg>{c.leg}), c.expected) << c.name;
}

TEST(StrategyPayoffTest, SummaryOfAnIronCondor) {
    const std::vector<StrategyLeg> condor = {Put(90, 1, 0.5), Put(95, -1, 1.5), Call(105, -1, 1.5), Call(110, 1, 0.5)};
    const PayoffSummary s = StrategyPayoff::Summary(condor);
    // The net credit is 200, kept between 95 and 105. Beyond either wing the loss is 5 × 100 − 200
    // = 300, and the break-evens lie 200 / 100 = 2 outside the sold strikes.
    EXPECT_EQ(s.MaxProfit, 200.0);
    EXPECT_EQ(s.MaxLoss, -300.0);
    EXPECT_FALSE(s.UnlimitedProfit || s.UnlimitedLoss);
    EXPECT_EQ(s.BreakEvens, (std::vector<double>{93, 107}));
    EXPECT_EQ(s.NetPremium, -200.0);
}

TEST(StrategyPayoffTest, BreakEvens) {
    struct Case {
        const char* name;
        std::vector<double> prices, values;
        double slope;
        std::vector<double> expected;
    };
    // Crossings come from three places: zeros at a key price, sign changes between two prices, and
    // the slope beyond the last price. In the first row −500 at 100 with slope 100 reaches zero at
    // 105. The last interval and the slope can find nearly the same point twice: crossings about
    // 2e-8 apart are reported once, keeping the lower, while those 2e-6 apart stay separate.
    const Case cases[] = {
        {"above the last price, by the slope", {0, 100}, {-500, -500}, 100, {105}},
        {"between prices, by interpolation", {0, 100}, {-9500, 500}, 0, {95}},
        {"a zero at price 0 and its neighbour", {0, 100}, {0, 0}, 100, {}},
        {"a flat stretch of zeros", {0, 90, 100, 110}, {-500, 0, 0, -500}, 0, {}},
        {"an isolated zero at a price", {0, 100, 110}, {-1000, 0, -1000}, 0, {100}},
        {"two crossings closer than 1e-7", {0, 100}, {-9999.999999, 1e-6}, -100, {99.99999998999999}},
        {"two crossings farther apart", {0, 100}, {-9999.99, 1e-4}, -100, {99.99999899999902, 100.000001}},
        {"NaN values", {0, 100}, {NaN, NaN}, 100, {}},
        {"no prices", {}, {}, 100, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(StrategyPayoff::BreakEvens(c.prices, c.values, c.slope), c.expected) << c.name;
}

TEST(StrategyPayoffTest, FlatZeroAround) {
    // The answer depends on the neighbours, not on the value itself: index 2 holds −5 and still
    // gives true. The 1e-10 counts as zero, which makes index 4 true, while index 3 is false
    // between −5 and 3.
    const std::vector<double> values = {0, 0, -5, 1e-10, 3};
    const bool expected[] = {true, true, true, false, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(StrategyPayoff::FlatZeroAround(values, i), expected[i]) << i;
    // An index outside the list gives false, even for −1, whose upper neighbour exists and is 0.
    EXPECT_FALSE(StrategyPayoff::FlatZeroAround(values, -1));
    EXPECT_FALSE(StrategyPayoff::FlatZeroAround(values, 9));
}

TEST(StrategyPayoffTest, Curve) {
    struct Case {
        const char* name;
        std::vector<StrategyLeg> legs;
        double spot;
        std::vector<PayoffPoint> expected;
    };
    // In the first row the padding is 5 % of the spot, 5.1, added on both sides of 100 to 105. In
    // the third, 1.5 − 2.5 would be negative, so the curve starts at 0. A spot of 0 is not drawn
    // as a point and does not bring the padding down to 0. Results are compared exactly, so even
    // reordering the arithmetic can change a last digit and fail a row.
    const Case cases[] = {
        {"call bought at 5, spot 102",
         {Call(100, 1, 5.0)},
         102,
         {{94.9, -500}, {100, -500}, {102, -300}, {105, 0}, {110.1, 509.99999999999943}}},
        {"spot 0: the pad from the high end",
         {Call(100, 1, 5.0)},
         0,
         {{94.53999999999999, -500}, {100, -500}, {105, 0}, {110.46000000000001, 546.0000000000008}}},
        {"never below price 0",
         {Put(2, 1, 0.5)},
         50,
         {{0, 150}, {1.5, 0}, {2, -50}, {50, -50}, {52.5, -50}}},
        {"no legs", {}, 102, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(StrategyPayoff::Curve(c.legs, c.spot), c.expected) << c.name;
}

TEST(StrategyPayoffTest, NaNPropagatesButIsNeverABreakEven) {
    const PayoffSummary nanStrike = StrategyPayoff::Summary(std::vector<StrategyLeg>{Call(NaN, 1, 5.0), Put(100, -1, 5.0)});
    // Unlimited profit is still recognised because the upper slope depends on quantity and
    // multiplier, not on the strike. The maximum loss is present but NaN, which is different from
    // being empty: empty stands for unlimited.
    EXPECT_TRUE(nanStrike.UnlimitedProfit);
    ASSERT_TRUE(nanStrike.MaxLoss);
    EXPECT_TRUE(std::isnan(*nanStrike.MaxLoss));
    EXPECT_TRUE(nanStrike.BreakEvens.empty());

    const std::vector<StrategyLeg> nanPrice = {Put(100, -1, NaN)};
    const PayoffSummary s = StrategyPayoff::Summary(nanPrice);
    ASSERT_TRUE(s.MaxProfit && s.MaxLoss);
    EXPECT_TRUE(std::isnan(*s.MaxProfit) && std::isnan(*s.MaxLoss));
    // NaN is neither zero nor of opposite sign to anything, so no crossing may be reported.
    EXPECT_TRUE(s.BreakEvens.empty());
    for (const PayoffPoint& p : StrategyPayoff::Curve(nanPrice, 102)) EXPECT_TRUE(std::isnan(p.Profit)) << p.Price;
    EXPECT_FALSE(StrategyPayoff::Curve(std::vector<StrategyLeg>{Call(NaN, 1, 5.0)}, 102).empty());
}

// No legs means a default summary, no curve points and a profit of 0, so callers need no special
// case for an empty strategy.
TEST(StrategyPayoffTest, EmptyStrategy) {
    EXPECT_EQ(StrategyPayoff::Summary(std::vector<StrategyLeg>{}), PayoffSummary{});
    EXPECT_TRUE(StrategyPayoff::Curve(std::vector<StrategyLeg>{}, 100).empty());
    EXPECT_EQ(StrategyPayoff::ProfitAt(std::vector<StrategyLeg>{}, 100), 0);
}

// Random strategies of 1 to 4 legs on strikes 80..120: the summary agrees with the profit on a grid
// that holds every strike, and the profit vanishes at every break-even.
TEST(StrategyPayoffTest, SummaryAgreesWithADensePriceGrid) {
    // The seed is fixed so that a failing run number can be repeated with the same standard
    // library.
    std::mt19937 random(20251117);
    std::uniform_int_distribution<int> legCount(1, 4), strikeStep(0, 8), quantity(-3, 2), priceTicks(0, 200), coin(0, 4);
    int breakEvensSeen = 0;
    for (int run = 0; run < 400; ++run) {
        std::vector<StrategyLeg> legs;
        for (int i = legCount(random); i > 0; --i) {
            const int q = quantity(random);
            const std::optional<double> price = coin(random) == 0 ? std::nullopt : std::optional<double>(priceTicks(random) * 0.05);
            const double strike = 80 + 5 * strikeStep(random);
            // Quantities of 0 and above are shifted up by one, so the draw −3..2 becomes −3..−1 or
            // 1..3 and no leg is empty. Legs may share a strike and right, since they go straight
            // into a vector and are not merged.
            legs.push_back(coin(random) < 2 ? Call(strike, q >= 0 ? q + 1 : q, price) : Put(strike, q >= 0 ? q + 1 : q, price));
        }
        const PayoffSummary s = StrategyPayoff::Summary(legs);
        double highest = -INFINITY, lowest = INFINITY;
        // Steps of 0.25 are exact in binary, so x lands on each strike without drift. The grid
        // starts at 0 and runs well past 120, the highest strike, so a bounded profit has its true
        // highest and lowest values on it.
        for (double x = 0; x <= 250; x += 0.25) {
            const double profit = StrategyPayoff::ProfitAt(legs, x);
            highest = std::max(highest, profit);
            lowest = std::min(lowest, profit);
        }
        ASSERT_EQ(s.MaxProfit.has_value(), !s.UnlimitedProfit) << run;
        ASSERT_EQ(s.MaxLoss.has_value(), !s.UnlimitedLoss) << run;
        // An unlimited side is skipped: the grid stops at 250, so its extreme there would say
        // nothing about the summary.
        if (s.MaxProfit) {
            EXPECT_NEAR(*s.MaxProfit, highest, 1e-6) << run;
        }
        if (s.MaxLoss) {
            EXPECT_NEAR(*s.MaxLoss, lowest, 1e-6) << run;
        }
        for (double be : s.BreakEvens) EXPECT_NEAR(StrategyPayoff::ProfitAt(legs, be), 0, 1e-6) << run << " at " << be;
        EXPECT_TRUE(std::is_sorted(s.BreakEvens.begin(), s.BreakEvens.end())) << run;
        breakEvensSeen += static_cast<int>(s.BreakEvens.size());
    }
    // Guards against an empty success: the check at each break-even passes trivially if none are
    // ever reported.
    EXPECT_GT(breakEvensSeen, 200);
}

}  // namespace

}  // namespace strategy_payoff_test
