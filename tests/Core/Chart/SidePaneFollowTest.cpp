/*
 * Tests how side panes follow the main timeframe until the user pins them. The group stores only
 * each pane's choice, so the main timeframe is kept by the test window and passed into every call.
 * SidePaneFollow changes those choices and reports whether the pane needs a reload, and the
 * resulting timeframes are then read back from the group.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Chart/ChartGroup.h"
#include "Core/Chart/SidePaneFollow.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/SideTimeframes.h"
#include "Core/Market/Timeframes.h"

namespace side_pane_follow_test {

using namespace vc::core::chart;
using namespace vc::core::market;

std::string Codes(const std::vector<Timeframe>& timeframes) {
    std::string text;
    for (const Timeframe& t : timeframes) text += (text.empty() ? "" : ",") + std::string(t.Code);
    return text;
}

// Main is the test's own record of the main timeframe and changes during the steps, while
// MainEngine stays on M5. MainEngine must be declared before Group, whose initializer uses it.
struct FollowWindow {
    Timeframe Main = Timeframes::M5;
    std::shared_ptr<ChartEngine> MainEngine = std::make_shared<ChartEngine>(Instruments::Get("MES"), Timeframes::M5);
    ChartGroup Group{MainEngine,
                     {std::make_shared<ChartEngine>(Instruments::Get("MES"), Timeframes::H1),
                      std::make_shared<ChartEngine>(Instruments::Get("MES"), Timeframes::D1)}};
};

TEST(SidePaneFollowTest, TheRuleGivesEachMainTimeframeItsTwoSideTimeframes) {
    // The side timeframes step up at M5, M15 and H1. From H1 on both panes show D1, even under W1,
    // where the side panes are finer than the main chart.
    const std::vector<std::pair<const Timeframe*, std::string>> cases = {
        {&Timeframes::M1, "M15,H4"}, {&Timeframes::M3, "M15,H4"}, {&Timeframes::M5, "H1,D1"},
        {&Timeframes::M10, "H1,D1"}, {&Timeframes::M15, "H4,D1"}, {&Timeframes::M30, "H4,D1"},
        {&Timeframes::H1, "D1,D1"},  {&Timeframes::H4, "D1,D1"},  {&Timeframes::W1, "D1,D1"},
    };
    for (const auto& [main, expected] : cases) {
        SCOPED_TRACE(std::string(main->Code));
        std::vector<Timeframe> sides;
        for (const Timeframe* t : SideTimeframes::For(*main)) sides.push_back(*t);
        EXPECT_EQ(Codes(sides), expected);
    }
}

// One step of a window's life: what the user does, whether the pane reloads, and the panes after.
struct FollowStep {
    const char* What;
    enum { MainChange, Chip, Auto } Action;
    // Index of the pane acted on, 0 for top and 1 for bottom; a main timeframe change ignores it.
    int Pane;
    const Timeframe* Value;  // the new main timeframe or the chip's
    bool On;                 // for Auto
    bool Reload;
    std::string Sides;
    bool TopPinned;
    bool BottomPinned;
};

TEST(SidePaneFollowTest, ChipsPinAutoFollowsAndTheMainTimeframeMovesOnlyFollowingPanes) {
    FollowWindow w;
    EXPECT_EQ(Codes(w.Group.SideTimeframesFor(w.Main)), "H1,D1");
    // The steps share one window and build on each other, so their order is part of the test. For
    // example, the second pins the top pane at H4, which is why it stays at H4 when main returns
    // to M5, and unpinning it in the fourth then moves it to H1.
    const std::vector<FollowStep> steps = {
        {"main M15: both follow", FollowStep::MainChange, 0, &Timeframes::M15, false, true, "H4,D1", false, false},
        {"Auto on the top pane pins it, no reload", FollowStep::Auto, 0, nullptr, false, false, "H4,D1", true, false},
        {"main M5: the pinned pane stays", FollowStep::MainChange, 0, &Timeframes::M5, false, true, "H4,D1", true, false},
        {"Auto again: follows to H1", FollowStep::Auto, 0, nullptr, true, true, "H1,D1", false, false},
        {"highlighted chip of a following pane pins", FollowStep::Chip, 1, &Timeframes::D1, false, false, "H1,D1", false, true},
        {"another chip pins and reloads", FollowStep::Chip, 1, &Timeframes::H4, false, true, "H1,H4", false, true},
        {"the highlighted top chip pins it again", FollowStep::Chip, 0, &Timeframes::H1, false, false, "H1,H4", true, true},
        {"Auto where the rule gives what is shown: no reload", FollowStep::Auto, 0, nullptr, true, false, "H1,H4", false, true},
    };
    for (const FollowStep& s : steps) {
        SCOPED_TRACE(s.What);
        bool reload = false;
        switch (s.Action) {
        case FollowStep::MainChange:
            w.Main = *s.Value;  // following panes derive from it; the window restarts its feed
            reload = true;
            break;
        case FollowStep::Chip:
            // Choosing always pins, but a reload is asked for only if the shown timeframe changes:
            // D1 on a pane showing D1 gives false, then H4 gives true.
            reload = SidePaneFollow::Choose(w.Group, s.Pane, w.Main, *s.Value);
            break;
        case FollowStep::Auto:
            // Turning Auto off pins what the pane shows, so nothing reloads. Turning it on drops
            // the pin and reloads only if the rule gives something else: H4 to H1 does, H1 to H1
            // does not.
            reload = SidePaneFollow::SetAutoFollow(w.Group, s.Pane, w.Main, s.On);
            break;
        }
        EXPECT_EQ(reload, s.Reload);
        EXPECT_EQ(Codes(w.Group.SideTimeframesFor(w.Main)), s.Sides);
        EXPECT_EQ(w.Group.IsSideTimeframeChosen(0), s.TopPinned);
        EXPECT_EQ(w.Group.IsSideTimeframeChosen(1), s.BottomPinned);
    }
}

TEST(SidePaneFollowTest, AfterMainChangeNamesOnlyFollowingPanesAndSavedCodesMustBeKnown) {
    FollowWindow w;
    w.Group.ChooseSideTimeframe(1, Timeframes::H4);
    // The result has one entry per pane, so indices still match panes: a following pane gets its
    // new timeframe, a pinned one gets an empty entry. Pane 1 is pinned to H4 here, so only pane 0
    // is named.
    const auto following = SidePaneFollow::AfterMainChange(w.Group, Timeframes::M15);
    ASSERT_EQ(following.size(), 2u);
    ASSERT_TRUE(following[0]);
    EXPECT_EQ(following[0]->Code, "H4");
    EXPECT_FALSE(following[1]);

    EXPECT_EQ(SidePaneFollow::Saved("H1")->Code, "H1");
    EXPECT_FALSE(SidePaneFollow::Saved(""));
    // An unknown code gives no value instead of throwing, and the match is case-sensitive, so "h1"
    // is not taken for H1.
    EXPECT_FALSE(SidePaneFollow::Saved("X7"));
    EXPECT_FALSE(SidePaneFollow::Saved("h1"));
}

}  // namespace side_pane_follow_test
