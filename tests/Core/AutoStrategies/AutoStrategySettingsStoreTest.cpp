#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/AutoStrategies/AutoStrategySettingsStore.h"
#include "Core/Common/AppLog.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"

using namespace vc::core::autostrategies;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> KeptAside(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(name + ".corrupt-")) found.push_back(entry.path());
    return found;
}

AutoStrategySettings Ranges() {
    AutoStrategySettings s;
    s.Strategy = "rangos";
    s.Contracts = 3;
    return s;
}

TEST(AutoStrategySettingsStoreTest, SavesNormalisedAndLoadsBack) {
    TempFolder dir;
    AutoStrategySettingsStore store(dir / "nested" / "strategies_ES-M5.json");
    EXPECT_TRUE(store.Load().empty());  // no file yet
    EXPECT_TRUE(store.Warning().empty());

    AutoStrategySettings wild = Ranges();
    wild.Contracts = 99;
    wild.Sessions = "14-21;8-13";
    store.Save(std::vector<AutoStrategySettings>{AutoStrategySettings{}, wild});
    EXPECT_FALSE(fs::exists(dir / "nested" / "strategies_ES-M5.tmp"));
    const std::vector<AutoStrategySettings> loaded = store.Load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], AutoStrategySettings{});
    EXPECT_EQ(loaded[1], wild.Normalized());
    EXPECT_EQ(loaded[1].Contracts, 20);

    store.Save({});
    EXPECT_EQ(ReadAll(store.Path()), "[]");
    EXPECT_TRUE(store.Load().empty());
    EXPECT_TRUE(store.Warning().empty());
}

TEST(AutoStrategySettingsStoreTest, AbsentKeysNormaliseFromTheirZeroValues) {
    TempFolder dir;
    AutoStrategySettingsStore store(dir / "strategies_x.json");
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

    WriteAll(store.Path(), "null");
    EXPECT_TRUE(store.Load().empty());
    EXPECT_TRUE(store.Warning().empty());
}

TEST(AutoStrategySettingsStoreTest, AnUnusableFileIsKeptAsideReportedAndNeverOverwritten) {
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
        vc::core::common::AppLog::Shutdown();
        EXPECT_EQ(store.Warning().rfind("No se pudieron leer las estrategias automáticas de \"strategies_ES.json\"", 0),
                  0u)
            << store.Warning();
        EXPECT_NE(ReadAll(log).find("No se pudieron leer las estrategias automáticas"), std::string::npos);
        const auto aside = KeptAside(dir.Path(), "strategies_ES.json");
        ASSERT_EQ(aside.size(), 1u) << text;
        EXPECT_EQ(ReadAll(aside[0]), text);
        EXPECT_FALSE(fs::exists(store.Path()));

        store.Save(std::vector<AutoStrategySettings>{Ranges()});
        EXPECT_EQ(ReadAll(aside[0]), text);  // the next save writes a new file beside it
        EXPECT_EQ(store.Load(), std::vector<AutoStrategySettings>{Ranges()});
    }
}

TEST(AutoStrategySettingsStoreTest, ASaveFindsAnUnusableFileAndMovesItAsideFirst) {
    TempFolder dir;
    AutoStrategySettingsStore store(dir / "strategies_NQ.json");
    WriteAll(store.Path(), "[{\"Ranges\": nul");
    store.Save(std::vector<AutoStrategySettings>{Ranges()});
    EXPECT_FALSE(store.Warning().empty());
    const auto aside = KeptAside(dir.Path(), "strategies_NQ.json");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside[0]), "[{\"Ranges\": nul");
    EXPECT_EQ(store.Load().size(), 1u);

    // A strategy that cannot be written leaves the file as it was.
    AutoStrategySettings notFinite = Ranges();
    notFinite.MarginPerContract = std::nan("");
    const std::string before = ReadAll(store.Path());
    EXPECT_ANY_THROW(store.Save(std::vector<AutoStrategySettings>{notFinite}));
    EXPECT_EQ(ReadAll(store.Path()), before);
}

}  // namespace
