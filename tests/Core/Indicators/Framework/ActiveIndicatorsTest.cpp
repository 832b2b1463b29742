/*
 * Covers the set of indicators active on a chart, from editing it in memory to keeping it in a
 * file. Edits such as Add, Remove and SetSettings return a new set, so the tests chain them and
 * compare the ids, settings and order that result. Sets go to JSON and back, where a bad entry or
 * field costs only itself. The file tests save and load through a path in a temporary folder;
 * saving goes on in the background, so they wait for it before they look at or replace the file's
 * text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/AtomicFile.h"
#include "Core/Common/Errors.h"
#include "Core/Indicators/Averages/EmaIndicator.h"
#include "Core/Indicators/Averages/MovingAverageSettings.h"
#include "Core/Indicators/Averages/SmaIndicator.h"
#include "Core/Indicators/Classic/AdrSettings.h"
#include "Core/Indicators/Classic/AtrStopSettings.h"
#include "Core/Indicators/Framework/ActiveIndicators.h"
#include "Core/Indicators/Framework/ActiveIndicatorsStore.h"
#include "Core/Indicators/Framework/IndicatorCatalog.h"
#include "Core/Indicators/Structure/CrtSettings.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/Golden.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

using namespace vc::core::indicators;
using vc::test::FilesIn;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;
namespace fs = std::filesystem;

namespace {

// Ids come in the order of the set, so comparing two lists checks the order as well as the
// members.
std::vector<std::string> Ids(const ActiveIndicators& set) {
    std::vector<std::string> ids;
    for (const ActiveIndicator& item : set.Items()) ids.push_back(item.Id());
    return ids;
}

// Every field but the period keeps its default, so comparing with this also proves that nothing
// else changed.
MovingAverageSettings AverageOf(int period) {
    MovingAverageSettings s;
    s.Period = period;
    return s;
}

TEST(ActiveIndicatorsTest, FurtherInstancesTakeTheNextFreeNumber) {
    // The defaults already hold a plain "sma", which counts as number 1; the first one added is
    // therefore number 2.
    ActiveIndicators set = ActiveIndicators::Defaults().Add("sma");
    EXPECT_EQ(Ids(set).back(), "sma#2");
    EXPECT_EQ(set.Items().back().Settings,
              IndicatorSettings(IndicatorCatalog::All()->At("sma").NewInstanceSettings(2)));
    set = set.Add("sma");
    EXPECT_EQ(Ids(set).back(), "sma#3");
    EXPECT_EQ(set.Count("sma"), 3);
    // Numbers 1 and 3 are still taken, so the gap at 2 is filled before 4 is used. The new
    // instance goes to the end of the set, not to the place of the removed one.
    set = set.Remove("sma#2").Add("sma");
    EXPECT_EQ(Ids(set).back(), "sma#2");
    EXPECT_EQ(set.NextNumber("sma"), 4);
    EXPECT_EQ(set.NextNumber("ema"), 1);
}

TEST(ActiveIndicatorsTest, RemovingTheFirstInstanceFreesItsNumber) {
    // After the two adds the set is sma, sma#2; the removal leaves sma#2, and the last add takes
    // number 1 again, which is written without a suffix and carries no instance id.
    const ActiveIndicators set = ActiveIndicators().Add("sma").Add("sma").Remove("sma").Add("sma");
    EXPECT_EQ(Ids(set), (std::vector<std::string>{"sma#2", "sma"}));
    EXPECT_FALSE(set.Items().back().InstanceId.has_value());
}

TEST(ActiveIndicatorsTest, AddingWhatCannotBeAddedLeavesTheSetUnchanged) {
    const ActiveIndicators defaults = ActiveIndicators::Defaults();
    // The bar timer is already among the defaults and allows one instance only. A refused Add
    // gives back an equal set instead of throwing, so callers who need to know must ask CanAdd
    // first.
    EXPECT_FALSE(defaults.CanAdd("bar_timer"));
    EXPECT_EQ(defaults.Add("bar_timer").Items(), defaults.Items());
    EXPECT_FALSE(defaults.CanAdd("nope"));
    EXPECT_EQ(defaults.Add("nope").Items(), defaults.Items());
    const ActiveIndicators withCrt = defaults.Add("crt");
    EXPECT_EQ(withCrt.Add("crt").Items(), withCrt.Items());
    // The defaults hold an fvg too, but that indicator allows several, so being present does not
    // block it.
    EXPECT_TRUE(withCrt.CanAdd("fvg"));
}

TEST(ActiveIndicatorsTest, IdsAndKeys) {
    EXPECT_EQ(ActiveIndicators::IdOf("sma", 2), "sma#2");
    EXPECT_EQ(ActiveIndicators::KeyOf("sma#2"), "sma");
    EXPECT_EQ(ActiveIndicators::KeyOf("vwap"), "vwap");
    // The key ends at the first "#", whatever follows it.
    EXPECT_EQ(ActiveIndicators::KeyOf("a#b#c"), "a");
}

TEST(ActiveIndicatorsTest, TheDefaultSetsHoldTheirAverageAndTheFactoryKeys) {
    const ActiveIndicators main = ActiveIndicators::Defaults();
    EXPECT_EQ(Ids(main),
              (std::vector<std::string>{"sma", "fvg", "stacked", "vwap", "absorption", "big_trades", "bar_timer"}));
    EXPECT_EQ(main.Items()[0].Settings, IndicatorSettings(AverageOf(21)));
    EXPECT_EQ(main.Items()[1].Settings, IndicatorCatalog::All()->At("fvg").DefaultSettings());

    // A side pane starts from an EMA in place of the SMA, with the period given here, and from a
    // shorter list in another order.
    const ActiveIndicators top = ActiveIndicators::SidePaneDefaults(ActiveIndicators::TopSidePaneAveragePeriod);
    EXPECT_EQ(Ids(top), (std::vector<std::string>{"ema", "fvg", "big_trades", "vwap", "bar_timer"}));
    EXPECT_EQ(top.Items()[0].Settings, IndicatorSettings(AverageOf(34)));
    // First instances carry no id of their own; their key serves as one.
    for (const ActiveIndicator& item : top.Items()) EXPECT_TRUE(item.Visible && !item.InstanceId);
}

TEST(ActiveIndicatorsTest, SelectionsAreTheVisibleItemsInOrder) {
    const ActiveIndicators set =
        ActiveIndicators::Defaults().Add("sma").SetVisible("fvg", false).SetVisible("vwap", false);
    const auto selections = set.Selections();
    std::vector<std::string> ids;
    for (const auto& s : selections) ids.push_back(s.InstanceId());
    // Hidden items are left out without disturbing the order of the others, and the second average
    // comes last because it was added last.
    EXPECT_EQ(ids, (std::vector<std::string>{"sma", "stacked", "absorption", "big_trades", "bar_timer", "sma#2"}));
    EXPECT_EQ(selections.back().Key, "sma");
    // Hiding is not removing: Find still reaches the item, with its settings.
    EXPECT_FALSE(set.Find("fvg")->Visible);
    EXPECT_EQ(set.Find("nope"), nullptr);
}

TEST(ActiveIndicatorsTest, ChangesGiveNewSetsAndLeaveTheOldOneAsItWas) {
    const ActiveIndicators before = ActiveIndicators::Defaults();
    const ActiveIndicators after = before.SetSettings("sma", AverageOf(50));
    EXPECT_EQ(before.Find("sma")->Settings, IndicatorSettings(AverageOf(21)));
    EXPECT_EQ(after.Find("sma")->Settings, IndicatorSettings(AverageOf(50)));
    EXPECT_EQ(Ids(after), Ids(before));
    EXPECT_EQ(before.Remove("vwap").Items().size(), 6u);
    // With replaces the whole list and drops entries whose key the catalogue lacks: of the two
    // given, only crt stays.
    EXPECT_EQ(before.With({{"nope", CrtSettings{}, true, std::nullopt}, {"crt", CrtSettings{}, true, std::nullopt}})
                  .Items()
                  .size(),
              1u);
}

TEST(ActiveIndicatorsTest, TheDefaultSetIsWrittenAsTheGoldenDocumentAndReadBack) {
    const ActiveIndicators defaults = ActiveIndicators::Defaults();
    // The text is compared as a whole, so a change in key order, layout or a default value shows
    // up here and in the files users have stored.
    EXPECT_EQ(defaults.ToJson(), vc::test::Golden(__FILE__, "indicators.json"));
    EXPECT_EQ(ActiveIndicators::FromJson(defaults.ToJson()).Items(), defaults.Items());
    EXPECT_EQ(ActiveIndicators::Load(vc::test::GoldenPath(__FILE__, "indicators.json")).Items(), defaults.Items());

    // Mixes what the defaults lack: a numbered instance, an added indicator, a hidden one and
    // changed settings.
    const ActiveIndicators changed =
        defaults.Add("sma").Add("crt").SetVisible("fvg", false).SetSettings("sma#2", AverageOf(9));
    EXPECT_EQ(ActiveIndicators::FromJson(changed.ToJson()).Items(), changed.Items());
    EXPECT_EQ(ActiveIndicators::FromJson("{}").Items().size(), 0u);
    EXPECT_EQ(ActiveIndicators().ToJson(), "{}");
}

TEST(ActiveIndicatorsTest, ReadingKeepsDefaultsForMissingSettings) {
    const ActiveIndicators set = ActiveIndicators::FromJson(R"({"sma": {"settings": {"Period": 50}}})");
    ASSERT_EQ(set.Items().size(), 1u);
    EXPECT_TRUE(set.Items()[0].Visible);
    EXPECT_FALSE(set.Items()[0].InstanceId.has_value());
    EXPECT_EQ(set.Items()[0].Settings, IndicatorSettings(AverageOf(50)));
    // An entry that is an object stays in the set whatever its settings look like: left out, null,
    // a list, a number, or a period of the wrong type all end as the defaults, under the id that
    // was stored.
    for (const char* settings : {R"({"visible": true})", R"({"settings": null})", R"({"settings": []})",
                                 R"({"settings": {"Period": "x"}})", R"({"settings": 3})"}) {
        const ActiveIndicators one = ActiveIndicators::FromJson(std::string(R"({"ema#4": )") + settings + "}");
        ASSERT_EQ(one.Items().size(), 1u) << settings;
        EXPECT_EQ(one.Items()[0].Settings, IndicatorSettings(MovingAverageSettings{})) << settings;
        EXPECT_EQ(one.Items()[0].Id(), "ema#4");
    }
}

TEST(ActiveIndicatorsTest, EveryInstanceThisProgramMakesReadsBackAsWrittenAndUntold) {
    // What the program itself writes is never an odd value: every indicator's first instances and
    // its further ones (other periods and colours) read back as they are, with nothing to tell.
    ActiveIndicators set(nullptr, {});
    for (const auto& indicator : *IndicatorCatalog::All())
        for (int n = 0; n < 3; ++n) set = set.Add(indicator->Key());
    // Without this the test could pass on first instances alone and say nothing about the numbered
    // ones.
    ASSERT_GT(set.Items().size(), IndicatorCatalog::All()->size());
    const ActiveIndicators::Reading back = ActiveIndicators::Read(nlohmann::ordered_json::parse(set.ToJson()));
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(back.Notes.empty()) << back.Notes.front();
    EXPECT_TRUE(back.Unread.empty());
    // Must stop the test on a mismatch, because the loop below uses the same index in both sets.
    ASSERT_EQ(Ids(back.Set), Ids(set));
    for (std::size_t i = 0; i < set.Items().size(); ++i)
        EXPECT_EQ(back.Set.Items()[i].Settings, set.Items()[i].Settings) << set.Items()[i].Id();
}

TEST(ActiveIndicatorsTest, UnreadableEntriesAreSkippedAndOnlyTheirOwnSettingsFallBack) {
    // Each entry has its own fate. The unknown key and the bare 5 are dropped. A "visible" that is
    // not a boolean, such as "false" in quotes or 0, counts as shown. "elliott#2" is dropped
    // because Elliott allows one instance and the plain entry came first.
    const ActiveIndicators set = ActiveIndicators::FromJson(R"({
        "nope": {"visible": true},
        "fvg": 5,
        "adr": {"visible": false, "settings": {"Days": "14", "LineWidth": 5}},
        "sma#7": {"visible": "false", "settings": {"Period": 8}},
        "elliott": {"visible": false},
        "elliott#2": {},
        "vwap": {"visible": 0}
    })");
    EXPECT_EQ(Ids(set), (std::vector<std::string>{"adr", "sma#7", "elliott", "vwap"}));
    EXPECT_FALSE(set.Find("adr")->Visible);
    AdrSettings adr;  // "Days" is refused, "LineWidth" kept
    adr.LineWidth = 5;
    EXPECT_EQ(set.Find("adr")->Settings, IndicatorSettings(adr));
    EXPECT_TRUE(set.Find("sma#7")->Visible);
    EXPECT_EQ(set.Find("sma#7")->Settings, IndicatorSettings(AverageOf(8)));
    EXPECT_FALSE(set.Find("elliott")->Visible);
    EXPECT_TRUE(set.Find("vwap")->Visible);

    // With no earlier entry of its key, the numbered one is accepted and keeps its number.
    EXPECT_EQ(Ids(ActiveIndicators::FromJson(R"({"elliott#2": {}})")), (std::vector<std::string>{"elliott#2"}));
    // Text that does not parse as a whole, or whose top level is not an object, gives an empty set
    // and no exception; "{} x" fails for what follows the object.
    for (const char* notASet : {"", "[1]", "null", "{\"sma\": ", "{} x"})
        EXPECT_TRUE(ActiveIndicators::FromJson(notASet).Items().empty()) << notASet;
}

TEST(ActiveIndicatorsTest, ASetChecksKeysAgainstItsOwnCatalogue) {
    const auto onlyAverages = std::make_shared<const IndicatorMap>(std::vector<IndicatorMap::Entry>{
        std::make_shared<const SmaIndicator>(), std::make_shared<const EmaIndicator>()});
    // The default list is filtered by the catalogue, so only the SMA is left of its seven entries.
    const ActiveIndicators defaults = ActiveIndicators::Defaults(onlyAverages);
    EXPECT_EQ(Ids(defaults), (std::vector<std::string>{"sma"}));
    EXPECT_FALSE(defaults.CanAdd("crt"));
    EXPECT_EQ(Ids(defaults.Add("ema").Add("vwap")), (std::vector<std::string>{"sma", "ema"}));
    // Sets made by an edit carry the same catalogue on, so later adds are checked against it too.
    EXPECT_EQ(defaults.Add("ema").CatalogMap(), onlyAverages);
    // The stored text names seven indicators; those this catalogue lacks are skipped on reading.
    EXPECT_EQ(Ids(ActiveIndicators::FromJson(ActiveIndicators::Defaults().ToJson(), onlyAverages)),
              (std::vector<std::string>{"sma"}));
    // Two entries with one key would make a lookup ambiguous, so the map refuses them when it is
    // built.
    EXPECT_THROW(IndicatorMap({std::make_shared<const SmaIndicator>(), std::make_shared<const SmaIndicator>()}),
                 vc::core::common::ArgumentOutOfRangeError);
}

TEST(ActiveIndicatorsTest, ParseSettingsFallsBackToTheDefaults) {
    const Indicator& adr = IndicatorCatalog::All()->At("adr");
    // A null pointer stands for an entry without settings.
    EXPECT_EQ(ActiveIndicators::ParseSettings(adr, nullptr), adr.DefaultSettings());
    const auto json = adr.SettingsToJson(AdrSettings{.Days = 3});
    EXPECT_EQ(ActiveIndicators::ParseSettings(adr, &json).As<AdrSettings>().Days, 3);
}

// Gives each test a fresh folder and a path inside a "charts" subfolder that does not exist yet.
// dir_ must stay declared before path_, since members are initialised in that order and path_ is
// built from dir_.
class ActiveIndicatorsFileTest : public ::testing::Test {
protected:
    TempFolder dir_;
    fs::path path_ = dir_ / "charts/indicators.json";
};

TEST_F(ActiveIndicatorsFileTest, SavingCreatesTheFolderAndWritesThroughATemporaryFile) {
    const ActiveIndicators set = ActiveIndicators::Defaults().Add("crt");
    set.Save(path_);
    EXPECT_EQ(ActiveIndicators::Load(path_).Items(), set.Items());  // in use while it is written
    EXPECT_EQ(vc::test::ReadSaved(path_), set.ToJson());
    EXPECT_EQ(ActiveIndicators::Load(path_).Items(), set.Items());
    // Listing the whole folder shows that no temporary file was left next to the target.
    EXPECT_EQ(FilesIn(path_.parent_path(), ""), (std::vector<std::string>{"indicators.json"}));
    ActiveIndicators().Save(path_);
    EXPECT_EQ(vc::test::ReadSaved(path_), "{}");
    EXPECT_EQ(FilesIn(path_.parent_path(), ""), (std::vector<std::string>{"indicators.json"}));
    // The extension is replaced, not added to: indicators.json is written by way of
    // indicators.tmp.
    EXPECT_EQ(vc::core::common::AtomicFile::TempPathFor(path_, vc::core::common::TempNaming::ReplaceExtension),
              dir_ / "charts/indicators.tmp");
    EXPECT_EQ(ActiveIndicators::SidePaneFile(path_, 2), dir_ / "charts/indicators-side2.json");
}

TEST_F(ActiveIndicatorsFileTest, AMissingFileGivesTheDefaultsAndAStoredEmptySetStaysEmpty) {
    EXPECT_EQ(ActiveIndicators::LoadOrDefaults(path_).Items().size(), 7u);
    // The second argument supplies the set for a missing file, so each pane can start from its own
    // defaults.
    EXPECT_EQ(Ids(ActiveIndicators::LoadOrDefaults(path_, [] { return ActiveIndicators::SidePaneDefaults(200); })),
              (std::vector<std::string>{"ema", "fvg", "big_trades", "vwap", "bar_timer"}));
    EXPECT_EQ(ActiveIndicators::LoadOrDefaults({}).Items().size(), 7u);
    // Load itself does not fall back: a missing file reads as an empty set, and only
    // LoadOrDefaults tells it from a stored one.
    EXPECT_TRUE(ActiveIndicators::Load(path_).Items().empty());
    ActiveIndicators().Save(path_);
    // A user who removed everything gets an empty chart again, not the defaults.
    EXPECT_TRUE(ActiveIndicators::LoadOrDefaults(path_).Items().empty());
    // Wait first: a save still under way could replace the text written by hand below.
    vc::test::AllSaved();
    WriteAll(path_, R"({"nope": {}})");
    // The file exists and parses, so it counts as stored even though none of its entries is known.
    EXPECT_TRUE(ActiveIndicators::LoadOrDefaults(path_).Items().empty());
}

TEST_F(ActiveIndicatorsFileTest, AnUnreadableFileIsKeptAsideLoggedAndNeverOverwritten) {
    TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    fs::create_directories(path_.parent_path());
    // Four ways to be unreadable: empty, cut off, a list instead of an object, and a byte that is
    // not valid UTF-8.
    for (const std::string& bad : {std::string(), std::string("{\"sma\": "), std::string("[]"), std::string("\xFF{")}) {
        WriteAll(path_, bad);
        ActiveIndicatorsStore& store = ActiveIndicatorsStore::For(path_);
        EXPECT_EQ(ActiveIndicators::LoadOrDefaults(path_).Items().size(), 7u) << bad;
        EXPECT_NE(store.Warning().find("indicadores"), std::string::npos) << store.Warning();
        // The bad content survives under a new name that starts with the old one, so the save
        // below can write the defaults without losing it.
        const auto aside = FilesIn(path_.parent_path(), "indicators.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u) << bad;
        EXPECT_EQ(ReadAll(path_.parent_path() / aside[0]), bad);
        ActiveIndicators::Defaults().Save(path_);
        vc::test::AllSaved();
        EXPECT_EQ(ReadAll(path_.parent_path() / aside[0]), bad);
        // Clears the way for the next round, which again expects exactly one file kept aside.
        fs::remove(path_.parent_path() / aside[0]);
    }
    // A save over a file that went bad since it was loaded keeps it aside too.
    WriteAll(path_, "{oops");
    // No load comes between the damage and this save, so the save itself has to notice the bad
    // content.
    ActiveIndicators().Save(path_);
    EXPECT_EQ(vc::test::ReadSaved(path_), "{}");
    const auto aside = FilesIn(path_.parent_path(), "indicators.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(path_.parent_path() / aside[0]), "{oops");
    // The log is closed before it is read back; CurrentFile must still name it afterwards.
    vc::core::common::AppLog::Shutdown();
    const auto log = vc::core::common::AppLog::CurrentFile();
    ASSERT_TRUE(log.has_value());
    EXPECT_NE(ReadAll(*log).find("indicators.json.corrupt-"), std::string::npos);
}

TEST_F(ActiveIndicatorsFileTest, AFailedWriteLeavesTheStoredFileAsItWas) {
    ActiveIndicators::Defaults().Save(path_);
    const std::string before = vc::test::ReadSaved(path_);
    AtrStopSettings nan;
    // JSON has no number for NaN, which makes this the simplest set that cannot be written.
    nan.Multiplier = std::numeric_limits<double>::quiet_NaN();
    const ActiveIndicators set = ActiveIndicators::Defaults().Add("atr_stop").SetSettings("atr_stop", nan);
    EXPECT_THROW((void)set.ToJson(), vc::core::common::JsonError);
    // The failure reaches the caller of Save directly and comes before the stored file is touched.
    EXPECT_THROW(set.Save(path_), vc::core::common::JsonError);
    EXPECT_EQ(vc::test::ReadSaved(path_), before);
    EXPECT_EQ(FilesIn(path_.parent_path(), ""), (std::vector<std::string>{"indicators.json"}));
}

TEST_F(ActiveIndicatorsFileTest, SavesFromManyThreadsToOneFileNeverCollide) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; the
        // rest is shared by reference and outlives them thanks to the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                try {
                    ActiveIndicators::Defaults()
                        .SetSettings("sma", AverageOf(10 + t))
                        .Save(dir_ / "charts/./indicators.json");
                } catch (...) {
                    // An exception that left the thread function would end the whole program, so
                    // it is counted and checked after the joins.
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    vc::test::AllSaved();
    // Which of the 32 saves comes last is open, so only the number of items is checked, not the
    // period.
    EXPECT_EQ(ActiveIndicators::Load(path_).Items().size(), 7u);
    EXPECT_EQ(FilesIn(path_.parent_path(), ""), (std::vector<std::string>{"indicators.json"}));
}

}  // namespace
