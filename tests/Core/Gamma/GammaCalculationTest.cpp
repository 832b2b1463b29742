/*
 * Checks the gamma figures from a single option row up to the finished set of levels. Contracts
 * are filtered into positions, positions give dollar gamma at a spot, and from the exposure per
 * strike and the profile over prices come walls, zero crossings, regime and totals. A separate
 * Black-Scholes helper is first tied to hand values and then serves as the yardstick for the row
 * formula. Many cases sit right on a boundary, so a changed comparison or rounding rule shows up
 * here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/Gamma/GammaCalculation.h"
#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/MaxPain.h"
#include "Support/GammaDocuments.h"
#include "Support/BlackScholes.h"

namespace vc::test::gamma {
namespace {

using core::gamma::GammaCalculation;
using core::gamma::GammaLevels;
using core::gamma::GammaLevelsSettings;
using core::gamma::GammaProfilePoint;
using core::gamma::GammaRegime;
using core::gamma::MaxPain;
using core::gamma::OptionContract;
using core::gamma::Positions;
using core::gamma::StrikeExposure;

// Positions keeps parallel vectors, so every vector filled here must get the same number of
// entries. A sign of -1 makes the row count as a put, and the scale turns an index level into the
// units of the strike.
Positions OneRow(double strike, double years, double sigma, double oi, double sign = 1, double scale = 1) {
    Positions p;
    p.Strike = {strike};
    p.Years = {years};
    p.Volatility = {sigma};
    p.OpenInterest = {oi};
    p.Sign = {sign};
    p.Scale = scale;
    return p;
}

TEST(GammaCalculationTest, TheReferenceBlackScholesMatchesHandValues) {
    const BlackScholes bs{100, 100, 0.20, 1};
    // At the money with one year left, d1 is 0.1 and the normal density there 0.396953; divided by
    // 100 * 0.2 this gives 0.019848.
    EXPECT_NEAR(bs.Gamma(), 0.019848, 5e-7);
    EXPECT_NEAR(bs.Delta(true), 0.539828, 5e-7);
    EXPECT_NEAR(bs.Delta(false), -0.460172, 5e-7);
    EXPECT_NEAR(bs.Vega(), 39.6953, 5e-5);
    EXPECT_NEAR(bs.Theta(), -3.9695, 5e-5);
}

TEST(GammaCalculationTest, DollarGammaIsGammaTimesOneHundredTimesSpotSquaredPerCent) {
    // 0.019848 * 1 contract * 100 shares * 100 * 100 * 0.01 = 198.48, the dollar change in delta
    // for a move of one per cent.
    EXPECT_NEAR(OneRow(100, 1, 0.2, 1).DollarGamma(0, 100), 198.48, 0.005);
    const BlackScholes bs{5010, 5000, 0.15, 0.05};
    EXPECT_NEAR(OneRow(5000, 0.05, 0.15, 7).DollarGamma(0, 5010), bs.Gamma() * 7 * 100 * 5010.0 * 5010 * 0.01, 1e-6);
    // A fund row: the index level is taken to the fund's units.
    const BlackScholes fund{501, 500, 0.15, 0.05};
    // 5010 * 0.1 = 501 is the spot used for the fund, both inside gamma and in the square, and 700
    // is 7 contracts of 100 shares.
    EXPECT_NEAR(OneRow(500, 0.05, 0.15, 7, 1, 0.1).DollarGamma(0, 5010), fund.Gamma() * 700 * 501.0 * 501 * 0.01, 1e-9);
    EXPECT_NEAR(OneRow(100, 1, 0.2, 1, -1).SignedTotal(100), -198.48, 0.005);
    // A spot that is zero, negative or not finite has no logarithm to work with, so the row counts
    // as 0 and cannot spoil a sum.
    for (double spot : std::initializer_list<double>{0.0, -5.0, NAN, INFINITY}) EXPECT_EQ(OneRow(100, 1, 0.2, 1).DollarGamma(0, spot), 0.0) << spot;
}

TEST(GammaCalculationTest, ContractsAreSelectedByExpiryOpenInterestAndVolatility) {
    const auto wednesday = Date(2024, 5, 8), thursday = Date(2024, 5, 9);
    const std::vector<OptionContract> contracts{
        Contract(true, 5000, 10, 0.2, wednesday), Contract(true, 5000, 10, 0.2, thursday),
        Contract(true, 5000, 0, 0.2, wednesday),  Contract(true, 5000, 10, 0, wednesday),
        Contract(false, 5000, 10, 0.2, wednesday, "SPX")};
    const auto morning = GammaCalculation::SelectPositions(contracts, NewYorkAt(2024, 5, 8, 10), 1, true, 1.0);
    // The rows with no open interest or no volatility and the one for Thursday are gone, which
    // leaves a call and a put for Wednesday.
    ASSERT_EQ(morning.Count(), 2u);
    // From 10:00 to the close at 16:00 are 6 hours, measured in calendar years of 365 days.
    EXPECT_NEAR(morning.Years[0] * 365 * 24, 6.0, 1e-9);
    EXPECT_EQ(morning.Sign[1], -1.0);
    EXPECT_EQ(GammaCalculation::SelectPositions(contracts, NewYorkAt(2024, 5, 8, 10), 1, false, 1.0).Count(), 1u);
    const auto evening = GammaCalculation::SelectPositions(contracts, NewYorkAt(2024, 5, 8, 16, 30), 1, true, 1.0);
    // At 16:30 Wednesday's contracts have expired and the same horizon of 1 now takes in Thursday,
    // 23.5 hours away.
    ASSERT_EQ(evening.Count(), 1u);
    EXPECT_NEAR(evening.Years[0] * 365 * 24, 23.5, 1e-9);
}

TEST(GammaCalculationTest, BucketsRoundHalvesToTheEvenMultiple) {
    // 5002.5 / 5 = 1000.5 goes to the even 1000, and 5007.5 / 5 = 1001.5 to 1002. The third price
    // is no half: 5012.4 / 25 = 200.496 goes down to 200.
    EXPECT_EQ(GammaCalculation::BucketOf(5002.5, 5), 5000);
    EXPECT_EQ(GammaCalculation::BucketOf(5007.5, 5), 5010);
    EXPECT_EQ(GammaCalculation::BucketOf(5012.4, 25), 5000);
}

// Fixes the clock and the settings, so a test varies just the contracts and the spot.
GammaLevels LevelsOf(const std::vector<OptionContract>& contracts, double spot = 5000) {
    return GammaCalculation::ComputeLevels(contracts, spot, NewYorkAt(2024, 5, 8, 10), GammaLevelsSettings{}, nullptr, 0,
                                           5, false);
}

TEST(GammaCalculationTest, WallsLieInsideTheirWindows) {
    const auto expiry = Date(2024, 5, 24);
    struct Case {
        double BigCall, BigPut;
        std::optional<double> CallWall, PutWall;
    };
    const Case cases[] = {
        {5250, 4750, 5250, 4750},
        {5255, 4745, 5100, 4900},  // beyond 5 %: the small ones
        {5040, 4980, 5100, 4900},  // inside the exclusion bands
        {5045, 4975, 5045, 4975},
    };
    for (const Case& k : cases) {
        // The contract with 100000 open interest would win wherever it is allowed, so a wall at
        // the small one shows that the big strike lies outside the window. For a spot of 5000,
        // exactly 5 % still counts on both sides; near the spot a call at 5045 and a put at 4975
        // count, while 5040 and 4980 do not.
        const auto levels = LevelsOf({Contract(true, 5100, 10, 0.2, expiry), Contract(true, k.BigCall, 100000, 0.2, expiry),
                                      Contract(false, 4900, 10, 0.2, expiry), Contract(false, k.BigPut, 100000, 0.2, expiry)});
        EXPECT_EQ(levels.CallWall, k.CallWall) << k.BigCall;
        EXPECT_EQ(levels.PutWall, k.PutWall) << k.BigPut;
        EXPECT_EQ(levels.ContractsUsed, 4);
        EXPECT_TRUE(std::is_sorted(levels.Strikes.begin(), levels.Strikes.end(),
                                   [](auto& a, auto& b) { return a.Strike < b.Strike; }));
    }
    // A call below the spot and a put above it can't be walls, but both still count for the
    // absolute gamma level.
    const auto none = LevelsOf({Contract(true, 4990, 10, 0.2, expiry), Contract(false, 5010, 10, 0.2, expiry)});
    EXPECT_FALSE(none.CallWall);
    EXPECT_FALSE(none.PutWall);
    EXPECT_TRUE(none.AbsoluteGamma == 4990.0 || none.AbsoluteGamma == 5010.0);
}

TEST(GammaCalculationTest, ZeroCrossingsInterpolateAndKeepTheNearest) {
    // Net exposure is call minus put: -2e9 at 4990 and 3e9 at 5000, so the line crosses after 2/5
    // of the 10 points, at 4994.
    EXPECT_EQ(GammaCalculation::FindZeroGamma(std::vector<StrikeExposure>{{4990, 0, 2e9}, {5000, 3e9, 0}}, 5000), 4994);
    // A net of 0 counts with the positive side. Going from 0 to 5 is therefore no crossing, while
    // going from 0 to -5 is one, right at 4990.
    EXPECT_FALSE(GammaCalculation::FindZeroGamma(std::vector<StrikeExposure>{{4990, 0, 0}, {5000, 5, 0}}, 5000));
    EXPECT_EQ(GammaCalculation::FindZeroGamma(std::vector<StrikeExposure>{{4990, 0, 0}, {5000, 0, 5}}, 5000), 4990);
    // Crossings at 4995 and 5005, equally far: the lower one stays.
    EXPECT_EQ(GammaCalculation::FindZeroGamma(std::vector<StrikeExposure>{{4990, 5, 0}, {5000, 0, 5}, {5010, 5, 0}}, 5000),
              4995);
    // From -1 to 3 the zero lies a quarter of the way, at 4992.5; the first pair stays negative.
    EXPECT_EQ(GammaCalculation::FindGammaFlip(std::vector<GammaProfilePoint>{{4980, -4}, {4990, -1}, {5000, 3}}, 4999), 4992.5);
}

TEST(GammaCalculationTest, TheProfileSpansSixPerCentAndGivesTheRegime) {
    const auto expiry = Date(2024, 5, 10);
    const auto levels = LevelsOf({Contract(true, 5050, 1000, 0.15, expiry), Contract(false, 4900, 3000, 0.15, expiry)});
    ASSERT_EQ(levels.Profile.size(), 61u);  // 4700 … 5300 by 10
    EXPECT_EQ(levels.Profile.front().Price, 4700);
    EXPECT_EQ(levels.Profile.back().Price, 5300);
    const Positions calls = GammaCalculation::SelectPositions(
        std::vector<OptionContract>{Contract(true, 5050, 1000, 0.15, expiry), Contract(false, 4900, 3000, 0.15, expiry)},
        NewYorkAt(2024, 5, 8, 10), 30, true, 1.0);
    // The profile has to equal the signed sum over the rows at each price. The fixed part of the
    // tolerance is needed near the flip, where the sum approaches 0 and a relative bound would
    // shrink with it.
    for (const auto& point : levels.Profile) EXPECT_NEAR(point.Gex, calls.SignedTotal(point.Price), 1e-6 * std::abs(point.Gex) + 1e-6);
    ASSERT_TRUE(levels.GammaFlip);
    EXPECT_GT(*levels.GammaFlip, 4900);
    EXPECT_LT(*levels.GammaFlip, 5050);
    EXPECT_EQ(GammaCalculation::ClassifyRegime(levels, 5100), GammaRegime::Positive);
    EXPECT_EQ(GammaCalculation::ClassifyRegime(levels, 4850), GammaRegime::Negative);

    // Index 10 is 4700 + 10 * 10 = 4800, a grid point, so its value comes back unchanged. In
    // between it is interpolated, and outside the grid there is no value, not even just past the
    // ends.
    EXPECT_EQ(GammaCalculation::TotalGexAt(levels.Profile, 4800), levels.Profile[10].Gex);
    EXPECT_NEAR(*GammaCalculation::TotalGexAt(levels.Profile, 4805), (levels.Profile[10].Gex + levels.Profile[11].Gex) / 2, 1e-3);
    EXPECT_FALSE(GammaCalculation::TotalGexAt(levels.Profile, 4699.9));
    EXPECT_FALSE(GammaCalculation::TotalGexAt(levels.Profile, 5300.1));

    const auto empty = LevelsOf({});
    EXPECT_TRUE(empty.Profile.empty());
    EXPECT_FALSE(empty.GammaFlip);
    EXPECT_FALSE(empty.AbsoluteGamma);
    EXPECT_EQ(GammaCalculation::ClassifyRegime(empty, 5000), GammaRegime::Unknown);
}

TEST(GammaCalculationTest, AZeroOrBrokenSpotGivesNoNumberThatIsNotFinite) {
    const auto expiry = Date(2024, 5, 10);
    // NAN is a float, so the list type is spelled out; deduction from mixed float and double
    // values would fail.
    for (double spot : std::initializer_list<double>{0.0, -1.0, NAN}) {
        const auto levels = LevelsOf({Contract(true, 5050, 1000, 0.15, expiry), Contract(false, 4900, 3000, 0.15, expiry)}, spot);
        EXPECT_TRUE(std::isfinite(levels.TotalGex));
        for (const auto& s : levels.Strikes) EXPECT_TRUE(std::isfinite(s.CallGex) && std::isfinite(s.PutGex));
        EXPECT_TRUE(levels.Profile.empty());
        EXPECT_TRUE(levels.LargeGamma.empty());
        EXPECT_FALSE(levels.CallWall);
    }
}

TEST(GammaCalculationTest, LargeGammaTakesTheTwoLargestNetStrikesWithTheFundAdded) {
    const std::vector<StrikeExposure> strikes{{4990, 0, 50}, {5000, 100, 0}, {5010, 10, 10}, {5020, 30, 0}};
    // The net exposures are -50, 100, 0 and 30. Ranking is by size without the sign, so 4990 comes
    // second, and the strike with equal call and put counts as nothing.
    EXPECT_EQ(GammaCalculation::LargeGammaStrikes(strikes, nullptr, 5000, 5), (std::vector<double>{5000, 4990}));
    // A fund put at 503 (index 5030 with scale 0.1) adds a new strongest bucket.
    const Positions fund = OneRow(503, 0.05, 0.15, 100000, -1, 0.1);
    // 503 / 0.1 = 5030 is a bucket that the index strikes lack. It takes first place and pushes
    // 4990 out, since two strikes are returned.
    const auto withFund = GammaCalculation::LargeGammaStrikes(strikes, &fund, 5000, 5);
    EXPECT_EQ(withFund, (std::vector<double>{5030, 5000}));
}

TEST(GammaCalculationTest, MaxPainIsTheCheapestStrikeOfTheNearestExpiry) {
    const auto now = NewYorkAt(2024, 5, 8, 10);
    // Settling at 100 costs the put 10 * 10, and settling at 110 costs the call 10 * 10. The
    // totals tie and the lower strike is kept. The contracts at 50 would pull the result down, but
    // one expires later and the other is already past; the volatility of 0 does not exclude the
    // call.
    EXPECT_EQ(MaxPain::Compute(std::vector<OptionContract>{Contract(true, 100, 10, 0, Date(2024, 5, 8), "SPX"),
                                                           Contract(false, 110, 10, 0.2, Date(2024, 5, 8)),
                                                           Contract(false, 50, 1000, 0.2, Date(2024, 5, 9)),
                                                           Contract(false, 50, 1000, 0.2, Date(2024, 5, 7))},
                               now),
              100);
    // Without open interest no strike costs anything, and no level is given.
    EXPECT_FALSE(MaxPain::Compute(std::vector<OptionContract>{Contract(true, 100, 0, 0.2, Date(2024, 5, 8))}, now));
}

}  // namespace
}  // namespace vc::test::gamma
