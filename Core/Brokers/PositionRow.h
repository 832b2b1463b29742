#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vc::core::brokers {

// One open position of the left panel.
struct PositionRow {
    std::string Symbol;
    std::int32_t Quantity = 0;  // positive long, negative short
    std::optional<double> AveragePrice;
    std::optional<double> OpenPnlDollars;  // none without a complete quote
    bool CanClose = false;

    bool operator==(const PositionRow&) const = default;
};

}  // namespace vc::core::brokers
