/*
 * Pairs own levels with DORADE's under the labels of GammaComparisonLog::LabelOrder, the same
 * texts by which Summarize sorts; a level missing on one side stays in the list as an empty value.
 */
#include "Core/Gamma/GammaComparisons.h"

#include "Core/Gamma/GammaComparisonLog.h"

namespace vc::core::gamma {

std::vector<GammaLevelComparison> GammaComparisons::Compare(const GammaLevels& own, const DoradeExpiry& dorade) {
    const auto& secondary = dorade.SecondaryLevels();
    const auto ab1 = secondary.find("Ab1");
    const auto& labels = GammaComparisonLog::LabelOrder;
    // The pivot is set against ZeroGamma, taken from the strike nets, and not against GammaFlip
    // from the profile.
    return {
        {std::string(labels[0]), own.CallWall, dorade.CallWall},
        {std::string(labels[1]), own.ZeroGamma, dorade.ZeroGamma},
        {std::string(labels[2]), own.PutWall, dorade.PutWall},
        {std::string(labels[3]), own.AbsoluteGamma,
         ab1 != secondary.end() ? std::optional<double>(ab1->second) : std::nullopt},
    };
}

}  // namespace vc::core::gamma
