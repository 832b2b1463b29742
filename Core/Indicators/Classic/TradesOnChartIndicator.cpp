/*
 * Returns the key; the class defines no other method out of line.
 */
#include "Core/Indicators/Classic/TradesOnChartIndicator.h"

namespace vc::core::indicators {

std::string_view TradesOnChartIndicator::Key() const { return IndicatorKey; }

}  // namespace vc::core::indicators
