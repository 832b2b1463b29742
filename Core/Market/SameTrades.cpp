/*
 * Subtracts one list of trades from another by counting equal trades in a map.
 */
#include "Core/Market/SameTrades.h"

#include <map>
#include <tuple>

namespace vc::core::market {

std::vector<Tick> SameTrades::Without(std::span<const Tick> ticks, std::span<const Tick> taken) {
    std::vector<Tick> kept;
    if (taken.empty()) {
        kept.assign(ticks.begin(), ticks.end());
        return kept;
    }
    std::map<std::tuple<double, double, double>, int> left;
    for (const Tick& t : taken) ++left[{t.Timestamp, t.Price, t.Size}];
    kept.reserve(ticks.size());
    for (const Tick& t : ticks) {
        if (const auto it = left.find({t.Timestamp, t.Price, t.Size}); it != left.end() && it->second > 0) {
            // Each match uses up one count: of three equal ticks with two in taken, the first two
            // go and the third stays.
            --it->second;
            continue;
        }
        kept.push_back(t);
    }
    return kept;
}

}  // namespace vc::core::market
