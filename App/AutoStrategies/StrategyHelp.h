#pragma once
// Help texts of the fields of the strategy dialogs and the backtest window, found by the start of
// the field's label, and the help balloon that shows them. UI thread.

#include <optional>
#include <string_view>

class QWidget;

namespace vc::app::autostrategies {

class StrategyHelp {
public:
    static constexpr int BalloonWidth = 340;
    static constexpr int BalloonDelayMs = 250;

    // The text of the first table row whose prefix begins the label (ignoring case); none
    // when no prefix matches.
    static std::optional<std::string_view> For(std::string_view label);

    // With a text for the label: it becomes the control's tooltip, shown as a wrapped block at
    // most 340 wide below the control 250 ms after the pointer enters it. The control either way.
    static QWidget* Explain(QWidget* control, std::string_view label);
};

}  // namespace vc::app::autostrategies
