/*
 * Returns the catalogue key of the gamma levels from the class constant.
 */
#include "Core/Indicators/Gamma/GammaLevelsIndicator.h"

namespace vc::core::indicators {

std::string_view GammaLevelsIndicator::Key() const { return IndicatorKey; }

}  // namespace vc::core::indicators
