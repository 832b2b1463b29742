/*
 * Checks how option positions turn into risk figures and how those figures feed a profit estimate.
 * A position's greeks are scaled by quantity and multiplier into an exposure, exposures are added
 * up per underlying, and a scenario applies a percentage move and a volatility shift to the
 * positions. A position without greeks is counted in its group but adds nothing to the sums. The
 * closed-form pricer is first held to reference values and then used to reprice a straddle in
 * full, as an independent measure of the estimate.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Core/Options/BlackScholes.h"
#include "Core/Options/GreekScenarios.h"
#include "Core/Options/PortfolioGreeks.h"

using vc::core::options::GreekScenarios;
using vc::core::options::OptionGreeks;
using vc::core::options::OptionPosition;
using vc::core::options::OptionRight;
using vc::core::options::PortfolioGreeks;
using vc::core::options::PositionExposure;
using vc::core::options::UnderlyingExposure;
using vc::test::BlackScholes;
using namespace std::chrono;

namespace {

// Account, contract id, description, strike and expiry are fixed and do not follow the arguments,
// so the description says SPY and a call even for an SPX put. The tests vary the inputs that the
// sums depend on.
OptionPosition Position(std::string underlying, int quantity, std::optional<OptionGreeks> greeks,
                        OptionRight right = OptionRight::Call, double multiplier = 100) {
    return OptionPosition{"U123", 1001, std::move(underlying), "SPY 251219C00500000", right, 500, 2025y / December / 19,
                          quantity, multiplier, greeks};
}

TEST(PortfolioGreeksTest, ExposureOfAPosition) {
    // −2 contracts at Δ 0.3 Γ 0.02 vega 0.15 θ −0.05 on 50, option at 1.5.
    const OptionGreeks greeks{0.3, 0.02, 0.15, -0.05, 0.2, 50, 1.5};
    // The scale is −2 × 100 = −200 shares. Delta: −200 × 0.3 = −60 units, × 50 = −3000 in money.
    // Gamma: −200 × 0.02 = −4 units, and −4 × 50² / 100 = −100 for a 1 % move. Vega, theta and
    // market value are −200 times 0.15, −0.05 and 1.5.
    EXPECT_EQ(PortfolioGreeks::ExposureOf(Position("SPY", -2, greeks)),
              (PositionExposure{-60, -3000, -4, -100, -30, 10, -300}));
    EXPECT_EQ(PortfolioGreeks::ExposureOf(Position("SPY", 1, OptionGreeks{0.5, 0.02, 0, 0, 0, 50, 0}))->GammaUnits, 2);
    EXPECT_EQ(PortfolioGreeks::ExposureOf(Position("SPY", 1, OptionGreeks{0.5, 0.02, 0, 0, 0, 50, 0}))->DollarGamma, 50);
    // Missing greeks give an empty result, while a NaN inside present greeks passes through to the
    // figures that use it. Callers have to handle the two separately.
    EXPECT_EQ(PortfolioGreeks::ExposureOf(Position("SPY", 1, std::nullopt)), std::nullopt);
    EXPECT_TRUE(std::isnan(PortfolioGreeks::ExposureOf(Position("SPY", 1, OptionGreeks{NAN, 0, 0, 0, 0, 50, 0}))->DollarDelta));
}

// Names are compared exactly, so "spx" and "SPX" form two groups, and uppercase sorts before
// lowercase.
TEST(PortfolioGreeksTest, ByUnderlyingGroupsExactNamesInOrdinalOrder) {
    const OptionGreeks a{0.5, 0.01, 0.2, -0.1, 0.2, 100, 3};
    const OptionGreeks b{-0.25, 0.02, 0.1, -0.05, 0.25, 100, 1};
    const std::vector<OptionPosition> positions = {
        Position("spx", 1, a), Position("SPX", 2, a), Position("SPX", -1, std::nullopt), Position("SPX", 1, b),
        Position("AAPL", 3, std::nullopt),
    };
    // The two numbers after a name are the positions in the group and how many of them lack
    // greeks. SPX has 3 with 1 lacking; its delta is 2 × 100 × 0.5 − 1 × 100 × 0.25 = 75 and its
    // value 600 + 100 = 700. AAPL has no greeks at all and still gets a row, with a default
    // exposure, so a holding does not vanish from the result.
    const std::vector<UnderlyingExposure> expected = {
        {"AAPL", 1, 1, {}},
        {"SPX", 3, 1, {75, 7500, 4, 400, 50, -25, 700}},
        {"spx", 1, 0, {50, 5000, 1, 100, 20, -10, 300}},
    };
    EXPECT_EQ(PortfolioGreeks::ByUnderlying(positions), expected);
    EXPECT_TRUE(PortfolioGreeks::ByUnderlying(std::vector<OptionPosition>{}).empty());
}

TEST(GreekScenariosTest, ExactCases) {
    // SPX: DeltaUnits 50, GammaUnits 1, Vega 20 on 100; SPY: DeltaUnits 25, GammaUnits −2, Vega −10 on 50.
    const std::vector<OptionPosition> positions = {
        Position("SPX", 1, OptionGreeks{0.5, 0.01, 0.2, -0.1, 0.2, 100, 3}),
        Position("SPY", -1, OptionGreeks{-0.25, 0.02, 0.1, -0.05, 0.25, 50, 1}),
        Position("SPY", 4, std::nullopt),
    };
    EXPECT_EQ(GreekScenarios::ProfitAndLoss(positions, 0, 0), 0);
    // The volatility shift is in points and vega is per point, so no factor of 100 belongs here.
    EXPECT_EQ(GreekScenarios::ProfitAndLoss(positions, 0, 5), 5 * (20 - 10));
    // ±2 % moves SPX by 2 and SPY by 1: delta terms ±(2 × 50 + 1 × 25), gamma terms 2 × 1 − 1 × 1 both ways.
    EXPECT_EQ(GreekScenarios::ProfitAndLoss(positions, 2, 0), 125 + 1);
    // The delta part changes sign with the move and the gamma part does not, because it depends on
    // the square of the move. That is why the two results are not mirror images: +126 and −124.
    EXPECT_EQ(GreekScenarios::ProfitAndLoss(positions, -2, 0), -125 + 1);
    EXPECT_EQ(GreekScenarios::ProfitAndLoss(std::vector<OptionPosition>{}, 3, 5), 0);
}

TEST(BlackScholesTest, ReferenceValues) {
    // Arguments are spot, strike, volatility and years. With spot equal to strike and no interest
    // rate, d1 = 0.20 / 2 = 0.1, so the call delta is N(0.1) = 0.539828 and the put delta is that
    // minus 1. Vega is per 1.00 of volatility and theta per year.
    const BlackScholes bs{100, 100, 0.20, 1};
    EXPECT_NEAR(bs.Gamma(), 0.019848, 5e-7);
    EXPECT_NEAR(bs.Delta(true), 0.539828, 5e-7);
    EXPECT_NEAR(bs.Delta(false), -0.460172, 5e-7);
    EXPECT_NEAR(bs.Vega(), 39.6953, 5e-5);
    EXPECT_NEAR(bs.Theta(), -3.9695, 5e-5);
}

// A long straddle at S = K = 100, σ 0.20, 30 days: the delta-gamma-vega estimate stays within 2 %
// of a full revaluation for moves up to ±1 % and volatility shifts of 0 and +1 point.
TEST(GreekScenariosTest, StraddleAgreesWithAFullRevaluation) {
    const double t = 30.0 / 365;
    const BlackScholes now{100, 100, 0.20, t};
    // The pricer's vega and theta are converted to the units positions use: per volatility point
    // and per calendar day. Without the division by 100 the volatility part of the estimate would
    // be a hundred times too large.
    const auto greeks = [&](bool call) {
        return OptionGreeks{now.Delta(call), now.Gamma(), now.Vega() / 100, now.Theta() / 365, 0.20, 100, now.Price(call)};
    };
    const std::vector<OptionPosition> straddle = {Position("SPX", 1, greeks(true)),
                                                  Position("SPX", 1, greeks(false), OptionRight::Put)};
    const double before = (now.Price(true) + now.Price(false)) * 100;
    for (double move : {-1.0, -0.5, 0.5, 1.0})
        for (double points : {0.0, 1.0}) {
            // Time to expiry stays at t, so the comparison covers price and volatility alone and
            // no time decay enters either side.
            const BlackScholes after{100 * (1 + move / 100), 100, 0.20 + points / 100, t};
            const double full = (after.Price(true) + after.Price(false)) * 100 - before;
            const double estimate = GreekScenarios::ProfitAndLoss(straddle, move, points);
            // The tolerance is a share of the full change, so cases with a small change are held
            // to a small absolute error.
            EXPECT_NEAR(estimate, full, 0.02 * std::fabs(full)) << move << " %, " << points << " points";
        }
    const double vegaOnly = GreekScenarios::ProfitAndLoss(straddle, 0, 1);
    const BlackScholes moreVolatile{100, 100, 0.21, t};
    // With no price move the estimate is vega alone. At the money, value is almost linear in
    // volatility, which allows this much tighter, absolute bound.
    EXPECT_NEAR(vegaOnly, (moreVolatile.Price(true) + moreVolatile.Price(false)) * 100 - before, 0.001);
}

TEST(OptionPositionTest, WithGreeksAndTextForm) {
    const OptionPosition bare = Position("SPY", -2, std::nullopt);
    // WithGreeks returns a new position and leaves the original as it was. Passing no greeks gives
    // back a position equal to the bare one, so the other fields survive the round trip.
    const OptionPosition priced = bare.WithGreeks(OptionGreeks{0.3, 0.02, 0.15, -0.05, 0.2, 50, 1.5});
    EXPECT_EQ(priced.Greeks->Delta, 0.3);
    EXPECT_NE(priced, bare);
    EXPECT_EQ(priced.WithGreeks(std::nullopt), bare);
    // Missing greeks are written as nothing after the equals sign, and the expiry in
    // month/day/year order.
    EXPECT_EQ(bare.ToString(),
              "OptionPosition { Account = U123, ConId = 1001, Underlying = SPY, Description = SPY 251219C00500000, "
              "Right = Call, Strike = 500, Expiry = 12/19/2025, Quantity = -2, Multiplier = 100, Greeks =  }");
}

}  // namespace
