/*
 * Checks that the settings of the classic indicators survive being written to JSON and read back.
 * The indicators come from the catalog by key, so the test works through the common Indicator
 * interface and the type-erased IndicatorSettings. Each case pairs the expected keys, in document
 * order, with a record that differs from the defaults. A last test covers the trades-on-chart
 * entry, which has settings but computes nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/JsonDocument.h"
#include "Core/Indicators/Classic/AdrSettings.h"
#include "Core/Indicators/Classic/AtrStopSettings.h"
#include "Core/Indicators/Classic/BollingerSettings.h"
#include "Core/Indicators/Classic/MacdSettings.h"
#include "Core/Indicators/Classic/ParabolicSarSettings.h"
#include "Core/Indicators/Classic/RsiSettings.h"
#include "Core/Indicators/Classic/StochRsiSettings.h"
#include "Core/Indicators/Classic/StochasticSettings.h"
#include "Core/Indicators/Classic/TradesOnChartIndicator.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Support/IndicatorInputs.h"

using namespace vc::core::indicators;
using vc::core::common::JsonValue;

namespace {

std::vector<std::string> KeysOf(const JsonValue& object) {
    std::vector<std::string> keys;
    // Iterating yields the keys in the order the object stores them, which is what the test
    // compares. An object that sorted its keys would put Color before Days for "adr" and fail.
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Every setting of the record changed from its default, so that a round trip shows each key.
template <class R>
IndicatorSettings Changed(R record, void (*change)(R&)) {
    // The change is a plain function pointer, so only lambdas without captures fit. Callers must
    // name R explicitly, because it cannot be deduced from {} or from a lambda.
    change(record);
    return IndicatorSettings(record);
}

TEST(ClassicSettingsTest, DocumentsKeepTheirKeysInOrderAndRoundTrip) {
    // The records are assigned by position, so reordering the fields of a settings struct shifts
    // these values, and a new field has to be added here as well. Several colours are std::nullopt
    // to cover an unset optional.
    const struct {
        const char* Key;
        std::vector<std::string> Keys;
        IndicatorSettings Changed;
    } cases[] = {
        {"adr", {"Days", "LevelPercent", "DayStartHourUtc", "ShowOpen", "Color", "LineWidth"},
         Changed<AdrSettings>({}, [](AdrSettings& s) { s = {5, 100, 22, false, std::nullopt, 3}; })},
        {"atr_stop", {"Period", "Multiplier", "LongColor", "ShortColor", "LineWidth"},
         Changed<AtrStopSettings>({}, [](AtrStopSettings& s) { s = {10, 2.5, "#ff000000", std::nullopt, 4}; })},
        {"bollinger", {"Period", "Multiplier", "OnlyWhenRanging", "ShowMiddle", "BandColor", "MiddleColor", "LineWidth"},
         Changed<BollingerSettings>({}, [](BollingerSettings& s) { s = {30, 1.5, false, false, "#01020304", "", 2}; })},
        {"macd", {"Fast", "Slow", "Signal", "MacdColor", "SignalColor", "PositiveColor", "NegativeColor"},
         Changed<MacdSettings>({}, [](MacdSettings& s) { s = {5, 35, 5, "#ff111111", "#ff222222", std::nullopt, "#ff444444"}; })},
        {"psar", {"Start", "Increment", "Maximum", "UpColor", "DownColor", "DotSize"},
         Changed<ParabolicSarSettings>({}, [](ParabolicSarSettings& s) { s = {0.01, 0.015, 0.3, "#ff000001", "#ff000002", 5}; })},
        {"rsi", {"Period", "Overbought", "Oversold", "Color"},
         Changed<RsiSettings>({}, [](RsiSettings& s) { s = {21, 80, 20, "#ffabcdef"}; })},
        {"stochastic", {"KPeriod", "KSmooth", "DPeriod", "KColor", "DColor"},
         Changed<StochasticSettings>({}, [](StochasticSettings& s) { s = {5, 1, 2, "#ff000003", "#ff000004"}; })},
        {"stoch_rsi", {"RsiPeriod", "StochPeriod", "KSmooth", "DPeriod", "KColor", "DColor"},
         Changed<StochRsiSettings>({}, [](StochRsiSettings& s) { s = {7, 9, 2, 4, "#ff000005", std::nullopt}; })},
        {"trades_on_chart",
         {"ShowPaper", "ShowReal", "ShowExit", "ArrowSize", "LineOpacityPercent", "BuyColor", "SellColor", "LineColor"},
         Changed<TradesOnChartSettings>({}, [](TradesOnChartSettings& s) { s = {false, false, false, 20, 35, "#ff000006", "#ff000007", ""}; })},
    };
    for (const auto& c : cases) {
        const Indicator& indicator = IndicatorCatalog::All()->At(c.Key);
        EXPECT_EQ(KeysOf(indicator.SettingsToJson(indicator.DefaultSettings())), c.Keys) << c.Key;
        // Guards the round trip: with a record equal to the defaults, a reader that ignored the
        // document and returned defaults would pass. It proves only that some field differs, so a
        // field left at its default here goes untested.
        ASSERT_FALSE(c.Changed == indicator.DefaultSettings()) << c.Key;
        const JsonValue written = indicator.SettingsToJson(c.Changed);
        // The key list must match the one for the defaults, so an unset optional, such as the
        // colour of "adr", still writes its key.
        EXPECT_EQ(KeysOf(written), c.Keys) << c.Key;
        const std::optional<IndicatorSettings> back = indicator.SettingsFromJson(&written);
        // Reading returns an optional, so its presence is asserted before the next line
        // dereferences it.
        ASSERT_TRUE(back.has_value()) << c.Key;
        EXPECT_TRUE(*back == c.Changed) << c.Key;
    }
}

TEST(ClassicSettingsTest, TradesOnChartOnlyCarriesItsSettings) {
    const Indicator& trades = IndicatorCatalog::All()->At("trades_on_chart");
    // The pointer form of dynamic_cast yields null on a wrong type, which the test can report,
    // where the reference form would throw.
    EXPECT_NE(dynamic_cast<const TradesOnChartIndicator*>(&trades), nullptr);
    EXPECT_FALSE(trades.AllowsSeveral());
    EXPECT_FALSE(trades.HasLivePart());
    const auto candles = vc::test::CandlesClosingAt({1, 2, 3});
    // Even with candles in the input both parts equal the empty overlay.
    EXPECT_TRUE(trades.ComputeClosed(vc::test::InputOver(candles), trades.DefaultSettings()) == Overlay::Empty());
    EXPECT_TRUE(trades.ComputeLive(vc::test::InputOver(candles), trades.DefaultSettings()) == Overlay::Empty());
    EXPECT_EQ(trades.Describe(trades.DefaultSettings()), "");
}

}  // namespace
