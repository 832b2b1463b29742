/*
 * Rounds a spread's credit down to the tick grid: 1.237 becomes 1.23.
 */
#include "Core/Options/PutCreditSpreadPlan.h"

#include <cmath>

namespace vc::core::options {

double PutCreditSpreadPlan::LimitCredit(double tick) const noexcept {
    return std::floor(CreditPerShare / tick + TickTolerance) * tick;
}

}  // namespace vc::core::options
