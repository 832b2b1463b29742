/*
 * Formats an expiry for display; adding 100 before the second remainder keeps the two-digit year
 * non-negative even for negative years.
 */
#include "Core/Options/ExpiryChoice.h"

#include <fmt/format.h>

namespace vc::core::options {

std::string ExpiryChoice::Label() const {
    const int year = static_cast<int>(Date.year());
    return fmt::format("{:02}/{:02}/{:02} \u00B7 {} d", static_cast<unsigned>(Date.day()),
                       static_cast<unsigned>(Date.month()), ((year % 100) + 100) % 100, DaysToExpiry);
}

}  // namespace vc::core::options
