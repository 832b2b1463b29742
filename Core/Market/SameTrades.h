#pragma once
// Two records of one trade: equal time, price and size (the quotes beside them may differ). Equal
// trades of one instant are told apart by how many there are.

#include <span>
#include <vector>

#include "Core/Market/Tick.h"

namespace vc::core::market {

class SameTrades {
public:
    // The ticks, in order, without one for each trade of `taken` (a trade of `taken` that is not
    // among them takes nothing).
    static std::vector<Tick> Without(std::span<const Tick> ticks, std::span<const Tick> taken);
};

}  // namespace vc::core::market
