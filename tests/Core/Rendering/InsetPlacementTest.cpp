#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Core/Rendering/InsetPlacement.h"

namespace inset_placement_test {

using vc::core::rendering::InsetPlacement;
using vc::core::rendering::ScreenRect;

// The room of an 1100-px chart's price pane: from x 8 to 1016, y 152 to 500.
const ScreenRect Room{8, 152, 1008, 348};

struct Case {
    const char* Name;
    std::vector<ScreenRect> Texts;
    std::optional<InsetPlacement::Place> Expected;
    std::optional<double> RiseTo = std::nullopt;  // the top it may rise to where the room has no place
};

TEST(InsetPlacement, TheCornerFreeOfTheTextsElseAtItsSizeHigherUpThenIntoTheTopClearanceElseSmallerElseNone) {
    constexpr double G = InsetPlacement::Gap;
    // Trading labels end where the room does, 6 px left of the price axis.
    const std::vector<Case> cases = {
        {"nothing in the way: the bottom-right corner", {{700, 100, 316, 22}}, {{{656, 280, 360, 220}, true}}},
        {"a label in the bottom-right corner: the bottom-left one", {{776, 400, 240, 22}}, {{{8, 280, 360, 220}, false}}},
        {"a label across the pane's width at its foot: at its size just above it",
         {{8, 470, 1008, 22}},
         {{{656, 470 - G - 220, 360, 220}, true}}},
        {"labels across the pane's width at its foot and above it: no place",
         {{8, 470, 1008, 22}, {8, 250, 1008, 22}},
         std::nullopt},
        {"the same, free to rise to y 8: at its size above them",
         {{8, 470, 1008, 22}, {8, 250, 1008, 22}},
         {{{656, 250 - G - 220, 360, 220}, true}},
         8},
        {"the same with a text across the top: no place still",
         {{8, 470, 1008, 22}, {8, 250, 1008, 22}, {8, 10, 1008, 22}},
         std::nullopt,
         8},
        {"labels in both corners, the left one lower: at its size up the left side, above it",
         {{776, 300, 240, 22}, {8, 440, 300, 22}, {600, 200, 416, 22}},
         {{{8, 440 - G - 220, 360, 220}, false}}},
        {"labels across the pane's width: as tall as fits under them",
         {{300, 290, 716, 22}, {8, 300, 700, 22}},
         {{{656, 322 + G, 360, 500 - 322 - G}, true}}},
        {"the same, free to rise to y 8: at its size above them",
         {{300, 290, 716, 22}, {8, 300, 700, 22}},
         {{{656, 290 - G - 220, 360, 220}, true}},
         8},
        {"labels down the right side and one low across: narrower, beside them on the left",
         {{776, 160, 240, 22}, {700, 300, 316, 22}, {300, 400, 716, 22}, {8, 180, 10, 10}},
         {{{8, 280, 300 - G - 8, 220}, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(InsetPlacement::Choose(Room, 360, 220, 160, 60, c.Texts, std::nullopt, c.RiseTo), c.Expected);
    }
    // Larger than the room: no larger than it; a room under the least size: none.
    EXPECT_EQ(InsetPlacement::Choose({8, 152, 300, 100}, 360, 220, 160, 60, {}),
              (InsetPlacement::Place{{8, 152, 300, 100}, true}));
    EXPECT_EQ(InsetPlacement::Choose({8, 152, 150, 100}, 360, 220, 160, 60, {}), std::nullopt);
}

TEST(InsetPlacement, AShrunkPlaceStaysWhileClearInsteadOfFollowingEveryText) {
    // No place at its size: up the right side the labels, up the left one the low label and a text
    // near the top.
    const std::vector<ScreenRect> first{{776, 160, 240, 22}, {700, 300, 316, 22}, {300, 400, 716, 22}, {8, 180, 10, 10}};
    const auto place = InsetPlacement::Choose(Room, 360, 220, 160, 60, first);
    ASSERT_TRUE(place);
    EXPECT_FALSE(place->Right);
    EXPECT_LT(place->Rect.Width, 360);
    // The low label gets a few characters shorter: the place is still clear, so it stays.
    const std::vector<ScreenRect> shorter{{776, 160, 240, 22}, {700, 300, 316, 22}, {320, 400, 696, 22}, {8, 180, 10, 10}};
    EXPECT_EQ(InsetPlacement::Choose(Room, 360, 220, 160, 60, shorter, place), place);
    EXPECT_NE(InsetPlacement::Choose(Room, 360, 220, 160, 60, shorter), place);
    // The labels go: back to the whole size in the bottom-right corner.
    EXPECT_EQ(InsetPlacement::Choose(Room, 360, 220, 160, 60, {}, place),
              (InsetPlacement::Place{{656, 280, 360, 220}, true}));
}

// Trading labels end left of a place on the right side that leaves them room: where no place is
// clear of them as they lie, it takes such a place and keeps it while it stays clear; a place that
// leaves them too little room, or one on the left side, they keep it from.
TEST(InsetPlacement, WhereNoPlaceIsClearTextsThatGiveWayEndLeftOfItOnTheRightSide) {
    const std::vector<ScreenRect> fixed{{8, 300, 100, 22}};  // in the bottom-left corner
    const std::vector<ScreenRect> label{{776, 300, 240, 22}};
    const InsetPlacement::Place home{{656, 280, 360, 220}, true, true};
    EXPECT_EQ(InsetPlacement::Choose(Room, 360, 220, 160, 60, fixed, std::nullopt, std::nullopt, label), home);
    // Where the corner on the left is clear, it goes there as before.
    EXPECT_EQ(InsetPlacement::Choose(Room, 360, 220, 160, 60, {}, std::nullopt, std::nullopt, label),
              (InsetPlacement::Place{{8, 280, 360, 220}, false}));
    // The label now left of it: it stays, the label still giving way.
    const std::vector<ScreenRect> moved{{412, 300, 240, 22}};
    EXPECT_EQ(InsetPlacement::Choose(Room, 360, 220, 160, 60, fixed, home, std::nullopt, moved), home);
    // A room 500 px wide leaves 140 px left of the bottom-right corner: no giving way, so smaller
    // under the label.
    const ScreenRect narrow{8, 152, 500, 348};
    EXPECT_EQ(InsetPlacement::Choose(narrow, 360, 220, 160, 60, {}, std::nullopt, std::nullopt,
                                     std::vector<ScreenRect>{{268, 300, 240, 22}}),
              (InsetPlacement::Place{{148, 322 + InsetPlacement::Gap, 360, 500 - 322 - InsetPlacement::Gap}, true}));
}

}  // namespace inset_placement_test
