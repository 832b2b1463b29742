#pragma once
// Which trading line, close box or chip lies under the pointer.

#include <functional>
#include <optional>
#include <vector>

#include "Core/Brokers/TradingLine.h"

namespace vc::core::rendering {

class TradingLineHits {
public:
    using YOfPrice = std::function<double(double)>;

    struct LineHit {
        brokers::TradingLine Line;
        bool OnLine = false;  // false: on the close box; true: on the label or the line itself

        bool operator==(const LineHit&) const = default;
    };

    // The top-most line (the later in the list) under the pointer: its close box, its label, or
    // within 4 px of a closable line that has a key. None left of 0 or right of right.
    static std::optional<LineHit> At(const std::vector<brokers::TradingLine>& lines, const YOfPrice& yOfPrice,
                                     double right, double x, double y);

    // The first chip, line by line in list order, whose box holds the pointer.
    static std::optional<brokers::TradingChip> ChipAt(const std::vector<brokers::TradingLine>& lines,
                                                      const YOfPrice& yOfPrice, double right, double x, double y);
};

}  // namespace vc::core::rendering
