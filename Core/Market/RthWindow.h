#pragma once

#include <chrono>
#include <string_view>

#include "Core/Common/TimeZones.h"

namespace vc::core::market {

// Regular trading hours: a time-of-day window in New York time (may span midnight).
class RthWindow {
public:
    static constexpr std::string_view ZoneName = "America/New_York";

    // Unparsable texts fall back to 09:30 and 16:00.
    RthWindow(std::string_view startText, std::string_view endText);

    // An OutOfRangeError for a time outside the calendar.
    bool Contains(double t) const;

    std::chrono::minutes Start() const noexcept { return start_; }
    std::chrono::minutes End() const noexcept { return end_; }

private:
    common::TimeZone zone_;
    std::chrono::minutes start_;
    std::chrono::minutes end_;
};

}  // namespace vc::core::market
