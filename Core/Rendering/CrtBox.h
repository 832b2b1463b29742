#pragma once

#include <cstdint>
#include <optional>

#include "Core/Analysis/CrtHit.h"
#include "Core/Analysis/CrtStatus.h"
#include "Core/Common/Numeric.h"

namespace vc::core::rendering {

// One candle-range setup on screen. x values are column edges; every y is the middle of the
// price's row.
struct CrtBox {
    std::int32_t Direction = 0;
    analysis::CrtStatus Status = analysis::CrtStatus::Pending;
    bool Closed = false;
    std::optional<analysis::CrtHit> Hit;
    double Left = 0;       // left edge of the range candle's column
    double Right = 0;      // right edge of the end candle's column
    double SweepLeft = 0;  // left edge of the sweep candle's column
    double RangeTop = 0;
    double RangeBottom = 0;
    double EntryY = 0;
    double StopY = 0;
    double TargetY = 0;

    bool operator==(const CrtBox& o) const noexcept {
        using common::SameDouble;
        return Direction == o.Direction && Status == o.Status && Closed == o.Closed && Hit == o.Hit &&
               SameDouble(Left, o.Left) && SameDouble(Right, o.Right) && SameDouble(SweepLeft, o.SweepLeft) &&
               SameDouble(RangeTop, o.RangeTop) && SameDouble(RangeBottom, o.RangeBottom) &&
               SameDouble(EntryY, o.EntryY) && SameDouble(StopY, o.StopY) && SameDouble(TargetY, o.TargetY);
    }
};

}  // namespace vc::core::rendering
