/*
 * Follows break-and-pullback setups through short candle series and checks both the results and
 * the drawing made from them. Candles turns high, low and close triples into candles, Setups runs
 * the indicator on them, and BuildOverlay turns the results into lines and markers. Most cases are
 * prefixes or altered copies of one bullish series, so a setup can be observed at each stage as
 * bars are added. Times are bar numbers times 60, which lets an expected time be read back as a
 * bar.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Core/Indicators/Structure/BosPullbackIndicator.h"

using namespace vc::core::indicators;
using vc::core::market::FootprintCandle;

namespace {

struct Hlc {
    double High, Low, Close;
};

// One-minute candles on a 0.25 grid, each opening at the previous close.
std::vector<FootprintCandle> Candles(const std::vector<Hlc>& bars) {
    std::vector<FootprintCandle> candles;
    // The first candle has no previous close and opens at its own; the check avoids reading the
    // front of an empty list.
    double open = bars.empty() ? 0 : bars.front().Close;
    for (const Hlc& b : bars) {
        // The size is read before the candle is added, so bar 5 opens at 300.
        candles.emplace_back(60.0 * static_cast<double>(candles.size()), open, b.High, b.Low, b.Close, 0.25);
        open = b.Close;
    }
    return candles;
}

// With one bar on each side, a swing is known one bar after it forms. Two untouched bars are few
// enough for the three in the Bullish series.
BosPullbackSettings Settings() {
    BosPullbackSettings s;
    s.LeftBars = 1;
    s.RightBars = 1;
    s.MinUntouchedBars = 2;
    return s;
}

std::vector<BosSetupResult> Setups(const std::vector<Hlc>& bars, const BosPullbackSettings& settings = Settings()) {
    return BosPullbackIndicator::Compute(Candles(bars), settings, 0.25);
}

// A swing high of 102 at bar 1; bar 4 closes above it (a bullish setup, target 104); bar 5 makes the
// extreme 106, which stands from bar 6; bar 8 touches 102 after three bars away from it; bar 10
// closes above 106.
const std::vector<Hlc> Bullish = {{100, 98, 99},       {102, 99, 101},    {101, 99, 100},   {101, 99.5, 100.5},
                                  {104, 100, 103.5},   {106, 103, 105.5}, {105.5, 104, 104.5}, {105, 103.5, 104},
                                  {104, 101.75, 102.5}, {105, 102.5, 104.5}, {107, 104.5, 106.5}};

// The list is taken by value, so cutting it leaves Bullish whole. A count above the list's length
// would append candles of zeros.
std::vector<Hlc> First(std::size_t count, std::vector<Hlc> bars = Bullish) {
    bars.resize(count);
    return bars;
}

// The last field moves with the stage: 420 is the newest bar while developing, 480 the touch at
// bar 8, and 600 the confirming close at bar 10. The pullback time has no value until the touch.
TEST(BosPullbackTest, ASetupGoesFromDevelopingToPullbackToConfirmed) {
    const auto developing = Setups(First(8));
    ASSERT_EQ(developing.size(), 1u);
    EXPECT_EQ(developing[0], (BosSetupResult{1, BosStatus::Developing, 102, 60, 106, 300, std::nullopt, 420}));

    const auto pullback = Setups(First(9));
    ASSERT_EQ(pullback.size(), 1u);
    EXPECT_EQ(pullback[0], (BosSetupResult{1, BosStatus::Pullback, 102, 60, 106, 300, 480.0, 480}));

    const auto confirmed = Setups(Bullish);
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0], (BosSetupResult{1, BosStatus::Confirmed, 102, 60, 106, 300, 480.0, 600}));

    const Overlay overlay = BosPullbackIndicator::BuildOverlay(confirmed, Settings());
    // The reference line is dashed and stops at the pullback, 480; the extreme's line is solid and
    // runs to the confirmation, 600.
    EXPECT_EQ(overlay.Segments(), (std::vector<Segment>{{60, 102, 480, 102, "#7CFC00", 2, true, ""},
                                                        {300, 106, 600, 106, "#7CFC00", 2, false, ""}}));
    EXPECT_EQ(overlay.Markers(), (std::vector<Marker>{{60, 102, "label", "#7CFC00", "Valid Pullback", 1, 5, 0, 0},
                                                      {480, 102, "circle", "#7CFC00", "", 1, 5, 0, 0},
                                                      {300, 106, "check", "#7CFC00", "✓", 1, 5, 0, 0}}));
}

// The close decides and not the low: with a reference of 102, a close of 101 is four ticks below
// and keeps the setup, although the low of 100.75 went further.
TEST(BosPullbackTest, SetupsThatAreAbandonedDroppedOrCancelledLeaveTheResult) {
    auto justWithin = First(9);
    justWithin[8] = {104, 100.75, 101};  // closes 4 ticks below the reference
    auto tooFar = First(9);
    tooFar[8] = {104, 100.5, 100.75};  // 5 ticks below
    BosPullbackSettings impatient = Settings();
    // The nine bars end at bar 8, four bars after the break at bar 4, which exceeds three.
    impatient.MaxWaitBars = 3;
    // A swing low of 103.5 at bar 7 (the one of bar 2 has left the look-back); bar 9 closes below it:
    // a bearish setup replaces the bullish one.
    BosPullbackSettings shortLookback = Settings();
    shortLookback.LookbackBars = 5;
    auto reversal = First(7);
    reversal.push_back({105, 103.5, 104});
    reversal.push_back({105, 104, 104.5});
    // The low of 102.5 stays above the bullish reference of 102, so the first setup ends through
    // the bearish break and not through a pullback of its own.
    reversal.push_back({104.5, 102.5, 103});

    struct Case {
        const char* Name;
        std::vector<Hlc> Bars;
        BosPullbackSettings Settings;
        // 1 is a bullish setup and -1 a bearish one; an empty list means that no setup is left.
        std::vector<int> Directions;
    };
    const Case cases[] = {
        {"a close just within the touch tolerance", justWithin, Settings(), {1}},
        {"a close beyond it abandons the setup", tooFar, Settings(), {}},
        {"waiting longer than MaxWaitBars abandons it", First(9), impatient, {}},
        {"a bearish setup cancels the bullish one", reversal, shortLookback, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<int> directions;
        for (const BosSetupResult& r : Setups(c.Bars, c.Settings)) directions.push_back(r.Direction);
        EXPECT_EQ(directions, c.Directions);
    }
}

TEST(BosPullbackTest, ASetupWhoseReferenceIsRetiredIsDropped) {
    // Y breaks the swing high 110 at bar 3 and pulls back at bar 4; swing 110 leaves the look-back;
    // Z breaks the swing 109.75 at bar 10, its target 110 is confirmed at bar 12 and retires 110,
    // Y's reference.
    BosPullbackSettings settings = Settings();
    settings.LookbackBars = 5;
    // Y pulls back on the bar right after its break, so no untouched bars may be required. The
    // target of Z, 110, is a single tick above its reference of 109.75, hence the zero minimum
    // extension below.
    settings.MinUntouchedBars = 0;
    settings.MinExtensionTicks = 0;
    const std::vector<Hlc> bars = {{108, 107, 107.5}, {110, 107.5, 109},   {109.5, 108, 109},  {111.5, 109, 111},
                                   {111, 110, 110.5}, {110.5, 109.25, 109.5}, {110, 109, 109.25}, {109.75, 109, 109.5},
                                   {109.75, 109.25, 109.5}, {109.5, 109, 109.25}, {110, 109.5, 110}, {110, 109.5, 109.75},
                                   {110.5, 109.75, 110.25}};
    // Leaves out bar 12 alone, so the two runs differ only by the bar that confirms Z.
    std::vector<Hlc> beforeRetiring(bars.begin(), bars.end() - 1);
    const auto before = BosPullbackIndicator::Compute(Candles(beforeRetiring), settings, 0.25);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].Reference, 110);
    EXPECT_EQ(before[1].Reference, 109.75);
    const auto after = BosPullbackIndicator::Compute(Candles(bars), settings, 0.25);
    ASSERT_EQ(after.size(), 1u);
    // Only Z is left: swing at bar 8, extreme at bar 10, touch at bar 11 and confirmation at bar
    // 12. Y had already pulled back but goes with its reference.
    EXPECT_EQ(after[0], (BosSetupResult{1, BosStatus::Confirmed, 109.75, 480, 110, 600, 660.0, 720}));
}

TEST(BosPullbackTest, DevelopingLinesFollowTheSwitchButPullbackMarkersDoNot) {
    const auto pullback = Setups(First(9));
    BosPullbackSettings hidden = Settings();
    hidden.ShowDeveloping = false;
    const Overlay overlay = BosPullbackIndicator::BuildOverlay(pullback, hidden);
    EXPECT_TRUE(overlay.Segments().empty());
    EXPECT_EQ(overlay.Markers().size(), 2u);  // label and circle
    // Before the touch the reference line is grey and solid and reaches the newest bar at 420; the
    // marks wait for the pullback.
    const Overlay developing = BosPullbackIndicator::BuildOverlay(Setups(First(8)), Settings());
    EXPECT_EQ(developing.Segments(), (std::vector<Segment>{{60, 102, 420, 102, "#EAEAEA", 2, false, ""},
                                                           {300, 106, 420, 106, "#7CFC00", 2, false, ""}}));
    EXPECT_TRUE(developing.Markers().empty());
    EXPECT_TRUE(Setups({}).empty());
}

}  // namespace
