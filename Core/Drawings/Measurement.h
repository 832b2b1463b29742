#pragma once
// The distance between two chart points that the measuring tool shows: ticks, money, percent, time
// and candles, with their texts (invariant culture).

#include <cstdint>
#include <optional>
#include <string>

#include "Core/Common/Numeric.h"
#include "Core/Drawings/DrawingPoint.h"

namespace vc::core::drawings {

struct Measurement {
    std::int32_t Ticks = 0;                 // signed, positive when the current point is higher
    double Dollars = 0;                     // Ticks x tick value
    std::optional<double> PercentChange;    // none when the origin price is 0
    double Seconds = 0;                     // signed
    std::int32_t Candles = 0;               // never negative

    bool operator==(const Measurement& other) const noexcept {
        return Ticks == other.Ticks && common::SameDouble(Dollars, other.Dollars) &&
               PercentChange.has_value() == other.PercentChange.has_value() &&
               (!PercentChange || common::SameDouble(*PercentChange, *other.PercentChange)) &&
               common::SameDouble(Seconds, other.Seconds) && Candles == other.Candles;
    }

    static Measurement Between(const DrawingPoint& origin, const DrawingPoint& current, double tickSize,
                               double tickValue, double barSeconds) noexcept;

    // "2h 07m", "4m 09s", "45s" of |seconds| rounded to whole seconds.
    static std::string FormatDuration(double seconds);

    std::string TicksText() const;    // "+12 ticks"
    std::string DollarsText() const;  // "+$1,125.00"; "••••" while amounts are hidden
    std::string PercentText() const;  // "+0.25%"; empty without a percent
    std::string DetailText() const;   // "1h 05m · 13 velas"
};

}  // namespace vc::core::drawings
