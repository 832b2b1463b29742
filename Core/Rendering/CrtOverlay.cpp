/*
 * Turns candle-range results, which carry times and prices, into pixel boxes for the visible
 * columns, and writes the label of such a box. Layout finds candle indices by binary search on
 * open times, drops what is hidden or out of view, then cuts the rest to the view. LabelOf works
 * from the finished box alone, so its ratio comes from pixel distances.
 */
#include "Core/Rendering/CrtOverlay.h"

#include <algorithm>
#include <cmath>

#include "Core/Common/NumberFormat.h"
#include "Core/Market/PriceMath.h"

namespace vc::core::rendering {

using analysis::CrtStatus;

int CrtOverlay::LowerBound(market::PriceBarList candles, double time) noexcept {
    int lo = 0, hi = static_cast<int>(candles.size());
    // Candles before lo open earlier than the time, and those from hi on open at or after it. This
    // holds only while the list is sorted by open time.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (candles[static_cast<std::size_t>(mid)].OpenTime() < time) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

std::string CrtOverlay::LabelOf(const CrtBox& box) {
    const bool up = box.Direction > 0;
    std::string label;
    switch (box.Status) {
    case CrtStatus::Pending: label = up ? "CRT ▲ pend." : "CRT ▼ pend."; break;
    case CrtStatus::Confirmed: label = up ? "CRT ▲" : "CRT ▼"; break;
    default: return "CRT invalidado";
    }
    const double risk = std::fabs(box.StopY - box.EntryY);
    // Entry and stop in the same row give a risk of 0, and the ratio is left out instead of
    // dividing by zero. With entry at y 100, stop at 110 and target at 75, the ratio is 25 / 10 =
    // 2.5.
    if (risk > 0)
        label += " · R:B " + common::FormatNumber(std::fabs(box.TargetY - box.EntryY) / risk, "0.0#",
                                                  common::NumberCulture::Spanish);
    return label;
}

std::vector<CrtBox> CrtOverlay::Layout(const std::vector<analysis::CrtResult>& results, market::PriceBarList candles,
                                       const FootprintLayout& layout,
                                       const std::optional<indicators::CrtSettings>& visual) {
    std::vector<CrtBox> boxes;
    if (results.empty() || candles.empty()) return boxes;
    const indicators::CrtSettings settings = visual.value_or(indicators::CrtSettings{});
    const int count = static_cast<int>(candles.size());
    const auto yOf = [&](double price) {
        return layout.TicksToTop(market::PriceMath::PriceToTicks(price, layout.TickSize)) + layout.RowHeight * 0.5;
    };
    for (const analysis::CrtResult& r : results) {
        if (r.Status == CrtStatus::Invalidated && !settings.ShowInvalidated) continue;
        if (r.Status == CrtStatus::Pending && !settings.ShowPending) continue;
        int first = LowerBound(candles, r.RangeTime);
        int sweep = LowerBound(candles, r.SweepTime);
        // An end time after the newest candle's open time yields count, which is no candle, so it
        // is held to the last one.
        int last = std::min(LowerBound(candles, r.EndTime), count - 1);
        // Tested before the cut below, which would otherwise squeeze an unseen setup onto an edge
        // column.
        if (last < layout.StartIndex || first >= layout.EndIndex) continue;
        first = std::max(first, layout.StartIndex);
        last = std::min(last, layout.EndIndex - 1);
        // A range that starts after its end (never produced by the engine) collapses to its end column.
        if (first > last) first = last;
        // std::clamp needs first <= last, which the collapse above ensures. A sweep candle left of
        // the view moves to the first visible column of the box.
        sweep = std::clamp(sweep, first, last);

        CrtBox box;
        box.Direction = r.Direction;
        box.Status = r.Status;
        box.Closed = r.Closed;
        box.Hit = r.Hit;
        box.Left = layout.ColumnLeft(first);
        box.Right = layout.ColumnLeft(last) + layout.ColumnWidth;
        box.SweepLeft = layout.ColumnLeft(sweep);
        box.RangeTop = yOf(r.RangeHigh);
        box.RangeBottom = yOf(r.RangeLow);
        box.EntryY = yOf(r.EntryLevel);
        box.StopY = yOf(r.StopLevel);
        box.TargetY = yOf(r.TargetLevel);
        boxes.push_back(box);
    }
    return boxes;
}

}  // namespace vc::core::rendering
