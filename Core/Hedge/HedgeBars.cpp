/*
 * Folds smaller bars into one bar under construction and emits it when its bucket is over. The
 * input must be oldest first, because only the previous bar's bucket is compared.
 */
#include "Core/Hedge/HedgeBars.h"

#include <algorithm>
#include <optional>

namespace vc::core::hedge {

std::vector<HedgeBar> HedgeBars::Aggregate(std::span<const HedgeBar> bars, const market::Timeframe& target) {
    std::vector<HedgeBar> result;
    std::optional<HedgeBar> current;
    double previousBucket = 0;
    for (const HedgeBar& bar : bars) {
        const double bucket = target.OpenTime(bar.OpenTime);
        if (current && bucket == previousBucket) {
            current->High = std::max(current->High, bar.High);
            current->Low = std::min(current->Low, bar.Low);
            current->Close = bar.Close;
            current->CloseTime = bar.CloseTime;
        } else {
            if (current) result.push_back(*current);
            current = bar;
            current->OpenTime = bucket;
        }
        previousBucket = bucket;
        // With a 5-minute target, a bar from 10:04 to 10:05 closes in the 10:05 bucket, so the
        // 10:00 bar goes out at once.
        if (target.OpenTime(bar.CloseTime) != bucket) {
            result.push_back(*current);
            current.reset();
        }
    }
    return result;
}

}  // namespace vc::core::hedge
