#pragma once

#include <memory>
#include <vector>

#include "Core/Brokers/TradingLine.h"

namespace vc::core::rendering {

// The order and position lines of a frame. The list compares by identity: the chart control
// passes the same list until the lines change.
struct TradingOverlay {
    std::shared_ptr<const std::vector<brokers::TradingLine>> Lines;

    bool operator==(const TradingOverlay& o) const noexcept { return Lines == o.Lines; }
};

}  // namespace vc::core::rendering
