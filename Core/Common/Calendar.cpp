/*
 * Throws for times outside a half-open range: the minimum passes, the maximum does not.
 */
#include "Core/Common/Calendar.h"

#include <fmt/format.h>

#include "Core/Common/Errors.h"

namespace vc::core::common {

void CheckCalendarSeconds(double t) {
    // Negated as a whole so that NaN, which fails both comparisons, throws too.
    if (!(t >= MinCalendarSeconds && t < MaxCalendarSeconds))
        throw OutOfRangeError(fmt::format("La marca de tiempo {} está fuera del calendario", t));
}

}  // namespace vc::core::common
