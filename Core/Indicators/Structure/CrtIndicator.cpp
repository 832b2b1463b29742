/*
 * Defines the key override out of line, returning the header's constant.
 */
#include "Core/Indicators/Structure/CrtIndicator.h"

namespace vc::core::indicators {

std::string_view CrtIndicator::Key() const { return IndicatorKey; }

}  // namespace vc::core::indicators
