/*
 * Checks when the chart engine computes indicator overlays, when it reuses them, and what it does
 * when a computation fails. Probe indicators are handed to the engine in its own map while the
 * fixture keeps pointers to them, so a test can post a change, flush, and read how often each
 * probe was called. Reuse shows in two ways: the call counter stands still, and the overlay equals
 * the one in the previous snapshot. The last tests leave the probes aside for candle-range
 * patterns and for publish stages that throw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Chart/ChartEngine.h"
#include "Core/Common/AppLog.h"
#include "Core/Indicators/Framework/IndicatorMap.h"
#include "Core/Indicators/Framework/TypedIndicator.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/Candles.h"
#include "Support/EngineWaits.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using namespace vc::core::chart;
using namespace vc::core::market;
using namespace vc::core::indicators;
using vc::test::Flushed;

namespace {

constexpr double T0 = 1718056800;  // a session open, 18:00 New York

struct ProbeSettings {
    static constexpr std::string_view TypeName = "ProbeSettings";
    // The probe does not read this value; it exists so that two selections can have settings that
    // compare unequal.
    int Period = 14;
    bool operator==(const ProbeSettings&) const = default;
};

// An indicator that counts its calls, returns a new overlay per call (so that a reused result is
// recognisable by identity) and fails on request.
using Refresh = vc::core::indicators::LiveRefresh;

class ProbeIndicator final : public TypedIndicator<ProbeSettings> {
public:
    ProbeIndicator(std::string key, bool hasLivePart = false, Refresh refresh = Refresh::EveryPublish)
        : key_(std::move(key)), hasLivePart_(hasLivePart), refresh_(refresh) {}

    std::string_view Key() const override { return key_; }
    std::string_view Title() const override { return "Sonda"; }
    bool HasLivePart() const override { return hasLivePart_; }
    Refresh LiveRefresh() const override { return refresh_; }

    Overlay ComputeClosed(const IndicatorInput&, const ProbeSettings&) const override {
        // Counted before the throw, so a failed attempt shows in the counter as well.
        ++ClosedCalls;
        if (FailClosed) throw std::runtime_error("sonda rota");
        return Fresh();
    }
    Overlay ComputeLive(const IndicatorInput&, const ProbeSettings&) const override {
        ++LiveCalls;
        return Fresh();
    }

    // The compute methods are const, hence mutable; the counters and the switch are atomic because
    // the engine's worker and the test thread both use them.
    mutable std::atomic<int> ClosedCalls{0};
    mutable std::atomic<int> LiveCalls{0};
    std::atomic<bool> FailClosed{false};

private:
    static Overlay Fresh() {
        // One default segment makes the overlay non-empty. A separate list per call lets two
        // results with the same contents compare unequal, which is how a recomputation is told
        // from a reuse.
        return Overlay(std::make_shared<const std::vector<Segment>>(1), nullptr, nullptr, nullptr);
    }
    std::string key_;
    bool hasLivePart_;
    Refresh refresh_;
};

// Two selections of one key need an id to tell them apart, as with \"probe\" and \"probe#2\"
// below; a single one can go without.
IndicatorSelection Select(std::string key, int period = 14, std::optional<std::string> id = std::nullopt) {
    return IndicatorSelection{std::move(key), IndicatorSettings(ProbeSettings{period}), std::move(id)};
}

ChartIndicators Showing(std::vector<IndicatorSelection> selections) {
    return ChartIndicators{.Selections = std::move(selections)};
}

Tick Trade(double time, double price) { return Tick{time, price, 1, std::nullopt, std::nullopt}; }

class ChartEngineOverlaysTest : public testing::Test {
protected:
    ChartEngineOverlaysTest() {
        engine.IndicatorFailed.connect([this](const std::string& key, std::exception_ptr) {
            std::lock_guard lock(failuresMutex);
            failures.push_back(key);
        });
    }

    std::vector<std::string> Failures() {
        std::lock_guard lock(failuresMutex);
        return failures;
    }

    std::shared_ptr<ProbeIndicator> closedOnly = std::make_shared<ProbeIndicator>("probe");
    std::shared_ptr<ProbeIndicator> broken = std::make_shared<ProbeIndicator>("broken");
    // Has a live part that is to be recomputed when the forming candle's range changes, in
    // contrast to everyLive, which keeps the default rule of a refresh on every publish.
    std::shared_ptr<ProbeIndicator> rangeLive =
        std::make_shared<ProbeIndicator>("range_live", true, Refresh::WhenLiveRangeChanges);
    std::shared_ptr<ProbeIndicator> everyLive = std::make_shared<ProbeIndicator>("every_live", true);
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    // Declared last, so it is built after the probes it is given and destroyed before the failure
    // list and the mutex that its signal handler uses.
    ChartEngine engine{Instruments::Get("MES"), Timeframes::M5, ChartEngine::DefaultPublishIntervalMs,
                       std::make_shared<const IndicatorMap>(
                           std::vector<IndicatorMap::Entry>{closedOnly, broken, rangeLive, everyLive})};
};

// Covers three ways to have nothing to compute: a selection without candles, indicators left at
// their defaults, and a selection list that is present but empty. The call counter at the end
// shows that the probe was not even tried, rather than tried and dropped.
TEST_F(ChartEngineOverlaysTest, NothingIsComputedWithoutSelectionsOrCandles) {
    engine.SetIndicators(Showing({Select("probe")}));
    EXPECT_TRUE(Flushed(engine)->Overlays->empty());  // no candles yet
    engine.PostTick(Trade(T0, 5000));
    engine.SetIndicators(ChartIndicators{});
    EXPECT_TRUE(Flushed(engine)->Overlays->empty());
    engine.SetIndicators(Showing({}));
    EXPECT_TRUE(Flushed(engine)->Overlays->empty());
    EXPECT_EQ(closedOnly->ClosedCalls, 0);
}

TEST_F(ChartEngineOverlaysTest, UnknownKeyYieldsNoEntry) {
    engine.PostTick(Trade(T0, 5000));
    engine.SetIndicators(Showing({Select("missing"), Select("probe")}));
    const auto s = Flushed(engine);
    ASSERT_EQ(s->Overlays->size(), 1u);
    EXPECT_EQ((*s->Overlays)[0].Key, "probe");
    EXPECT_TRUE(Failures().empty());
}

// Two instances of one indicator, with periods 14 and 50, are cached separately, so whatever
// affects both costs two calls and a change to one instance's settings costs one.
TEST_F(ChartEngineOverlaysTest, ClosedPartIsReusedUntilItsStampChanges) {
    engine.PostTick(Trade(T0, 5000));
    engine.SetIndicators(Showing({Select("probe"), Select("probe", 50, "probe#2")}));
    const auto first = Flushed(engine);
    ASSERT_EQ(first->Overlays->size(), 2u);
    EXPECT_EQ((*first->Overlays)[0].Key, "probe");
    EXPECT_EQ((*first->Overlays)[1].Key, "probe");
    EXPECT_FALSE((*first->Overlays)[0].Closed == (*first->Overlays)[1].Closed);  // cached apart
    EXPECT_EQ(closedOnly->ClosedCalls, 2);
    EXPECT_TRUE((*first->Overlays)[0].Live.IsEmpty());

    struct Step {
        const char* Name;
        std::function<void()> Change;
        // The running total after the step, not the number of calls the step adds.
        int Calls;
    };
    // The steps build on each other and must stay in this order. The total starts at 2 and holds
    // through the first three; the new candle and the rewritten history each recompute both
    // instances (4, then 6). Changing period 50 to 51 recomputes one (7). Removing that instance
    // costs nothing, but bringing it back with the same 51 costs a call (8), so its result was not
    // kept while it was deselected.
    const Step steps[] = {
        {"a trade in the forming candle", [&] { engine.PostTick(Trade(T0 + 10, 5001)); }, 2},
        {"a quote", [&] { engine.PostQuote(5000, 5000.25); }, 2},
        {"equal settings", [&] { engine.SetIndicators(Showing({Select("probe"), Select("probe", 50, "probe#2")})); }, 2},
        {"a candle closes", [&] { engine.PostTick(Trade(T0 + 300, 5001)); }, 4},
        {"history rewritten", [&] { engine.PostRecordedCandles({vc::test::Candle(T0 - 300, {{20000, 1, 1}})}); }, 6},
        {"one instance's settings", [&] { engine.SetIndicators(Showing({Select("probe"), Select("probe", 51, "probe#2")})); }, 7},
        {"the instance removed", [&] { engine.SetIndicators(Showing({Select("probe")})); }, 7},
        {"the instance back", [&] { engine.SetIndicators(Showing({Select("probe"), Select("probe", 51, "probe#2")})); }, 8},
    };
    auto previous = first;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Change();
        const auto s = Flushed(engine);
        ASSERT_TRUE(s);
        EXPECT_EQ(closedOnly->ClosedCalls, step.Calls);
        // While the total is still 2 nothing was recomputed, so the overlays must equal those of
        // the step before. Later steps replace them.
        if (closedOnly->ClosedCalls == 2) {
            EXPECT_EQ(*s->Overlays, *previous->Overlays);
        }
        previous = s;
    }
}

// A failure is remembered like a result: it is not retried until the stamp changes. The failing
// indicator keeps its place in the list with an empty closed part, and the healthy one after it is
// still computed.
TEST_F(ChartEngineOverlaysTest, FailingIndicatorIsReportedOncePerStampAndStaysSelected) {
    broken->FailClosed = true;
    engine.SetIndicators(Showing({Select("broken"), Select("probe")}));
    engine.PostTick(Trade(T0, 5000));
    const auto first = Flushed(engine);
    ASSERT_EQ(first->Overlays->size(), 2u);
    EXPECT_TRUE((*first->Overlays)[0].Closed.IsEmpty());
    EXPECT_FALSE((*first->Overlays)[1].Closed.IsEmpty());
    EXPECT_EQ(Failures(), (std::vector<std::string>{"broken"}));

    // The same candle is still forming, so the closed part has the same stamp: no second attempt
    // and no second report.
    engine.PostTick(Trade(T0 + 10, 5001));
    ASSERT_EQ(Flushed(engine)->Overlays->size(), 2u);
    EXPECT_EQ(broken->ClosedCalls, 1);
    EXPECT_EQ(Failures().size(), 1u);

    // Five minutes on, the first candle closes. The new stamp brings one more attempt, and with it
    // one more report.
    engine.PostTick(Trade(T0 + 300, 5001));
    ASSERT_EQ(Flushed(engine)->Overlays->size(), 2u);
    EXPECT_EQ(broken->ClosedCalls, 2);
    EXPECT_EQ(Failures(), (std::vector<std::string>{"broken", "broken"}));

    // Clearing the switch has no effect by itself; the trade that closes another candle is what
    // makes the engine try again.
    broken->FailClosed = false;
    engine.PostTick(Trade(T0 + 600, 5001));
    EXPECT_FALSE((*Flushed(engine)->Overlays)[0].Closed.IsEmpty());
}

TEST_F(ChartEngineOverlaysTest, LivePartsFollowTheirRefreshRule) {
    engine.SetIndicators(Showing({Select("range_live"), Select("every_live")}));
    // Two trades before the first flush give the candle a range of 5000 to 5001, so that 5000.5
    // can later move the close without touching either extreme.
    engine.PostTick(Trade(T0, 5000));
    engine.PostTick(Trade(T0 + 1, 5001));
    const auto first = Flushed(engine);
    EXPECT_EQ(rangeLive->LiveCalls, 1);
    EXPECT_EQ(everyLive->LiveCalls, 1);

    engine.PostTick(Trade(T0 + 2, 5000.5));  // moves only the close
    const auto second = Flushed(engine);
    EXPECT_EQ(rangeLive->LiveCalls, 1);
    EXPECT_EQ((*second->Overlays)[0].Live, (*first->Overlays)[0].Live);
    EXPECT_EQ(everyLive->LiveCalls, 2);

    engine.PostTick(Trade(T0 + 3, 5001.25));  // a new high
    Flushed(engine);
    EXPECT_EQ(rangeLive->LiveCalls, 2);
    engine.PostTick(Trade(T0 + 300, 5001.25));  // a new candle, same high and low as the last one's close
    Flushed(engine);
    EXPECT_EQ(rangeLive->LiveCalls, 3);
    // New settings outdate the live part too, though no trade arrived. The other probe has by now
    // been called once for each of the five flushes.
    engine.SetIndicators(Showing({Select("range_live", 20), Select("every_live")}));
    Flushed(engine);
    EXPECT_EQ(rangeLive->LiveCalls, 4);
    EXPECT_EQ(rangeLive->ClosedCalls, 3);  // first, the new candle, the new settings
    EXPECT_EQ(everyLive->LiveCalls, 5);
}

TEST_F(ChartEngineOverlaysTest, CandleRangePatternsRunWhileSwitchedOn) {
    // A range candle, a candle sweeping its low and closing back inside, then the forming candle.
    engine.PostHistory({FootprintCandle(T0, 95, 100, 90, 95, 0.25), FootprintCandle(T0 + 300, 92, 95, 89, 92, 0.25),
                        FootprintCandle(T0 + 600, 92, 93, 91, 92, 0.25)});
    struct Case {
        const char* Name;
        ChartIndicators Indicators;
        std::size_t Results;
    };
    // The candles are posted once and each case changes the settings alone, so the patterns must
    // be worked out again from history already held. Three candles are too few for a trend, which
    // leaves the last case without a result.
    const Case cases[] = {
        {"off", ChartIndicators{}, 0},
        {"on", ChartIndicators{.CrtEnabled = true, .CrtRiskReward = 0.5}, 1},
        {"trend only, no trend yet", ChartIndicators{.CrtEnabled = true, .CrtRiskReward = 0.5, .CrtTrendOnly = true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        engine.SetIndicators(c.Indicators);
        const auto s = Flushed(engine);
        ASSERT_EQ(s->CrtResults->size(), c.Results);
        if (c.Results) {
            // The first candle spans 90 to 100. The second dips to 89 and closes at 92, back above
            // 90, which gives direction 1; the result carries the open time of the candle that set
            // the range.
            EXPECT_EQ((*s->CrtResults)[0].Direction, 1);
            EXPECT_EQ((*s->CrtResults)[0].RangeTime, T0);
        }
    }
}

// A closed candle far beyond the session calendar makes the heads-up display (which follows the
// daily candle of a four-hour chart) and the trend filter fail on every publish; each failure is
// logged and skipped, the rest of the snapshot is built, and the chart keeps publishing.
TEST_F(ChartEngineOverlaysTest, FailingPublishStagesAreLoggedAndSkipped) {
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    engine.Reset(Instruments::Get("MES"), Timeframes::H4);
    engine.SetIndicators(Showing({Select("probe")}));
    engine.SetProfileRanges({ProfileRange{T0, T0 + 600, true}});
    // The log is throttled per error text: each run uses times of its own.
    static int run = 0;
    // The counter outlives a single run of the test, so repeating it in one process gives
    // 4.000001e15 first and 4.000002e15 next, and with them new error texts.
    const double beyond = 4e15 + 1e9 * ++run;
    auto poisonedHistory = [&](double time) {
        engine.PostHistory({vc::test::Candle(time, {{20001, 2, 2}}), vc::test::Candle(T0, {{20000, 3, 1}})});
        return Flushed(engine);
    };
    const auto hudFailed = poisonedHistory(beyond);
    ASSERT_TRUE(hudFailed);
    EXPECT_EQ(hudFailed->Candles.Count(), 2);
    EXPECT_FALSE(hudFailed->Hud);
    ASSERT_EQ(hudFailed->Overlays->size(), 1u);
    EXPECT_EQ(hudFailed->Ranges().size(), 1u);

    // The trend filter runs before the display: its failure is the one logged for this candle.
    engine.SetIndicators(ChartIndicators{.CrtEnabled = true, .CrtTrendOnly = true, .Selections = {{Select("probe")}}});
    // Moving the far candle by 300 seconds changes the error text, so the throttle does not hold
    // back this second failure.
    const auto crtFailed = poisonedHistory(beyond + 300);
    ASSERT_TRUE(crtFailed);
    EXPECT_TRUE(crtFailed->CrtResults->empty());
    EXPECT_FALSE(crtFailed->Hud);
    EXPECT_EQ(crtFailed->Ranges().size(), 1u);

    // Logging is shut down before the file is read, so that the search below runs on a finished
    // log.
    vc::core::common::AppLog::Shutdown();
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    EXPECT_NE(log.find("ChartEngine.Hud"), std::string::npos) << log;
    EXPECT_NE(log.find("ChartEngine.Crt"), std::string::npos) << log;

    // The second candle opens 14400 seconds after the first, the next four-hour step. With both
    // times inside the calendar the display must come back without a reset of the engine.
    engine.PostHistory({vc::test::Candle(T0, {{20000, 3, 1}}), vc::test::Candle(T0 + 14400, {{20001, 2, 2}})});
    const auto healthy = Flushed(engine);
    ASSERT_TRUE(healthy);
    EXPECT_GT(healthy->Revision, crtFailed->Revision);
    EXPECT_TRUE(healthy->Hud);
}

}  // namespace
