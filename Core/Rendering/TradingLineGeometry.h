#pragma once
// Where the label, close box and chips of a trading line lie. Painting and hit testing use the
// same functions, so what is clicked is what is painted. y is the middle of the label (on its line
// unless labels of nearby prices stack or the plot's edge is near); right is the right edge the
// label ends against: the plot's, whose left edge is 0, or the newest candle's left edge where the
// label gives way to it; left is the edge it may not start before (0, or right of what lies over
// the plot's top on its line). A label and its chips stay between them: where the whole label does
// not fit, its badge leaves out its parts from the end (the ticks in brackets first), then the
// chips are left out from the farthest, and last the label's own text is cut short with "…". A
// line above or below the plot shows no label but a marker at that edge.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Core/Brokers/TradingLine.h"
#include "Core/Rendering/FootprintLayout.h"
#include "Core/Rendering/ScreenRect.h"

namespace vc::core::rendering {

// A rectangle that may be absent as a list of none or one.
inline std::span<const ScreenRect> OptionalSpan(const std::optional<ScreenRect>& rect) noexcept {
    return rect ? std::span<const ScreenRect>(&*rect, 1) : std::span<const ScreenRect>();
}

class TradingLineGeometry {
public:
    // The whole label: the line's label, followed by two blanks and the badge when it has one.
    static std::string Text(const brokers::TradingLine& line);
    // The label as a plot with this right edge (and a label starting no further left than `left`)
    // shows it.
    static std::string Text(const brokers::TradingLine& line, double right, double left = 0);

    // 7.6 px per character of the shown text + 18, + 24 for the close box; ends 6 px left of right,
    // 22 px high.
    static ScreenRect LabelBox(const brokers::TradingLine& line, double y, double right, double left = 0);

    // The right-most 24 px of the label box.
    static ScreenRect CloseBox(const ScreenRect& labelBox) noexcept;

    // The chips shown in one row left of the label, 6 px apart, the last chip nearest the label;
    // listed from the last chip to the first.
    static std::vector<std::pair<brokers::TradingChip, ScreenRect>> ChipBoxes(const brokers::TradingLine& line,
                                                                              double y, double right,
                                                                              double left = 0);

    // What of a line's label a plot with this right edge shows: the text and how many chips, counted
    // from the one nearest the label.
    struct Shown {
        std::string Text;
        std::size_t Chips = 0;
        bool operator==(const Shown&) const = default;
    };
    static Shown Fit(const brokers::TradingLine& line, double right, double left = 0);

    // Characters of a UTF-8 text (code points).
    static int CharacterCount(std::string_view text) noexcept;

    // Stacked labels are this far apart, middle to middle: a label's height and 2 px (px).
    static constexpr double StackPitch = 24;

    // The labels' middles for lines at the given ys: labels that would meet stack apart in the
    // order of their lines, each group centred on its lines; a label alone stays on its line.
    static std::vector<double> StackLabels(std::span<const double> lineYs);

    // The marker of a line above or below the plot: a small triangle at that edge pointing towards
    // the line, markers of one edge side by side from the right (px).
    static constexpr double MarkerWidth = 14;
    static constexpr double MarkerHeight = 9;

    // A painted line: which of the list, the y of the line, and what shows of it beside its stroke.
    struct Placed {
        enum class Shows {
            Label,        // its label (close box, chips) with its middle at LabelY, ending against Right
            MarkerAbove,  // the line lies above the plot: its marker at the top edge
            MarkerBelow,  // below the plot: its marker at the bottom edge
            Nothing,      // no room for a label clear of the others and of the newest candle
        };
        std::size_t Index = 0;
        double LineY = 0;
        double LabelY = 0;  // the middle of the label or marker
        double Right = 0;   // the right edge the label or marker ends against (the marker ends at it)
        Shows What = Shows::Label;
        double Left = 0;    // the edge the label and its chips start after
        bool operator==(const Placed&) const = default;
    };
    // The lines of the list that a plot this high and this wide (its right edge) shows, in list
    // order, each line off the plot by a marker at its edge: labels stacked apart and kept whole
    // inside the plot; where their columns meet whatever of `keepBelow` (the legend over the plot's
    // top) lies on their line, beside it (shortened as Fit says) while the label's own text stays
    // whole there, else below it; and moved left of whatever of `giveWayTo` (the newest candle's
    // column, the last price's line) they would cover.
    static std::vector<Placed> Place(const std::vector<brokers::TradingLine>& lines,
                                     const std::function<double(double)>& yOfPrice, double plotHeight, double right,
                                     std::span<const ScreenRect> giveWayTo = {},
                                     std::span<const ScreenRect> keepBelow = {});
    // The same on a frame's layout, with LineY.
    static std::vector<Placed> Place(const std::vector<brokers::TradingLine>& lines, const FootprintLayout& layout,
                                     std::span<const ScreenRect> giveWayTo = {},
                                     std::span<const ScreenRect> keepBelow = {});
    // What the labels give way to: what of the newest candle must stay in sight (`inSight`) and the
    // lower-timeframe inset where it lies against the right side of a plot with this right edge,
    // leaving them room (InsetPlacement::GivesWay): the labels on its rows end left of it.
    static std::vector<ScreenRect> GiveWayTo(std::vector<ScreenRect> inSight, const std::optional<ScreenRect>& inset,
                                             double right);
    // The label, its text and its chips where Place put them.
    static ScreenRect LabelBox(const brokers::TradingLine& line, const Placed& placed);
    static std::string Text(const brokers::TradingLine& line, const Placed& placed);
    static std::vector<std::pair<brokers::TradingChip, ScreenRect>> ChipBoxes(const brokers::TradingLine& line,
                                                                              const Placed& placed);
    // The marker of a line placed at an edge.
    static ScreenRect MarkerBox(const Placed& placed) noexcept;
    // The y of a line at a price: the middle of the price's row, in single precision as painted.
    static double LineY(const FootprintLayout& layout, double price) noexcept;
};

}  // namespace vc::core::rendering
