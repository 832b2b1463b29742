/*
 * Checks the arithmetic that places windows on screens, using tables of named cases whose name is
 * traced so that a failure shows which one broke. Rectangles are written as left, top, width and
 * height. Two of the functions answer nullopt when a window may stay where it is; the other two
 * return a result in each case, which equals the input when nothing had to change.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "Core/Settings/WindowPlacement.h"

namespace window_placement_test {

using vc::core::settings::WindowPlacement;

// An Expected of nullopt means that the window is left where it is.
struct PlacementCase {
    const char* Name;
    WindowPlacement::Window Window;
    std::vector<WindowPlacement::Screen> Screens;
    std::optional<WindowPlacement::Moved> Expected;
};

const WindowPlacement::Screen FullHd{{0, 0, 1920, 1040}, 1, true};
// It begins at x 1920, where the first screen ends, so a window can lie across both without a gap.
// It is 56 px shorter, which leaves an uncovered strip below it.
const WindowPlacement::Screen RightScreen{{1920, 0, 1280, 984}, 1, false};

TEST(WindowPlacementTest, KeepOnScreen) {
    // A moved window is centred: 1100 × 700 on 1920 × 1040 gives (1920 − 1100) / 2 = 410 and (1040
    // − 700) / 2 = 170. A window starting at x 1770 shows 150 px and is moved; one at 1720, 940
    // shows 200 × 100 px and stays. Too large a window is cut to the screen less 40, with 20 left
    // on each side. At scaling 2 the 40 counts double in pixels: (2560 − 80) / 2 = 1240 wide,
    // placed at x 40.
    const std::vector<PlacementCase> cases = {
        {"inside the primary screen", {100, 100, 1100, 700, 1}, {FullHd}, std::nullopt},
        {"on the second screen", {2000, 50, 1100, 700, 1}, {FullHd, RightScreen}, std::nullopt},
        {"on a screen that is gone", {2000, 50, 1100, 700, 1}, {FullHd}, WindowPlacement::Moved{410, 170, 1100, 700}},
        {"overlapping by 150 px only", {1770, 100, 1100, 700, 1}, {FullHd}, WindowPlacement::Moved{410, 170, 1100, 700}},
        {"overlapping by 200 × 100 px", {1720, 940, 1100, 700, 1}, {FullHd}, std::nullopt},
        {"parked far to the left", {-32000, -32000, 800, 600, 1}, {FullHd}, WindowPlacement::Moved{560, 220, 800, 600}},
        {"larger than the screen: shrunk by 40", {5000, 0, 2500, 1500, 1}, {FullHd},
         WindowPlacement::Moved{20, 20, 1880, 1000}},
        {"no primary: the first screen, at its scaling", {-5000, 0, 2000, 1200, 2},
         {WindowPlacement::Screen{{0, 0, 2560, 1400}, 2, false}, RightScreen}, WindowPlacement::Moved{40, 40, 1240, 660}},
        {"no screens at all", {-5000, 0, 800, 600, 1}, {}, std::nullopt},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WindowPlacement::KeepOnScreen(c.Window, c.Screens), c.Expected);
    }
}

// A frame is left alone when the screens together cover all of it, even across two, and also when
// it touches none.
TEST(WindowPlacementTest, AFramePartlyBeyondEveryScreenIsBroughtWholeIntoTheOneHoldingMostOfIt) {
    using Rect = WindowPlacement::Rect;
    const WindowPlacement::Screen small{{0, 0, 1100, 700}, 1, true};
    struct WholeCase {
        const char* Name;
        Rect Frame;
        std::vector<WindowPlacement::Screen> Screens;
        std::optional<Rect> Expected;
    };
    // The frame at 1500, 400 reaches down to 1100, below both screens. It covers 420 × 640 px of
    // the first and 680 × 584 px of the second, so it goes to the second: left edge at 1920, top
    // at 984 − 700 = 284. Past the right edge, 3200 − 500 gives 2700. A frame larger than its
    // screen, 1104 × 704 on 1100 × 700, is also shrunk.
    const std::vector<WholeCase> cases = {
        {"inside: stays", {100, 100, 1104, 704}, {FullHd}, std::nullopt},
        {"saved centred on 1280 × 800, opened on 1100 × 700", {89, 49, 1104, 704}, {small}, Rect{0, 0, 1100, 700}},
        {"past the second screen's right edge", {2900, 100, 500, 300}, {FullHd, RightScreen}, Rect{2700, 100, 500, 300}},
        {"across two screens side by side: stays", {1500, 100, 1100, 700}, {FullHd, RightScreen}, std::nullopt},
        {"across two screens, below the shorter: into the one holding most", {1500, 400, 1100, 700},
         {FullHd, RightScreen}, Rect{1920, 284, 1100, 700}},
        {"on no screen: left to the move onto the primary", {5000, 0, 800, 600}, {FullHd}, std::nullopt},
    };
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WindowPlacement::BringWholeInside(c.Frame, c.Screens), c.Expected);
    }
}

TEST(WindowPlacementTest, FitInsideMovesBackOrShrinksOnlyWhatLeavesTheArea) {
    using Rect = WindowPlacement::Rect;
    const Rect fullHd{0, 0, 1920, 1040};
    struct FitCase {
        const char* Name;
        Rect Window;
        Rect Area;
        Rect Expected;
    };
    // Each axis is handled on its own. 850 + 1100 = 1950 passes 1920 by 30, so x becomes 820; 370
    // + 700 = 1070 passes 1040 by 30, so y becomes 340. A side longer than the area takes the
    // area's length and starts at its edge. In the last case only x changes, since the height
    // already fits.
    const std::vector<FitCase> cases = {
        {"inside: unchanged", {30, 30, 1100, 700}, fullHd, {30, 30, 1100, 700}},
        {"30 px past the bottom right", {850, 370, 1100, 700}, fullHd, {820, 340, 1100, 700}},
        {"a full-screen window opened 30 px further", {30, 30, 1920, 1040}, fullHd, {0, 0, 1920, 1040}},
        {"larger than the area", {-10, 5, 2500, 1500}, fullHd, {0, 0, 1920, 1040}},
        {"left of a second screen's area", {1600, 10, 600, 400}, {1700, 0, 1280, 984}, {1700, 10, 600, 400}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WindowPlacement::FitInside(c.Window, c.Area), c.Expected);
    }
}

// The limits must be applied before the numbers become integers, because in C++ converting a
// double outside the integer's range, or a NaN, is undefined.
TEST(WindowPlacementTest, ASavedSizeStaysBetweenTheMinimumAndTheArea) {
    using Size = WindowPlacement::Size;
    // NaN compares false with every number, so plain less-than and greater-than checks would let
    // it through. It has to end as the minimum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Size minimum{560, 320};
    const WindowPlacement::Rect fullHd{0, 0, 1920, 1040};
    struct SizeCase {
        const char* Name;
        double Width, Height;
        WindowPlacement::Rect Area;
        Size Expected;
    };
    // When the area is smaller than the minimum, the minimum wins: 400 × 300 still gives 560 ×
    // 320. For the second screen only the area's size counts and not its offset, so 3000 becomes
    // 1280 and not 3200.
    const std::vector<SizeCase> cases = {
        {"within both", 820, 640, fullHd, {820, 640}},
        {"fractions are cut", 820.7, 640.2, fullHd, {820, 640}},
        {"below the minimum", 100, -5, fullHd, {560, 320}},
        {"huge", 1e300, 3e9, fullHd, {1920, 1040}},
        {"hugely negative", -1e300, -infinity, fullHd, {560, 320}},
        {"infinite", infinity, infinity, fullHd, {1920, 1040}},
        {"not a number", nan, nan, fullHd, {560, 320}},
        {"an area smaller than the minimum", 1000, 1000, {0, 0, 400, 300}, {560, 320}},
        {"the area of a second screen", 3000, 3000, {1920, 0, 1280, 984}, {1280, 984}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WindowPlacement::SavedSize(c.Width, c.Height, minimum, c.Area), c.Expected);
    }
}

}  // namespace window_placement_test
