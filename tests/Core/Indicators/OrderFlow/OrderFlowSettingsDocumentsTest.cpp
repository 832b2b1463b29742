/*
 * Checks the JSON form of the settings of eight order-flow and session indicators against tables
 * of expected keys. Each settings record goes out through its type's writer, is parsed again and
 * comes back by two paths: the type's own reader, and ActiveIndicators, which lays the file over
 * the defaults. The two agree when every key is present and differ when keys are missing. Fields
 * are reached through reflection, so a new field takes part in the round trip by itself, while its
 * key must be added to the table by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/JsonDocument.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"
#include "Core/Indicators/Framework/SettingsReflection.h"
#include "Core/Indicators/Sessions/ValhallaSettings.h"

using namespace vc::core::indicators;
using vc::core::common::FieldValue;
using vc::core::common::JsonDocument;
using vc::core::common::JsonValueKind;

namespace {

// The JSON description is looked up by the indicator's settings type, so these tests read and
// write with the registered type and not with one built for the test.
const IndicatorSettingsType& TypeOf(const Indicator& indicator) {
    const IndicatorSettingsType* type = IndicatorSettingsJson::Default().GetTypeInfo(indicator.SettingsType());
    EXPECT_NE(type, nullptr) << indicator.Key();
    return *type;
}

// Uses the type's writer directly, with no framework step in between, so the text shows exactly
// the keys and order that the type itself produces.
std::string Write(const IndicatorSettingsType& type, const IndicatorSettings& settings) {
    vc::core::common::JsonWriter writer;
    type.Write(writer, settings);
    return writer.Take();
}

// The order check depends on the parsed tree keeping the document's order. A tree that sorted its
// keys would put "DetectEffortResult" before "WickPercent" and fail the absorption row.
std::vector<std::string> KeysOf(const std::string& text) {
    std::vector<std::string> keys;
    const auto tree = JsonDocument::Parse(text);
    for (auto it = tree.begin(); it != tree.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Each document's keys in the file's order, and a record with every value changed (texts once to
// a text, once to none) written and read back equal.
TEST(OrderFlowSettingsDocumentsTest, KeysInOrderAndEveryValueRoundTrips) {
    // The key lists are compared as vectors, so a missing, extra, renamed or moved key fails. A
    // change to a settings record has to be matched here in the same position.
    const struct {
        const char* key;
        std::vector<std::string> keys;
    } documents[] = {
        {"absorption",
         {"WickPercent", "MinWickSizePercent", "DetectEffortResult", "EffortThresholdPercent", "ResultThresholdPercent",
          "MinEffortVsAveragePercent", "EffortAverageBars", "ShowWickLabels", "ShowEffortLabels", "LabelFontSize",
          "LabelOffsetPx"}},
        {"big_trades",
         {"Multiplier", "MinimumSize", "WarmupTrades", "SessionStart", "Timezone", "RestartAtRth", "RthOpen", "RthClose",
          "ShowBuys", "ShowSells", "BuyColor", "SellColor", "OpacityPercent", "MinDiameter", "MaxDiameter",
          "ShowLabels"}},
        {"delta_divergence",
         {"LeftBars", "RightBars", "MinBarsBetween", "MaxBarsBetween", "Timezone", "DetectBullish", "DetectBearish",
          "DetectHidden", "BullishColor", "BearishColor", "LineWidth", "ShowLabel"}},
        {"ease", {"MedianBars", "ConfirmPercent", "OpposingMaxPercent", "FullScalePercent"}},
        {"stacked", {"Ratio", "MinVolume", "StackedLevels"}},
        {"trapped_traders",
         {"WickDeltaPercent", "MinWickSizePercent", "MinWickLevels", "MinWickVolumePercent", "ArrowColor", "ArrowSize",
          "ShowLabels", "LabelOffsetPx"}},
        {"valhalla",
         {"RthStart", "RthEnd", "Timezone", "ShowOvernight", "OvernightSessionsToLoad", "OvernightColor",
          "ShowYesterday", "DailySessionsToLoad", "YesterdayHighLowColor", "ValueAreaColor", "PocColor", "LineWidth",
          "ShowWeekly", "WeeklySessionsToLoad", "WeeklyHighLowColor", "WeeklyValueAreaColor", "WeeklyPocColor",
          "WeeklyLineWidth", "ValueAreaPercent", "ValueAreaStep", "ShowVolumeProfile", "InvalidateOnPriceCross",
          "InvalidationMode", "ShowLiquidity", "LiquidityPivotBars", "LiquidityLookbackBars", "LiquidityLevelsPerSide",
          "LiquidityColor", "ShowLabels"}},
        {"vwap", {"Anchor", "Color", "LineWidth"}},
    };
    for (const auto& d : documents) {
        const Indicator& indicator = IndicatorCatalog::All()->At(d.key);
        const IndicatorSettingsType& type = TypeOf(indicator);
        EXPECT_EQ(KeysOf(Write(type, indicator.DefaultSettings())), d.keys) << d.key;
        // The first pass stores a text in the string fields and the second stores no value, since
        // both states must survive the file.
        for (const bool noText : {false, true}) {
            // Each With result feeds the next one, so by the end of the field loop the record
            // differs in all its fields together, not in one at a time.
            IndicatorSettings changed = indicator.DefaultSettings();
            int n = 0;
            // The counter gives neighbouring fields different values, which helps to expose two
            // fields swapped between writer and reader. Before clamping, the third field gets 1003
            // as an integer, about 0.3 as a number or a text ending in 3.
            for (const SettingField& f : SettingsReflection::FieldsOf(indicator.SettingsType())) {
                ++n;
                // Within the field's limits: a stored value beyond them is brought within them.
                const auto within = [&](double x) { return std::clamp(x, f.Info().Minimum, f.Info().Maximum); };
                switch (f.Kind()) {
                    case JsonValueKind::Integer:
                        changed = f.With(changed, FieldValue(static_cast<std::int32_t>(within(1000 + n))));
                        break;
                    case JsonValueKind::Number:
                        changed = f.With(changed, FieldValue(within(0.1 * n)));
                        break;
                    case JsonValueKind::Boolean:
                        // Flipping the present value guarantees a change whichever default the
                        // field has; a fixed true or false could equal it.
                        changed = f.With(changed, FieldValue(!std::get<bool>(f.Get(changed))));
                        break;
                    default:
                        // The accented letter and the quote make the writer and parser deal with a
                        // non-ASCII character and with one that must be escaped inside a JSON
                        // string.
                        changed = f.With(changed, noText ? FieldValue() : FieldValue("é\"" + std::to_string(n)));
                }
            }
            // Without this check a With that changed nothing would let the round trip pass on
            // plain defaults.
            EXPECT_NE(changed, indicator.DefaultSettings()) << d.key;
            const std::string text = Write(type, changed);
            EXPECT_EQ(type.Read(JsonDocument::Parse(text)), changed) << d.key << ": " << text;
            // Through the framework too, laid over the defaults.
            const auto node = JsonDocument::Parse(text);
            // Here every key is present, so laying the file over the defaults must give the same
            // record as the direct read.
            EXPECT_EQ(ActiveIndicators::ParseSettings(indicator, &node), changed) << d.key;
        }
    }
}

// One document with a single key goes through both readers. The direct reader leaves absent
// members at zero, false or no value; the framework fills them from the defaults. Code that needs
// usable settings from a partial file therefore has to go through ParseSettings.
TEST(OrderFlowSettingsDocumentsTest, AbsentKeysAreZeroDirectlyAndDefaultsThroughTheFramework) {
    const Indicator& valhalla = IndicatorCatalog::All()->At("valhalla");
    const auto empty = JsonDocument::Parse("{\"LineWidth\": 3}");
    const IndicatorSettings read = TypeOf(valhalla).Read(empty);
    const auto& direct = read.As<ValhallaSettings>();
    EXPECT_EQ(direct.LineWidth, 3);
    EXPECT_EQ(direct.DailySessionsToLoad, 0);
    EXPECT_FALSE(direct.ShowYesterday);
    EXPECT_EQ(direct.RthStart, std::nullopt);
    // The expected record is the default one with LineWidth set to 3, so the comparison covers all
    // the members the file does not mention.
    ValhallaSettings expected;
    expected.LineWidth = 3;
    EXPECT_EQ(ActiveIndicators::ParseSettings(valhalla, &empty), IndicatorSettings(expected));
    // A value of the wrong kind keeps its default; the other members are read.
    const auto wrong = JsonDocument::Parse("{\"LineWidth\": 3, \"ValueAreaStep\": 1.5}");
    // Compared with the same expected record: 1.5 must leave ValueAreaStep at its default, and
    // must not cost LineWidth its 3.
    EXPECT_EQ(ActiveIndicators::ParseSettings(valhalla, &wrong), IndicatorSettings(expected));
}

}  // namespace
