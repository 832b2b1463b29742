#include "Core/Rendering/TradingLineHits.h"

#include <cmath>

#include "Core/Rendering/TradingLineGeometry.h"

namespace vc::core::rendering {

std::optional<TradingLineHits::LineHit> TradingLineHits::At(const std::vector<brokers::TradingLine>& lines,
                                                            const YOfPrice& yOfPrice, double right, double plotHeight,
                                                            double x, double y) {
    if (x < 0 || x > right) return std::nullopt;
    const std::vector<TradingLineGeometry::Placed> placed = TradingLineGeometry::Place(lines, yOfPrice, plotHeight);
    // The labels lie over every line (a stacked label may cross another line).
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        const brokers::TradingLine& line = lines[it->Index];
        const ScreenRect label = TradingLineGeometry::LabelBox(line, it->LabelY, right);
        if (line.Closable && TradingLineGeometry::CloseBox(label).Contains(x, y)) return LineHit{line, false};
        if (label.Contains(x, y)) return LineHit{line, true};
    }
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        const brokers::TradingLine& line = lines[it->Index];
        if (line.Key() && line.Closable && std::fabs(y - it->LineY) <= 4) return LineHit{line, true};
    }
    return std::nullopt;
}

std::optional<brokers::TradingChip> TradingLineHits::ChipAt(const std::vector<brokers::TradingLine>& lines,
                                                            const YOfPrice& yOfPrice, double right, double plotHeight,
                                                            double x, double y) {
    for (const TradingLineGeometry::Placed& placed : TradingLineGeometry::Place(lines, yOfPrice, plotHeight))
        for (const auto& [chip, box] : TradingLineGeometry::ChipBoxes(lines[placed.Index], placed.LabelY, right))
            if (box.Contains(x, y)) return chip;
    return std::nullopt;
}

}  // namespace vc::core::rendering
