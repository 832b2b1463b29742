#pragma once
// The two rules of reordering rows by dragging.

#include <vector>

namespace vc::core::quotes {

struct RowDrag {
    static constexpr double DragThreshold = 6;  // pixels

    // True once the pointer has moved at least DragThreshold from where the press started.
    static bool IsDrag(double start, double current) noexcept;

    // `boundaries` are the rows' lower edges, ascending: the index of the first row whose lower
    // edge is greater than y; the last row when y is at or past every edge; -1 with no rows.
    static int IndexAt(const std::vector<double>& boundaries, double y) noexcept;
};

}  // namespace vc::core::quotes
