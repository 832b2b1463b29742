// The structure indicators as the chart engine runs them: over seeded simulated trades, with the
// live parts of the order blocks reused while the forming candle's range holds, and with settings a
// hand-edited file may hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Chart/ChartEngine.h"
#include "Core/Chart/SimulatedTickSource.h"
#include "Core/Common/Errors.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"
#include "Core/Indicators/Structure/RangeDetectorSettings.h"
#include "Core/Indicators/Structure/SmcSettings.h"
#include "Core/Market/FootprintAggregator.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/EngineWaits.h"

namespace structure_indicators_engine_test {

using namespace vc::core::indicators;
using vc::core::chart::ChartEngine;
using vc::core::chart::ChartIndicators;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;

namespace {

const std::vector<std::string> Keys = {"smc",        "swing_ob", "strong_ob", "fvg",           "ifvg",
                                       "key_candle", "bos",      "elliott",   "range_detector"};

constexpr double End = 1718395200;  // Friday 14 June 2024, 20:00 UTC

std::vector<Tick> Trades(int candles, int seed) {
    vc::core::chart::SimulatedTickSource source(Instruments::Get("ES"), seed);
    return source.InitialTicks(Timeframes::M5, candles, End, 300);
}

// Each key at its defaults, but consolidation zones need only one favourable touch (this random walk
// touches none of its four zones three times).
std::vector<IndicatorSelection> Selections() {
    std::vector<IndicatorSelection> selections;
    for (const std::string& key : Keys) selections.push_back(IndicatorCatalog::DefaultSelection(key));
    RangeDetectorSettings ranges;
    ranges.MinFavourableTouches = 1;
    selections.back().Settings = ranges;
    return selections;
}

class StructureIndicatorsEngineTest : public testing::Test {
protected:
    StructureIndicatorsEngineTest() {
        engine.IndicatorFailed.connect([this](const std::string& id, std::exception_ptr) {
            std::lock_guard lock(mutex);
            failed.push_back(id);
        });
    }
    ~StructureIndicatorsEngineTest() override { engine.Dispose(); }

    std::vector<std::string> Failed() {
        std::lock_guard lock(mutex);
        return failed;
    }

    const IndicatorOverlay& OverlayOf(const ChartEngine::SnapshotPtr& snapshot, const std::string& key) {
        for (const IndicatorOverlay& o : *snapshot->Overlays)
            if (o.Key == key) return o;
        throw std::runtime_error("no overlay for " + key);
    }

    ChartEngine engine{Instruments::Get("ES"), Timeframes::M5};
    std::mutex mutex;
    std::vector<std::string> failed;
};

TEST_F(StructureIndicatorsEngineTest, EveryKeysOverlayReachesTheSnapshot) {
    engine.SetIndicators(ChartIndicators{.Selections = Selections()});
    engine.PostTicks(std::make_shared<const std::vector<Tick>>(Trades(2 * 288, 11)));
    const auto snapshot = vc::test::Flushed(engine);
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->Overlays->size(), Keys.size());
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        const IndicatorOverlay& o = (*snapshot->Overlays)[i];
        EXPECT_EQ(o.Key, Keys[i]);
        EXPECT_FALSE(o.Closed.IsEmpty() && o.Live.IsEmpty()) << Keys[i] << " drew nothing";
    }
    EXPECT_TRUE(Failed().empty());
}

TEST_F(StructureIndicatorsEngineTest, ATradeThatMovesOnlyTheCloseReusesTheOrderBlocks) {
    engine.SetIndicators(ChartIndicators{.Selections = Selections()});
    engine.PostTicks(std::make_shared<const std::vector<Tick>>(Trades(2 * 288, 11)));
    const auto first = vc::test::Flushed(engine);
    ASSERT_TRUE(first);
    const auto& forming = *first->Candles.Live();
    const double tick = first->Instrument.TickSize;
    ASSERT_GT(forming.High() - forming.Low(), tick);  // room for a price strictly inside the range

    engine.PostTick(Tick{End - 0.5, forming.Low() + tick, 1, std::nullopt, std::nullopt});
    const auto inside = vc::test::Flushed(engine);
    engine.PostTick(Tick{End - 0.25, forming.High() + tick, 1, std::nullopt, std::nullopt});
    const auto newHigh = vc::test::Flushed(engine);
    for (const char* key : {"swing_ob", "strong_ob"}) {
        SCOPED_TRACE(key);
        ASSERT_FALSE(OverlayOf(first, key).Live.IsEmpty());
        EXPECT_EQ(OverlayOf(inside, key).Live, OverlayOf(first, key).Live);   // the same lists: not recomputed
        EXPECT_FALSE(OverlayOf(newHigh, key).Live == OverlayOf(first, key).Live);
    }
}

