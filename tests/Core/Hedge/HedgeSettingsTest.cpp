/*
 * Checks that hedge settings are brought into range and that the store yields usable settings
 * whatever state the file is in. The store tests put raw text at a path in a temporary folder,
 * then look together at the loaded value, the warning and the files left on disk. Text that cannot
 * be used is moved to a sibling whose name starts with hedge.json.corrupt-, so its content
 * survives while the normal path becomes free again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Hedge/HedgeSettings.h"
#include "Core/Hedge/HedgeSettingsStore.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/Golden.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

using vc::core::hedge::HedgeSettings;
using vc::core::hedge::HedgeSettingsStore;
using vc::test::FilesIn;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;

namespace hedge_settings_test {

TEST(HedgeSettingsTest, NormalizedClampsEveryValueAndFallsBackToKnownTimeframes) {
    // Numbers go to the nearer end of their range (0 to 1, 3 to 5, 25 to 20), and the unknown code
    // H2 is replaced by H4.
    const HedgeSettings odd{0, "H2", "", false, "W1", 3, 25};
    EXPECT_EQ(odd.Normalized(), (HedgeSettings{1, "H4", "H1", false, "W1", 5, 20}));
    EXPECT_EQ((HedgeSettings{21, "h4", "M15", true, "D1", 501, -1}).Normalized(),
              (HedgeSettings{20, "H4", "M15", true, "D1", 500, 0}));
    EXPECT_EQ(HedgeSettings{}.Normalized(), HedgeSettings{});
    EXPECT_EQ(odd.Contracts, 0);  // the receiver is unchanged
    // A null code is refused with an exception, unlike an unknown code, which gets a fallback.
    HedgeSettings nullCode;
    nullCode.ContextTimeframe = std::nullopt;
    EXPECT_THROW((void)nullCode.Normalized(), vc::core::common::ArgumentOutOfRangeError);
}

TEST(HedgeSettingsTest, LoadGivesTheDefaultsForAMissingOrUnusableFileAndKeepsADamagedOneAside) {
    TempFolder folder;
    const auto path = folder / std::string(HedgeSettingsStore::FileName);
    HedgeSettingsStore store(path);
    EXPECT_EQ(store.Load(), HedgeSettings{});
    EXPECT_TRUE(store.Warning().empty());

    HedgeSettings three;
    three.Contracts = 3;
    struct Case {
        std::string text;
        HedgeSettings expected;
        bool damaged;
    };
    // A file that parses with the right types is not damaged, even when 40 contracts must be
    // clamped to 20. A wrong type or a null timeframe rejects the whole document, so in the last
    // row the valid 3 is lost too.
    const Case cases[] = {
        {"null", HedgeSettings{}, false},
        {"{}", HedgeSettings{}, false},
        {R"({"Contracts":3,"ExitTimeframe":"H1"})", three, false},
        {R"({"Contracts":40,"EntryTimeframe":"x"})", HedgeSettings{20}, false},
        {"{\"Contracts\":", HedgeSettings{}, true},
        {R"({"Contracts":"3"})", HedgeSettings{}, true},
        {R"({"Contracts":3,"ExitTimeframe":null})", HedgeSettings{}, true},
    };
    for (const Case& c : cases) {
        WriteAll(path, c.text);
        EXPECT_EQ(store.Load(), c.expected) << c.text;
        EXPECT_EQ(store.Warning().empty(), !c.damaged) << c.text;
        EXPECT_EQ(std::filesystem::exists(path), !c.damaged) << c.text;
        const auto aside = FilesIn(folder.Path(), "hedge.json.corrupt-");
        if (c.damaged) {
            ASSERT_EQ(aside.size(), 1u) << c.text;
            EXPECT_EQ(ReadAll(folder / aside[0]), c.text);
            EXPECT_NE(store.Warning().find("los ajustes de la cobertura"), std::string::npos) << store.Warning();
            // Removing the copy lets the next damaged row expect exactly one again.
            std::filesystem::remove(folder / aside[0]);
        }
    }
}

TEST(HedgeSettingsTest, SaveWritesTheNormalisedDocumentAndNeverOverwritesADamagedFile) {
    TempFolder folder;
    const auto path = folder.Path() / "sub" / "hedge.json";
    HedgeSettingsStore store(path);
    // Nothing here creates the sub folder, so Save has to.
    store.Save(HedgeSettings{0});
    EXPECT_EQ(vc::test::ReadSaved(path), vc::test::Golden(__FILE__, "hedge.json"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "sub" / "hedge.tmp"));

    HedgeSettings changed;
    changed.SwingLength = 80;
    changed.ContextFilter = false;
    store.Save(changed);
    EXPECT_EQ(store.Load(), changed);

    vc::test::AllSaved();
    WriteAll(path, "{ damaged");
    // Saving over text that does not parse first puts that text aside with a warning; the new
    // settings then load normally.
    store.Save(changed);
    EXPECT_EQ(FilesIn(folder.Path() / "sub", "hedge.json.corrupt-").size(), 1u);
    EXPECT_FALSE(store.Warning().empty());
    EXPECT_EQ(store.Load(), changed);
}

}  // namespace hedge_settings_test
