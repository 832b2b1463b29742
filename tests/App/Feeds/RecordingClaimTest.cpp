// The claims of several feed bindings on one symbol's recording: each trade written once whatever
// order the bindings deliver their copies in, whichever leaves first and whatever a broken stamp
// ahead of the clock did, and every binding told of failed and resumed writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "App/Feeds/RecordingClaim.h"
#include "Core/Market/FeedClock.h"
#include "Storage/SqliteDatabase.h"
#include "Storage/TickStore.h"
#include "Support/TempFolder.h"

namespace recording_claim_test {

using vc::app::feeds::RecordingClaim;
using vc::core::market::FeedClock;
using vc::core::market::Tick;
using vc::storage::TickStore;
using namespace std::chrono_literals;

namespace {

constexpr double Start = 1'718'064'000;

// Twelve trades; most share their second with others, as the gateway's whole-second stamps do.
std::vector<Tick> Trades() {
    const double offsets[] = {0, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 4};
    std::vector<Tick> trades;
    for (int i = 0; i < 12; ++i) trades.push_back({Start + offsets[i], 5000 + i * 0.25, 1, std::nullopt, std::nullopt});
    return trades;
}

std::vector<double> Prices(const std::vector<Tick>& ticks) {
    std::vector<double> prices;
    for (const Tick& tick : ticks) prices.push_back(tick.Price);
    return prices;
}

bool Eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return condition();
}

class RecordingClaimTest : public ::testing::Test {
protected:
    std::size_t Recorded() const { return store_->Load("ES", Start - 10, Start + 100).size(); }

