#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "Core/Options/ExpiryChoice.h"

namespace vc::core::options {

class OptionExpiries {
public:
    // One choice per distinct 8-character code that reads as a date on or after `today`, the first
    // of equal codes, earliest date first. No horizon.
    static std::vector<ExpiryChoice> Upcoming(std::span<const std::string> codes, std::chrono::year_month_day today);
};

}  // namespace vc::core::options
