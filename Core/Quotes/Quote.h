#pragma once

#include <optional>

namespace vc::core::quotes {

// A price and the previous close it is compared with.
struct Quote {
    double Price = 0;
    double PreviousClose = 0;

    // None when the previous close is 0 or less; otherwise (Price / PreviousClose - 1) x 100.
    std::optional<double> ChangePercent() const noexcept {
        if (!(PreviousClose > 0)) return std::nullopt;
        return (Price / PreviousClose - 1) * 100;
    }

    bool operator==(const Quote&) const = default;
};

}  // namespace vc::core::quotes
