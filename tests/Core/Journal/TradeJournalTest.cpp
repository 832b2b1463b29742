/*
 * Feeds fills to a trade journal and checks the closed trades, open positions, notices and JSON
 * file that come out. Fills are netted by side (real or simulated), symbol, account and, where
 * given, session; a fill against the position yields a trade, and any excess opens the opposite
 * position. Changes are saved apart from the fill itself, so a test calls Flush, or lets the
 * journal be destroyed, before it reads the file. For notices a test takes a mark before the
 * journal is built and then asks for what was added since.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/ClosedTrade.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Common/FileNotices.h"
#include "Core/Common/JsonDocument.h"
#include "Core/Journal/TradeJournal.h"
#include "Core/Market/Instruments.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"

#include <nlohmann/json.hpp>

namespace trade_journal_test {

using vc::core::brokers::ClosedTrade;
using vc::core::journal::TradeJournal;
using Position = TradeJournal::OpenPosition;
namespace fs = std::filesystem;

namespace {

// A whole number of seconds, so sums such as T0 + 0.125 are exact in a double and can be compared
// with plain equality.
constexpr double T0 = 1'700'000'000;

// A fill of one chart symbol on the simulated side, without an execution id unless given.
struct Fills {
    // Held by reference: the journal has to outlive the helper. The members are filled in
    // declaration order, as in `Fills{journal, "ES", true, "DU1"}`.
    TradeJournal& journal;
    std::string symbol = "ES";
    bool real = false;
    std::string account;

    std::vector<ClosedTrade> Buy(int quantity, double price, double time, std::string id = "") {
        // The quantity is passed positive for both sides; the flag before it carries the
        // direction. The traded symbol is the chart symbol with an "M" in front, which is why "ES"
        // gives trades of "MES".
        return journal.RecordFill(symbol, "M" + symbol, 0.25, 50, real, true, quantity, price, time, id, account);
    }
    std::vector<ClosedTrade> Sell(int quantity, double price, double time, std::string id = "") {
        return journal.RecordFill(symbol, "M" + symbol, 0.25, 50, real, false, quantity, price, time, id, account);
    }
};

class TradeJournalTest : public ::testing::Test {
protected:
    // Nothing creates this file beforehand, so a journal opened on it starts empty unless the test
    // calls WriteFile first.
    fs::path File() const { return folder_ / "trades.json"; }
    void WriteFile(const std::string& text) const { vc::test::WriteAll(File(), text); }
    vc::test::TempFolder folder_;
};

TEST_F(TradeJournalTest, AddingThenReversingClosesAtTheAverageAndOpensTheExcessAtTheFill) {
    // Without a path the journal works in memory alone, which suits the tests that look only at
    // netting.
    TradeJournal journal(std::nullopt);
    int changed = 0;
    journal.Changed.connect([&] {
        ++changed;
        EXPECT_EQ(journal.Trades().size(), 1u);  // the event follows the in-memory update
    });
    Fills f{journal};
    EXPECT_TRUE(f.Buy(1, 100, T0).empty());
    EXPECT_TRUE(f.Buy(1, 102, T0 + 10).empty());
    // The average is (100 + 102) / 2, and the time remains that of the first fill. Adding to a
    // position closes nothing, so the change event has not fired yet.
    EXPECT_EQ(journal.PositionOf(false, "ES", ""), (Position{2, 101, T0}));
    EXPECT_EQ(changed, 0);

    // Selling 3 against a long of 2 closes 2 from 101 to 105, which is 4 points, and the third
    // contract opens a short at the fill's own price and time.
    const std::vector<ClosedTrade> closed = f.Sell(3, 105, T0 + 20);
    ASSERT_EQ(closed.size(), 1u);
    const ClosedTrade expected{"ES", "MES", true, 2, T0, 101, T0 + 20, 105, 0.25, 50, false, ""};
    EXPECT_EQ(closed[0], expected);
    EXPECT_EQ(closed[0].Points(), 4);
    EXPECT_EQ(journal.PositionOf(false, "ES", ""), (Position{-1, 105, T0 + 20}));
    EXPECT_EQ(changed, 1);
}

TEST_F(TradeJournalTest, PartialExitsGiveOneTradeEachAtTheSameEntryAndAnExactCloseLeavesNoStoredPosition) {
    TradeJournal journal(File());
    Fills f{journal};
    f.Sell(2, 50, T0);
    const auto first = f.Buy(1, 48, T0 + 5);
    ASSERT_EQ(first.size(), 1u);
    // The direction of a trade is that of its entry: a short closed by a buy has IsBuy false, and
    // its points are 50 - 48.
    EXPECT_FALSE(first[0].IsBuy);
    EXPECT_EQ(first[0].Quantity, 1);
    EXPECT_EQ(first[0].EntryPrice, 50);
    EXPECT_EQ(first[0].Points(), 2);
    // A partial exit reduces the quantity and leaves the entry price and time alone, so the next
    // exit is measured from the same 50.
    EXPECT_EQ(journal.PositionOf(false, "ES", ""), (Position{-1, 50, T0}));

    const auto second = f.Buy(1, 51, T0 + 9);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].EntryPrice, 50);
    EXPECT_EQ(second[0].EntryTime, T0);
    EXPECT_EQ(second[0].Points(), -1);
    // In memory a closed position stays as an entry of quantity 0 with its last time, but it is
    // left out when the file is written.
    EXPECT_EQ(journal.PositionOf(false, "ES", ""), (Position{0, 0, T0}));
    journal.Flush();
    const auto root = vc::core::common::JsonDocument::Parse(vc::test::ReadAll(File()));
    EXPECT_EQ(root["trades"].size(), 2u);
    EXPECT_TRUE(root["positions"].empty());
}

TEST_F(TradeJournalTest, AccountsAndTheRealAndSimulatedSidesAreNettedApart) {
    TradeJournal journal(std::nullopt);
    Fills a{journal, "ES", true, "DU1"};
    Fills b{journal, "ES", true, "DU2"};
    Fills sim{journal, "ES", false, ""};
    a.Buy(1, 100, T0);
    b.Sell(1, 101, T0);
    sim.Sell(2, 102, T0);
    EXPECT_EQ(journal.PositionOf(true, "ES", "DU1"), (Position{1, 100, T0}));
    EXPECT_EQ(journal.PositionOf(true, "ES", "DU2"), (Position{-1, 101, T0}));
    EXPECT_EQ(journal.PositionOf(false, "ES", ""), (Position{-2, 102, T0}));
    // A key that has had no fill gives no value at all, unlike a flat position, which gives a
    // quantity of 0.
    EXPECT_FALSE(journal.PositionOf(false, "ES", "DU1"));
    EXPECT_EQ(a.Sell(1, 104, T0 + 1).at(0).Account, "DU1");
    EXPECT_EQ(journal.PositionOf(true, "ES", "DU2"), (Position{-1, 101, T0}));

    // Clears the open positions of one side. The other side and the trades already closed are
    // kept.
    journal.ForgetOpenPositions(false);
    EXPECT_FALSE(journal.PositionOf(false, "ES", ""));
    EXPECT_TRUE(journal.PositionOf(true, "ES", "DU2"));
    EXPECT_EQ(journal.TradesFor("ES").size(), 1u);
    EXPECT_TRUE(journal.TradesFor("es").empty());
}

TEST_F(TradeJournalTest, ARepeatedBrokerExecutionChangesNothingAndOnlyTheLast5000IdsAreRemembered) {
    TradeJournal journal(File());
    int changed = 0;
    journal.Changed.connect([&] { ++changed; });
    Fills f{journal, "ES", true, "DU1"};
    f.Buy(1, 100, T0, "exec-0");
    ASSERT_EQ(f.Sell(1, 101, T0 + 1, "exec-1").size(), 1u);
    journal.Flush();
    const std::string written = vc::test::ReadAll(File());
    // With the earlier save finished and its file gone, any write caused by the repeated execution
    // would show up as a new file. The Flush above is needed, or the pending first save could
    // recreate it.
    fs::remove(File());

    EXPECT_TRUE(f.Sell(1, 101, T0 + 1, "exec-1").empty());
    journal.Flush();
    EXPECT_FALSE(fs::exists(File()));  // nothing written
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(journal.Trades().size(), 1u);
    EXPECT_EQ(journal.PositionOf(true, "ES", "DU1"), (Position{0, 0, T0}));

    // 5,000 more ids: "exec-0" and "exec-1" leave the window; recording "exec-1" again pushes
    // "exec-2" out, and "exec-3" is still known.
    for (int i = 2; i <= 5001; ++i) f.Buy(1, 100, T0 + i, "exec-" + std::to_string(i));
    // After the loop the position is long 5,000, so an accepted sell of 1 closes a trade. That one
    // trade is the sign that "exec-1" was taken as new.
    EXPECT_EQ(f.Sell(1, 100, T0 + 9000, "exec-1").size(), 1u);
    EXPECT_TRUE(f.Sell(1, 100, T0 + 9001, "exec-3").empty());
    journal.Flush();
    const auto root = vc::core::common::JsonDocument::Parse(vc::test::ReadAll(File()));
    EXPECT_EQ(root["executions"].size(), 5000u);
    EXPECT_EQ(root["executions"].front(), "exec-3");
    EXPECT_EQ(root["executions"].back(), "exec-1");
    // The first save did hold "exec-0", so its absence later comes from the limit and not from a
    // failure to store it.
    EXPECT_NE(written.find("\"exec-0\""), std::string::npos);
}

TEST_F(TradeJournalTest, The20001stTradeDropsTheOldest) {
    TradeJournal journal(std::nullopt);
    Fills f{journal};
    // The opening 2 contracts make the loop uniform: each fill of 4 closes 2 and opens 2 the other
    // way, so the sides must alternate.
    f.Buy(2, 100, T0);
    // Each fill closes 2 and reverses: one trade per fill.
    for (int i = 1; i <= 20001; ++i) {
        if (i % 2 == 1)
            f.Sell(4, 100 + i, T0 + i);
        else
            f.Buy(4, 100 + i, T0 + i);
    }
    ASSERT_EQ(journal.Trades().size(), TradeJournal::MaxStoredTrades);
    // 20,001 trades were closed at T0 + 1 to T0 + 20001. The one at T0 + 1 was dropped.
    EXPECT_EQ(journal.Trades().front().ExitTime, T0 + 2);
    EXPECT_EQ(journal.Trades().back().ExitTime, T0 + 20001);
}

TEST_F(TradeJournalTest, AStalePositionIsForgottenOnlyAfter120sOfAgeAnd30sOfBrokerFlat) {
    TradeJournal journal(File());
    Fills f{journal, "NQ", true, "U7"};
    f.Buy(1, 100, T0);
    // Stands for a check made while the broker reports no position. The answer is true only when
    // the journal really dropped its own.
    const auto forget = [&](double now) { return journal.ForgetStaleOpenPosition(true, "NQ", T0 + now, "U7"); };
    EXPECT_FALSE(forget(119));  // too young: no mark either
    EXPECT_FALSE(forget(120));  // the mark
    EXPECT_FALSE(forget(149));
    // Without the restart the call at 150 would succeed, being 30 s after the mark at 120. The
    // fill clears the mark but not the age, which still counts from T0, so 150 sets a new mark at
    // once and 180 is the first time that passes.
    f.Buy(1, 100, T0 + 150);  // an own execution restarts the wait
    EXPECT_FALSE(forget(150));
    EXPECT_FALSE(forget(179));
    EXPECT_TRUE(forget(180));
    EXPECT_FALSE(journal.PositionOf(true, "NQ", "U7"));
    // The position is already gone, so there is nothing left to forget.
    EXPECT_FALSE(forget(500));

    // A flat entry is nothing to forget.
    Fills g{journal, "ES", true, "U7"};
    g.Buy(1, 100, T0);
    g.Sell(1, 100, T0 + 1);
    // The entry has quantity 0. Both calls are old enough and far enough apart to forget an open
    // position, and still answer false.
    EXPECT_FALSE(journal.ForgetStaleOpenPosition(true, "ES", T0 + 1000, "U7"));
    EXPECT_FALSE(journal.ForgetStaleOpenPosition(true, "ES", T0 + 2000, "U7"));
    journal.Flush();
    const auto root = vc::core::common::JsonDocument::Parse(vc::test::ReadAll(File()));
    EXPECT_TRUE(root["positions"].empty());
}

TEST_F(TradeJournalTest, TheFileKeepsItsMemberOrderAndReadsBackTheSameState) {
    {
        TradeJournal journal(File());
        Fills sim{journal, "ES", false, ""};
        // The account contains the separator used in the position keys, to check that it survives
        // being written and read back.
        Fills real{journal, "NQ", true, "DU|77"};
        sim.Buy(1, 5000.25, T0 + 0.125);
        sim.Sell(1, 5001.5, T0 + 60.5);
        // The position is flat after the first sell, so this one opens a short of 3, the simulated
        // position expected in the file.
        sim.Sell(3, 5002, T0 + 61);
        real.Buy(2, 18000.75, T0 + 70, "0001.02");
        Fills other{journal, "GC", true, "U7"};
        other.Sell(1, 2000.5, T0 + 80);
    }  // destroyed without Flush: the last state is still written
    // The first run may have rewritten its own file (its writes coalesce only when they overlap):
    // the copy checked below is the second run's.
    std::filesystem::remove(folder_ / "trades.json.bak-original");
    const std::string text = vc::test::ReadAll(File());
    const auto root = vc::core::common::JsonDocument::Parse(text);
    std::vector<std::string> keys;
    for (auto it = root.begin(); it != root.end(); ++it) keys.push_back(it.key());
    // The order of the members is part of the format. The same holds for the members of a trade
    // below.
    EXPECT_EQ(keys, (std::vector<std::string>{"trades", "executions", "positions"}));
    keys.clear();
    for (auto it = root["trades"][0].begin(); it != root["trades"][0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"symbol", "traded_symbol", "is_buy", "quantity", "entry_time",
                                              "entry_price", "exit_time", "exit_price", "tick_size", "point_value",
                                              "is_real", "account"}));
    EXPECT_NE(text.find("\"entry_time\": 1700000000.125,"), std::string::npos);
    // Whole numbers are written without a decimal part, and with an empty account the key ends
    // after the symbol.
    EXPECT_NE(text.find("\"0|ES\": [\n      -3,\n      5002,\n      1700000061\n    ]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"1|NQ|DU|77\""), std::string::npos);
    EXPECT_NE(text.find("\"1|GC|U7\""), std::string::npos);
    EXPECT_EQ(root["executions"], nlohmann::ordered_json::parse(R"(["0001.02"])"));

    TradeJournal again(File());
    EXPECT_TRUE(again.LoadWarning().empty());
    ASSERT_EQ(again.Trades().size(), 1u);
    EXPECT_EQ(again.Trades()[0], (ClosedTrade{"ES", "MES", true, 1, T0 + 0.125, 5000.25, T0 + 60.5, 5001.5, 0.25, 50,
                                              false, ""}));
    EXPECT_EQ(again.PositionOf(false, "ES", ""), (Position{-3, 5002, T0 + 61}));
    // Anything after the second bar belongs to the account, so "1|NQ|DU|77" reads back as account
    // "DU|77".
    EXPECT_EQ(again.PositionOf(true, "NQ", "DU|77"), (Position{2, 18000.75, T0 + 70}));
    EXPECT_EQ(again.PositionOf(true, "GC", "U7"), (Position{-1, 2000.5, T0 + 80}));
    // An exit after the restart closes what was opened before it; the id is still known.
    Fills real{again, "NQ", true, "DU|77"};
    // Execution ids are restored from the file, so a broker that reports the same execution again
    // after a restart does not close the position twice.
    EXPECT_TRUE(real.Sell(2, 18001, T0 + 80, "0001.02").empty());
    EXPECT_EQ(real.Sell(2, 18001, T0 + 80, "0001.03").size(), 1u);
    // The first rewrite kept the file as it was.
    again.Flush();
    // The copy is the file as the second journal found it, made before its first write replaced
    // it.
    EXPECT_EQ(vc::test::ReadAll(folder_ / "trades.json.bak-original"), text);
    EXPECT_NE(vc::test::ReadAll(File()), text);
}

TEST_F(TradeJournalTest, OddShapesAreSkippedAndPositionNamesSplitIntoAtMostThreeParts) {
    // Elements of the wrong kind in a list are passed over, and so are positions with no bar in
    // the name, with fewer than three numbers or with something other than a list. None of these
    // makes the whole file unusable.
    WriteFile(R"({"trades": [7, null, {"symbol": "ES", "traded_symbol": "MES", "is_buy": false, "quantity": 2,
        "entry_time": 1, "entry_price": 10, "exit_time": 2, "exit_price": 9, "tick_size": 0.25, "point_value": 5,
        "is_real": true}],
      "executions": [null, "a", "b", "a"],
      "positions": {"1|ES": [1, 2, 3], "2|GC|acc": [-1, 5, 6], "1|NQ|DU|X": [4, 5, 6], "nobar": [1, 2, 3],
                    "1|CL": [1, 2], "1|RTY": "x", "1|ES": [9, 9, 9]}})");
    std::size_t mark = vc::core::common::FileNotices::Mark();
    TradeJournal journal(File());
    EXPECT_TRUE(journal.LoadWarning().empty());
    EXPECT_EQ(vc::core::common::FileNotices::Since(mark),
              std::vector<std::string>{"«trades.json»: la posición abierta «1|ES» aparece más de una vez; se usa la última."});
    ASSERT_EQ(journal.Trades().size(), 1u);
    // The stored trade has no "account" member; it reads as empty, and a real trade without an
    // account is shown as "Real".
    EXPECT_EQ(journal.Trades()[0].Account, "");
    EXPECT_EQ(journal.Trades()[0].AccountName(), "Real");
    EXPECT_EQ(journal.PositionOf(true, "ES", ""), (Position{9, 9, 9}));  // the later member wins
    // The key starts with "2". A first part other than "1" is read as the simulated side.
    EXPECT_EQ(journal.PositionOf(false, "GC", "acc"), (Position{-1, 5, 6}));
    EXPECT_EQ(journal.PositionOf(true, "NQ", "DU|X"), (Position{4, 5, 6}));
    EXPECT_FALSE(journal.PositionOf(true, "CL", ""));
    EXPECT_FALSE(journal.PositionOf(true, "RTY", ""));
    // "a" is remembered once: a real execution with it is a repeat.
    EXPECT_TRUE(journal.RecordFill("ES", "MES", 0.25, 5, true, false, 9, 3, 4, "a", "").empty());
    EXPECT_EQ(journal.PositionOf(true, "ES", ""), (Position{9, 9, 9}));

    // A missing or non-object "positions" ends the reading after trades and executions.
    WriteFile(R"({"trades": [], "executions": ["z"], "positions": [1]})");
    TradeJournal noPositions(File());
    EXPECT_TRUE(noPositions.LoadWarning().empty());
    EXPECT_TRUE(noPositions.RecordFill("ES", "MES", 0.25, 5, true, true, 1, 3, 4, "z", "").empty());
}

TEST_F(TradeJournalTest, AnUnusableFileIsMovedAsideAndTheJournalStartsEmpty) {
    // A complete, valid trade. Most cases put it beside the faulty part, so the empty journal
    // expected afterwards shows that nothing is loaded from a file that is partly unusable.
    const std::string trade =
        R"({"symbol": "ES", "traded_symbol": "MES", "is_buy": true, "quantity": 1, "entry_time": 1,
            "entry_price": 10, "exit_time": 2, "exit_price": 11, "tick_size": 0.25, "point_value": 5, "is_real": false})";
    struct Case {
        const char* name;
        std::string text;
    };
    // Cutting the last character of the trade removes its closing brace, so another member can be
    // appended. That member repeats a name, and the later value, null or 3,000,000,000, is the one
    // that counts.
    const Case cases[] = {
        {"not json", "{\"trades\": ["},
        {"quantity as text", R"({"trades": [)" + trade + R"(, {"symbol": "ES", "traded_symbol": "MES", "is_buy": true,
            "quantity": "1", "entry_time": 1, "entry_price": 10, "exit_time": 2, "exit_price": 11, "tick_size": 0.25,
            "point_value": 5, "is_real": false}]})"},
        {"missing member", R"({"trades": [{"symbol": "ES"}]})"},
        {"null member", R"({"trades": [)" + trade.substr(0, trade.size() - 1) + R"(, "tick_size": null}]})"},
        {"quantity beyond 32 bits", R"({"trades": [)" + trade.substr(0, trade.size() - 1) + R"(, "quantity": 3000000000}]})"},
        {"number execution id", R"({"trades": [)" + trade + R"(], "executions": [1]})"},
        {"null in a position", R"({"trades": [)" + trade + R"(], "positions": {"1|ES": [1, null, 3]}})"},
        {"text in a position", R"({"trades": [)" + trade + R"(], "positions": {"1|ES": [1, "2", 3]}})"},
        {"root not an object", "[1, 2]"},
        {"trades not a list", R"({"trades": "x"})"},
        {"executions not a list", R"({"trades": [)" + trade + R"(], "executions": {"a": 1}})"},
        {"another document", R"({"operaciones": [)" + trade + R"(]})"},
        // A list named twice: its last occurrence would hide the earlier trades, and a save drop them.
        {"trades twice, the last empty", R"({"trades": [)" + trade + R"(], "executions": [], "trades": []})"},
        {"executions twice", R"({"executions": ["a"], "trades": [)" + trade + R"(], "executions": []})"},
        {"positions twice", R"({"trades": [], "positions": {"1|ES": [1, 2, 3]}, "positions": {}})"},
    };
    for (const Case& c : cases) {
        // Each case has a folder of its own, so the file counts below see nothing from the case
        // before.
        vc::test::TempFolder folder;
        const fs::path file = folder / "trades.json";
        vc::test::WriteAll(file, c.text);
        TradeJournal journal(file);
        EXPECT_TRUE(journal.Trades().empty()) << c.name;
        // The warning carries the name under which the file was set aside, which is how a user can
        // find it again.
        EXPECT_NE(journal.LoadWarning().find("trades.json.corrupt-"), std::string::npos) << c.name;
        EXPECT_FALSE(fs::exists(file)) << c.name;
        const std::vector<std::string> files = vc::test::FilesIn(folder.Path(), "");
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(vc::test::ReadAll(folder / files[0]), c.text) << c.name;  // kept as it was
        // The first write does not touch the file kept aside.
        journal.RecordFill("ES", "MES", 0.25, 5, false, true, 1, 10, 1, "", "");
        journal.Flush();
        // The file set aside and the new "trades.json", with no temporary file or extra copy left
        // behind.
        EXPECT_EQ(vc::test::FilesIn(folder.Path(), "").size(), 2u) << c.name;
    }
}

TEST_F(TradeJournalTest, AFailedSaveIsReportedOnceAndTheNextChangeWritesAgain) {
    // An ordinary file stands where the folder should be, so creating anything under this path
    // fails whatever the permissions are.
    const fs::path blocked = folder_ / "blocked";
    vc::test::WriteAll(blocked, "a file where the folder should be");
    TradeJournal journal(blocked / "trades.json");
    std::vector<std::string> failures;
    journal.SaveFailed.connect([&](const std::string& why) { failures.push_back(why); });
    Fills f{journal};
    f.Buy(1, 100, T0);
    journal.Flush();
    f.Sell(1, 101, T0 + 1);
    journal.Flush();
    // Two saves failed, after the buy and after the sell, but the second is part of the same
    // problem and raises no new event.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(journal.SaveProblem().empty());
    EXPECT_EQ(journal.Trades().size(), 1u);  // the state in memory is unchanged

    fs::remove(blocked);
    // This fill triggers the next save. It writes the whole state, so the trade closed while
    // saving was impossible reaches the file along with the new open position.
    f.Buy(1, 100, T0 + 2);
    journal.Flush();
    EXPECT_TRUE(journal.SaveProblem().empty());
    const auto root = vc::core::common::JsonDocument::Parse(vc::test::ReadAll(blocked / "trades.json"));
    EXPECT_EQ(root["trades"].size(), 1u);
    EXPECT_EQ(root["positions"].size(), 1u);
}

// A save that failed is tried again without another fill: once its folder can be made, the end
// writes it; while it still cannot, the end tells that the trades were not saved, and why.
TEST_F(TradeJournalTest, AFailedSaveIsWrittenAtTheEndWithoutAnotherChangeOrToldThereWhyNot) {
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "freed" : "still blocked");
        const vc::test::TempFolder folder;
        const fs::path blocked = folder / "blocked";
        vc::test::WriteAll(blocked, "a file where the folder should be");
        std::size_t mark = vc::core::common::FileNotices::Mark();
        {
            // The inner block matters: the journal's destructor makes the last attempt to save,
            // and the notices and the file are read after it.
            TradeJournal journal(blocked / "trades.json");
            Fills f{journal};
            f.Buy(1, 100, T0);
            f.Sell(1, 101, T0 + 1);
            journal.Flush();
            // The save must already have failed at this point, otherwise the write at the end
            // would not be the retry under test.
            ASSERT_FALSE(journal.SaveProblem().empty());
            if (freed) {
                // The obstacle is replaced by a real folder with no further fill, so only the
                // retry at the end can create the file.
                fs::remove(blocked);
                fs::create_directories(blocked);
            }
        }
        const std::vector<std::string> told = vc::core::common::FileNotices::Since(mark);
        if (freed) {
            EXPECT_TRUE(told.empty());
            ASSERT_TRUE(fs::exists(blocked / "trades.json"));
            EXPECT_EQ(vc::core::common::JsonDocument::Parse(vc::test::ReadAll(blocked / "trades.json"))["trades"].size(), 1u);
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        // The start and the end of the notice are checked separately because the text between them
        // gives the reason for the failure, which depends on the system.
        EXPECT_TRUE(told[0].starts_with("No se guardaron en «trades.json» los últimos cambios del diario (1 trade(s) en "
                                        "total): No se pudo "))
            << told[0];
        EXPECT_TRUE(told[0].ends_with("; el fichero sigue como se guardó la última vez.")) << told[0];
    }
}

TEST_F(TradeJournalTest, UnusableFillsAreNotRecorded) {
    TradeJournal journal(std::nullopt);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A quantity of 0, a price that is not a number and an infinite time are turned away before
    // the id is remembered. All three use "x", so the valid fill below would be taken for a repeat
    // if any of them had stored it.
    EXPECT_TRUE(journal.RecordFill("ES", "MES", 0.25, 5, true, true, 0, 100, T0, "x", "").empty());
    EXPECT_TRUE(journal.RecordFill("ES", "MES", 0.25, 5, true, true, 1, nan, T0, "x", "").empty());
    EXPECT_TRUE(journal.RecordFill("ES", "MES", 0.25, 5, true, true, 1, 100, INFINITY, "x", "").empty());
    EXPECT_FALSE(journal.PositionOf(true, "ES", ""));
    // None of them used up the id.
    journal.RecordFill("ES", "MES", 0.25, 5, true, true, 1, 100, T0, "x", "");
    EXPECT_EQ(journal.PositionOf(true, "ES", ""), (Position{1, 100, T0}));
}

// Two simulated sessions trade the same chart at once, as two chart windows would, each numbering
// its executions from "SIM-1" and each netted in a position of its own; after a restart a new
// session starts at "SIM-1" again.
TEST_F(TradeJournalTest, EveryFillOfSimultaneousAndLaterSimulatedSessionsIsRecorded) {
    using vc::core::brokers::OrderKind;
    using vc::core::brokers::Side;
    using vc::core::brokers::SimulatedTradingSession;
    const auto instrument = vc::core::market::Instruments::Get("MES");
    std::vector<std::string> ids;
    const auto record = [&](TradeJournal& journal, const SimulatedTradingSession& s,
                            const vc::core::brokers::ExecutionReport& r) {
        ids.push_back(r.ExecId);
        // Seconds since the epoch with a fraction, cut below to whole milliseconds: 12.3456
        // becomes 12.345.
        const double time = std::chrono::duration<double>(r.Time.time_since_epoch()).count();
        journal.RecordFill("MES", instrument.Symbol, instrument.TickSize, instrument.PointValue, false,
                           r.Side == Side::Buy, r.Quantity, r.Price, std::floor(time * 1000) / 1000, r.ExecId,
                           "SIMULADO", std::to_string(s.Serial()));
    };
    // The order is placed first and the quote that follows fills it at `price`. The fill arrives
    // through the session's callback, which records it in the journal.
    const auto trade = [](SimulatedTradingSession& s, Side side, double price) {
        vc::test::RunAwaitable(s.PlaceAsync(side, OrderKind::Market, 0, 1));
        s.OnQuote(price, price);
    };
    {
        TradeJournal journal(File());
        // Declared after the journal, so the sessions are destroyed first and their callbacks do
        // not outlive the journal they refer to.
        SimulatedTradingSession one(instrument), two(instrument);
        one.ExecutionReported([&](const auto& r) { record(journal, one, r); });
        two.ExecutionReported([&](const auto& r) { record(journal, two, r); });
        trade(one, Side::Buy, 5000);
        trade(two, Side::Sell, 5001);
        // A buy and a sell of the same symbol are open at once. Netted together they would have
        // closed each other and left a trade here.
        EXPECT_TRUE(journal.Trades().empty());
        trade(one, Side::Sell, 5002);
        trade(two, Side::Buy, 5003);
        // The ids repeat between sessions. On the real side the second "SIM-1" would be dropped as
        // a repeat; here both trades must still come out.
        EXPECT_EQ(ids, (std::vector<std::string>{"SIM-1", "SIM-1", "SIM-2", "SIM-2"}));
        ASSERT_EQ(journal.Trades().size(), 2u);
        EXPECT_EQ(journal.Trades()[0].EntryPrice, 5000);
        EXPECT_TRUE(journal.Trades()[0].IsBuy);
        EXPECT_EQ(journal.Trades()[1].EntryPrice, 5001);
        EXPECT_FALSE(journal.Trades()[1].IsBuy);
    }
    // Built after the block has destroyed the first journal, so it starts from the two trades that
    // were saved.
    TradeJournal journal(File());
    SimulatedTradingSession three(instrument);
    three.ExecutionReported([&](const auto& r) { record(journal, three, r); });
    trade(three, Side::Sell, 4990);
    trade(three, Side::Buy, 4980);
    EXPECT_EQ(ids.back(), "SIM-2");
    ASSERT_EQ(journal.Trades().size(), 3u);
    EXPECT_EQ(journal.Trades()[2].Points(), 10);
}

// A file written before simulated positions were kept per session: its simulated position keeps
// its key and stays as read; a session's fills on that symbol neither close it nor reach the file.
TEST_F(TradeJournalTest, AnOlderFilesSimulatedPositionKeepsItsKeyAndSessionsNetApart) {
    WriteFile(R"({"trades": [], "executions": [], "positions": {"0|ES|Simulado": [1, 5000, 1700000000],
        "1|ES|DU1": [-2, 5010, 1700000001]}})");
    {
        TradeJournal journal(File());
        EXPECT_EQ(journal.PositionOf(false, "ES", "Simulado"), (Position{1, 5000, T0}));
        // The file holds a long of 1 in the same symbol and account. Without the session name at
        // the end, this sell would close it and return a trade.
        EXPECT_TRUE(journal.RecordFill("ES", "MES", 0.25, 5, false, false, 1, 5005, T0 + 5, "SIM-1", "Simulado", "s1")
                        .empty());
        EXPECT_EQ(journal.PositionOf(false, "ES", "Simulado", "s1"), (Position{-1, 5005, T0 + 5}));
        EXPECT_EQ(journal.PositionOf(false, "ES", "Simulado"), (Position{1, 5000, T0}));
        // Needs the same session name as the fill; the position read from the file has none and is
        // left alone.
        journal.ForgetOpenPosition(false, "ES", "Simulado", "s1");
        EXPECT_FALSE(journal.PositionOf(false, "ES", "Simulado", "s1"));
        journal.Flush();
    }
    const auto written = nlohmann::json::parse(vc::test::ReadAll(File()));
    // Numbers compare by value here, so 5000 and 5000.0 are equal, and the order of the keys does
    // not matter.
    EXPECT_EQ(written["positions"], nlohmann::json::parse(R"({"0|ES|Simulado": [1, 5000.0, 1700000000.0],
        "1|ES|DU1": [-2, 5010.0, 1700000001.0]})"));
    TradeJournal again(File());
    EXPECT_EQ(again.PositionOf(false, "ES", "Simulado"), (Position{1, 5000, T0}));
    EXPECT_EQ(again.PositionOf(true, "ES", "DU1"), (Position{-2, 5010, T0 + 1}));
}

// A trade of the file as written: ES long, 1 contract, from 10 to 11, tick 0.25, point value 5.
nlohmann::ordered_json StoredTrade(double exitTime) {
    auto trade = nlohmann::ordered_json::parse(R"({"symbol": "ES", "traded_symbol": "MES", "is_buy": true,
        "quantity": 1, "entry_time": 1, "entry_price": 10, "exit_time": 2, "exit_price": 11, "tick_size": 0.25,
        "point_value": 5, "is_real": false, "account": ""})");
    // The exit time serves to tell the trades apart: later tests give 2, 3 and 4 and check which
    // were loaded and where each was written. Assigning to an existing member leaves it in its
    // place.
    trade["exit_time"] = exitTime;
    return trade;
}

// A trade whose quantity, price, tick size or point value no trade can have is left out of the
// journal and told, and every save writes it back at its place among the trades; a short trade
// (is_buy false, quantity positive) and a price of 0 are trades.
TEST_F(TradeJournalTest, AMemberATradeRepeatsIsToldAndItsLastValueUsed) {
    using vc::core::common::FileNotices;
    std::string odd = StoredTrade(3).dump();
    // Inserted before the closing brace, as text, because a JSON object in memory cannot hold a
    // name twice. "quantity" now appears with 1, 7 and 9, and "exit_price" with 11 and 1.
    odd.insert(odd.size() - 1, R"(, "quantity": 7, "exit_price": 1, "quantity": 9)");
    WriteFile("{\"trades\": [" + StoredTrade(2).dump() + ", " + odd + "]}");
    std::size_t mark = FileNotices::Mark();
    TradeJournal journal(File());
    const std::vector<std::string> told = FileNotices::Since(mark);
    ASSERT_EQ(journal.Trades().size(), 2u);
    EXPECT_EQ(journal.Trades()[1].Quantity, 9);
    EXPECT_EQ(journal.Trades()[1].ExitPrice, 1);
    // One notice for each repeated name, even though "quantity" appears three times. The trade's
    // number counts from 1.
    EXPECT_EQ(told, (std::vector<std::string>{
                        "«trades.json»: el trade 2 de «trades» (ES) repite «quantity»; se usa el último.",
                        "«trades.json»: el trade 2 de «trades» (ES) repite «exit_price»; se usa el último."}));
}

TEST_F(TradeJournalTest, ATradeOfImpossibleValuesIsToldAndKeptInItsFileAtItsPlace) {
    using vc::core::common::FileNotices;
    const struct {
        // The values that replace those of a valid trade. The text after them is the reason
        // expected in the notice, with several faults joined into one sentence.
        std::vector<std::pair<const char*, nlohmann::ordered_json>> Members;
        std::string Told;  // empty: the trade loads
    } cases[] = {
        {{{"quantity", 0}}, "«quantity» vale 0, que no es mayor que 0"},
        {{{"quantity", -2}}, "«quantity» vale -2, que no es mayor que 0"},
        {{{"entry_price", -5}}, "«entry_price» vale -5, que es menor que 0"},
        {{{"exit_price", -0.25}}, "«exit_price» vale -0.25, que es menor que 0"},
        {{{"tick_size", 0}}, "«tick_size» vale 0, que no es mayor que 0"},
        {{{"point_value", -50}}, "«point_value» vale -50, que no es mayor que 0"},
        {{{"quantity", 0}, {"tick_size", -1}, {"point_value", 0}},
         "«quantity» vale 0, que no es mayor que 0, «tick_size» vale -1, que no es mayor que 0 y «point_value» vale 0, "
         "que no es mayor que 0"},
        {{{"is_buy", false}, {"quantity", 2}}, ""},
        {{{"entry_price", 0}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Told);
        vc::test::TempFolder folder;
        const fs::path file = folder / "trades.json";
        nlohmann::ordered_json odd = StoredTrade(3);
        for (const auto& [member, value] : c.Members) odd[member] = value;
        // The inner braces become a list of three trades and the outer pair an object with the
        // member "trades". The odd trade stands in the middle so that a change of place would be
        // noticed.
        const std::string text = nlohmann::ordered_json{{"trades", {StoredTrade(2), odd, StoredTrade(4)}}}.dump(2);
        vc::test::WriteAll(file, text);
        std::size_t mark = FileNotices::Mark();
        TradeJournal journal(file);
        const std::vector<std::string> told = FileNotices::Since(mark);
        EXPECT_TRUE(journal.LoadWarning().empty());
        // Loading does not write: a file with a trade left out stays byte for byte the same until
        // something changes.
        EXPECT_EQ(vc::test::ReadAll(file), text);
        if (c.Told.empty()) {
            // The message is built only when the check fails, and then the list has at least one
            // entry for front() to return.
            EXPECT_TRUE(told.empty()) << told.front();
            EXPECT_EQ(journal.Trades().size(), 3u);
            continue;
        }
        EXPECT_EQ(told, std::vector<std::string>{"«trades.json»: el trade 2 de «trades» (ES) no se carga: " + c.Told +
                                                 "; se conserva en el fichero sin usarlo."});
        ASSERT_EQ(journal.Trades().size(), 2u);
        EXPECT_EQ(journal.Trades()[0].ExitTime, 2);
        EXPECT_EQ(journal.Trades()[1].ExitTime, 4);
        // Saved twice, the trade stays where it was, before the trades closed since.
        Fills f{journal};
        f.Buy(1, 100, T0);
        f.Sell(1, 101, T0 + 1);
        journal.Flush();
        const auto root = nlohmann::ordered_json::parse(vc::test::ReadAll(file));
        // Three trades from the file, the unused one included, plus the one just closed, which
        // goes to the end.
        ASSERT_EQ(root["trades"].size(), 4u);
        EXPECT_EQ(root["trades"][0], StoredTrade(2));
        EXPECT_EQ(root["trades"][1], odd);
        EXPECT_EQ(root["trades"][2], StoredTrade(4));
        EXPECT_EQ(root["trades"][3]["exit_time"], T0 + 1);
        TradeJournal again(file);
        // The two valid trades and the new one. The odd trade is left out again on each load and
        // is still in the file.
        EXPECT_EQ(again.Trades().size(), 3u);
    }
}

// Beyond the stored trades' limit the oldest go, and a trade kept unused stays after the same
// trades as before.
TEST_F(TradeJournalTest, ATradeKeptUnusedFollowsTheSameTradesWhenTheOldestGo) {
    const std::string trade = StoredTrade(0).dump();
    // 12 is the length of the member name with its quotes and colon. dump() without an indent puts
    // no space after the colon, so `at` is the first character of the number.
    const std::size_t at = trade.find("\"exit_time\":") + 12;
    const auto closedAt = [&](std::size_t time) {
        // Swaps the exit time within the text: what comes before the number, the new value, then
        // everything from the next comma on.
        return trade.substr(0, at) + std::to_string(time) + trade.substr(trade.find(',', at));
    };
    nlohmann::ordered_json odd = StoredTrade(3);
    odd["quantity"] = 0;
    std::string trades;
    // The loop includes its upper bound, which makes one valid trade more than the limit, with
    // exit times from 10 upwards. The odd trade comes after the one at 11, so dropping the oldest,
    // at 10, moves its position in the list but not its neighbours.
    for (std::size_t i = 0; i <= TradeJournal::MaxStoredTrades; ++i)
        trades += (i == 0 ? "" : ",") + closedAt(10 + i) + (i == 1 ? "," + odd.dump() : "");
    WriteFile(R"({"trades": [)" + trades + "]}");
    TradeJournal journal(File());
    ASSERT_EQ(journal.Trades().size(), TradeJournal::MaxStoredTrades);
    EXPECT_EQ(journal.Trades().front().ExitTime, 11);
    // Opening a position is enough to cause a save. No trade is closed, so the list of trades is
    // not shifted any further.
    Fills{journal}.Buy(1, 100, T0);
    journal.Flush();
    const std::string written = vc::test::ReadAll(File());
    // The comma ends the number, so 10 does not match longer values such as 10000.
    EXPECT_EQ(written.find("\"exit_time\": 10,"), std::string::npos);
    const std::size_t kept = written.find("\"quantity\": 0,");
    ASSERT_NE(kept, std::string::npos);
    EXPECT_LT(written.find("\"exit_time\": 11,"), kept);
    EXPECT_GT(written.find("\"exit_time\": 12,"), kept);
    // The trade after it is the next one.
    EXPECT_EQ(written.find("\"exit_time\": 12,"), written.find("\"exit_time\": ", written.find("\"symbol\"", kept)));
}

// A position of the file at a negative average price is left out, told and kept in the file until
// a fill on its key opens the journal's own; a short position (negative quantity) is a position.
TEST_F(TradeJournalTest, APositionAtANegativePriceIsToldAndKeptUntilAFillReplacesIt) {
    using vc::core::common::FileNotices;
    WriteFile(R"({"trades": [], "executions": [], "positions": {"1|ES|DU1": [2, -5, 1700000000],
        "0|NQ": [-1, 18000, 1700000000]}})");
    std::size_t mark = FileNotices::Mark();
    {
        TradeJournal journal(File());
        EXPECT_EQ(FileNotices::Since(mark),
                  std::vector<std::string>{"«trades.json»: la posición abierta «1|ES|DU1» no se carga: su precio medio "
                                           "vale -5, que es menor que 0; se conserva en el fichero sin usarlo."});
        EXPECT_FALSE(journal.PositionOf(true, "ES", "DU1"));
        EXPECT_EQ(journal.PositionOf(false, "NQ", ""), (Position{-1, 18000, T0}));
        // A fill on another key, which forces a save without touching the position that was left
        // out.
        Fills{journal, "GC", true, "DU1"}.Buy(1, 2000, T0 + 1);
        journal.Flush();
        EXPECT_EQ(nlohmann::json::parse(vc::test::ReadAll(File()))["positions"]["1|ES|DU1"],
                  nlohmann::json::parse("[2, -5, 1700000000]"));
    }
    TradeJournal journal(File());
    // Nothing is netted against the stored 2 at -5: the sell opens a short of 1 at its own price
    // and time, and this replaces the old entry under the same key.
    Fills{journal, "ES", true, "DU1"}.Sell(1, 5000, T0 + 2);
    journal.Flush();
    const auto positions = nlohmann::json::parse(vc::test::ReadAll(File()))["positions"];
    EXPECT_EQ(positions["1|ES|DU1"], nlohmann::json::parse("[-1, 5000, 1700000002]"));
    // The replaced position, the NQ one from the file and the GC one opened in the first block.
    EXPECT_EQ(positions.size(), 3u);
}

// A write that never returns (a pipe nobody reads in the place of "trades.json.tmp", as a stalled
// folder behaves): the journal goes within the bound, tells that its trades were not saved, and the
// file stays as it was.
TEST_F(TradeJournalTest, AWriteThatNeverReturnsDoesNotHoldTheJournalsEndAndIsTold) {
    WriteFile(R"({"trades": []})");
    // Opening a pipe for writing waits until somebody opens it for reading, so the journal's write
    // hangs there. It must exist before the journal makes its first save.
    ASSERT_EQ(::mkfifo((File().string() + ".tmp").c_str(), 0600), 0);
    std::size_t mark = vc::core::common::FileNotices::Mark();
    {
        TradeJournal journal(File());
        Fills fills{journal};
        fills.Buy(1, 100, T0);
        fills.Sell(1, 101, T0 + 1);
    }
    // Reaching this line already shows that the destructor did not wait for the stuck write. The
    // count in the notice is that of the trades in memory.
    EXPECT_EQ(vc::core::common::FileNotices::Since(mark),
              std::vector<std::string>{"No se guardaron en «trades.json» los últimos cambios del diario (1 trade(s) en "
                                       "total): su escritura no terminó a tiempo (el disco o la carpeta no responde); el "
                                       "fichero sigue como se guardó la última vez."});
    EXPECT_EQ(vc::test::ReadAll(File()), R"({"trades": []})");
}

}  // namespace

}  // namespace trade_journal_test
