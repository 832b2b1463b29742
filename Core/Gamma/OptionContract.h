#pragma once
// One listed option of a chain as the gamma levels read it.

#include <chrono>
#include <string>

namespace vc::core::gamma {

struct OptionContract {
    std::string Root;  // SPX, SPXW, …
    std::chrono::year_month_day Expiry;
    bool IsCall = false;
    double Strike = 0;             // underlying points
    double OpenInterest = 0;       // contracts; 0 when the document gives none
    double ImpliedVolatility = 0;  // fraction per year; 0 when the document gives none

    // The morning-settled monthly index options (afternoon roots such as SPXW are not).
    bool IsAmSettledMonthly() const noexcept { return Root == "SPX" || Root == "NDX"; }

    bool operator==(const OptionContract&) const = default;
};

}  // namespace vc::core::gamma
