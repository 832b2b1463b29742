/*
 * Answers the indicator's Key() call with its fixed IndicatorKey constant.
 */
#include "Core/Gamma/GammaLevelsIndicator.h"

namespace vc::core::gamma {

std::string_view GammaLevelsIndicator::Key() const { return IndicatorKey; }

}  // namespace vc::core::gamma
