#pragma once

namespace vc::core::drawings {

// How far the market went for and against a planned position since its entry time.
struct PositionProgress {
    double FavorablePrice = 0;  // between the entry and the target
    double AdversePrice = 0;    // between the stop and the entry

    bool operator==(const PositionProgress&) const = default;
};

}  // namespace vc::core::drawings
