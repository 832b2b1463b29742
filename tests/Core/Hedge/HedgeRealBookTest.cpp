/*
 * Follows the real hedge short from broker executions to disk and back. The book counts contracts,
 * remembers which executions it has applied and tracks the place that holds them; its State is
 * what the store saves and what Restore rebuilds it from. The store checks the existing file on
 * both load and save, and moves one it cannot accept aside under a new name. Book and store share
 * one upper limit on the count, so a saved state can be read again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/Brokers/ExecutionReport.h"
#include "Core/Common/FileNotices.h"
#include "Core/Hedge/HedgeRealBook.h"
#include "Core/Hedge/HedgeRealStateStore.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/Saved.h"
#include "Support/TempFolder.h"

using vc::core::brokers::ExecutionReport;
using vc::core::brokers::Side;
using vc::core::hedge::HedgeRealBook;
using vc::core::hedge::HedgeRealState;
using vc::core::hedge::HedgeRealStateStore;
using vc::test::FilesIn;
using vc::test::ReadAll;
using vc::test::TempFolder;
using vc::test::WriteAll;

namespace hedge_real_book_test {

// The default key "hedge" is the one the book accepts; tests pass another to have the execution
// ignored.
ExecutionReport Execution(Side side, int quantity, std::string id, std::optional<std::string> key = "hedge") {
    ExecutionReport r;
    r.Side = side;
    r.Quantity = quantity;
    r.ExecId = std::move(id);
    r.StrategyKey = std::move(key);
    return r;
}

TEST(HedgeRealBookTest, AppliesEachHedgeExecutionOnceAndNeverGoesNegative) {
    HedgeRealBook book;
    struct Step {
        ExecutionReport report;
        bool changed;
        int open;
    };
    // The steps share one book, so their order matters. Buying 3 against 2 stops at 0, and the
    // next sale therefore gives 1; a count left at -1 would have ended at 0. The strategy key is
    // compared by exact letter case.
    const Step steps[] = {
        {Execution(Side::Sell, 2, "A"), true, 2},
        {Execution(Side::Sell, 2, "A"), false, 2},           // the same execution again
        {Execution(Side::Sell, 5, "M", "Hedge"), false, 2},  // another strategy's key
        {Execution(Side::Sell, 5, "N", std::nullopt), false, 2},
        {Execution(Side::Buy, 3, "B"), true, 0},  // more bought than held
        {Execution(Side::Sell, 1, "C"), true, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(book.Apply(s.report), s.changed) << s.report.ExecId;
        EXPECT_EQ(book.OpenContracts(), s.open) << s.report.ExecId;
    }
    // Ignored executions leave no trace: M and N are not in the list, and the repeated A appears
    // once.
    EXPECT_EQ(book.State(), (HedgeRealState{1, HedgeRealState::ExecutionList{"A", "B", "C"}}));
    // A reset forgets the identifiers along with the count, so A can be applied again.
    book.Reset();
    EXPECT_EQ(book.State(), (HedgeRealState{0, HedgeRealState::ExecutionList{}}));
    EXPECT_TRUE(book.Apply(Execution(Side::Sell, 1, "A")));
}

TEST(HedgeRealBookTest, RemembersTheLast300ExecutionsAndRestoresAState) {
    HedgeRealBook book;
    // One more than the memory holds, so that the oldest identifier, E1, drops out.
    for (int i = 1; i <= 301; ++i) ASSERT_TRUE(book.Apply(Execution(Side::Sell, 1, "E" + std::to_string(i))));
    const HedgeRealState state = book.State();
    ASSERT_EQ(state.AppliedExecutions->size(), 300u);
    EXPECT_EQ(state.AppliedExecutions->front(), "E2");
    EXPECT_EQ(state.AppliedExecutions->back(), "E301");
    EXPECT_FALSE(book.Apply(Execution(Side::Buy, 1, "E2")));
    EXPECT_TRUE(book.Apply(Execution(Side::Buy, 1, "E1")));  // forgotten: applied again
    // 301 sold, less the one bought under E1; the buy under E2 was still remembered and changed
    // nothing.
    EXPECT_EQ(book.OpenContracts(), 300);

    // Restoring cleans what it is given: a negative count becomes 0, and null and repeated
    // identifiers are dropped while the order is kept.
    const HedgeRealBook restored =
        HedgeRealBook::Restore(HedgeRealState{-4, HedgeRealState::ExecutionList{"a", "b", std::nullopt, "a"}});
    EXPECT_EQ(restored.State(), (HedgeRealState{0, HedgeRealState::ExecutionList{"a", "b"}}));
    EXPECT_EQ(HedgeRealBook::Restore(HedgeRealState{3, std::nullopt}).State(),
              (HedgeRealState{3, HedgeRealState::ExecutionList{}}));
    HedgeRealState many{1, HedgeRealState::ExecutionList{}};
    // Of X0 to X349 the newest 300 stay, which makes X50 the first.
    for (int i = 0; i < 350; ++i) many.AppliedExecutions->push_back("X" + std::to_string(i));
    const HedgeRealState kept = HedgeRealBook::Restore(many).State();
    EXPECT_EQ(kept.AppliedExecutions->size(), 300u);
    EXPECT_EQ(kept.AppliedExecutions->front(), "X50");
}

// The book is where its fills were while every contract it counts filled there (the account's
// letter case aside); contracts from two places, or from fills of no known place, leave it unknown
// until the book is flat again. The place goes into the state and comes back from it.
TEST(HedgeRealBookTest, KnowsWhereItsContractsAreOnlyWhileAllFilledInOnePlace) {
    using vc::core::hedge::HedgePlace;
    const HedgePlace z6{"DU777", "MESZ6"};
    const HedgePlace h7{"DU777", "MESH7"};
    const HedgePlace other{"DU888", "MESZ6"};
    struct Step {
        ExecutionReport report;
        std::optional<HedgePlace> where;
        std::optional<HedgePlace> place;
    };
    // The open count runs 2, 3, 2, 3, 2, 0, 1, 2. After D mixes two months, the later buys at the
    // first place do not bring it back; only G, starting from flat, sets a new one. H has no place
    // and makes it unknown again.
    const Step steps[] = {
        {Execution(Side::Sell, 2, "A"), z6, z6},
        {Execution(Side::Sell, 1, "B"), HedgePlace{"du777", "MESZ6"}, z6},
        {Execution(Side::Buy, 1, "C"), z6, z6},
        {Execution(Side::Sell, 1, "D"), h7, std::nullopt},  // another month while 2 are open
        {Execution(Side::Buy, 1, "E"), z6, std::nullopt},
        {Execution(Side::Buy, 2, "F"), z6, std::nullopt},  // flat now
        {Execution(Side::Sell, 1, "G"), other, other},
        {Execution(Side::Sell, 1, "H"), std::nullopt, std::nullopt},
    };
    HedgeRealBook book;
    for (const Step& s : steps) {
        ASSERT_TRUE(book.Apply(s.report, s.where)) << s.report.ExecId;
        EXPECT_EQ(book.Place(), s.place) << s.report.ExecId;
    }

    HedgeRealState state{2, HedgeRealState::ExecutionList{"A"}};
    state.Account = "DU777";
    state.Contract = "MESZ6";
    const HedgeRealBook restored = HedgeRealBook::Restore(state);
    EXPECT_EQ(restored.Place(), z6);
    EXPECT_EQ(restored.State(), state);
    state.Contract.reset();  // half a place is none
    EXPECT_EQ(HedgeRealBook::Restore(state).Place(), std::nullopt);
}

TEST(HedgeRealBookTest, TheStateStoreKeepsTheRealShortAcrossRunsAndNeverOverwritesADamagedFile) {
    TempFolder folder;
    const auto path = folder / "hedge-real.json";
    HedgeRealStateStore store(path);
    // A file that does not exist yet is a normal first run: the default state and no warning.
    EXPECT_EQ(store.Load(), HedgeRealState{});
    EXPECT_TRUE(store.Warning().empty());

    const HedgeRealState state{2, HedgeRealState::ExecutionList{"E1", "E2"}};
    store.Save(state);
    EXPECT_EQ(store.Load(), state);  // in use while it is written
    // The saved text is compared exactly, and no temporary file may remain beside it afterwards.
    EXPECT_EQ(vc::test::ReadSaved(path), R"({"OpenContracts":2,"Account":null,"Contract":null,"AppliedExecutions":["E1","E2"]})");
    EXPECT_EQ(store.Load(), state);
    EXPECT_FALSE(std::filesystem::exists(folder / "hedge-real.tmp"));

    // A file holding just null counts as no state, not as damage, so there is no warning.
    WriteAll(path, "null");
    EXPECT_EQ(store.Load(), HedgeRealState{});
    EXPECT_TRUE(store.Warning().empty());

    // A damaged file: the empty state and a warning, the file kept aside for the user.
    WriteAll(path, R"({"OpenContracts":3,"AppliedExecutions":["E9")");
    // The text was cut off before its closing brackets, so the 3 contracts it mentions cannot be
    // relied on and are not loaded.
    EXPECT_EQ(store.Load(), HedgeRealState{});
    EXPECT_NE(store.Warning().find("el estado de la cobertura real"), std::string::npos) << store.Warning();
    auto aside = FilesIn(folder.Path(), "hedge-real.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    // The kept file must match the damaged one exactly, so that its contents can still be
    // recovered by hand.
    EXPECT_EQ(ReadAll(folder / aside[0]), R"({"OpenContracts":3,"AppliedExecutions":["E9")");

    // Valid JSON of another shape is no state either: a real short is never read as none.
    std::filesystem::remove(folder / aside[0]);
    // The previous copy is removed first, so that the single file found below can only come from
    // this load.
    WriteAll(path, R"({"unexpected":[1,2,3]})");
    EXPECT_EQ(store.Load(), HedgeRealState{});
    EXPECT_NE(store.Warning().find("hedge-real.json.corrupt-"), std::string::npos) << store.Warning();
    aside = FilesIn(folder.Path(), "hedge-real.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(folder / aside[0]), R"({"unexpected":[1,2,3]})");
    WriteAll(path, R"({"AppliedExecutions":["E1"],"Otro":1})");  // one member of its own is enough
    EXPECT_EQ(store.Load(), (HedgeRealState{0, HedgeRealState::ExecutionList{"E1"}}));
    // The one file here is left from the case before; this load was accepted and added none.
    EXPECT_EQ(FilesIn(folder.Path(), "hedge-real.json.corrupt-").size(), 1u);

    // Damaged again just before a save: moved aside, not overwritten.
    std::filesystem::remove(folder / aside[0]);
    // The count is text, which the reader rejects. Save has to inspect the file before writing, or
    // the only record of those contracts would be lost.
    WriteAll(path, R"({"OpenContracts":"3"})");
    store.Save(state);
    aside = FilesIn(folder.Path(), "hedge-real.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(folder / aside[0]), R"({"OpenContracts":"3"})");
    EXPECT_EQ(store.Load(), state);
}

// A count that is no number of contracts held short (a negative one would forget a real short) is
// refused like a damaged file: kept aside, told, never overwritten.
TEST(HedgeRealBookTest, ACountOutOfRangeIsKeptAsideAndTold) {
    TempFolder folder;
    const auto path = folder / "hedge-real.json";
    HedgeRealStateStore store(path);
    // Counts from 0 to 1000 are accepted, with both edges tested. The last value is one more than
    // a 32-bit int can hold, so it has to be refused while the number is being read.
    const struct {
        const char* Count;
        bool Refused;
    } cases[] = {
        {"0", false},     {"1", false},     {"1000", false},        {"-1", true},          {"-5", true},
        {"-2001", true},  {"1001", true},   {"2147483647", true},   {"-2147483648", true}, {"2147483648", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Count);
        // Copies from the previous case are cleared, because the checks below expect exactly one
        // or none.
        for (const auto& name : FilesIn(folder.Path(), "hedge-real.json.corrupt-")) std::filesystem::remove(folder / name);
        // The rest of the document is valid, so the count alone can cause a refusal.
        const std::string text = std::string(R"({"OpenContracts":)") + c.Count + R"(,"AppliedExecutions":["E1"]})";
        WriteAll(path, text);
        // Marking before the load limits the notices read afterwards to those raised since then.
        const std::size_t mark = vc::core::common::FileNotices::Mark();
        const HedgeRealState loaded = store.Load();
        std::size_t since = mark;
        const std::vector<std::string> told = vc::core::common::FileNotices::Since(since);
        if (!c.Refused) {
            // The conversion runs only for accepted counts; std::stoi would throw on a number too
            // large for an int.
            EXPECT_EQ(loaded, (HedgeRealState{std::stoi(c.Count), HedgeRealState::ExecutionList{"E1"}}));
            EXPECT_TRUE(store.Warning().empty()) << store.Warning();
            EXPECT_TRUE(FilesIn(folder.Path(), "hedge-real.json.corrupt-").empty());
            continue;
        }
        EXPECT_EQ(loaded, HedgeRealState{});
        EXPECT_NE(store.Warning().find("el estado de la cobertura real"), std::string::npos) << store.Warning();
        // The warning names the offending key, and the single notice names the file that was set
        // aside, so the user can find both.
        EXPECT_NE(store.Warning().find("OpenContracts"), std::string::npos) << store.Warning();
        const auto aside = FilesIn(folder.Path(), "hedge-real.json.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadAll(folder / aside[0]), text);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(aside[0]), std::string::npos) << told[0];
    }

    // Found again just before a save: kept aside, not overwritten.
    for (const auto& name : FilesIn(folder.Path(), "hedge-real.json.corrupt-")) std::filesystem::remove(folder / name);
    // Loading is skipped here on purpose: Save alone has to find the bad count, move the file and
    // then write the new state.
    WriteAll(path, R"({"OpenContracts":-5,"AppliedExecutions":[]})");
    store.Save(HedgeRealState{1, HedgeRealState::ExecutionList{"E2"}});
    const auto aside = FilesIn(folder.Path(), "hedge-real.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(folder / aside[0]), R"({"OpenContracts":-5,"AppliedExecutions":[]})");
    EXPECT_EQ(store.Load().OpenContracts, 1);
}

// Adding 5 to 2147483647 would overflow a 32-bit int. The count ends at the shared limit instead,
// and both executions are still reported as applied.
TEST(HedgeRealBookTest, ABookNeverCountsWhatItsStoreWouldRefuse) {
    HedgeRealBook book;
    EXPECT_TRUE(book.Apply(Execution(Side::Sell, 2147483647, "A")));
    EXPECT_TRUE(book.Apply(Execution(Side::Sell, 5, "B")));
    EXPECT_EQ(book.OpenContracts(), HedgeRealState::MaxOpenContracts);
}

}  // namespace hedge_real_book_test
