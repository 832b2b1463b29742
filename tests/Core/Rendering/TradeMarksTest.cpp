/*
 * Checks how closed trades become marks on the chart, which mark the pointer finds, and what its
 * tooltip says. The fixture projects a fixed list of trades through one layout; the resulting
 * marks carry their trade and the pixels of its entry and exit, and the pointer lookup searches
 * those marks under the same kind of settings. The tooltip tests need no chart, only a trade and a
 * time zone, given or taken from the computer's clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Core/Brokers/Money.h"
#include "Core/Common/TimeZones.h"
#include "Core/Rendering/TradeMarks.h"
#include "Support/TestBars.h"

using namespace vc::core::rendering;
using vc::core::brokers::ClosedTrade;
using vc::core::indicators::TradesOnChartSettings;

namespace {

// Twenty five-minute candles opening at 0, 300, … with candles 10 to 19 in view: x of candle k is
// (k − 10) × 20 + 11; price 100 is row 0, four pixels a tick of 0.25.
class TradeMarksTest : public ::testing::Test {
protected:
    TradeMarksTest() : bars_(vc::test::FlatBars(20, 100)), projection_(bars_, Layout(), 300) {}

    static FootprintLayout Layout() {
        FootprintLayout layout;
        layout.StartIndex = 10;
        layout.EndIndex = 20;
        layout.ColumnPitch = 20;
        layout.LeftInset = 4;
        // The centre of a body lies 4 + 14 / 2 = 11 px into its column, the 11 in every x below.
        layout.BodyWidth = 14;
        layout.HighestTicks = 400;
        layout.RowHeight = 4;
        layout.TickSize = 0.25;
        layout.Width = 300;
        layout.AxisLeft = 222;
        return layout;
    }

    static ClosedTrade Trade(bool buy, bool real, double entryTime, double entryPrice, double exitTime, double exitPrice) {
        ClosedTrade t;
        t.Symbol = t.TradedSymbol = "MES";
        t.EntryTime = entryTime;
        t.EntryPrice = entryPrice;
        t.ExitTime = exitTime;
        t.ExitPrice = exitPrice;
        t.TickSize = 0.25;
        t.PointValue = 5;
        t.Quantity = 1;
        t.IsBuy = buy;
        t.IsReal = real;
        return t;
    }

    // 222 repeats the layout's AxisLeft as the plot's right edge: the entry at 6300 is candle slot
    // 21, x = 11 × 20 + 11 = 231, and is left out.
    std::vector<TradeMark> Lay(const TradesOnChartSettings& settings) const {
        return TradeMarks::Layout(trades_, settings, 222, projection_);
    }

    std::vector<vc::test::TestBar> bars_;
    // Has to stay declared after bars_: members are initialised in declaration order, and the
    // projection is built from the bars.
    OverlayProjection projection_;
    const std::vector<ClosedTrade> trades_ = {
        Trade(true, true, 3600, 99, 4500, 99.5),         // in view
        Trade(false, false, 600, 100, 900, 100),         // wholly before the visible time
        Trade(true, true, 1800, 99.25, 3300, 99.75),     // entered before the view
        Trade(false, false, 2400, 100, 2550, 100),       // visible time, but left of the plot
        Trade(true, true, 6300, 100, 6600, 100),         // right of the plot
        Trade(true, false, 3900, 99.9, 4200, 99.8),      // simulated, in view
    };
};

TEST_F(TradeMarksTest, LayoutPlacesTheTradesInViewAtTheCentreOfTheirRows) {
    const std::vector<TradeMark> marks = Lay(TradesOnChartSettings{});
    ASSERT_EQ(marks.size(), 3u);
    // Entry at 3600 is candle 12: x = 2 × 20 + 11 = 51. Price 99 is 396 ticks, four rows below
    // 400: y = 4 × 4 + 2 = 18, the middle of the row.
    EXPECT_EQ(marks[0], (TradeMark{trades_[0], 51, 18, 111, 10}));
    EXPECT_EQ(marks[1], (TradeMark{trades_[2], -69, 14, 31, 6}));  // an entry before the view: negative x
    EXPECT_EQ(marks[2], (TradeMark{trades_[5], 71, 2, 91, 6}));  // 99.9 and 99.8 snap to 100 and 99.75
    EXPECT_TRUE(TradeMarks::Layout({}, TradesOnChartSettings{}, 222, projection_).empty());
}

TEST_F(TradeMarksTest, TheOriginSwitchesLeaveTradesOut) {
    TradesOnChartSettings noPaper;
    noPaper.ShowPaper = false;
    // Of the three trades in view only the simulated one goes; its entry was at (71, 2), within
    // reach of the pointer tried below.
    const auto real = Lay(noPaper);
    ASSERT_EQ(real.size(), 2u);
    EXPECT_TRUE(real[0].Trade.IsReal && real[1].Trade.IsReal);
    // The simulated trade's entry no longer answers to the pointer.
    EXPECT_FALSE(TradeMarks::MarkAt(real, noPaper, 71, 4));
    TradesOnChartSettings noReal;
    noReal.ShowReal = false;
    const auto paper = Lay(noReal);
    ASSERT_EQ(paper.size(), 1u);
    EXPECT_EQ(paper[0].Trade, trades_[5]);
}

TEST(TradeMarks, MarkAtTakesTheLastMarkWithinThePointerRadius) {
    // Both trades enter at the same point, so the quantity tells which of the two marks was found.
    const ClosedTrade first{.Symbol = "ES", .Quantity = 1};
    const ClosedTrade second{.Symbol = "ES", .Quantity = 2};
    const std::vector<TradeMark> marks = {{first, 100, 100, 200, 150}, {second, 100, 100, 300, 50}};
    TradesOnChartSettings small;
    small.ArrowSize = 6;
    TradesOnChartSettings large;
    large.ArrowSize = 20;
    EXPECT_EQ(TradeMarks::PointerRadius(small), 6);
    EXPECT_EQ(TradeMarks::PointerRadius(large), 12);
    // Distance counts on each axis by itself, limit included: (106, 94) is 6 px off both ways and
    // still hits at radius 6, though about 8.5 px away in a straight line. At the shared entry the
    // later mark wins, hence quantity 2.
    const struct {
        const TradesOnChartSettings& Settings;
        double X, Y;
        int Quantity;  // 0: no mark
    } cases[] = {
        {small, 106, 94, 2},  {small, 106.5, 100, 0}, {large, 112, 88, 2},   {large, 100, 112.5, 0},
        {small, 200, 150, 1},  // the first trade's exit
        {small, 295, 55, 2},
    };
    for (const auto& c : cases) {
        const auto mark = TradeMarks::MarkAt(marks, c.Settings, c.X, c.Y);
        EXPECT_EQ(mark ? mark->Trade.Quantity : 0, c.Quantity) << c.X << "," << c.Y;
    }
    // A hidden exit no longer answers to the pointer, while the entry of the same trades still
    // does.
    TradesOnChartSettings noExit = small;
    noExit.ShowExit = false;
    EXPECT_FALSE(TradeMarks::MarkAt(marks, noExit, 200, 150));
    EXPECT_TRUE(TradeMarks::MarkAt(marks, noExit, 100, 100));
    EXPECT_FALSE(TradeMarks::MarkAt(std::vector<TradeMark>{}, small, 100, 100));
}

// The computer's clock set to Madrid while a test runs.
class MadridClock {
public:
    MadridClock() {
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* tz = std::getenv("TZ")) old_ = tz, had_ = true;
        ::setenv("TZ", "Europe/Madrid", 1);
        ::tzset();
    }
    // TZ belongs to the whole process, so it is put back for the tests that follow; tzset makes
    // the C library read it again.
    ~MadridClock() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string old_;
    // Tells a TZ that was unset from one set to an empty text, as the two are restored
    // differently.
    bool had_ = false;
};

TEST(TradeMarks, TooltipsGiveSidePricesTimesAndResult) {
    // Madrid moves its clocks from 02:00 to 03:00 at 01:00 UTC on 31 March 2024: a trade from
    // 00:59:30.75 UTC to 01:00:30 UTC.
    ClosedTrade buy{.Symbol = "MES", .TradedSymbol = "MESM4", .IsBuy = true, .Quantity = 1, .EntryTime = 1711846770.75,
                    .EntryPrice = 5000.25, .ExitTime = 1711846830, .ExitPrice = 5003.5, .TickSize = 0.25,
                    .PointValue = 5, .IsReal = true};
    // 3.25 points are 3.25 / 0.25 = 13 ticks, and 3.25 × 5 × 1 = $16.25. The entry still has UTC+1
    // and the exit already UTC+2, so one minute apart reads as 01:59:30 and 03:00:30; the fraction
    // of a second is dropped.
    const std::string expected = "Compra 1 MESM4 · REAL\n5000.25 → 5003.50\n31/03 01:59:30 → 03:00:30\n+13 ticks · +$16.25";
    EXPECT_EQ(TradeMarks::TooltipOf(buy, *vc::core::common::TimeZone::Find("Europe/Madrid")), expected);
    {
        // Without a zone argument the tooltip follows the computer's clock, so the same text is
        // expected only while this object lives.
        MadridClock clock;
        EXPECT_EQ(TradeMarks::TooltipOf(buy), expected);
    }
    ClosedTrade sell = buy;
    sell.IsBuy = false;
    sell.IsReal = false;
    sell.Quantity = 2;
    sell.EntryPrice = 1.234567;
    // A sale gains as the price falls: 0.25 is one tick whatever the quantity, but the money
    // counts both contracts, 0.25 × 5 × 2 = $2.50.
    sell.ExitPrice = 1.234567 - 0.25;
    EXPECT_EQ(TradeMarks::TooltipOf(sell, vc::core::common::TimeZone::Utc()),
              "Venta 2 MESM4 · Simulado\n1.23457 → 0.98457\n31/03 00:59:30 → 01:00:30\n+1 tick · +$2.50");
    // Times far outside the clock's range still give a text.
    sell.EntryTime = 1e300;
    sell.ExitTime = -1e300;
    EXPECT_FALSE(TradeMarks::TooltipOf(sell, vc::core::common::TimeZone::Utc()).empty());
}

}  // namespace
