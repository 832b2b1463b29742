/*
 * Finds the nearest expiry with open interest, then tries each of its strikes as the settlement
 * price and keeps the one where the options pay out least.
 */
#include "Core/Gamma/MaxPain.h"

#include <algorithm>
#include <vector>

#include "Core/Common/TimeZones.h"
#include "Core/Gamma/OptionChains.h"

namespace vc::core::gamma {

using namespace std::chrono;

std::optional<double> MaxPain::Compute(std::span<const OptionContract> contracts, sys_seconds nowUtc) {
    // The New York date matters: at 01:00 UTC it is still the previous day there.
    const year_month_day today{sys_days{floor<days>(OptionChains::Eastern().ToLocal(nowUtc)).time_since_epoch()}};
    std::optional<sys_days> nearest;
    for (const OptionContract& c : contracts)
        if (sys_days{c.Expiry} >= sys_days{today} && c.OpenInterest > 0 && (!nearest || sys_days{c.Expiry} < *nearest))
            nearest = sys_days{c.Expiry};
    if (!nearest) return std::nullopt;
    std::vector<const OptionContract*> retained;
    std::vector<double> strikes;
    for (const OptionContract& c : contracts)
        if (sys_days{c.Expiry} == *nearest && c.OpenInterest > 0) {
            retained.push_back(&c);
            strikes.push_back(c.Strike);
        }
    std::sort(strikes.begin(), strikes.end());
    strikes.erase(std::unique(strikes.begin(), strikes.end()), strikes.end());
    std::optional<double> best;
    double bestPain = 0;
    for (double p : strikes) {
        double pain = 0;
        // With 10 calls at 100 and 5 puts at 110, settling at 100 costs 5 × 10 = 50 and at 110
        // costs 10 × 10 = 100, so 100 wins.
        for (const OptionContract* c : retained)
            pain += c->OpenInterest * (c->IsCall ? std::max(0.0, p - c->Strike) : std::max(0.0, c->Strike - p));
        // Strikes ascend, so the strict comparison keeps the lower one on a tie.
        if (!best || pain < bestPain) {
            best = p;
            bestPain = pain;
        }
    }
    return best;
}

}  // namespace vc::core::gamma
