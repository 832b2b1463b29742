/*
 * Checks how settings records are turned into JSON and back, along two paths with different rules.
 * Context().Read works directly on the text: a missing key gives the zero value and a value of the
 * wrong kind throws. ThroughFramework goes through ActiveIndicators::ParseSettings, which keeps
 * the default for a missing or unusable member. The tests also pin the written form, meaning key
 * order, indentation, number forms and null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/Errors.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Indicators/Averages/MovingAverageSettings.h"
#include "Core/Indicators/Classic/AdrSettings.h"
#include "Core/Indicators/Classic/AtrStopSettings.h"
#include "Core/Indicators/Classic/BarTimerSettings.h"
#include "Core/Indicators/Classic/RsiSettings.h"
#include "Core/Indicators/Classic/StochasticSettings.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"
#include "Core/Indicators/Framework/SettingsReflection.h"
#include "Core/Indicators/Gamma/GammaLevelsIndicator.h"
#include "Core/Indicators/Profiles/ProfileSettings.h"
#include "Core/Indicators/Structure/SmcSettings.h"
#include "Core/RangeStrategy/RangeStrategySettings.h"

using namespace vc::core;
using namespace vc::core::indicators;
using vc::core::common::JsonDocument;
using vc::core::common::JsonError;
using vc::core::common::JsonValue;
using vc::core::gamma::GammaLevelsSettings;

namespace {

const IndicatorSettingsJson& Context() { return IndicatorSettingsJson::Default(); }

// Gives the top-level keys in the order the parsed tree yields them. The order checks below hold
// only while JsonDocument::Parse keeps the order of the text.
std::vector<std::string> KeysOf(const std::string& text) {
    std::vector<std::string> keys;
    const JsonValue tree = JsonDocument::Parse(text);
    for (auto it = tree.begin(); it != tree.end(); ++it) keys.push_back(it.key());
    return keys;
}

// Takes the expected names from the record's own field table, so a test using it compares the
// written keys with that table and not with a second list.
template <class R>
std::vector<std::string> TableKeys() {
    std::vector<std::string> keys;
    for (const auto& f : R::Fields().Fields()) keys.emplace_back(f.Name);
    return keys;
}

// The settings an indicator instance gets from a stored "settings" value.
template <class R>
R ThroughFramework(const Indicator& indicator, const char* stored) {
    // The node has to outlive the call because only its address is passed; the record itself is
    // returned by value.
    const JsonValue node = JsonDocument::Parse(stored);
    return ActiveIndicators::ParseSettings(indicator, &node).As<R>();
}

const Indicator& Catalogued(std::string_view key) { return IndicatorCatalog::All()->At(key); }

TEST(IndicatorSettingsJsonTest, ServesTheSettingsOfEveryCatalogueIndicatorAndTheScalarKindsOnly) {
    for (const auto& indicator : *IndicatorCatalog::All()) {
        const IndicatorSettingsType* type = Context().GetTypeInfo(indicator->SettingsType());
        ASSERT_NE(type, nullptr) << indicator->Key();
        EXPECT_EQ(type->Name, indicator->SettingsTypeName());
        EXPECT_TRUE(type->IsRecord());
    }
    for (const char* scalar : {"Boolean", "Double", "Single", "Int32", "String"}) {
        bool found = false;
        for (const auto& t : Context().Types()) found = found || (t.Name == scalar && !t.IsRecord());
        EXPECT_TRUE(found) << scalar;
    }
    // The exact count makes a type added to or removed from the context fail here until the number
    // is updated.
    EXPECT_EQ(Context().Types().size(), 37u);
    EXPECT_EQ(Context().TypeInfo<float>()->Kind, common::JsonValueKind::Single);
    // A list of a served record is not served itself, and an unknown type gives a null pointer
    // instead of throwing, so callers have to test the result.
    EXPECT_EQ(Context().TypeInfo<std::vector<MovingAverageSettings>>(), nullptr);
    EXPECT_EQ(Context().TypeInfo<long>(), nullptr);
    // RequireRecord throws where TypeInfo gives null. The try block replaces EXPECT_THROW because
    // the message is compared too; FAIL is reached only if nothing was thrown.
    try {
        (void)Context().RequireRecord(typeid(long), "Int64");
        FAIL();
    } catch (const common::InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Los ajustes Int64 no estan en IndicatorSettingsJson");
    }
}

TEST(IndicatorSettingsJsonTest, EveryRecordIsWrittenWithItsKeysInTableOrderAndReadBackEqual) {
    for (const IndicatorSettingsType& type : Context().Types()) {
        if (!type.IsRecord()) continue;
        common::JsonWriter writer;
        type.Write(writer, type.Default());
        const std::string text = writer.Take();
        std::vector<std::string> expected;
        for (const SettingField& f : type.Fields()) expected.emplace_back(f.Name());
        const std::vector<std::string> keys = KeysOf(text);
        // Every labelled field, in order, among the written keys.
        size_t at = 0;
        // The index moves on only when the next expected name turns up, so extra written keys are
        // allowed but a missing or misplaced field stops it. In BarTimerSettings, for example,
        // BottomInset has no label and is passed over.
        for (const std::string& key : keys)
            if (at < expected.size() && key == expected[at]) ++at;
        EXPECT_EQ(at, expected.size()) << type.Name;
        EXPECT_EQ(type.Read(JsonDocument::Parse(text)), type.Default()) << type.Name;
    }
    EXPECT_EQ(KeysOf(Context().Write(std::optional<RsiSettings>(RsiSettings{}))),
              (std::vector<std::string>{"Period", "Overbought", "Oversold", "Color"}));
    EXPECT_EQ(
        KeysOf(Context().Write(std::optional<MovingAverageSettings>(MovingAverageSettings{}))),
        (std::vector<std::string>{"Period", "ColorByDirection", "RisingColor", "FallingColor", "Color", "LineWidth"}));
    EXPECT_EQ(KeysOf(Context().Write(
                  std::optional<rangestrategy::RangeStrategySettings>(rangestrategy::RangeStrategySettings{}))),
              TableKeys<rangestrategy::RangeStrategySettings>());
    EXPECT_EQ(TableKeys<rangestrategy::RangeStrategySettings>().size(), 21u);
}

TEST(IndicatorSettingsJsonTest, TheVolumeProfileParametersAreServedThoughNoIndicatorHasThem) {
    ProfileSettings p;
    p.LowVolumePercentile = 10;
    p.MinimumDeltaPeak = 2.5;
    const std::string text = Context().Write(std::optional<ProfileSettings>(p));
    EXPECT_EQ(KeysOf(text), (std::vector<std::string>{"ValueAreaPercent", "ValueAreaStep", "HighVolumePercentile",
                                                      "LowVolumePercentile", "MinimumDeltaPeak"}));
    EXPECT_EQ(*Context().Read<ProfileSettings>(text), p);
    // Being served as JSON does not need a label: this record has five keys in its document but no
    // field in the reflected list.
    EXPECT_TRUE(SettingsReflection::FieldsOf<ProfileSettings>().empty());
}

TEST(IndicatorSettingsJsonTest, TheMovingAverageDocumentIsIndentedByTheProgramsRules) {
    MovingAverageSettings s;
    s.Color = std::nullopt;
    EXPECT_EQ(Context().Write(std::optional<MovingAverageSettings>(s)),
              "{\n"
              "  \"Period\": 20,\n"
              "  \"ColorByDirection\": true,\n"
              "  \"RisingColor\": \"#ff2f81f7\",\n"
              "  \"FallingColor\": \"#ffe5534b\",\n"
              "  \"Color\": null,\n"
              "  \"LineWidth\": 2\n"
              "}");
    // An empty optional is written as the whole document null, which differs from a record whose
    // members are null, and it reads back as an empty optional.
    EXPECT_EQ(Context().Write(std::optional<MovingAverageSettings>()), "null");
    EXPECT_FALSE(Context().Read<MovingAverageSettings>("null").has_value());
}

TEST(IndicatorSettingsJsonTest, ReadDirectlyAMissingKeyIsTheZeroValueButThroughTheFrameworkTheDefault) {
    // AdrSettings{} has its own defaults, but the direct read of an empty object does not use
    // them: Days is 0, ShowOpen false and Color absent.
    const AdrSettings direct = *Context().Read<AdrSettings>("{}");
    EXPECT_EQ(direct.Days, 0);
    EXPECT_FALSE(direct.ShowOpen);
    EXPECT_FALSE(direct.Color.has_value());
    EXPECT_EQ(ThroughFramework<AdrSettings>(Catalogued("adr"), "{}"), AdrSettings{});

    const StochasticSettings k9 = *Context().Read<StochasticSettings>(R"({"KPeriod": 9})");
    EXPECT_EQ(k9.KPeriod, 9);
    EXPECT_EQ(k9.KSmooth, 0);
    EXPECT_EQ(k9.DPeriod, 0);
    EXPECT_FALSE(k9.KColor.has_value());
    // The expected result is the default record with only KPeriod changed, so KSmooth and DPeriod
    // must come out as their defaults and not as the 0 seen above.
    StochasticSettings merged;
    merged.KPeriod = 9;
    EXPECT_EQ(ThroughFramework<StochasticSettings>(Catalogued("stochastic"), R"({"KPeriod": 9})"), merged);

    // Keys match by exact case: "period" is not Period, so the 21 is ignored and the member stays
    // 0.
    const RsiSettings rsi = *Context().Read<RsiSettings>(R"({"period": 21})");
    EXPECT_EQ(rsi.Period, 0);
}

TEST(IndicatorSettingsJsonTest, NullTextsAreWrittenAndReadBackAsNull) {
    const AdrSettings adr = *Context().Read<AdrSettings>(R"({"Days": 14, "Color": null})");
    EXPECT_FALSE(adr.Color.has_value());
    const std::string text = Context().Write(std::optional<AdrSettings>(adr));
    EXPECT_NE(text.find("\"Color\": null"), std::string::npos) << text;
    EXPECT_EQ(*Context().Read<AdrSettings>(text), adr);
}

TEST(IndicatorSettingsJsonTest, NumbersTakeTheirShortestFormsAndNonFiniteOnesCannotBeWritten) {
    BarTimerSettings timer;
    timer.BottomInset = 0.1f;
    // The float is written in its own shortest form; widened to double first, 0.1f would come out
    // as 0.10000000149011612. The newline right after the value also shows that BottomInset is the
    // last member, since no comma follows.
    EXPECT_NE(Context().Write(std::optional<BarTimerSettings>(timer)).find("\"BottomInset\": 0.1\n"),
              std::string::npos);
    const std::string atr = Context().Write(std::optional<AtrStopSettings>(AtrStopSettings{}));
    // A whole double is written without a decimal point, so the reader has to accept an integer
    // for a double member.
    EXPECT_NE(atr.find("\"Multiplier\": 3,"), std::string::npos) << atr;
    EXPECT_EQ(Context().Read<AtrStopSettings>(R"({"Multiplier": 3})")->Multiplier, 3.0);

    AtrStopSettings nan;
    nan.Multiplier = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW((void)Context().Write(std::optional<AtrStopSettings>(nan)), JsonError);
    timer.BottomInset = std::numeric_limits<float>::infinity();
    EXPECT_THROW((void)Context().Write(std::optional<BarTimerSettings>(timer)), JsonError);
    EXPECT_THROW((void)Catalogued("atr_stop").SettingsToJson(nan), JsonError);
}

TEST(IndicatorSettingsJsonTest, AValueOfTheWrongKindFailsTheReadButAStoredInstanceKeepsItsOtherMembers) {
    // The direct read does no conversion between kinds: a quoted 14 is not a number, and 50.5 does
    // not fit an integer member while 50 does.
    EXPECT_THROW((void)Context().Read<AdrSettings>(R"({"Days": "14"})"), JsonError);
    EXPECT_THROW((void)Context().Read<SmcSettings>(R"({"SwingLength": 50.5})"), JsonError);
    EXPECT_EQ(Context().Read<SmcSettings>(R"({"SwingLength": 50})")->SwingLength, 50);
    // The stored instance refuses only the odd member: LineWidth was stored correctly and is kept.
    AdrSettings kept;
    kept.LineWidth = 5;
    EXPECT_EQ(ThroughFramework<AdrSettings>(Catalogued("adr"), R"({"Days": "14", "LineWidth": 5})"), kept);
}

TEST(IndicatorSettingsJsonTest, GammaLevelsAreWrittenWith47KeysAndTheirComputedHorizon) {
    const std::vector<std::string> keys =
        KeysOf(Context().Write(std::optional<GammaLevelsSettings>(GammaLevelsSettings{})));
    ASSERT_EQ(keys.size(), 47u);
    EXPECT_EQ(keys.front(), "Underlying");
    // HorizonText is worked out from MaxDaysToExpiry but is still written, and the 47 keys include
    // it.
    EXPECT_EQ(keys[5], "HorizonText");
    EXPECT_EQ(keys.back(), "VolumeColor");
    // A colour is written unchanged: the number sign needs no escaping.
    EXPECT_NE(Context().Write(std::optional<GammaLevelsSettings>(GammaLevelsSettings{})).find("\"CallWallColor\": \"#dc4caf50\""),
              std::string::npos);

    GammaLevelsSettings g;
    // The limits 1, 0 and -5 all give 0DTE, while 2 and 30 give the number followed by d.
    for (const auto& [days, text] :
         std::vector<std::pair<int, std::string>>{{1, "0DTE"}, {0, "0DTE"}, {-5, "0DTE"}, {2, "2d"}, {30, "30d"}}) {
        g.MaxDaysToExpiry = days;
        EXPECT_EQ(g.HorizonText(), text);
        EXPECT_NE(Context().Write(std::optional<GammaLevelsSettings>(g)).find("\"HorizonText\": \"" + text + "\""),
                  std::string::npos);
    }
}

TEST(IndicatorSettingsJsonTest, StoredGammaLevelsKeepTheirDefaultsAndIgnoreTheStoredHorizon) {
    const vc::core::indicators::GammaLevelsIndicator indicator;
    const GammaLevelsSettings defaults;

    const GammaLevelsSettings seven = ThroughFramework<GammaLevelsSettings>(indicator, R"({"MaxDaysToExpiry": 7})");
    GammaLevelsSettings expected = defaults;
    expected.MaxDaysToExpiry = 7;
    EXPECT_EQ(seven, expected);
    EXPECT_EQ(indicator.SettingsToJson(seven)["HorizonText"], "7d");

    const GammaLevelsSettings direct = *Context().Read<GammaLevelsSettings>(R"({"MaxDaysToExpiry": 7})");
    EXPECT_FALSE(direct.Underlying.has_value());
    EXPECT_EQ(direct.RefreshMinutes, 0);
    EXPECT_FALSE(direct.ShowCallWall);

    // The stored days are the default 30, while the stored horizon says 7d. The result equals the
    // defaults and writes 30d again, so the text has no influence on the days.
    const GammaLevelsSettings disagreeing =
        ThroughFramework<GammaLevelsSettings>(indicator, R"({"MaxDaysToExpiry": 30, "HorizonText": "7d"})");
    EXPECT_EQ(disagreeing, defaults);
    EXPECT_EQ(indicator.SettingsToJson(disagreeing)["HorizonText"], "30d");

    EXPECT_EQ(ThroughFramework<GammaLevelsSettings>(indicator, R"({"maxDaysToExpiry": 7})"), defaults);
    EXPECT_FALSE(indicator.SettingsToJson(defaults).contains("maxDaysToExpiry"));
    // None of these members can hold what is stored, so each keeps its default: null does not fit
    // a plain number or a bool, and 5.5 does not fit an integer.
    for (const char* bad : {R"({"MaxDaysToExpiry": null})", R"({"MaxDaysToExpiry": "7"})", R"({"ShowMaxPain": null})",
                            R"({"RefreshMinutes": 5.5})"})
        EXPECT_EQ(ThroughFramework<GammaLevelsSettings>(indicator, bad), defaults) << bad;
    // For an optional text null is a real value, so it replaces the default; leaving the key out
    // would keep the default.
    EXPECT_FALSE(ThroughFramework<GammaLevelsSettings>(indicator, R"({"Underlying": null})").Underlying.has_value());
    EXPECT_FALSE(ThroughFramework<GammaLevelsSettings>(indicator, R"({"BasisMode": null})").BasisMode.has_value());
    EXPECT_EQ(ThroughFramework<GammaLevelsSettings>(indicator, R"({"NetCarryPercent": 4})").NetCarryPercent, 4.0);
    EXPECT_EQ(ThroughFramework<GammaLevelsSettings>(indicator, R"({"showMaxPain": true})"), defaults);
    EXPECT_EQ(ThroughFramework<GammaLevelsSettings>(indicator, R"({"Foo": {"Bar": [1, 2]}})"), defaults);
    for (const char* notObject : {"null", "[]", "4"})
        EXPECT_EQ(ThroughFramework<GammaLevelsSettings>(indicator, notObject), defaults) << notObject;
}

}  // namespace
