#pragma once
// Following and pinning the side panes' timeframes. A pane follows the main timeframe (the
// side-timeframe rule's entry) until a chip or its "Auto" button pins it; "Auto" makes it follow
// again. Each operation updates the group's slot and says whether the pane must reload (it shows
// another timeframe now, with that timeframe's default history days).

#include <optional>
#include <string_view>
#include <vector>

#include "Core/Market/Timeframe.h"

namespace vc::core::chart {

class ChartGroup;

class SidePaneFollow {
public:
    // A chip of the pane: pins it to `chosen`; true when that is not what the pane shows.
    static bool Choose(ChartGroup& group, int pane, const market::Timeframe& main, const market::Timeframe& chosen);
    // The "Auto" button: on frees the slot (true when the rule gives another timeframe than the
    // one shown); off pins the pane where it is (never a reload).
    static bool SetAutoFollow(ChartGroup& group, int pane, const market::Timeframe& main, bool on);
    // After the main timeframe changed: for each pane, the timeframe it now follows to, none for a
    // pinned pane.
    static std::vector<std::optional<market::Timeframe>> AfterMainChange(const ChartGroup& group,
                                                                         const market::Timeframe& main);
    // A saved side timeframe code: the known timeframe, none for an empty or unknown code.
    static std::optional<market::Timeframe> Saved(std::string_view code);
};

}  // namespace vc::core::chart
