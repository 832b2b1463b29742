/*
 * Pins the one-line summary of a set of timings: nearest sample at each percentile, comma decimals
 * and a fixed text for no samples.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Diagnostics/Percentiles.h"

namespace vc::core::diagnostics::percentiles_test {

TEST(PercentilesTest, DescribeTable) {
    std::vector<double> hundred;
    for (int i = 1; i <= 100; ++i) hundred.push_back(101 - i);  // unsorted on purpose
    // The sample at index n x p of the sorted list: 100 x 0.50 = 50 gives the 51st value, 51.
    EXPECT_EQ(Percentiles::Describe(hundred), "n=100  p50=51,0ms  p95=96,0ms  p99=100,0ms  peor=100,0ms");
    EXPECT_EQ(Percentiles::Describe(std::vector<double>{2.25}), "n=1  p50=2,3ms  p95=2,3ms  p99=2,3ms  peor=2,3ms");
    EXPECT_EQ(Percentiles::Describe(std::vector<double>{3, 1}), "n=2  p50=3,0ms  p95=3,0ms  p99=3,0ms  peor=3,0ms");
    EXPECT_EQ(Percentiles::Describe(std::vector<double>{}), "sin muestras");
}

}  // namespace vc::core::diagnostics::percentiles_test
