#pragma once
// Where the label, close box and chips of a trading line lie. Painting and hit testing use the
// same functions, so what is clicked is what is painted. y is the middle of the line's price row;
// right is the right edge of the plot.

#include <string>
#include <utility>
#include <vector>

#include "Core/Brokers/TradingLine.h"
#include "Core/Rendering/ScreenRect.h"

namespace vc::core::rendering {

class TradingLineGeometry {
public:
    // The label, followed by two blanks and the badge when the line has one.
    static std::string Text(const brokers::TradingLine& line);

    // 7.6 px per character + 18, + 24 for the close box; ends 6 px left of right, 22 px high.
    static ScreenRect LabelBox(const brokers::TradingLine& line, double y, double right);

    // The right-most 24 px of the label box.
    static ScreenRect CloseBox(const ScreenRect& labelBox) noexcept;

    // The chips in one row left of the label, 6 px apart, the last chip nearest the label; listed
    // from the last chip to the first.
    static std::vector<std::pair<brokers::TradingChip, ScreenRect>> ChipBoxes(const brokers::TradingLine& line,
                                                                              double y, double right);

    // Characters of a UTF-8 text (code points).
    static int CharacterCount(std::string_view text) noexcept;
};

}  // namespace vc::core::rendering
