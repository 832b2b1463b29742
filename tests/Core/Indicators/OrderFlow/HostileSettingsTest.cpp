#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/SettingsReflection.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Support/SimulatedCandles.h"

using namespace vc::core::indicators;
using vc::core::common::FieldValue;
using vc::core::common::JsonValueKind;

namespace {

// Values a hand-edited settings file may hold, by the field's kind.
std::vector<FieldValue> HostileValues(JsonValueKind kind) {
    constexpr std::int32_t intMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t intMin = std::numeric_limits<std::int32_t>::min();
    switch (kind) {
        case JsonValueKind::Integer:
            return {0, -1, intMax, intMin};
        case JsonValueKind::Number:
            return {0.0, -1.0, 1e308, -1e308, 2147483648.0};
        case JsonValueKind::Boolean:
            return {true, false};
        case JsonValueKind::String:
            return {std::monostate{}, std::string(), std::string("#fff"), std::string("Marte/Base"),
                    std::string("../../etc/zoneinfo"), std::string("25:00"), std::string("9:30")};
        default:
            return {};
    }
}

// Every field of the order-flow and session indicators set, one at a time, to each hostile value:
// both parts compute (the sanitizer build checks reads and arithmetic) or fail with an error the
// chart engine isolates; none of them fails here.
TEST(HostileSettingsTest, OrderFlowAndSessionIndicatorsComputeWhateverTheFileHeld) {
    // Two days of M5 candles through a Madrid and New York evening.
    const auto candles = vc::test::SimulatedCandles(576, 1718409600, 60);
    const IndicatorInput input(candles, vc::core::market::Instruments::Get("ES"), vc::core::market::Timeframes::M5);
    int computed = 0;
    for (const char* key : {"vwap", "big_trades", "absorption", "delta_divergence", "ease", "stacked",
                            "trapped_traders", "valhalla"}) {
        const Indicator& indicator = IndicatorCatalog::All()->At(key);
        const IndicatorSettings defaults = indicator.DefaultSettings();
        for (const SettingField& field : SettingsReflection::FieldsOf(indicator.SettingsType())) {
            for (const FieldValue& value : HostileValues(field.Kind())) {
                const IndicatorSettings settings = field.With(defaults, value);
                try {
                    (void)indicator.ComputeClosed(input, settings);
                    (void)indicator.ComputeLive(input, settings);
                    ++computed;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << key << "." << field.Name() << ": " << e.what();
                }
            }
        }
    }
    EXPECT_GT(computed, 300);
}

}  // namespace
