/*
 * Posts data and resets through a ChartGroup, then reads each engine's own snapshot to see which
 * engines were reached. The tests keep shared pointers to the same engines the group holds, so
 * routing is checked on the engines and not on the group's word. Snapshots are taken with Flushed,
 * after the posts they are meant to show. Side timeframes are worked out from the main timeframe
 * passed to each call, unless a pane has a choice of its own, and the resets and sinks rely on
 * that same rule.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Core/Chart/ChartGroup.h"
#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/Candles.h"
#include "Support/EngineWaits.h"

namespace chart_group_test {

using namespace vc::core::chart;
using namespace vc::core::market;
using vc::core::common::OutOfRangeError;
using vc::test::Flushed;

namespace {

constexpr double T0 = 1718056800;  // a session open, 18:00 New York

std::shared_ptr<ChartEngine> Engine(const Timeframe& timeframe) {
    return std::make_shared<ChartEngine>(Instruments::Get("MES"), timeframe);
}

// Declaration order matters: Group's initializer copies Main, Side0 and Side1, so they must be
// constructed before it. Lower is not handed to the group here; a test that wants the inset sets
// it itself.
struct Window {
    std::shared_ptr<ChartEngine> Main = Engine(Timeframes::M5);
    std::shared_ptr<ChartEngine> Side0 = Engine(Timeframes::H1);
    std::shared_ptr<ChartEngine> Side1 = Engine(Timeframes::D1);
    std::shared_ptr<ChartEngine> Lower = Engine(Timeframes::M1);
    ChartGroup Group{Main, {Side0, Side1}};
};

TEST(ChartGroupTest, AllIsMainThenSidesThenTheInset) {
    Window w;
    // Comparing shared pointers checks identity, so these must be the very same engines in this
    // order, not just equal ones.
    EXPECT_EQ(w.Group.All(), (std::vector<std::shared_ptr<ChartEngine>>{w.Main, w.Side0, w.Side1}));
    w.Group.SetLowerTimeframeEngine(w.Lower);
    EXPECT_EQ(w.Group.All(), (std::vector<std::shared_ptr<ChartEngine>>{w.Main, w.Side0, w.Side1, w.Lower}));
    // A null engine takes the inset out of the list instead of leaving a null entry, so code
    // looping over All() can dereference each element.
    w.Group.SetLowerTimeframeEngine(nullptr);
    EXPECT_EQ(w.Group.All().size(), 3u);
}

TEST(ChartGroupTest, TradesQuotesGoEverywhereCandlesToTheMainEngineOnly) {
    Window w;
    w.Group.SetLowerTimeframeEngine(w.Lower);
    // These three candles sit at different five-minute opens before T0, and the trades below open
    // a fourth at T0. That gives the main engine 4 candles, while the others, which get trades
    // only, have 1.
    w.Group.PostHistory({vc::test::Candle(T0 - 600, {{20000, 1, 1}})});
    w.Group.PostRecordedCandles({vc::test::Candle(T0 - 300, {{20000, 1, 1}})});
    w.Group.PostMissingCandles({vc::test::Candle(T0 - 900, {{20000, 1, 1}})});
    w.Group.PostTick(Tick{T0, 5000, 2, std::nullopt, std::nullopt});
    // One second after the first trade, so both fall in the same candle on every timeframe used
    // here, and its volume is 2 + 3 = 5.
    w.Group.PostTicks(std::make_shared<const std::vector<Tick>>(std::vector<Tick>{{T0 + 1, 5000.25, 3, {}, {}}}));
    w.Group.PostQuote(5000, 5000.25);

    for (const auto& engine : w.Group.All()) {
        SCOPED_TRACE(std::string(engine->Latest()->Timeframe.Code));
        const auto s = Flushed(*engine);
        ASSERT_TRUE(s);
        const bool isMain = engine == w.Main;
        EXPECT_EQ(s->HistoryLoads, isMain ? 1 : 0);
        EXPECT_EQ(s->Candles.Count(), isMain ? 4 : 1);
        EXPECT_EQ(s->Candles[s->Candles.Count() - 1].TotalVolume(), 5);
        EXPECT_EQ(s->Bid, 5000);
        EXPECT_EQ(s->Ask, 5000.25);
        EXPECT_TRUE(engine->ReceivingLiveData());
    }
}

TEST(ChartGroupTest, SideTimeframesFollowTheMainOneUnlessChosen) {
    Window w;
    // Captures the window by reference, so each call sees the choices made up to that moment.
    auto codes = [&](const Timeframe& main) {
        std::vector<std::string_view> out;
        for (const Timeframe& tf : w.Group.SideTimeframesFor(main)) out.push_back(tf.Code);
        return out;
    };
    EXPECT_EQ(codes(Timeframes::M5), (std::vector<std::string_view>{"H1", "D1"}));
    w.Group.ChooseSideTimeframe(0, Timeframes::H4);
    EXPECT_TRUE(w.Group.IsSideTimeframeChosen(0));
    EXPECT_FALSE(w.Group.IsSideTimeframeChosen(1));
    EXPECT_EQ(codes(Timeframes::M5), (std::vector<std::string_view>{"H4", "D1"}));
    EXPECT_EQ(w.Group.SideTimeframe(0, Timeframes::M5), Timeframes::H4);
    // An empty choice hands the pane back to the rule, so with M5 as main it shows H1 again
    // instead of keeping H4.
    w.Group.ChooseSideTimeframe(0, std::nullopt);
    EXPECT_FALSE(w.Group.IsSideTimeframeChosen(0));
    EXPECT_EQ(w.Group.SideTimeframe(0, Timeframes::M5), Timeframes::H1);
}

TEST(ChartGroupTest, SideSinksCarryTheChosenDaysAndReachTheirEngine) {
    Window w;
    struct Case {
        int Days;
        int Expected;
    };
    // Days outside the accepted range are not an error and are not clamped: 0 and 4000 both give
    // the timeframe's default, while 30 and 3650 are kept as given.
    for (const Case c : {Case{0, Timeframes::D1.DefaultHistoryDays}, Case{4000, Timeframes::D1.DefaultHistoryDays},
                         Case{30, 30}, Case{3650, 3650}}) {
        w.Group.SetSideHistoryDays(1, c.Days);
        const auto sinks = w.Group.SideHistorySinks(Timeframes::M5);
        ASSERT_EQ(sinks.size(), 2u);
        EXPECT_EQ(sinks[1].Timeframe, Timeframes::D1);
        EXPECT_EQ(sinks[1].HistoryDays, c.Expected) << c.Days;
        // The days are stored per pane, so setting pane 1 leaves pane 0 on its own default.
        EXPECT_EQ(sinks[0].HistoryDays, Timeframes::H1.DefaultHistoryDays);
    }

    // Each sink is tied to one pane: the first history sink loads Side0, and the second recorded
    // sink below adds a candle to Side1. The main engine must stay empty throughout.
    w.Group.SideHistorySinks(Timeframes::M5)[0].Sink({vc::test::Candle(T0 - 3600, {{20000, 1, 1}})});
    const auto recorded = w.Group.SideRecordedSinks(Timeframes::M5);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].Timeframe, Timeframes::H1);
    recorded[1].Sink({vc::test::Candle(T0, {{20000, 1, 1}})});
    EXPECT_EQ(Flushed(*w.Side0)->HistoryLoads, 1);
    EXPECT_EQ(Flushed(*w.Side1)->Candles.Count(), 1);
    EXPECT_EQ(Flushed(*w.Main)->Candles.Count(), 0);
}

TEST(ChartGroupTest, ResetMovesEveryPaneAndTheInsetWhenItHasATimeframe) {
    Window w;
    w.Group.SetLowerTimeframeEngine(w.Lower);
    const Instrument mnq = Instruments::Get("MNQ");
    // With M1 as main the rule gives M15 and H4, so both side panes change timeframe as well as
    // instrument.
    w.Group.Reset(mnq, Timeframes::M1);
    EXPECT_EQ(Flushed(*w.Main)->Timeframe, Timeframes::M1);
    EXPECT_EQ(Flushed(*w.Side0)->Timeframe, Timeframes::M15);
    EXPECT_EQ(Flushed(*w.Side1)->Timeframe, Timeframes::H4);
    const auto lower = Flushed(*w.Lower);
    EXPECT_EQ(lower->Instrument.Symbol, "MES");  // a one-minute chart has no lower timeframe
    EXPECT_EQ(lower->Timeframe, Timeframes::M1);

    // The rule would give D1 beside an H1 main chart, so finding W1 after the reset shows that a
    // chosen timeframe outlives it. The inset now has a lower timeframe, M15, and moves to the new
    // instrument too.
    w.Group.ChooseSideTimeframe(1, Timeframes::W1);
    w.Group.Reset(mnq, Timeframes::H1);
    EXPECT_EQ(Flushed(*w.Side1)->Timeframe, Timeframes::W1);
    const auto moved = Flushed(*w.Lower);
    EXPECT_EQ(moved->Instrument.Symbol, "MNQ");
    EXPECT_EQ(moved->Timeframe, Timeframes::M15);
}

// The main chart starts over on given candles through the group; each side pane through its sink,
// on its own timeframe; the inset is left as it is.
TEST(ChartGroupTest, ResetWithHistoryMovesTheMainChartAndEachSinkItsPane) {
    Window w;
    w.Group.SetLowerTimeframeEngine(w.Lower);
    const Instrument mnq = Instruments::Get("MNQ");
    w.Group.ResetWithHistory(mnq, Timeframes::M15, {vc::test::Candle(T0, {{20000, 1, 1}})});
    const auto main = Flushed(*w.Main);
    EXPECT_EQ(main->Instrument.Symbol, "MNQ");
    EXPECT_EQ(main->Timeframe, Timeframes::M15);
    EXPECT_EQ(main->Candles.Count(), 1);
    // Only the main engine was restarted, so the other three still carry the old instrument until
    // their own sinks are used.
    for (const auto& engine : {w.Side0, w.Side1, w.Lower}) EXPECT_EQ(Flushed(*engine)->Instrument.Symbol, "MES");

    w.Group.ChooseSideTimeframe(1, Timeframes::W1);
    const auto sinks = w.Group.SideHistorySinks(Timeframes::M15);
    // The candles are 604800 seconds, one week, apart, so they stay two separate candles on W1.
    // Replace takes the instrument as well as the candles, which is how this pane changes to MNQ
    // while Side0 stays on MES.
    sinks[1].Replace(mnq, {vc::test::Candle(T0 - 604800, {{20000, 1, 1}}), vc::test::Candle(T0, {{20000, 1, 1}})});
    const auto side = Flushed(*w.Side1);
    EXPECT_EQ(side->Instrument.Symbol, "MNQ");
    EXPECT_EQ(side->Timeframe, Timeframes::W1);
    EXPECT_EQ(side->Candles.Count(), 2);
    EXPECT_EQ(Flushed(*w.Side0)->Instrument.Symbol, "MES");
}

TEST(ChartGroupTest, SideIndicesOutsideThePanesFail) {
    Window w;
    // With two panes the valid indices are 0 and 1, so these are the nearest bad values on either
    // side. Both setters and getters must refuse them.
    for (int bad : {2, -1}) {
        EXPECT_THROW(w.Group.SetSideHistoryDays(bad, 10), OutOfRangeError);
        EXPECT_THROW(w.Group.ChooseSideTimeframe(bad, Timeframes::H4), OutOfRangeError);
        EXPECT_THROW(w.Group.IsSideTimeframeChosen(bad), OutOfRangeError);
        EXPECT_THROW(w.Group.SideTimeframe(bad, Timeframes::M5), OutOfRangeError);
    }
    // A group needs more than one side pane; the constructor reports a wrong count with a
    // different error type from the one used for a bad index.
    EXPECT_THROW(ChartGroup(w.Main, {w.Side0}), vc::core::common::ArgumentOutOfRangeError);
}

}  // namespace

}  // namespace chart_group_test
