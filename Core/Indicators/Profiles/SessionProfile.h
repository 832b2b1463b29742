#pragma once

#include <cstdint>
#include <vector>

#include "Core/Indicators/Profiles/SinglePrintZone.h"
#include "Core/Indicators/Profiles/VolumeZone.h"

namespace vc::core::indicators {

// The volume profile of a set of candles, in tick indices.
struct SessionProfile {
    std::int32_t ValTicks = 0;
    std::int32_t VahTicks = 0;
    std::int32_t PocTicks = 0;
    std::int32_t HighTicks = 0;  // highest tick that traded
    std::int32_t LowTicks = 0;   // lowest tick that traded
    std::vector<VolumeZone> VolumeZones;     // "HVN" ascending, then "LVN" ascending
    std::vector<SinglePrintZone> SinglePrints;  // ascending
    std::vector<std::int32_t> IsolatedHvnTicks;  // ascending

    bool operator==(const SessionProfile&) const = default;
};

}  // namespace vc::core::indicators
