/*
 * Pins the JSON form of the strategies file and of an exported preset, both byte for byte against
 * golden files and by reading them back. The two readers differ in what they do with bad input:
 * the list reader throws JsonError and hands values over as written, while the preset import
 * returns nothing for a document it refuses and normalises the settings it accepts. Example and
 * ExamplePreset supply the records that the golden files hold, so a change to either has to be
 * matched there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Core/AutoStrategies/StrategyDocuments.h"
#include "Core/AutoStrategies/StrategyPreset.h"
#include "Core/Common/Errors.h"
#include "Core/Indicators/Framework/IndicatorSettingsJson.h"
#include "Support/Golden.h"

using namespace vc::core::autostrategies;
using vc::core::common::JsonError;
using vc::core::rangestrategy::RangeStrategySettings;

namespace {

// The strategy of the example file.
AutoStrategySettings Example() {
    AutoStrategySettings s;
    s.Strategy = "rangos";
    // Writes through to the record's own Ranges, which a default record must already hold for this
    // dereference to be valid.
    RangeStrategySettings& r = *s.Ranges;
    r.ImpulseCandles = 3, r.ImpulseAtrMultiple = 1.5, r.MinTouches = 2, r.MinRangeCandles = 12;
    r.MaxRangeCandles = 120, r.MaxHeightAtr = 2.5, r.MinRiskRewardFalseBreakout = 1.5, r.StopPercentOfRange = 25;
    r.MinStopTicks = 8, r.MinRiskRewardRange = 1, r.EveningCutoffHour = 20, r.ShowLastRanges = 5;
    r.TradePatterns = false, r.MinPatternCandles = 5, r.MaxPatternCandles = 40;
    s.Contracts = 2, s.RiskReward = 1.5, s.MaxIdleCandles = 30, s.Sessions = "9:00-14:00, 15:30-20:00";
    s.DailyLossLimit = 300, s.MaxLiveOrders = 4, s.MaxNewOrdersPerCandle = 1, s.CancelRearmBlockMs = 500;
    s.MarginPerContract = 1500;
    return s;
}

// The session text is left in loose form, "14-21; 8-13", so that the export has something to
// normalise.
StrategyPreset ExamplePreset() {
    StrategyPreset p;
    p.Instrument = "MES";
    p.TimeframeSeconds = 300;
    p.Settings->Contracts = 3, p.Settings->RiskReward = 2.25, p.Settings->MaxIdleCandles = 12;
    p.Settings->Sessions = "14-21; 8-13", p.Settings->DailyLossLimit = 450.5;
    p.Ob->MaxWickPercent = 20, p.Ob->MinBodyAtr = 0.75, p.Ob->MinObSizeTicks = 4, p.Ob->ShowLabel = false;
    return p;
}

TEST(StrategyDocumentsTest, TheStrategiesFileByteForByte) {
    const std::string golden = vc::test::Golden(__FILE__, "strategies_one.json");
    const std::vector<AutoStrategySettings> list{Example()};
    EXPECT_EQ(StrategyDocuments::WriteList(list), golden);
    const auto back = StrategyDocuments::ReadList(golden);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ((*back)[0], Example());

    EXPECT_EQ(StrategyDocuments::WriteList({}), "[]");
    // An empty array is an empty list, a null document is no list at all, and a null element keeps
    // its place as an empty entry.
    EXPECT_EQ(StrategyDocuments::ReadList("[]"), StrategyDocuments::SettingsList{});
    EXPECT_EQ(StrategyDocuments::ReadList("null"), std::nullopt);
    EXPECT_EQ(StrategyDocuments::ReadList("[null]"), StrategyDocuments::SettingsList{std::nullopt});

    // Two strategies: the first element's brace takes a comma.
    const std::string two = StrategyDocuments::WriteList(std::vector<AutoStrategySettings>{Example(), Example()});
    EXPECT_NE(two.find("\n  },\n  {\n    \"Strategy\": \"rangos\""), std::string::npos);
}

TEST(StrategyDocumentsTest, APresetByteForByteWithItsComputedLabelLast) {
    const std::string golden = vc::test::Golden(__FILE__, "preset_strongob.json");
    EXPECT_EQ(ExamplePreset().ToJson(), golden);  // its settings normalised on the way out
    const std::optional<StrategyPreset> back = StrategyPreset::FromJson(golden);
    ASSERT_TRUE(back);
    StrategyPreset expected = ExamplePreset();
    // The export wrote normalised settings, so the document reads back equal to the normalised
    // preset, not to the one it was made from.
    expected.Settings = expected.Settings->Normalized();
    EXPECT_EQ(*back, expected);

    // The label in the document is ignored; the next export computes it from the seconds.
    std::string stale = golden;
    // The 7 characters replaced are 5 min with its two quotes. The next line changes the first
    // "300" in the text, which has to be the timeframe for the check on 900 to hold; 900 / 60 then
    // gives the label "15 min".
    stale.replace(stale.find("\"5 min\""), 7, "\"9 h\"");
    stale.replace(stale.find("300"), 3, "900");
    const std::optional<StrategyPreset> read = StrategyPreset::FromJson(stale);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->TimeframeSeconds, 900);
    EXPECT_NE(read->ToJson().find("\"TimeframeText\": \"15 min\""), std::string::npos);
}

TEST(StrategyDocumentsTest, RangeSettingsReadTheSameInBothContexts) {
    // The ranges object inside a strategy, and the indicator settings document re-indented to the
    // same depth.
    const std::string file = StrategyDocuments::WriteList(std::vector<AutoStrategySettings>{Example()});
    const std::string indicator = vc::core::indicators::IndicatorSettingsJson::Default().Write(
        std::optional<RangeStrategySettings>(*Example().Ranges));
    std::string nested;
    // Four spaces after each newline move the document to the depth of a member inside a list
    // element. The first line gets none, since it follows the key on the same line.
    for (const char c : indicator) nested += c == '\n' ? std::string("\n    ") : std::string(1, c);
    EXPECT_NE(file.find("\"Ranges\": " + nested + ",\n"), std::string::npos) << nested;
}

TEST(StrategyDocumentsTest, ReadingRulesOfTheStrategiesFile) {
    // Absent keys read as zero values, not the defaults; a repeated key takes its last value;
    // undeclared keys are skipped whole; values are read as written.
    const auto read = StrategyDocuments::ReadList(
        R"([{"Strategy":"Rangos","Contracts":2,"Contracts":3,"RiskReward":2,"Extra":{"a":[1,{"b":null}]},"Ranges":{}}])");
    ASSERT_TRUE(read);
    const AutoStrategySettings& s = *(*read)[0];
    EXPECT_EQ(s.Strategy, "Rangos");
    EXPECT_EQ(s.Contracts, 3);
    EXPECT_EQ(s.RiskReward, 2.0);
    // Normalized would raise this 0 to 1, so the zero also shows that reading leaves values out of
    // range as they are.
    EXPECT_EQ(s.MaxIdleCandles, 0);
    EXPECT_EQ(s.MarginPerContract, 0);
    EXPECT_FALSE(s.Sessions);
    ASSERT_TRUE(s.Ranges);
    EXPECT_EQ(s.Ranges->AtrPeriod, 0);
    EXPECT_FALSE(s.Ranges->TradeBreakouts);
    EXPECT_FALSE((*StrategyDocuments::ReadList(R"([{"Ranges":null}])"))[0]->Ranges);
    EXPECT_FALSE((*StrategyDocuments::ReadList(R"([{}])"))[0]->Ranges);
    EXPECT_FALSE((*StrategyDocuments::ReadList(R"([{"strategy":"rangos"}])"))[0]->Strategy);  // keys are exact

    // Numbers are strict: a quoted 2, a 2.0 for an integer and a null for a double are all
    // refused. So are a trailing comma, a comment, a root that is not an array, a cut-off or empty
    // text, and an array in place of the ranges object.
    for (const char* broken : {R"([{"Contracts":"2"}])", R"([{"Contracts":2.0}])", R"([{"RiskReward":null}])",
                               R"([{"Contracts":1},])", "[] // no", "{}", "[", "", R"([{"Ranges":[]}])"})
        EXPECT_THROW((void)StrategyDocuments::ReadList(broken), JsonError) << broken;

    // JSON has no way to write NaN, so the writer throws instead of producing a file that could
    // not be read back.
    AutoStrategySettings notFinite;
    notFinite.RiskReward = std::nan("");
    EXPECT_THROW((void)StrategyDocuments::WriteList(std::vector<AutoStrategySettings>{notFinite}), JsonError);
}

TEST(StrategyDocumentsTest, PresetImportRefusesWhatIsNotAStrongObPreset) {
    const std::string golden = vc::test::Golden(__FILE__, "preset_strongob.json");
    // Edits the first match in a copy of the golden text. If the text sought is missing, find
    // returns npos and replace throws std::out_of_range, so a changed golden file cannot turn a
    // case into a silent no-op.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string text = golden;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The first two search texts run on into the Instrument line to hit the preset's own Strategy
    // key and not one inside its settings. The others are a null document, half a document, and
    // settings that are null, absent or without ranges.
    const std::string refused[] = {
        with("\"Strategy\": \"strongob\",\n  \"Instrument\"", "\"Strategy\": \"rangos\",\n  \"Instrument\""),
        with("\"Strategy\": \"strongob\",\n  \"Instrument\"", "\"Instrument\""),
        "null",
        golden.substr(0, golden.size() / 2),
        R"({"Strategy":"strongob","Settings":null})",
        R"({"Strategy":"strongob"})",
        R"({"Strategy":"strongob","Settings":{"Ranges":null}})",
    };
    for (const std::string& text : refused) EXPECT_FALSE(StrategyPreset::FromJson(text)) << text;

    // Missing members read as zero values: no Ob, no instrument, no seconds; settings normalised.
    const auto bare = StrategyPreset::FromJson(R"({"Strategy":"strongob","Settings":{"Ranges":{}}})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->Ob);
    EXPECT_FALSE(bare->Instrument);
    EXPECT_EQ(bare->TimeframeText(), "");
    // The absent Contracts reads as 0 and is raised to the minimum of 1; AtrPeriod goes from 0 to
    // 2 the same way.
    EXPECT_EQ(bare->Settings->Contracts, 1);
    EXPECT_EQ(bare->Settings->Ranges->AtrPeriod, 2);

    // Exporting without settings throws, whereas importing such a document just returns nothing.
    StrategyPreset noSettings;
    noSettings.Settings.reset();
    EXPECT_THROW((void)noSettings.ToJson(), vc::core::common::InvalidOperationError);
}

}  // namespace
