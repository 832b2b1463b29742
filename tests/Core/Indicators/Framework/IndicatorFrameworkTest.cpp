/*
 * Pins the contracts that the indicators share: what input they compute from, how settings of any
 * type are held, compared and turned into JSON, and what the catalogue lists. SmaIndicator stands
 * in for an ordinary indicator, while a small one defined here has a settings type that the JSON
 * side does not know. Stored settings are laid over the defaults, so the tests compare whole
 * records to show which fields changed. The last tests run over the catalogue itself, including
 * entries that draw nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Analysis/HudSnapshot.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Indicators/Averages/MovingAverageSettings.h"
#include "Core/Indicators/Averages/SmaIndicator.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Support/IndicatorInputs.h"

using namespace vc::core::indicators;
using vc::core::common::JsonDocument;
using vc::core::common::JsonValue;
using vc::test::CandlesClosingAt;
using vc::test::InputOver;

namespace {

// A record the indicator-settings context does not serve.
struct OrphanSettings {
    // This name appears in the error that the orphan test expects.
    static constexpr std::string_view TypeName = "OrphanSettings";
    int Value = 1;
    bool operator==(const OrphanSettings&) const = default;
};

// Supplies only a key and a title; default settings and the JSON operations come from
// TypedIndicator, so the class compiles and the missing registration shows only at run time.
class OrphanIndicator final : public TypedIndicator<OrphanSettings> {
public:
    std::string_view Key() const override { return "orphan"; }
    std::string_view Title() const override { return "Orphan"; }
};

// Reads the text as stored settings of an SMA. It must not be "null": that gives an empty
// optional, which is dereferenced here unchecked.
MovingAverageSettings Merged(const char* stored) {
    const SmaIndicator sma;
    const JsonValue node = JsonDocument::Parse(stored);
    return sma.SettingsFromJson(&node)->As<MovingAverageSettings>();
}

TEST(IndicatorFrameworkTest, ClosedHoldsEveryCandleButTheLast) {
    const auto none = CandlesClosingAt({});
    EXPECT_TRUE(InputOver(none).Closed().empty());
    // A lone candle counts as the one still forming, so nothing is closed.
    const auto one = CandlesClosingAt({1});
    EXPECT_TRUE(InputOver(one).Closed().empty());

    const auto five = CandlesClosingAt({1, 2, 3, 4, 5});
    const IndicatorInput input = InputOver(five);
    const auto closed = input.Closed();
    // Five candles give four closed ones at indexes 0 to 3; the last stays reachable through
    // Candles().
    ASSERT_EQ(closed.Count(), 4u);
    EXPECT_EQ(closed[3].Close(), 4);
    EXPECT_EQ(input.Candles().size(), 5u);
    EXPECT_EQ(input.TickSize(), 0.25);
    EXPECT_EQ(input.Hud(), nullptr);
    // Written out instead of EXPECT_THROW so that the message can be checked as well.
    try {
        (void)closed[4];
        FAIL() << "index 4 was read";
    } catch (const vc::core::common::ArgumentOutOfRangeError& e) {
        EXPECT_NE(std::string(e.what()).find("index"), std::string::npos) << e.what();
    }
    double sum = 0;
    // Iteration stops at the same bound as the index: 1 + 2 + 3 + 4 = 10, without the 5.
    for (const auto& candle : closed) sum += candle.Close();
    EXPECT_EQ(sum, 10);
}

TEST(IndicatorFrameworkTest, TheInputCarriesTheHeadsUpDisplayOfItsPassWhenGiven) {
    const auto candles = CandlesClosingAt({1, 2});
    auto hud = std::make_shared<vc::core::analysis::HudSnapshot>();
    hud->VolatilityTicks = 12;
    // The display is an optional last argument; an input built without it answers a null Hud(),
    // which indicators must allow for.
    const IndicatorInput input(candles, vc::core::market::Instruments::Get("MES"), vc::core::market::Timeframes::M5,
                               hud);
    ASSERT_NE(input.Hud(), nullptr);
    EXPECT_EQ(input.Hud()->VolatilityTicks, 12);
    EXPECT_EQ(input.Timeframe().Code, "M5");
    EXPECT_EQ(input.Instrument().Symbol, "MES");
}

TEST(IndicatorFrameworkTest, TheInstanceIdIsTheIdWhenPresentElseTheKey) {
    // The fallback to the key is what lets a first instance go without an id.
    EXPECT_EQ((IndicatorSelection{"ema", MovingAverageSettings{}, std::nullopt}).InstanceId(), "ema");
    EXPECT_EQ((IndicatorSelection{"ema", MovingAverageSettings{}, "ema#2"}).InstanceId(), "ema#2");
}

TEST(IndicatorFrameworkTest, StoredSettingsAreLaidOverTheDefaults) {
    const MovingAverageSettings defaults;
    MovingAverageSettings period50 = defaults;
    period50.Period = 50;
    EXPECT_EQ(Merged(R"({"Period": 50})"), period50);
    EXPECT_EQ(Merged(R"({"Foo": 3})"), defaults);
    // Names are matched by case, so "period" is just another unknown field and is ignored.
    EXPECT_EQ(Merged(R"({"period": 50})"), defaults);
    EXPECT_EQ(Merged(R"({})"), defaults);
    // An unknown field may hold any structure without harming the known ones beside it.
    EXPECT_EQ(Merged(R"({"Foo": {"Bar": [1, 2]}, "LineWidth": 4})").LineWidth, 4);
    // A null text is a value; the last of a repeated key wins.
    EXPECT_FALSE(Merged(R"({"Color": null})").Color.has_value());
    EXPECT_EQ(Merged(R"({"Period": 5, "Period": 7})").Period, 7);
}

TEST(IndicatorFrameworkTest, SettingsThatCannotBeReadFailWithAJsonError) {
    const SmaIndicator sma;
    // A known field of the wrong type fails the whole read, even a fraction for a whole number.
    // Null is refused for Period, though Color accepts it. ActiveIndicators is more lenient and
    // lets only the bad field fall back.
    const char* rejected[] = {R"({"Period": "50"})",
                              R"({"Period": 50.5})",
                              R"({"Period": null})",
                              R"({"ColorByDirection": 1})",
                              R"({"Color": 5})",
                              R"([])",
                              R"(7)",
                              R"("x")"};
    for (const char* text : rejected) {
        const JsonValue node = JsonDocument::Parse(text);
        EXPECT_THROW((void)sma.SettingsFromJson(&node), vc::core::common::JsonError) << text;
    }
    // Null, as JSON or as a pointer, means that nothing was stored: an empty optional and no
    // error, which leaves the choice of defaults to the caller.
    const JsonValue null = JsonDocument::Parse("null");
    EXPECT_FALSE(sma.SettingsFromJson(&null).has_value());
    EXPECT_FALSE(sma.SettingsFromJson(nullptr).has_value());
}

TEST(IndicatorFrameworkTest, SettingsOfAnotherTypeAreAnInvalidCast) {
    const SmaIndicator sma;
    const auto candles = CandlesClosingAt({1, 2, 3});
    const IndicatorSettings crt = CrtSettings{};
    // Settings travel without their type, so a mix-up can only be found when they are used; it
    // must throw rather than be read as something else.
    EXPECT_THROW((void)sma.SettingsToJson(crt), vc::core::common::InvalidCastError);
    EXPECT_THROW((void)sma.ComputeClosed(InputOver(candles), crt), vc::core::common::InvalidCastError);
    EXPECT_THROW((void)sma.ComputeLive(InputOver(candles), IndicatorSettings()), vc::core::common::InvalidCastError);
    // Empty settings are the exception: computing with them throws, but writing them gives a JSON
    // null.
    EXPECT_TRUE(sma.SettingsToJson(IndicatorSettings()).is_null());
}

TEST(IndicatorFrameworkTest, ASettingsTypeMissingFromTheContextFailsEveryJsonOperation) {
    const OrphanIndicator orphan;
    const std::string message = "Los ajustes OrphanSettings no estan en IndicatorSettingsJson";
    const JsonValue node = JsonDocument::Parse("{}");
    try {
        (void)OrphanIndicator::SettingsInfo();
        FAIL();
    } catch (const vc::core::common::InvalidOperationError& e) {
        // The message is a std::string, so this compares the text and not two pointers.
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_THROW((void)orphan.SettingsToJson(orphan.DefaultSettings()), vc::core::common::InvalidOperationError);
    EXPECT_THROW((void)orphan.SettingsFromJson(&node), vc::core::common::InvalidOperationError);
    // Default settings need no JSON, so they work even for a type that is not registered.
    EXPECT_EQ(orphan.DefaultSettings().As<OrphanSettings>().Value, 1);
}

TEST(IndicatorFrameworkTest, SettingsObjectsCompareByTypeAndValue) {
    MovingAverageSettings changed;
    changed.Period = 9;
    EXPECT_EQ(IndicatorSettings(MovingAverageSettings{}), IndicatorSettings(MovingAverageSettings{}));
    EXPECT_NE(IndicatorSettings(MovingAverageSettings{}), IndicatorSettings(changed));
    EXPECT_NE(IndicatorSettings(MovingAverageSettings{}), IndicatorSettings(CrtSettings{}));
    // Empty settings equal only other empty ones, not a record that holds its defaults.
    EXPECT_NE(IndicatorSettings(MovingAverageSettings{}), IndicatorSettings());
    EXPECT_EQ(IndicatorSettings(), IndicatorSettings());
    // Asking for the wrong type this way gives a null pointer, for callers that want to test
    // instead of catch.
    EXPECT_EQ(IndicatorSettings(CrtSettings{}).TryAs<MovingAverageSettings>(), nullptr);
}

TEST(IndicatorFrameworkTest, TheCatalogueHoldsThe32IndicatorsInItsOrder) {
    // Rows follow the catalogue's order, which is part of the contract. Key is also what stored
    // sets use to name an indicator, so a changed key makes saved entries unknown.
    const struct {
        const char* Key;
        const char* Title;
        bool Several;
        bool Live;
        LiveRefresh Refresh;
    } expected[] = {
        {"crt", "CRT (Candle Range Theory)", false, false, LiveRefresh::EveryPublish},
        {"trades_on_chart", "Trades on Chart", false, false, LiveRefresh::EveryPublish},
        {"gamma_levels", "Niveles de gamma (GEX)", false, false, LiveRefresh::EveryPublish},
        {"fvg", "FVG", true, false, LiveRefresh::EveryPublish},
        {"ifvg", "iFVG", true, false, LiveRefresh::EveryPublish},
        {"absorption", "Absorciones", true, true, LiveRefresh::EveryPublish},
        {"trapped_traders", "L/C Atrapados", true, true, LiveRefresh::EveryPublish},
        {"ease", "Facilidad", true, true, LiveRefresh::EveryPublish},
        {"stacked", "Stacked Imbalances", true, false, LiveRefresh::EveryPublish},
        {"bos", "BOS Pullback", true, false, LiveRefresh::EveryPublish},
        {"swing_ob", "Swing OB", true, true, LiveRefresh::WhenLiveRangeChanges},
        {"key_candle", "Key Candle", true, false, LiveRefresh::EveryPublish},
        {"smc", "SMC", true, false, LiveRefresh::EveryPublish},
        {"valhalla", "Valhalla", true, true, LiveRefresh::WhenLiveRangeChanges},
        {"delta_divergence", "Divergencias de delta", true, false, LiveRefresh::EveryPublish},
        {"big_trades", "Big Trades", true, true, LiveRefresh::EveryPublish},
        {"bar_timer", "Bar Timer", false, false, LiveRefresh::EveryPublish},
        {"bollinger", "Bandas de Bollinger", true, true, LiveRefresh::EveryPublish},
        {"ema", "EMA", true, true, LiveRefresh::EveryPublish},
        {"psar", "Parabolic SAR", true, true, LiveRefresh::EveryPublish},
        {"rsi", "RSI", true, true, LiveRefresh::EveryPublish},
        {"stochastic", "Estocástico", true, true, LiveRefresh::EveryPublish},
        {"stoch_rsi", "RSI-Estocástico", true, true, LiveRefresh::EveryPublish},
        {"macd", "MACD", true, true, LiveRefresh::EveryPublish},
        {"atr_stop", "ATR Stop-loss", true, true, LiveRefresh::EveryPublish},
        {"adr", "ADR", true, true, LiveRefresh::EveryPublish},
        {"sma", "SMA", true, true, LiveRefresh::EveryPublish},
        {"vwap", "VWAP", true, true, LiveRefresh::EveryPublish},
        {"elliott", "Ondas de Elliott", false, false, LiveRefresh::EveryPublish},
        {"strong_ob", "Strong OB Detector", true, true, LiveRefresh::WhenLiveRangeChanges},
        {"range_detector", "Range detector", true, false, LiveRefresh::EveryPublish},
        {"rangos_rupturas", "Rangos y rupturas", true, false, LiveRefresh::EveryPublish},
    };
    const IndicatorMap& all = *IndicatorCatalog::All();
    // Must stop the test on a mismatch: the loop below takes one row of the table per indicator
    // and would run past its end.
    ASSERT_EQ(all.size(), 32u);
    size_t i = 0;
    for (const auto& indicator : all) {
        const auto& e = expected[i++];
        EXPECT_EQ(indicator->Key(), e.Key);
        EXPECT_EQ(indicator->Title(), e.Title) << e.Key;
        EXPECT_EQ(indicator->AllowsSeveral(), e.Several) << e.Key;
        EXPECT_EQ(indicator->HasLivePart(), e.Live) << e.Key;
        EXPECT_EQ(indicator->LiveRefresh(), e.Refresh) << e.Key;
        // The lookup has to lead to the very object that the iteration shows, not to an equal one.
        EXPECT_EQ(all.Find(e.Key), indicator.get());
    }
    // Keys are matched by case, and an unknown one gives a null pointer.
    EXPECT_EQ(all.Find("SMA"), nullptr);
    // Compares pointers: each call must hand out the same catalogue.
    EXPECT_EQ(IndicatorCatalog::All(), IndicatorCatalog::All());
}

TEST(IndicatorFrameworkTest, EveryCatalogueEntryWritesAndReadsBackItsDefaults) {
    for (const auto& indicator : *IndicatorCatalog::All()) {
        const IndicatorSettings defaults = indicator->DefaultSettings();
        // Catches an entry whose declared settings type differs from the one it really creates.
        EXPECT_EQ(defaults.Type(), indicator->SettingsType()) << indicator->Key();
        const JsonValue json = indicator->SettingsToJson(defaults);
        ASSERT_TRUE(json.is_object()) << indicator->Key();
        const auto back = indicator->SettingsFromJson(&json);
        // Needed before the optional is dereferenced on the next line.
        ASSERT_TRUE(back.has_value()) << indicator->Key();
        EXPECT_EQ(*back, defaults) << indicator->Key();
        // Number 1 is the plain instance and gets the bare defaults; only further numbers may get
        // other periods or colours.
        EXPECT_EQ(indicator->NewInstanceSettings(1), defaults) << indicator->Key();
    }
}

TEST(IndicatorFrameworkTest, EntriesWithoutComputationsGiveTheSharedEmptyOverlay) {
    const auto candles = CandlesClosingAt({1, 2, 3, 4});
    const IndicatorInput input = InputOver(candles);
    // These keys are in the catalogue so that they can be chosen and stored, but both computations
    // give an empty overlay and the description is blank.
    for (const char* key : {"bar_timer", "crt", "gamma_levels", "rangos_rupturas"}) {
        const Indicator& indicator = IndicatorCatalog::All()->At(key);
        EXPECT_TRUE(indicator.ComputeClosed(input, indicator.DefaultSettings()) == Overlay::Empty()) << key;
        EXPECT_TRUE(indicator.ComputeLive(input, indicator.DefaultSettings()) == Overlay::Empty()) << key;
        EXPECT_EQ(indicator.Describe(indicator.DefaultSettings()), "") << key;
    }
}

TEST(IndicatorFrameworkTest, DefaultSelectionHasTheDefaultsAndNoId) {
    const IndicatorSelection crt = IndicatorCatalog::DefaultSelection("crt");
    EXPECT_EQ(crt.Key, "crt");
    EXPECT_EQ(crt.Settings, IndicatorSettings(CrtSettings{}));
    // Without an id, InstanceId() falls back to the key, here "crt".
    EXPECT_FALSE(crt.Id.has_value());
    // An unknown key throws here, whereas Find on the catalogue gives a null pointer and Add on a
    // set ignores it.
    EXPECT_THROW((void)IndicatorCatalog::DefaultSelection("nope"), vc::core::common::KeyNotFoundError);
}

}  // namespace
