/*
 * Carries one parsed log row; both level values are optional, so a row with an unreadable number
 * still exists but yields no difference.
 */
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vc::core::gamma {

// One line of the comparison log.
struct GammaComparisonSample {
    std::chrono::sys_seconds SnapshotAt{};
    std::string Symbol;
    std::chrono::year_month_day Expiry{};
    std::string Label;
    std::optional<double> Own;
    std::optional<double> Dorade;
    // GammaComparisonLog::Record writes the underlying's BucketPoints into this column.
    double Tolerance = 0;

    std::optional<double> Difference() const {
        if (!Own || !Dorade) return std::nullopt;
        return *Dorade - *Own;
    }

    bool operator==(const GammaComparisonSample&) const = default;
};

}  // namespace vc::core::gamma