TEST_F(StructureIndicatorsEngineTest, ASwingLengthOfZeroFailsOnlyItsOwnInstance) {
    SmcSettings broken;
    broken.SwingLength = 0;
    std::vector<IndicatorSelection> selections = Selections();
    selections.push_back(IndicatorSelection{"smc", broken, "smc#2"});
    engine.SetIndicators(ChartIndicators{.Selections = selections});
    engine.PostTicks(std::make_shared<const std::vector<Tick>>(Trades(2 * 288, 11)));
    const auto snapshot = vc::test::Flushed(engine);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(Failed(), (std::vector<std::string>{"smc#2"}));
    EXPECT_TRUE(snapshot->Overlays->back().Closed.IsEmpty());
    EXPECT_FALSE(snapshot->Overlays->front().Closed.IsEmpty());
}

// 300 M5 candles of simulated trades; the last one is forming.
const std::vector<vc::core::market::FootprintCandle>& SmallChart() {
    static const std::vector<vc::core::market::FootprintCandle> candles = [] {
        vc::core::market::FootprintAggregator aggregator(0.25, Timeframes::M5);
        for (const Tick& t : Trades(300, 5)) aggregator.AddTick(t);
        return aggregator.Candles();
    }();
    return candles;
}

// Every integer field at 0, -1 and the largest 32-bit value, every number at 1e308, every text
// empty, short and unreadable: each computation gives an overlay or one of the program's errors,
// which the chart engine reports as IndicatorFailed. The sanitizer build checks that no value reads
// out of bounds or overflows.
TEST(StructureIndicatorSettingsTest, ValuesAHandEditedFileMayHoldNeverCrash) {
    using vc::core::common::FieldValue;
    using vc::core::common::JsonValueKind;
    const IndicatorInput input(SmallChart(), Instruments::Get("ES"), Timeframes::M5);
    int computed = 0;
    std::vector<std::string> failures;
    for (const std::string& key : Keys) {
        const Indicator& indicator = IndicatorCatalog::All()->At(key);
        const IndicatorSettingsType* type = IndicatorSettingsJson::Default().GetTypeInfo(indicator.SettingsType());
        ASSERT_NE(type, nullptr);
        for (const SettingField& field : type->Fields()) {
            std::vector<FieldValue> values;
            switch (field.Kind()) {
                case JsonValueKind::Integer:
                    values = {std::int32_t{0}, std::int32_t{-1}, std::numeric_limits<std::int32_t>::max()};
                    break;
                case JsonValueKind::Number: values = {1e308, -1e308, 0.0}; break;
                case JsonValueKind::String: values = {std::string(), std::string("#fff"), std::string("zz"), std::monostate{}}; break;
                default: continue;
            }
            for (const FieldValue& value : values) {
                const IndicatorSettings settings = field.With(indicator.DefaultSettings(), value);
                try {
                    (void)indicator.ComputeClosed(input, settings);
                    (void)indicator.ComputeLive(input, settings);
                    ++computed;
                } catch (const vc::core::common::Error& e) {
                    failures.push_back(key + "." + std::string(field.Name()));
                }
            }
        }
    }
    EXPECT_GT(computed, 200);
    // The failures the rules give: a swing or equal length below 1, pivot windows pushed before the
    // first or past the last candle, an impulse look-back past the chart.
    EXPECT_NE(std::find(failures.begin(), failures.end(), "smc.SwingLength"), failures.end());
    EXPECT_NE(std::find(failures.begin(), failures.end(), "smc.EqualLength"), failures.end());
    for (const std::string& f : failures)
        EXPECT_TRUE(f == "smc.SwingLength" || f == "smc.EqualLength" || f == "key_candle.PivotLeftBars" ||
                    f == "key_candle.PivotRightBars" || f == "bos.LeftBars" || f == "bos.RightBars" ||
                    f == "range_detector.ImpulseLookback" ||
                    f == "range_detector.MinCandlesInRange")
            << f;
}

}  // namespace

}  // namespace structure_indicators_engine_test
