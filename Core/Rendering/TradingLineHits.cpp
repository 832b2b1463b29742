/*
 * Finds the trading line or chip at a pointer position by laying the lines out with
 * TradingLineGeometry::Place and testing the resulting boxes. No layout is kept between calls, so
 * a result matches the painting only when the caller passes the same plot size and rectangles that
 * the painting used. At searches labels before strokes, while ChipAt looks at chips alone.
 */
#include "Core/Rendering/TradingLineHits.h"

#include <cmath>

#include "Core/Rendering/TradingLineGeometry.h"

namespace vc::core::rendering {

std::optional<TradingLineHits::LineHit> TradingLineHits::At(const std::vector<brokers::TradingLine>& lines,
                                                            const YOfPrice& yOfPrice, double right, double plotHeight,
                                                            double x, double y,
                                                            std::span<const ScreenRect> giveWayTo,
                                                            std::span<const ScreenRect> keepBelow) {
    if (x < 0 || x > right) return std::nullopt;
    const std::vector<TradingLineGeometry::Placed> placed =
        TradingLineGeometry::Place(lines, yOfPrice, plotHeight, right, giveWayTo, keepBelow);
    // The labels lie over every line (a stacked label may cross another line).
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        // Edge markers and lines without room for a label have no box to hit here; the second loop
        // still tests them by LineY.
        if (it->What != TradingLineGeometry::Placed::Shows::Label) continue;
        const brokers::TradingLine& line = lines[it->Index];
        const ScreenRect label = TradingLineGeometry::LabelBox(line, *it);
        // The close box is part of the label box, so it has to be tested first or the label would
        // take its clicks.
        if (line.Closable && TradingLineGeometry::CloseBox(label).Contains(x, y)) return LineHit{line, false};
        if (label.Contains(x, y)) return LineHit{line, true};
    }
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        const brokers::TradingLine& line = lines[it->Index];
        // Measured from the stroke, not from a label that stacking moved. List order beats
        // distance: with strokes at 100 and then 105, a pointer at 101 hits the one at 105.
        if (line.Key() && line.Closable && std::fabs(y - it->LineY) <= 4) return LineHit{line, true};
    }
    return std::nullopt;
}

std::optional<brokers::TradingChip> TradingLineHits::ChipAt(const std::vector<brokers::TradingLine>& lines,
                                                            const YOfPrice& yOfPrice, double right, double plotHeight,
                                                            double x, double y,
                                                            std::span<const ScreenRect> giveWayTo,
                                                            std::span<const ScreenRect> keepBelow) {
    for (const TradingLineGeometry::Placed& placed :
         TradingLineGeometry::Place(lines, yOfPrice, plotHeight, right, giveWayTo, keepBelow)) {
        if (placed.What != TradingLineGeometry::Placed::Shows::Label) continue;
        for (const auto& [chip, box] : TradingLineGeometry::ChipBoxes(lines[placed.Index], placed))
            if (box.Contains(x, y)) return chip;
    }
    return std::nullopt;
}

}  // namespace vc::core::rendering
