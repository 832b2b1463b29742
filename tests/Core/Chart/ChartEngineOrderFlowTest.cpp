/*
 * Runs a chart engine on simulated ES ticks and checks the order-flow overlays in the snapshots it
 * publishes. The fixture turns a number of days into one batch of ticks; each test selects its
 * indicators first, posts the batch and takes a snapshot with Flushed, from which Find picks an
 * overlay by key. Indicator failures arrive through a signal and are gathered under a mutex, so
 * both tests can end by checking that there were none.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/OrderFlow/BigTradesSettings.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/PriceMath.h"
#include "Core/Market/Timeframes.h"
#include "Support/EngineWaits.h"

using namespace vc::core::chart;
using namespace vc::core::indicators;
using namespace vc::core::market;
using vc::test::Flushed;

namespace {

constexpr double End = 1718395200;  // Friday 14 June 2024, 20:00 UTC

class ChartEngineOrderFlowTest : public testing::Test {
protected:
    ChartEngineOrderFlowTest() {
        engine.IndicatorFailed.connect([this](const std::string& id, std::exception_ptr) {
            std::lock_guard lock(mutex);
            failed.push_back(id);
        });
    }
    // The engine is declared before the mutex and the list, so it would be destroyed after them.
    // Disposing it here, while both still exist, keeps the failure handler from touching destroyed
    // members.
    ~ChartEngineOrderFlowTest() override { engine.Dispose(); }

    // A day holds 288 five-minute candles (24 × 60 / 5), so three days ask the source for 864.
    void PostDays(int days, int ticksPerCandle) {
        SimulatedTickSource source(Instruments::Get("ES"), 5);
        engine.PostTicks(std::make_shared<const std::vector<Tick>>(
            source.InitialTicks(Timeframes::M5, days * 288, End, ticksPerCandle)));
    }

    // The result points into the snapshot's own list, so the snapshot must outlive it; an absent
    // key gives null.
    static const IndicatorOverlay* Find(const ChartSnapshot& snapshot, std::string_view key) {
        for (const IndicatorOverlay& o : *snapshot.Overlays)
            if (o.Key == key) return &o;
        return nullptr;
    }

    std::vector<std::string> Failed() {
        std::lock_guard lock(mutex);
        return failed;
    }

    ChartEngine engine{Instruments::Get("ES"), Timeframes::M5};
    std::mutex mutex;
    std::vector<std::string> failed;
};

TEST_F(ChartEngineOrderFlowTest, TheDefaultSetDrawsOverASimulatedDay) {
    ChartIndicators indicators = ChartIndicators::From(ActiveIndicators::Defaults());
    for (IndicatorSelection& s : *indicators.Selections) {
        if (s.Key != "big_trades") continue;
        BigTradesSettings bigger;
        bigger.Multiplier = 4;  // simulated lots stop at 30, below 8 × their average
        s.Settings = bigger;
    }
    engine.SetIndicators(indicators);
    PostDays(1, 300);
    const auto snapshot = Flushed(engine);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->Overlays->size(), indicators.Selections->size());
    for (const char* key : {"fvg", "stacked", "vwap", "absorption", "big_trades"}) {
        const IndicatorOverlay* overlay = Find(*snapshot, key);
        ASSERT_NE(overlay, nullptr) << key;
        EXPECT_FALSE(overlay->Closed.IsEmpty()) << key;
    }
    EXPECT_FALSE(Find(*snapshot, "vwap")->Live.IsEmpty());
    EXPECT_TRUE(Failed().empty());
}

TEST_F(ChartEngineOrderFlowTest, SessionZonesRecomputeOnlyWhenTheFormingRangeChanges) {
    engine.SetIndicators(ChartIndicators{.Selections = std::vector{IndicatorCatalog::DefaultSelection("valhalla")}});
    PostDays(3, 60);
    const auto first = Flushed(engine);
    const FrozenCandle* forming = first->Candles.Live();
    ASSERT_NE(forming, nullptr);
    const Overlay zones = Find(*first, "valhalla")->Live;
    ASSERT_FALSE(zones.Segments().empty());

    // The middle of the candle's range moves the close but neither extreme: with a high of 5002
    // and a low of 5000.5 it is 5001.25, already on a 0.25 tick.
    const double inside = PriceMath::SnapToTick((forming->High() + forming->Low()) / 2, 0.25);
    engine.PostTick(Tick{End - 1, inside, 1, std::nullopt, std::nullopt});
    const auto closeOnly = Flushed(engine);
    EXPECT_EQ(closeOnly->Candles.Live()->Close(), inside);
    EXPECT_EQ(Find(*closeOnly, "valhalla")->Live, zones);  // the same lists: not computed again

    // The trade inside the range left the high alone, so one tick above the first snapshot's high
    // is still a new extreme.
    engine.PostTick(Tick{End - 1, forming->High() + 0.25, 1, std::nullopt, std::nullopt});
    const auto newHigh = Flushed(engine);
    EXPECT_NE(Find(*newHigh, "valhalla")->Live, zones);
    EXPECT_TRUE(Failed().empty());
}

}  // namespace
