/*
 * Runs the settings store against real files in temporary folders and checks what Load and Save
 * leave on disk, return and report. Load ends in one of three ways: the strategies as written, the
 * strategies with out-of-range values replaced and told through FileNotices, or an empty list with
 * the unusable file renamed and a Warning set. Tests that count notices take a mark first and then
 * read only what came after it, because the notices are shared by the whole process. Folder and
 * store are created anew for each test or table row, so no file carries over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/AutoStrategies/AutoStrategySettingsStore.h"
#include "Core/AutoStrategies/StrategyDocuments.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonDocument.h"
#include "Support/FileText.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

using namespace vc::core::autostrategies;
using vc::test::ReadSaved;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// Lists the files directly in the folder whose name begins with the given name plus ".corrupt-";
// whatever follows that prefix is not compared. Subfolders are not searched, the order is
// unspecified, and a folder that does not exist makes the iterator throw.
std::vector<fs::path> KeptAside(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".corrupt-")) found.push_back(entry.path());
    return found;
}

// Must stay within the accepted limits: later tests expect Load to return exactly this value after
// a Save, which would fail if normalising changed any member.
AutoStrategySettings Ranges() {
    AutoStrategySettings s;
    s.Strategy = "rangos";
    s.Contracts = 3;
    return s;
}

TEST(AutoStrategySettingsStoreTest, SavesNormalisedAndLoadsBack) {
    TempFolder dir;
    // The "nested" folder is not created here, so Load has to cope with a missing folder and Save
    // has to create it.
    AutoStrategySettingsStore store(dir / "nested" / "strategies_ES-M5.json");
    EXPECT_TRUE(store.Load().empty());  // no file yet
    EXPECT_TRUE(store.Warning().empty());

    AutoStrategySettings wild = Ranges();
    // Above the upper limit of 20, so the loaded strategy must have 20 contracts, not 99.
    wild.Contracts = 99;
    wild.Sessions = "14-21;8-13";
    store.Save(std::vector<AutoStrategySettings>{AutoStrategySettings{}, wild});
    vc::test::AllSaved();
    // The temporary file must be gone once the writes are finished, hence the check after AllSaved
    // and not straight after Save.
    EXPECT_FALSE(fs::exists(dir / "nested" / "strategies_ES-M5.tmp"));
    const std::vector<AutoStrategySettings> loaded = store.Load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], AutoStrategySettings{});
    EXPECT_EQ(loaded[1], wild.Normalized());
    EXPECT_EQ(loaded[1].Contracts, 20);

    // Saving no strategies writes an empty list and does not delete the file; loading it gives the
    // same empty result as a missing file, again without a warning.
    store.Save({});
    EXPECT_EQ(ReadSaved(store.Path()), "[]");
    EXPECT_TRUE(store.Load().empty());
    EXPECT_TRUE(store.Warning().empty());
}

// A member missing from the JSON starts at zero, not at the struct's default, and is then raised
// to its lower limit: RiskReward goes from 0 to 0.25 and Contracts from 0 to 1, while
// DailyLossLimit may stay 0. None of this counts as a warning.
TEST(AutoStrategySettingsStoreTest, AbsentKeysNormaliseFromTheirZeroValues) {
    TempFolder dir;
    AutoStrategySettingsStore store(dir / "strategies_x.json");
    // Ranges is written out in full and compared with a default RangeStrategySettings below, so a
    // changed default there needs the same change in this text.
    WriteAll(store.Path(), R"([{"Ranges": {"AtrPeriod": 14, "ImpulseCandles": 4, "ImpulseAtrMultiple": 3,
        "MinTouches": 3, "TouchTolerancePercent": 10, "MinRangeCandles": 24, "MaxRangeCandles": 192,
        "MaxHeightAtr": 10, "TradeFalseBreakouts": true, "OnlyLongFalseBreakouts": false,
        "MinRiskRewardFalseBreakout": 3, "TradeBreakouts": true, "TradeRange": false, "StopPercentOfRange": 15,
        "MinStopTicks": 4, "MinRiskRewardRange": 2, "EveningCutoffHour": 19, "ShowLastRanges": 4,
        "TradePatterns": true, "MinPatternCandles": 20, "MaxPatternCandles": 96}}])");
    const auto loaded = store.Load();
    ASSERT_EQ(loaded.size(), 1u);
    const AutoStrategySettings& s = loaded[0];
    EXPECT_EQ(s.Strategy, "strongob");
    EXPECT_EQ(s.Contracts, 1);
    EXPECT_EQ(s.RiskReward, 0.25);
    EXPECT_EQ(s.MaxIdleCandles, 1);
    EXPECT_EQ(s.Sessions, "8:00-21:00");
    EXPECT_EQ(s.DailyLossLimit, 0);
    EXPECT_EQ(s.MaxLiveOrders, 1);
    EXPECT_EQ(s.MaxNewOrdersPerCandle, 1);
    EXPECT_EQ(s.CancelRearmBlockMs, 0);
    EXPECT_EQ(s.MarginPerContract, 0);
    EXPECT_EQ(s.Ranges, vc::core::rangestrategy::RangeStrategySettings{});
    EXPECT_TRUE(store.Warning().empty());

    // A bare null document counts as an empty list, whereas a null inside the list makes the file
    // unusable, as a later test shows.
    WriteAll(store.Path(), "null");
    EXPECT_TRUE(store.Load().empty());
    EXPECT_TRUE(store.Warning().empty());
}

// A value the store does not use as written is told with the strategy, the value and what is
// used; the file stays as it is.
TEST(AutoStrategySettingsStoreTest, ValuesNotUsedAsWrittenAreToldWithTheValueUsed) {
    using vc::core::common::FileNotices;
    using vc::core::common::JsonValue;
    // One member written with one value, the notice expected for it, and a check of the value that
    // ends up in the loaded settings.
    struct Case {
        const char* Member;  // "Ranges/<member>" for a range parameter
        JsonValue Written;
        std::string Told;  // after "«strategies_ES.json»: la estrategia 2 («strongob»): "; empty: nothing
        std::function<bool(const AutoStrategySettings&)> Used;
    };
    const std::vector<Case> cases = {
        {"Contracts", -3, "«Contracts» vale -3, fuera de 1 a 20; se usa 1.",
         [](const AutoStrategySettings& s) { return s.Contracts == 1; }},
        {"Contracts", 0, "«Contracts» vale 0, fuera de 1 a 20; se usa 1.",
         [](const AutoStrategySettings& s) { return s.Contracts == 1; }},
        {"DailyLossLimit", -100, "«DailyLossLimit» vale -100, menor que 0; se usa 0.",
         [](const AutoStrategySettings& s) { return s.DailyLossLimit == 0; }},
        {"MarginPerContract", -1.5, "«MarginPerContract» vale -1.5, menor que 0; se usa 0.",
         [](const AutoStrategySettings& s) { return s.MarginPerContract == 0; }},
        {"RiskReward", -2, "«RiskReward» vale -2, fuera de 0.25 a 10; se usa 0.25.",
         [](const AutoStrategySettings& s) { return s.RiskReward == 0.25; }},
        {"MaxIdleCandles", -1, "«MaxIdleCandles» vale -1, fuera de 1 a 500; se usa 1.",
         [](const AutoStrategySettings& s) { return s.MaxIdleCandles == 1; }},
        {"MaxLiveOrders", 60, "«MaxLiveOrders» vale 60, fuera de 1 a 50; se usa 50.",
         [](const AutoStrategySettings& s) { return s.MaxLiveOrders == 50; }},
        {"MaxNewOrdersPerCandle", -4, "«MaxNewOrdersPerCandle» vale -4, fuera de 1 a 10; se usa 1.",
         [](const AutoStrategySettings& s) { return s.MaxNewOrdersPerCandle == 1; }},
        {"CancelRearmBlockMs", -5, "«CancelRearmBlockMs» vale -5, fuera de 0 a 10000; se usa 0.",
         [](const AutoStrategySettings& s) { return s.CancelRearmBlockMs == 0; }},
        {"Strategy", "Rangos", "«Strategy» vale \"Rangos\"; se usa \"strongob\".",
         [](const AutoStrategySettings& s) { return s.Strategy == "strongob"; }},
        {"Sessions", "25-26", "«Sessions» vale \"25-26\"; se usa \"8:00-21:00\".",
         [](const AutoStrategySettings& s) { return s.Sessions == "8:00-21:00"; }},
        // A negative parameter the scanners would take as it is.
        {"Ranges/ImpulseCandles", -3, "«Ranges › ImpulseCandles» vale -3, fuera de 1 a 20; se usa 1.",
         [](const AutoStrategySettings& s) { return s.Ranges->ImpulseCandles == 1; }},
        {"Ranges/TouchTolerancePercent", -10,
         "«Ranges › TouchTolerancePercent» vale -10, fuera de 0 a 50; se usa 0.",
         [](const AutoStrategySettings& s) { return s.Ranges->TouchTolerancePercent == 0; }},
        // Within the field's limits but below what the strategy takes: no range is claimed.
        {"Ranges/MinTouches", 1, "«Ranges › MinTouches» vale 1; se usa 2.",
         [](const AutoStrategySettings& s) { return s.Ranges->MinTouches == 2; }},
        {"Ranges/AtrPeriod", 0, "«Ranges › AtrPeriod» vale 0, fuera de 2 a 100; se usa 2.",
         [](const AutoStrategySettings& s) { return s.Ranges->AtrPeriod == 2; }},
        // Values taken as written, or only written otherwise, are not told.
        {"DailyLossLimit", 250, "", [](const AutoStrategySettings& s) { return s.DailyLossLimit == 250; }},
        {"DailyLossLimit", -0.0, "", [](const AutoStrategySettings& s) { return s.DailyLossLimit == 0; }},
        {"Contracts", 20, "", [](const AutoStrategySettings& s) { return s.Contracts == 20; }},
    };
    // Going through WriteList gives an object with the members the store itself writes, so that
    // each case differs from a valid strategy in a single value.
    const JsonValue good = vc::core::common::JsonDocument::Parse(
        StrategyDocuments::WriteList(std::vector<AutoStrategySettings>{AutoStrategySettings{}}))[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Member) + " " + c.Written.dump());
        JsonValue odd = good;
        const std::string member = c.Member;
        // The prefix "Ranges/" has 7 characters, so substr(7) leaves the parameter's own name.
        if (member.starts_with("Ranges/"))
            odd["Ranges"][member.substr(7)] = c.Written;
        else
            odd[member] = c.Written;
        TempFolder dir;
        AutoStrategySettingsStore store(dir / "strategies_ES.json");
        // The odd strategy comes second, which is why the notices say "estrategia 2": they count
        // from 1. The valid one before it must load unchanged.
        const std::string text = JsonValue::array({good, odd}).dump(2);
        WriteAll(store.Path(), text);
        // Taken after the file is written and just before Load, so that the exact comparison below
        // sees this load's notices only.
        std::size_t mark = FileNotices::Mark();
        const std::vector<AutoStrategySettings> loaded = store.Load();
        const std::vector<std::string> told = FileNotices::Since(mark);
        ASSERT_EQ(loaded.size(), 2u);
        EXPECT_EQ(loaded[0], AutoStrategySettings{});
        EXPECT_TRUE(c.Used(loaded[1]));
        // The streamed told.front() is evaluated only when the expectation fails, that is when the
        // vector has an element, so it is never called on an empty one.
        if (c.Told.empty())
            EXPECT_TRUE(told.empty()) << told.front();
        else
            EXPECT_EQ(told, std::vector<std::string>{"«strategies_ES.json»: la estrategia 2 («strongob»): " + c.Told});
        // Replaced values are told as notices and do not set the warning, and Load does not write
        // the corrected values back.
        EXPECT_TRUE(store.Warning().empty());
        EXPECT_EQ(ReadSaved(store.Path()), text);
    }
}

TEST(AutoStrategySettingsStoreTest, AnUnusableFileIsKeptAsideReportedAndNeverOverwritten) {
    // Each text fails as a whole: even where a strategy name could be read, Load returns nothing
    // from it.
    const std::string unusable[] = {
        R"([{"Strategy": "rangos", "Contracts": 2, "Ranges": {)",  // truncated
        "[null]",
        R"([{"Strategy": "rangos"}])",  // no Ranges
        R"({"Strategy": "rangos"})",    // not a list
        R"([{"Contracts": "2", "Ranges": {}}])",
    };
    for (const std::string& text : unusable) {
        TempFolder dir;
        const auto log = vc::core::common::AppLog::Configure(dir / "logs");
        AutoStrategySettingsStore store(dir / "strategies_ES.json");
        WriteAll(store.Path(), text);
        EXPECT_TRUE(store.Load().empty()) << text;
        // Logging is shut down before the log is read below, and before this round's folder goes
        // out of scope.
        vc::core::common::AppLog::Shutdown();
        // rfind with position 0 tests for a prefix, so the text after the file name is left open.
        EXPECT_EQ(store.Warning().rfind("No se pudieron leer las estrategias automáticas de \"strategies_ES.json\"", 0),
                  0u)
            << store.Warning();
        EXPECT_NE(ReadSaved(log).find("No se pudieron leer las estrategias automáticas"), std::string::npos);
        const auto aside = KeptAside(dir.Path(), "strategies_ES.json");
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(ReadSaved(aside[0]), text);
        // The file was moved, not copied: its full text is now under the other name and the
        // original path is free.
        EXPECT_FALSE(fs::exists(store.Path()));

        store.Save(std::vector<AutoStrategySettings>{Ranges()});
        EXPECT_EQ(ReadSaved(aside[0]), text);  // the next save writes a new file beside it
        // There is no AllSaved between Save and Load, so Load must return the new list without
        // that help.
        EXPECT_EQ(store.Load(), std::vector<AutoStrategySettings>{Ranges()});
    }
}

// Nothing is loaded beforehand, so Save itself has to discover that the existing file cannot be
// read and keep its text before writing.
TEST(AutoStrategySettingsStoreTest, ASaveFindsAnUnusableFileAndMovesItAsideFirst) {
    TempFolder dir;
    AutoStrategySettingsStore store(dir / "strategies_NQ.json");
    WriteAll(store.Path(), "[{\"Ranges\": nul");
    vc::test::AllSaved();  // other tests' writes told before the mark
    std::size_t mark = vc::core::common::FileNotices::Mark();
    store.Save(std::vector<AutoStrategySettings>{Ranges()});
    vc::test::AllSaved();
    const std::vector<std::string> told = vc::test::NoticesWith(mark, "«strategies_NQ.json» no se podía leer");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("strategies_NQ.json.corrupt-"), std::string::npos) << told[0];
    const auto aside = KeptAside(dir.Path(), "strategies_NQ.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadSaved(aside[0]), "[{\"Ranges\": nul");
    EXPECT_EQ(store.Load().size(), 1u);

    // A strategy that cannot be written leaves the file as it was.
    AutoStrategySettings notFinite = Ranges();
    // JSON has no number for NaN, and normalising must not hide it: Save has to throw in the call
    // itself, before the existing file is touched.
    notFinite.MarginPerContract = std::nan("");
    const std::string before = ReadSaved(store.Path());
    EXPECT_ANY_THROW(store.Save(std::vector<AutoStrategySettings>{notFinite}));
    EXPECT_EQ(ReadSaved(store.Path()), before);
}

}  // namespace
