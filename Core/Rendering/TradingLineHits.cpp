#include "Core/Rendering/TradingLineHits.h"

#include <cmath>

#include "Core/Rendering/TradingLineGeometry.h"

namespace vc::core::rendering {

std::optional<TradingLineHits::LineHit> TradingLineHits::At(const std::vector<brokers::TradingLine>& lines,
                                                            const YOfPrice& yOfPrice, double right, double x,
                                                            double y) {
    if (x < 0 || x > right) return std::nullopt;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const double ly = yOfPrice(it->Price);
        const ScreenRect label = TradingLineGeometry::LabelBox(*it, ly, right);
        if (it->Closable && TradingLineGeometry::CloseBox(label).Contains(x, y)) return LineHit{*it, false};
        if (label.Contains(x, y)) return LineHit{*it, true};
        if (it->Key() && it->Closable && std::fabs(y - ly) <= 4) return LineHit{*it, true};
    }
    return std::nullopt;
}

std::optional<brokers::TradingChip> TradingLineHits::ChipAt(const std::vector<brokers::TradingLine>& lines,
                                                            const YOfPrice& yOfPrice, double right, double x,
                                                            double y) {
    for (const brokers::TradingLine& line : lines)
        for (const auto& [chip, box] : TradingLineGeometry::ChipBoxes(line, yOfPrice(line.Price), right))
            if (box.Contains(x, y)) return chip;
    return std::nullopt;
}

}  // namespace vc::core::rendering
