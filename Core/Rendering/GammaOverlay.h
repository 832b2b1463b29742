#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Core/Gamma/GammaLevelsSettings.h"
#include "Core/Gamma/GammaSnapshot.h"

namespace vc::core::rendering {

// The gamma levels of a frame: the service's snapshot (none before the first download), the
// chart's resolved settings and the last download error. Equal when the snapshots are equal
// records, the settings equal and the error texts equal.
struct GammaOverlay {
    std::shared_ptr<const gamma::GammaSnapshot> Snapshot;
    gamma::GammaLevelsSettings Settings;
    std::optional<std::string> Error;

    bool operator==(const GammaOverlay& o) const {
        const bool sameSnapshot = Snapshot == o.Snapshot || (Snapshot && o.Snapshot && *Snapshot == *o.Snapshot);
        return sameSnapshot && Settings == o.Settings && Error == o.Error;
    }
};

}  // namespace vc::core::rendering
