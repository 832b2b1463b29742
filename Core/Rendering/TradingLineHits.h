#pragma once
// Which trading line, close box or chip lies under the pointer.

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "Core/Brokers/TradingLine.h"
#include "Core/Rendering/ScreenRect.h"

namespace vc::core::rendering {

class TradingLineHits {
public:
    using YOfPrice = std::function<double(double)>;

    struct LineHit {
        brokers::TradingLine Line;
        bool OnLine = false;  // false: on the close box; true: on the label or the line itself

        bool operator==(const LineHit&) const = default;
    };

    // The lines are those a plot plotHeight high shows, with their labels where the painting
    // places them (TradingLineGeometry::Place, giving way to and kept below the same rectangles).
    //
    // The line under the pointer: the close box or label there (labels lie over the lines), else
    // the top-most (the later in the list) closable line with a key within 4 px. None left of 0 or
    // right of right.
    static std::optional<LineHit> At(const std::vector<brokers::TradingLine>& lines, const YOfPrice& yOfPrice,
                                     double right, double plotHeight, double x, double y,
                                     std::span<const ScreenRect> giveWayTo = {},
                                     std::span<const ScreenRect> keepBelow = {});

    // The first chip, line by line in list order, whose box holds the pointer.
    static std::optional<brokers::TradingChip> ChipAt(const std::vector<brokers::TradingLine>& lines,
                                                      const YOfPrice& yOfPrice, double right, double plotHeight,
                                                      double x, double y, std::span<const ScreenRect> giveWayTo = {},
                                                      std::span<const ScreenRect> keepBelow = {});
};

}  // namespace vc::core::rendering
