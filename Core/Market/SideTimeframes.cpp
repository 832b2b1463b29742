/*
 * Picks the side timeframes by climbing fixed steps from the main one's rung, stopping at the top:
 * M5 gives H1 and D1, H1 gives D1 twice.
 */
#include "Core/Market/SideTimeframes.h"

#include <algorithm>

namespace vc::core::market {

std::array<const Timeframe*, SideTimeframes::Count> SideTimeframes::For(const Timeframe& main) noexcept {
    int i = 0;
    for (int k = 0; k < static_cast<int>(Ladder.size()); ++k)
        if (Ladder[static_cast<size_t>(k)]->Seconds <= main.Seconds) i = k;
    std::array<const Timeframe*, Count> out{};
    const int last = static_cast<int>(Ladder.size()) - 1;
    for (size_t s = 0; s < StepsAbove.size(); ++s) out[s] = Ladder[static_cast<size_t>(std::min(i + StepsAbove[s], last))];
    return out;
}

}  // namespace vc::core::market
