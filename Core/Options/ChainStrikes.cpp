/*
 * Cuts a window of strikes around a price out of an unordered list; the at-the-money strike is the
 * same window with a width of zero.
 */
#include "Core/Options/ChainStrikes.h"

#include <algorithm>
#include <cmath>

namespace vc::core::options {

std::vector<double> ChainStrikes::Around(std::span<const double> strikes, std::int32_t count, double price) {
    std::vector<double> sorted;
    // The test also drops NaN, which would break the ordering that sort relies on.
    for (double s : strikes)
        if (s > 0) sorted.push_back(s);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty() || !(price > 0)) return {};

    std::size_t nearest = 0;
    // Strict comparison keeps the lower strike on a tie: 95 and 100 at 97.5 give 95.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (std::fabs(sorted[i] - price) < std::fabs(sorted[nearest] - price)) nearest = i;

    // 64-bit arithmetic keeps i - count and i + count from overflowing.
    const auto i = static_cast<std::int64_t>(nearest);
    const auto last = static_cast<std::int64_t>(sorted.size()) - 1;
    const std::int64_t from = std::max<std::int64_t>(0, i - count);
    const std::int64_t to = std::min<std::int64_t>(last, i + count);
    // Reached with a negative count, which would otherwise form an inverted range.
    if (from > to) return {};
    return {sorted.begin() + from, sorted.begin() + to + 1};
}

std::optional<double> ChainStrikes::AtTheMoney(std::span<const double> strikes, double price) {
    const std::vector<double> around = Around(strikes, 0, price);
    if (around.size() != 1) return std::nullopt;
    return around.front();
}

}  // namespace vc::core::options
