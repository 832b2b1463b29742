#pragma once
// The fixed catalogue of automatic strategy kinds a chart can run.

#include <vector>

#include "Core/Strategies/StrategyEntry.h"

namespace vc::core::strategies {

class StrategyCatalog {
public:
    static const std::vector<StrategyEntry>& Entries();
};

}  // namespace vc::core::strategies
