#pragma once

#include <string>

#include "Core/Common/Numeric.h"

namespace vc::core::macro {

// One event of the weekly macro calendar. Time is the release instant, epoch seconds (UTC).
struct MacroEvent {
    std::string Title;
    std::string Currency;  // "USD", "EUR"
    double Time = 0;
    std::string Impact;  // "High", "Medium", "Low", "Holiday" or another text of the feed
    std::string Forecast;
    std::string Previous;

    // "MacroEvent { Title = …, Currency = …, Time = …, Impact = …, Forecast = …, Previous = … }".
    std::string ToString() const;

    bool operator==(const MacroEvent& o) const noexcept {
        return Title == o.Title && Currency == o.Currency && common::SameDouble(Time, o.Time) && Impact == o.Impact &&
               Forecast == o.Forecast && Previous == o.Previous;
    }
};

}  // namespace vc::core::macro
