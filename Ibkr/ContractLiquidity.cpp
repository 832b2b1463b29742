/*
 * Narrows a list of futures contracts to the nearest expiries, and picks from a list the one with
 * the largest volume; both leave the caller's list unchanged.
 */
#include "Ibkr/ContractLiquidity.h"

namespace vc::ibkr {

std::vector<FrontMonth::Candidate> ContractLiquidity::Nearest(const std::vector<FrontMonth::Candidate>& candidates) {
    std::vector<FrontMonth::Candidate> ordered = FrontMonth::Ordered(candidates);
    if (ordered.size() > NearestCount) ordered.resize(NearestCount);
    return ordered;
}

std::optional<FrontMonth::Candidate> ContractLiquidity::MostLiquid(const std::vector<FrontMonth::Candidate>& candidates,
                                                                   const std::map<std::int32_t, double>& volumes) {
    std::optional<FrontMonth::Candidate> best;
    double bestVolume = 0;
    for (const FrontMonth::Candidate& c : candidates) {
        const auto it = volumes.find(c.ConId);
        const double volume = it != volumes.end() && it->second > 0 ? it->second : 0;
        // The strict comparison starting from 0 keeps the earlier of equals: volumes 0, 500 and
        // 500 give the second candidate, and all zeros give nothing.
        if (volume > bestVolume) {
            bestVolume = volume;
            best = c;
        }
    }
    return best;
}

}  // namespace vc::ibkr
