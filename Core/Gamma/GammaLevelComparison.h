#pragma once

#include <optional>
#include <string>

namespace vc::core::gamma {

// One own level against DORADE's.
struct GammaLevelComparison {
    std::string Label;
    std::optional<double> Own;
    std::optional<double> Dorade;

    // Dorade − Own when both are present.
    std::optional<double> Difference() const {
        if (!Own || !Dorade) return std::nullopt;
        return *Dorade - *Own;
    }

    bool operator==(const GammaLevelComparison&) const = default;
};

}  // namespace vc::core::gamma