    vc::test::TempFolder folder_;
    std::shared_ptr<TickStore> store_ = std::make_shared<TickStore>(folder_ / "ticks.sqlite");
};

// One step: a binding delivers its next trades, or the first binding leaves.
struct Step {
    char Who;  // 'A', 'B', or 'x': A is disposed
    int Count = 0;
};

struct Schedule {
    const char* Name;
    int BFirst;  // the first trade of B's stream (B subscribed later)
    std::vector<Step> Steps;
};

TEST_F(RecordingClaimTest, EachTradeBothBindingsDeliverIsRecordedOnceHoweverTheyInterleaveAndWhoeverLeaves) {
    const std::vector<Tick> trades = Trades();
    std::vector<Step> alternating;
    for (int i = 0; i < 12; ++i) alternating.insert(alternating.end(), {{'A', 1}, {'B', 1}});
    const Schedule schedules[] = {
        {"one after the other", 0, {{'A', 12}, {'B', 12}}},
        {"alternating", 0, alternating},
        {"the second ahead", 0, {{'B', 7}, {'A', 12}, {'B', 5}}},
        {"the second behind, on stamps already gone by", 0, {{'A', 9}, {'B', 12}}},
        {"the first leaves within a second", 0, {{'A', 4}, {'B', 2}, {'x'}, {'B', 10}}},
        {"a later binding takes over", 5, {{'A', 7}, {'B', 3}, {'x'}, {'B', 4}}},
    };
    for (const Schedule& schedule : schedules) {
        SCOPED_TRACE(schedule.Name);
        vc::test::TempFolder folder;
        auto store = std::make_shared<TickStore>(folder / "ticks.sqlite");
        auto a = RecordingClaim::Make(store, "ES");
        auto b = RecordingClaim::Make(store, "ES");
        std::size_t nextA = 0;
        auto nextB = static_cast<std::size_t>(schedule.BFirst);
        for (const Step& step : schedule.Steps) {
            if (step.Who == 'x') a->Dispose();
            for (int i = 0; i < step.Count; ++i) {
                if (step.Who == 'A') a->Enqueue(trades.at(nextA++));
                else b->Enqueue(trades.at(nextB++));
            }
        }
        a->Dispose();
        b->Dispose();
        EXPECT_EQ(Prices(store->Load("ES", Start - 10, Start + 100)), Prices(trades));
    }
}

TEST_F(RecordingClaimTest, TradesStampedAheadOfTheClockNeverStopTellingCopiesApart) {
    // Two windows deliver the same trades; a broken stamp comes first: a day ahead of the clock
    // (refused, never stored), or two minutes ahead (within the skew let in, stored once).
    const std::vector<Tick> trades = Trades();
    const double clock = Start + 5;
    const Tick ahead[] = {{clock + 86400, 5000, 1, std::nullopt, std::nullopt},
                          {clock + 120, 4999.75, 1, std::nullopt, std::nullopt}};
    for (const Tick& first : ahead) {
        SCOPED_TRACE(first.ToString());
        vc::test::TempFolder folder;
        auto store = std::make_shared<TickStore>(folder / "ticks.sqlite");
        const auto feed = std::make_shared<FeedClock>("IBKR", [clock] { return clock; });
        auto a = RecordingClaim::Make(store, "ES", {}, feed);
        auto b = RecordingClaim::Make(store, "ES", {}, feed);
        a->Enqueue(first);
        b->Enqueue(first);
        for (const Tick& trade : trades) {
            a->Enqueue(trade);
            b->Enqueue(trade);
        }
        a->Dispose();
        b->Dispose();
        std::vector<double> expected = Prices(trades);
        if (first.Timestamp - clock <= vc::core::market::TickPlausibility::MaxAheadSeconds)
            expected.push_back(first.Price);
        EXPECT_EQ(Prices(store->Load("ES", Start - 10, Start + 2 * 86400)), expected);
    }
}

// The computer's clock 5 minutes slow and no gateway time: two windows' trades are held while each
// binding learns its feed's time, then recorded once. What one feed's gateway says opens nothing
// for another feed's binding: its lone stamp minutes ahead is refused.
TEST_F(RecordingClaimTest, TradesHeldForTheFeedsTimeAreRecordedOnceAndOneFeedsTimeOpensNothingForAnother) {
    const double computer = Start - 300;
    double steady = 100;
    const auto rithmic = std::make_shared<FeedClock>("Rithmic", [&] { return computer; }, [&] { return steady; });
    std::vector<Tick> trades;
    for (int i = 0; i < 30; ++i) trades.push_back({Start + i / 4, 5000 + i * 0.25, 1, std::nullopt, std::nullopt});
    auto a = RecordingClaim::Make(store_, "ES", {}, rithmic);
    auto b = RecordingClaim::Make(store_, "ES", {}, rithmic);
    for (const Tick& trade : trades) {
        a->Enqueue(trade);
        b->Enqueue(trade);
    }
    a->Dispose();
    b->Dispose();
    EXPECT_EQ(Prices(store_->Load("ES", Start - 10, Start + 100)), Prices(trades));

    vc::test::TempFolder folder;
    auto store = std::make_shared<TickStore>(folder / "ticks.sqlite");
    const auto ibkr = std::make_shared<FeedClock>("IBKR", [&] { return computer; }, [&] { return steady; });
    ibkr->NoteGateway(computer + 600);
    auto ib = RecordingClaim::Make(store, "ES", {}, ibkr);
    auto other = RecordingClaim::Make(store, "ES", {}, std::make_shared<FeedClock>("Rithmic", [&] { return computer; },
                                                                                   [&] { return steady; }));
    const Tick ibTrade{computer + 590, 5000, 1, std::nullopt, std::nullopt};
    const Tick lone{computer + 500, 5001, 1, std::nullopt, std::nullopt};
    const Tick onTime{computer - 1, 5002, 2, std::nullopt, std::nullopt};
    ib->Enqueue(ibTrade);
    other->Enqueue(lone);
    other->Enqueue(onTime);
    ib->Dispose();
    other->Dispose();
    EXPECT_EQ(Prices(store->Load("ES", 0, 1e12)), (std::vector<double>{5002, 5000}));
}

// A loading binding leaves the trades its chart got live out of the last span it reads. Another
// binding may record trades of that span before this binding's copies of them come: then it waits
// for its own trades past the span even while none has come yet.
TEST_F(RecordingClaimTest, ALoadWaitsForItsOwnCopiesOfTheTradesAnotherBindingRecordedFirst) {
    const std::vector<Tick> trades = Trades();
    const double cut = Start + 2;                        // trades 0 … 4 lie before it
    const auto due = std::chrono::steady_clock::now();  // whether it would wait, waiting for nothing
    auto a = RecordingClaim::Make(store_, "ES");
    auto b = RecordingClaim::Make(store_, "ES");
    b->KeepOwnTrades(cut - 60, cut);
    EXPECT_TRUE(b->WaitOwnTradesPast(due)) << "nothing of the span recorded";
    for (int i = 0; i < 5; ++i) a->Enqueue(trades[i]);
    EXPECT_FALSE(b->WaitOwnTradesPast(due)) << "B's copies of what A recorded are still to come";
    for (int i = 0; i < 5; ++i) b->Enqueue(trades[i]);
    EXPECT_FALSE(b->WaitOwnTradesPast(due));
    a->Enqueue(trades[5]);
    b->Enqueue(trades[5]);
    EXPECT_TRUE(b->WaitOwnTradesPast(due));
    EXPECT_EQ(Prices(b->TakeOwnTrades()), Prices({trades.begin(), trades.begin() + 5}));
}

TEST_F(RecordingClaimTest, EveryBindingIsToldOfFailedWritesAndOfTheWriteThatEndsThemUntilItLeaves) {
    std::mutex mutex;
    std::vector<std::string> told;
    const auto listener = [&](const std::string& who) {
        return RecordingClaim::Listener{[&, who](const std::exception_ptr&) {
                                            std::lock_guard lock(mutex);
                                            told.push_back(who + " failed");
                                        },
                                        [&, who] {
                                            std::lock_guard lock(mutex);
                                            told.push_back(who + " wrote");
                                        }};
    };
    const auto saw = [&](const std::string& event) {
        std::lock_guard lock(mutex);
        return std::find(told.begin(), told.end(), event) != told.end();
    };
    const auto count = [&](const std::string& prefix) {
        std::lock_guard lock(mutex);
        return std::count_if(told.begin(), told.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    };
    const auto exec = [&](const char* sql) {
        vc::storage::SqliteDatabase(folder_ / "ticks.sqlite", vc::storage::SqliteDatabase::Mode::ReadWriteCreate, 15s)
            .Exec(sql);
    };
    const std::vector<Tick> trades = Trades();
    auto a = RecordingClaim::Make(store_, "ES", listener("a"));
    auto b = RecordingClaim::Make(store_, "ES", listener("b"));
    exec("ALTER TABLE ticks RENAME TO kept");
    a->Enqueue(trades[0]);
    ASSERT_TRUE(Eventually([&] { return saw("a failed") && saw("b failed"); }));

    b->Dispose();
    const auto toldB = count("b ");
    exec("ALTER TABLE kept RENAME TO ticks");
    ASSERT_TRUE(Eventually([&] { return saw("a wrote"); }));
    a->Dispose();
    EXPECT_EQ(count("b "), toldB);
    EXPECT_EQ(Recorded(), 1u);
}

}  // namespace

}  // namespace recording_claim_test
