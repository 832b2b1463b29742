#pragma once
// What the gamma service publishes to the charts: the chains, the levels and what goes with them.

#include <optional>
#include <string>
#include <vector>

#include "Core/Gamma/GammaLevelComparison.h"
#include "Core/Gamma/GammaLevels.h"
#include "Core/Gamma/GammaLine.h"
#include "Core/Gamma/OptionChain.h"
#include "Core/Gamma/StrikeExposure.h"
#include "Core/Gamma/UnderlyingIndex.h"

namespace vc::core::gamma {

struct GammaSnapshot {
    UnderlyingIndex Underlying;
    OptionChain Chain;
    std::optional<OptionChain> EtfChain;
    GammaLevels Levels;
    std::optional<std::string> EtfError;
    std::vector<StrikeExposure> ZeroDteStrikes;
    std::optional<std::string> SourceLabel;
    std::optional<std::string> SourceNote;
    std::optional<std::vector<GammaLine>> ExtraLines;
    std::optional<double> MaxPain;
    std::optional<std::vector<GammaLevelComparison>> Comparison;

    bool operator==(const GammaSnapshot&) const = default;
};

}  // namespace vc::core::gamma
