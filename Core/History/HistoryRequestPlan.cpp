/*
 * Compares two history plans, matching the cached candles in order and on seven values each, so
 * plans whose candles differ only in per-level detail are equal.
 */
#include "Core/History/HistoryRequestPlan.h"

#include <algorithm>

#include "Core/Common/Numeric.h"

namespace vc::core::history {

namespace {

bool SameBar(const market::FootprintCandle& a, const market::FootprintCandle& b) noexcept {
    using common::SameDouble;
    return SameDouble(a.OpenTime(), b.OpenTime()) && SameDouble(a.Open(), b.Open()) &&
           SameDouble(a.High(), b.High()) && SameDouble(a.Low(), b.Low()) && SameDouble(a.Close(), b.Close()) &&
           SameDouble(a.BarVolume(), b.BarVolume()) && SameDouble(a.TickSize(), b.TickSize());
}

}  // namespace

bool HistoryRequestPlan::operator==(const HistoryRequestPlan& o) const noexcept {
    // Passing both end iterators makes lists of different length unequal instead of reading past
    // the shorter one.
    return GapDuration == o.GapDuration && common::SameDouble(WindowStart, o.WindowStart) &&
           std::equal(Cached.begin(), Cached.end(), o.Cached.begin(), o.Cached.end(), SameBar);
}

}  // namespace vc::core::history
