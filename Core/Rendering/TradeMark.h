#pragma once

#include "Core/Brokers/ClosedTrade.h"
#include "Core/Common/Numeric.h"

namespace vc::core::rendering {

// A closed trade placed on the chart: entry and exit in pixels of the chart's plot.
struct TradeMark {
    brokers::ClosedTrade Trade;
    double EntryX = 0;
    double EntryY = 0;
    double ExitX = 0;
    double ExitY = 0;

    bool operator==(const TradeMark& o) const noexcept {
        using common::SameDouble;
        return Trade == o.Trade && SameDouble(EntryX, o.EntryX) && SameDouble(EntryY, o.EntryY) &&
               SameDouble(ExitX, o.ExitX) && SameDouble(ExitY, o.ExitY);
    }
};

}  // namespace vc::core::rendering
