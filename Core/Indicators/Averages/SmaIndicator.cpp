/*
 * Answers the key query with the constant the class declares.
 */
#include "Core/Indicators/Averages/SmaIndicator.h"

namespace vc::core::indicators {

std::string_view SmaIndicator::Key() const { return IndicatorKey; }

}  // namespace vc::core::indicators
