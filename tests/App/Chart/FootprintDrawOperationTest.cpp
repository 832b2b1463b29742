/*
 * Checks when two draw operations count as equal, which decides whether a frame needs painting
 * again. A table gives each case two changes, applied to two copies of one base operation, and the
 * expected answer. The cases separate three kinds of member: those ignored because they do not
 * alter the picture, those compared by value, and shared lists or snapshots compared by identity.
 * Trading lines stand apart, since a frame that has them equals no other.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/Chart/FootprintDrawOperation.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"

using vc::app::chart::FootprintDrawOperation;
using vc::core::chart::ChartSnapshot;

namespace footprint_draw_operation_test {

using Change = std::function<void(FootprintDrawOperation&)>;

// One row of the table. The changes work on operations that start out identical, so an unequal
// answer comes from the named difference alone; Name is printed when a check fails.
struct Case {
    std::string Name;
    Change First;   // applied to the first operation
    Change Second;  // applied to the second
    bool Equal;
};

TEST(FootprintDrawOperationTest, EqualityComparesWhatIsPaintedAndNeverFramesWithTradingLines) {
    const auto snapshot = std::make_shared<const ChartSnapshot>(
        ChartSnapshot::EmptyFor(vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5));
    // One default element, so that a copy of the list has equal content at another address. The
    // cases below show that only the same list object counts as equal.
    const auto macro = std::make_shared<const std::vector<vc::core::macro::MacroLine>>(1);
    // Left empty on purpose for the cases: having a trading overlay is enough to make two
    // operations unequal, whatever the list holds and even if both share it.
    const auto lines = std::make_shared<const std::vector<vc::core::brokers::TradingLine>>();
    // Leaves its operation at the base state, for cases where only one side differs.
    const Change none = [](FootprintDrawOperation&) {};

    // Optional members such as the crosshair, the trades overlay and the settings are equal when
    // both are set to equal values, and unequal when only one is set. A copied snapshot is unequal
    // despite its content, so a newly published one is painted without comparing candles.
    const std::vector<Case> cases = {
        {"identical", none, none, true},
        {"bounds, recorder and origin differ", none,
         [](FootprintDrawOperation& o) {
             // Where the frame goes, who records its render time and where it came from do not
             // change what is painted, so all three may differ at once.
             o.Bounds = QRectF(5, 5, 300, 200);
             o.RenderTimes = [](double) {};
             o.Origin = 7;
         },
         true},
        {"another snapshot object with the same content", none,
         [&](FootprintDrawOperation& o) { o.Snapshot = std::make_shared<const ChartSnapshot>(*snapshot); }, false},
        {"layout", none, [](FootprintDrawOperation& o) { o.Layout.RowHeight = 9; }, false},
        {"crosshair on one only", none, [](FootprintDrawOperation& o) { o.Crosshair.emplace(); }, false},
        {"equal crosshairs", [](FootprintDrawOperation& o) { o.Crosshair.emplace(); },
         [](FootprintDrawOperation& o) { o.Crosshair.emplace(); }, true},
        {"pending range", none, [](FootprintDrawOperation& o) { o.PendingRange.emplace(); }, false},
        {"trading lines on both, the same list", [&](FootprintDrawOperation& o) { o.Trading = {lines}; },
         [&](FootprintDrawOperation& o) { o.Trading = {lines}; }, false},
        {"trading lines on one", none, [&](FootprintDrawOperation& o) { o.Trading = {lines}; }, false},
        {"the same macro-event list", [&](FootprintDrawOperation& o) { o.MacroEvents = macro; },
         [&](FootprintDrawOperation& o) { o.MacroEvents = macro; }, true},
        {"equal macro events in another list", [&](FootprintDrawOperation& o) { o.MacroEvents = macro; },
         [&](FootprintDrawOperation& o) { o.MacroEvents = std::make_shared<const std::vector<vc::core::macro::MacroLine>>(*macro); },
         false},
        {"equal trades overlays", [](FootprintDrawOperation& o) { o.Trades.emplace(); },
         [](FootprintDrawOperation& o) { o.Trades.emplace(); }, true},
        {"trades overlay on one", none, [](FootprintDrawOperation& o) { o.Trades.emplace(); }, false},
        {"equal candle-range settings", [](FootprintDrawOperation& o) { o.Crt.emplace(); },
         [](FootprintDrawOperation& o) { o.Crt.emplace(); }, true},
        {"candle-range settings differ", [](FootprintDrawOperation& o) { o.Crt.emplace(); },
         [](FootprintDrawOperation& o) { o.Crt.emplace().ShowStats = false; }, false},
        {"equal bar-timer settings", [](FootprintDrawOperation& o) { o.BarTimer.emplace(); },
         [](FootprintDrawOperation& o) { o.BarTimer.emplace(); }, true},
        {"bar-timer settings differ", [](FootprintDrawOperation& o) { o.BarTimer.emplace(); },
         [](FootprintDrawOperation& o) { o.BarTimer.emplace().BottomInset = 152; }, false},
        {"bar timer on one", none, [](FootprintDrawOperation& o) { o.BarTimer.emplace(); }, false},
        {"candle-range statistics differ",
         [](FootprintDrawOperation& o) { o.CrtStatistics = vc::core::rendering::CrtStatsHud{{"CRT por ticks"}, {}}; },
         [](FootprintDrawOperation& o) { o.CrtStatistics = vc::core::rendering::CrtStatsHud{{"CRT por ticks"}, true}; },
         false},
        {"not live", none, [](FootprintDrawOperation& o) { o.NotLive = true; }, false},
        {"chart style", none, [](FootprintDrawOperation& o) { o.ChartStyle = 2; }, false},
        {"footprint mode", none, [](FootprintDrawOperation& o) { o.FootprintMode = false; }, false},
        {"candle point of control", none, [](FootprintDrawOperation& o) { o.CandlePointOfControl = true; }, false},
        {"amounts hidden", none, [](FootprintDrawOperation& o) { o.AmountsHidden = true; }, false},
    };
    for (const Case& c : cases) {
        FootprintDrawOperation a;
        a.Snapshot = snapshot;
        a.Bounds = QRectF(0, 0, 400, 300);
        // Copied before either change is applied, so both sides hold the same snapshot pointer;
        // two separately made snapshots would be unequal in every case.
        FootprintDrawOperation b = a;
        c.First(a);
        c.Second(b);
        EXPECT_EQ(a.Equals(b), c.Equal) << c.Name;
        // Asked from both sides, because a comparison that looks at an optional member of only one
        // operation could give different answers depending on the order.
        EXPECT_EQ(b.Equals(a), c.Equal) << c.Name << " (reversed)";
    }
}

}  // namespace footprint_draw_operation_test
