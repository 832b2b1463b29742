#pragma once

#include <span>
#include <string>

namespace vc::core::diagnostics {

struct Percentiles {
    // "n=… p50=…ms p95=…ms p99=…ms peor=…ms" (values "F1", Spanish), or "sin muestras". The value
    // at fraction q is the sorted sample at min(⌊q·n⌋, n − 1).
    static std::string Describe(std::span<const double> samples);
};

}  // namespace vc::core::diagnostics
