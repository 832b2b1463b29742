#pragma once

#include <chrono>
#include <string>

namespace vc::core::indicators {

// One session of the session zones: its date (for a week, its Monday), the positions of its first
// and last candle in the candle list (inclusive) and the name that prefixes its level labels.
struct SessionSpan {
    std::chrono::year_month_day Key;
    int FirstIndex = 0;
    int LastIndex = 0;
    std::string Label;

    bool operator==(const SessionSpan&) const = default;
};

}  // namespace vc::core::indicators
