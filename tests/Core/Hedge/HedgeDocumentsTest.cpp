/*
 * Fixes the JSON form of the hedge settings and of the real hedge state in both directions.
 * Writing is compared as exact text, so key order, spacing and escapes are part of the contract.
 * Reading is lenient about absent and unknown keys but throws JsonError on a value of the wrong
 * kind or on malformed text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Hedge/HedgeDocuments.h"
#include "Support/Golden.h"

using vc::core::hedge::HedgeDocuments;
using vc::core::hedge::HedgeRealState;
using vc::core::hedge::HedgeSettings;

namespace hedge_documents_test {

TEST(HedgeDocumentsTest, WritesTheIndentedSettingsAndTheCompactState) {
    EXPECT_EQ(HedgeDocuments::WriteSettings(HedgeSettings{}), vc::test::Golden(__FILE__, "hedge.json"));
    EXPECT_EQ(HedgeDocuments::WriteSettings(std::nullopt), "null");
    HedgeRealState placed{1, HedgeRealState::ExecutionList{"E1", "E2"}};
    placed.Account = "DU777";
    placed.Contract = "MESZ6";
    EXPECT_EQ(HedgeDocuments::WriteState(placed),
              R"({"OpenContracts":1,"Account":"DU777","Contract":"MESZ6","AppliedExecutions":["E1","E2"]})");
    // An empty execution list and an absent one are different states, written as [] and null, and
    // reading keeps them apart too.
    EXPECT_EQ(HedgeDocuments::WriteState(HedgeRealState{2, HedgeRealState::ExecutionList{}}),
              R"({"OpenContracts":2,"Account":null,"Contract":null,"AppliedExecutions":[]})");
    EXPECT_EQ(HedgeDocuments::WriteState(HedgeRealState{0, std::nullopt}),
              R"({"OpenContracts":0,"Account":null,"Contract":null,"AppliedExecutions":null})");
    EXPECT_EQ(HedgeDocuments::WriteState(HedgeRealState{0, HedgeRealState::ExecutionList{"é+", std::nullopt}}),
              R"({"OpenContracts":0,"Account":null,"Contract":null,"AppliedExecutions":["\u00E9\u002B",null]})");
}

TEST(HedgeDocumentsTest, ReadsAbsentKeysAsDefaultsOrZeroValuesAndRejectsWrongKinds) {
    HedgeSettings swing80;
    swing80.SwingLength = 80;
    HedgeSettings nullEntry;
    nullEntry.EntryTimeframe = std::nullopt;
    struct SettingsCase {
        const char* text;
        std::optional<HedgeSettings> expected;
    };
    // Repeated keys let the last one win, here putting Contracts back to its default of 1. Keys
    // match by exact letter case, so "swinglength" is skipped like any unknown key, nested content
    // included. The text "null" gives no settings at all, unlike "{}".
    const SettingsCase settings[] = {
        {"{}", HedgeSettings{}},
        {R"({"SwingLength":80})", swing80},
        {R"({"EntryTimeframe":null})", nullEntry},
        {R"({"Contracts":2,"Contracts":1,"swinglength":3,"Other":{"a":[1,{}]}})", HedgeSettings{}},
        {"null", std::nullopt},
    };
    for (const SettingsCase& c : settings) EXPECT_EQ(HedgeDocuments::ReadSettings(c.text), c.expected) << c.text;

    struct StateCase {
        const char* text;
        std::optional<HedgeRealState> expected;
    };
    HedgeRealState placed{1, std::nullopt};
    placed.Account = "DU777";
    placed.Contract = "MESZ6";
    // A missing count reads as 0, but a missing execution list stays absent and does not become an
    // empty one.
    const StateCase states[] = {
        {"{}", HedgeRealState{0, std::nullopt}},
        {R"({"OpenContracts":1,"Account":"DU777","Contract":"MESZ6"})", placed},
        {R"({"OpenContracts":2,"AppliedExecutions":[]})", HedgeRealState{2, HedgeRealState::ExecutionList{}}},
        {R"({"AppliedExecutions":["E1",null]})", HedgeRealState{0, HedgeRealState::ExecutionList{"E1", std::nullopt}}},
        {R"({"openContracts":3})", HedgeRealState{0, std::nullopt}},
        {"{\n  \"OpenContracts\": 1\n}", HedgeRealState{1, std::nullopt}},
        {"null", std::nullopt},
    };
    for (const StateCase& c : states) EXPECT_EQ(HedgeDocuments::ReadState(c.text), c.expected) << c.text;

    // Null is accepted only where the field can be empty: the account may be null, the count may
    // not.
    for (const char* bad : {R"({"OpenContracts":"2"})", R"({"OpenContracts":null})", R"({"OpenContracts":1.5})",
                            R"({"AppliedExecutions":[1]})", R"({"AppliedExecutions":{}})", R"({"Account":7})", "[]",
                            "{,}", ""})
        EXPECT_THROW(HedgeDocuments::ReadState(bad), vc::core::common::JsonError) << bad;
    // An integer field refuses 2.0 even though its value is whole. Trailing commas and comments
    // are refused as well.
    for (const char* bad : {R"({"Contracts":"2"})", R"({"Contracts":2.0})", R"({"ContextFilter":null})",
                            R"({"Contracts":1,})", "{} // x"})
        EXPECT_THROW(HedgeDocuments::ReadSettings(bad), vc::core::common::JsonError) << bad;
}

}  // namespace hedge_documents_test
