#pragma once

#include "Core/Indicators/Profiles/SinglePrintZone.h"

namespace vc::core::indicators {

// A single-print zone inside a range profile, and whether it overlaps a low-volume node.
struct MarkedSinglePrint {
    SinglePrintZone Zone;
    bool OnLowVolumeNode = false;

    bool operator==(const MarkedSinglePrint&) const = default;
};

}  // namespace vc::core::indicators
