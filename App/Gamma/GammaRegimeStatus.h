/*
 * Status values GammaRegimeWatcher reports and GammaRegimeBadge turns into a look.
 */
#pragma once

namespace vc::app::gamma {

enum class GammaRegimeStatus { Hidden = 0, Loading = 1, Unavailable = 2, Positive = 3, Negative = 4, Unknown = 5 };

}  // namespace vc::app::gamma
