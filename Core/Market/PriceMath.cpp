/*
 * Counts the decimals of a tick size and turns tick counts back into prices rounded to them.
 * TicksToPrice asks DecimalsOf, which looks in a per-thread memory, then in a map shared by the
 * threads, and only then formats the number.
 */
#include "Core/Market/PriceMath.h"

#include <bit>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "Core/Common/Errors.h"
#include "Core/Common/NumberFormat.h"

namespace vc::core::market {

namespace {

// Keyed by the bits of the tick size, so the comparison is exact (and NaN finds itself).
struct DecimalsCache {
    std::shared_mutex mutex;
    std::unordered_map<std::uint64_t, int> map{31};
};

DecimalsCache& Cache() {
    static DecimalsCache cache;
    return cache;
}

int ComputeDecimals(double tickSize) {
    const std::string text = common::FormatNumber(tickSize, "0.################");
    const auto point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

}  // namespace

int PriceMath::DecimalsOf(double tickSize) {
    // Charts use one or two tick sizes per thread: remember the last one without locking.
    thread_local std::uint64_t lastBits = 0;
    // -1 marks an empty memory; lastBits cannot, since 0 is also the bit pattern of a tick size of
    // 0.0.
    thread_local int lastDecimals = -1;
    const auto bits = std::bit_cast<std::uint64_t>(tickSize);
    if (lastDecimals >= 0 && bits == lastBits) return lastDecimals;

    DecimalsCache& cache = Cache();
    int decimals = -1;
    {
        std::shared_lock lock(cache.mutex);
        const auto it = cache.map.find(bits);
        if (it != cache.map.end()) decimals = it->second;
    }
    if (decimals < 0) {
        decimals = ComputeDecimals(tickSize);
        // The count was computed outside the locks, so another thread may have stored it
        // meanwhile; emplace then keeps the existing, equal entry.
        std::unique_lock lock(cache.mutex);
        cache.map.emplace(bits, decimals);
    }
    lastBits = bits;
    lastDecimals = decimals;
    return decimals;
}

double PriceMath::TicksToPrice(std::int64_t ticks, double tickSize) {
    const int d = DecimalsOf(tickSize);
    if (d > 15)
        throw common::ArgumentOutOfRangeError(
            fmt::format("digits: el tamaño de tick {} necesita {} decimales (máximo 15)",
                        common::FormatNumber(tickSize, "R"), d));
    // The product carries binary noise that the rounding removes: 3 ticks of 0.1 give
    // 0.30000000000000004, then 0.3.
    const double p = static_cast<double>(ticks) * tickSize;
    return common::RoundHalfAwayFromZero(p, d);
}

}  // namespace vc::core::market
