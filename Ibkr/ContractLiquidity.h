#pragma once
// The futures contracts worth measuring, and which of them trades most.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Ibkr/FrontMonth.h"

namespace vc::ibkr {

class ContractLiquidity {
public:
    static constexpr std::size_t NearestCount = 3;

    // The first NearestCount candidates by expiry.
    static std::vector<FrontMonth::Candidate> Nearest(const std::vector<FrontMonth::Candidate>& candidates);

    // The candidate with the largest volume above 0 (volumes by contract id, missing ones 0); on a
    // tie the earlier candidate (the nearer expiry); nothing when no volume is above 0.
    static std::optional<FrontMonth::Candidate> MostLiquid(const std::vector<FrontMonth::Candidate>& candidates,
                                                           const std::map<std::int32_t, double>& volumes);
};

}  // namespace vc::ibkr
