/*
 * Turns a pane choice into a change of the group's slot and compares timeframe codes from before
 * and after; all state lives in the group, so these functions hold none between calls.
 */
#include "Core/Chart/SidePaneFollow.h"

#include "Core/Chart/ChartGroup.h"
#include "Core/Market/Timeframes.h"

namespace vc::core::chart {

bool SidePaneFollow::Choose(ChartGroup& group, int pane, const market::Timeframe& main,
                            const market::Timeframe& chosen) {
    // Read before the slot is written, since the result compares what was shown with what was
    // chosen.
    const market::Timeframe current = group.SideTimeframe(pane, main);
    group.ChooseSideTimeframe(pane, chosen);
    return chosen.Code != current.Code;
}

bool SidePaneFollow::SetAutoFollow(ChartGroup& group, int pane, const market::Timeframe& main, bool on) {
    const market::Timeframe current = group.SideTimeframe(pane, main);
    // An empty optional frees the slot; pinning stores the timeframe just read.
    group.ChooseSideTimeframe(pane, on ? std::nullopt : std::optional<market::Timeframe>(current));
    return on && group.SideTimeframe(pane, main).Code != current.Code;
}

std::vector<std::optional<market::Timeframe>> SidePaneFollow::AfterMainChange(const ChartGroup& group,
                                                                               const market::Timeframe& main) {
    const std::vector<market::Timeframe> sides = group.SideTimeframesFor(main);
    // Entries start empty, so pinned panes stay nullopt and index i remains the pane number.
    std::vector<std::optional<market::Timeframe>> following(sides.size());
    for (std::size_t i = 0; i < sides.size(); ++i)
        if (!group.IsSideTimeframeChosen(static_cast<int>(i))) following[i] = sides[i];
    return following;
}

std::optional<market::Timeframe> SidePaneFollow::Saved(std::string_view code) {
    if (const market::Timeframe* known = market::Timeframes::Find(code)) return *known;
    return std::nullopt;
}

}  // namespace vc::core::chart
