#pragma once

#include <string>

#include "Core/Common/Numeric.h"

namespace vc::ibkr {

// One historical bar as received.
struct TwsBar {
    std::string Time;  // epoch seconds for intraday bars, "yyyyMMdd" for daily and longer bars
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;
    double Volume = 0;

    bool operator==(const TwsBar& o) const noexcept {
        using core::common::SameDouble;
        return Time == o.Time && SameDouble(Open, o.Open) && SameDouble(High, o.High) && SameDouble(Low, o.Low) &&
               SameDouble(Close, o.Close) && SameDouble(Volume, o.Volume);
    }
};

}  // namespace vc::ibkr
