/*
 * Answers the key query with the constant the class declares.
 */
#include "Core/Indicators/Averages/EmaIndicator.h"

namespace vc::core::indicators {

std::string_view EmaIndicator::Key() const { return IndicatorKey; }

}  // namespace vc::core::indicators
