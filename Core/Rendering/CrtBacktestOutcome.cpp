/*
 * Builds the instrument key, reserving its full length first so that the appends need no further
 * allocation.
 */
#include "Core/Rendering/CrtBacktestOutcome.h"

namespace vc::core::rendering {

std::string CrtBacktestOutcome::KeyOf(std::string_view symbol, std::string_view timeframeLabel) {
    std::string key;
    key.reserve(symbol.size() + 1 + timeframeLabel.size());
    key.append(symbol).append("|").append(timeframeLabel);
    return key;
}

}  // namespace vc::core::rendering
