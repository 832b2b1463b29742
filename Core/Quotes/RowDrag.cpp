/*
 * Decides when a press becomes a drag and which row a pointer position belongs to.
 */
#include "Core/Quotes/RowDrag.h"

#include <cmath>

namespace vc::core::quotes {

bool RowDrag::IsDrag(double start, double current) noexcept { return std::fabs(current - start) >= DragThreshold; }

// With edges 20, 40 and 60, y = 20 gives row 1.
int RowDrag::IndexAt(const std::vector<double>& boundaries, double y) noexcept {
    if (boundaries.empty()) return -1;
    for (size_t i = 0; i < boundaries.size(); ++i)
        if (boundaries[i] > y) return static_cast<int>(i);
    return static_cast<int>(boundaries.size()) - 1;
}

}  // namespace vc::core::quotes
