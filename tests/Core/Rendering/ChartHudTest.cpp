/*
 * Checks the one-line text that ChartHud builds for a frozen candle: UTC open time, prices at the
 * requested number of decimals, then signed delta and total volume.
 */
#include <gtest/gtest.h>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Rendering/ChartHud.h"
#include "Support/UtcTime.h"

using namespace vc::core::market;
using vc::core::rendering::ChartHud;
using vc::test::Utc;

namespace {

// Prices lie on a 0.01 grid, so tick 7130 is 71.30. A side with zero volume is never added, which
// leaves the candle one-sided.
FrozenCandle Candle(double openTime, double open, double high, double low, double close, double buy, double sell) {
    FootprintCandle c(openTime, open, high, low, close, 0.01);
    if (buy > 0) c.AddVolume(7130, buy, true);
    if (sell > 0) c.AddVolume(7131, sell, false);
    return FrozenCandle(c);
}

TEST(ChartHud, DescribesTheCandleOnOneLine) {  // the tests run with TZ=UTC
    const auto candle = Candle(Utc(2025, 3, 14, 14, 35), 71.25, 71.4, 71.18, 71.32, 433.5, 470.5);
    EXPECT_EQ(ChartHud::Describe(candle, 2), "14/03 14:35  O 71.25  H 71.40  L 71.18  C 71.32  Δ -37  V 904");
}

TEST(ChartHud, DeltaAlwaysSignedVolumeToTwoDecimals) {
    const double t = Utc(2025, 1, 2, 3, 4);
    EXPECT_EQ(ChartHud::Describe(Candle(t, 5, 5, 5, 5, 5, 5), 0), "02/01 03:04  O 5  H 5  L 5  C 5  Δ +0  V 10");
    EXPECT_EQ(ChartHud::Describe(Candle(t, 5, 5, 5, 5, 0, 12.5), 1),
              "02/01 03:04  O 5.0  H 5.0  L 5.0  C 5.0  Δ -12.5  V 12.5");
    EXPECT_EQ(ChartHud::Describe(Candle(t, 5, 5, 5, 5, 9.25, 1.25), 0), "02/01 03:04  O 5  H 5  L 5  C 5  Δ +8  V 10.5");
    // Zero price decimals do not round the volumes: 1.5 - 1 still reads +0.5 and 1.5 + 1 reads
    // 2.5.
    EXPECT_EQ(ChartHud::Describe(Candle(t, 5, 5, 5, 5, 1.5, 1), 0), "02/01 03:04  O 5  H 5  L 5  C 5  Δ +0.5  V 2.5");
}

}  // namespace
