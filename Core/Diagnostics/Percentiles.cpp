/*
 * Sums up a set of timings as one line of Spanish text: it sorts a copy, since the span is
 * read-only, and picks samples by rank without interpolating.
 */
#include "Core/Diagnostics/Percentiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "Core/Common/NumberFormat.h"

namespace vc::core::diagnostics {

std::string Percentiles::Describe(std::span<const double> samples) {
    if (samples.empty()) return "sin muestras";
    std::vector<double> sorted(samples.begin(), samples.end());
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const auto at = [&](double q) {
        // With 4 samples, q = 0.5 gives index 2 and q = 0.95 gives floor(3.8) = 3, the last one.
        const auto index = static_cast<std::size_t>(std::floor(q * static_cast<double>(n)));
        return common::FormatNumber(sorted[std::min(index, n - 1)], "F1", common::NumberCulture::Spanish);
    };
    return fmt::format("n={}  p50={}ms  p95={}ms  p99={}ms  peor={}ms", n, at(0.5), at(0.95), at(0.99),
                       common::FormatNumber(sorted.back(), "F1", common::NumberCulture::Spanish));
}

}  // namespace vc::core::diagnostics
