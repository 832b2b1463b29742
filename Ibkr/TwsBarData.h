#pragma once

#include <cstdint>
#include <string>

namespace vc::ibkr {

// One bar of a historicalData callback.
struct TwsBarData {
    std::string Time;  // epoch seconds or "yyyyMMdd", by the request's date format
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;
    double Volume = 0;
    double Wap = 0;
    std::int32_t BarCount = 0;

    bool operator==(const TwsBarData&) const = default;
};

}  // namespace vc::ibkr
