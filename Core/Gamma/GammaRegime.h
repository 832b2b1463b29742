/*
 * The sign of the gamma regime; Unknown is zero, so a value-initialised GammaRegime starts there.
 */
#pragma once

namespace vc::core::gamma {

enum class GammaRegime { Unknown = 0, Positive = 1, Negative = 2 };

}  // namespace vc::core::gamma
