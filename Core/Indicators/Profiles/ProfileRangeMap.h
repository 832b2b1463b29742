#pragma once

#include <map>
#include <string>
#include <vector>

#include "Core/Indicators/Profiles/ProfileRange.h"

namespace vc::core::indicators {

// The marked ranges of every instrument, by instrument symbol.
using ProfileRangeMap = std::map<std::string, std::vector<ProfileRange>>;

}  // namespace vc::core::indicators
