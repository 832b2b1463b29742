/*
 * Filters results down to those whose key enters the given set for the first time; pending and
 * confirmed setups use separate sets, so one setup can be reported once in each state.
 */
#include "Core/Analysis/CrtSetupTracker.h"

#include <bit>
#include <cmath>
#include <functional>

namespace vc::core::analysis {

namespace {

// Equal doubles hash alike: one bit pattern for zero and one for NaN.
std::uint64_t Bits(double v) noexcept {
    // Negative zero equals zero but has other bits, which would break the set's lookup.
    if (v == 0) return 0;
    if (std::isnan(v)) return 0x7ff8000000000000ull;
    return std::bit_cast<std::uint64_t>(v);
}

}  // namespace

std::size_t CrtSetupTracker::KeyHash::operator()(const Key& key) const noexcept {
    std::uint64_t h = Bits(key.RangeTime) * 0x9E3779B97F4A7C15ull;
    h ^= Bits(key.SweepTime) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.Direction)) + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

std::vector<CrtResult> CrtSetupTracker::Fresh(std::span<const CrtResult> results, CrtStatus status, KeySet& seen) {
    std::vector<CrtResult> fresh;
    // The status is tested before the insert, so other results leave no key behind; a duplicate
    // within the same input is dropped too.
    for (const CrtResult& r : results)
        if (r.Status == status && seen.insert(Key{r.RangeTime, r.SweepTime, r.Direction}).second) fresh.push_back(r);
    return fresh;
}

}  // namespace vc::core::analysis
