/*
 * Drives TickBackfill::FetchTradeTicksAsync against a scripted page source and checks which
 * cursors it asks for, which ticks it keeps and how it reports the outcome. A cursor is a whole
 * second, and the last tick of the page it returns decides the next cursor. Backfill runs one
 * fetch to its end and gathers result, batches and progress in an Outcome. ScriptedSource
 * accumulates the cursors it was asked for, so each run needs a source of its own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "Core/History/TickBackfill.h"
#include "tests/Support/RunAwaitable.h"

namespace tick_backfill_test {

using vc::core::history::BackfillResult;
using vc::core::market::Tick;
using vc::core::history::TickBackfill;
using vc::core::history::TickBatchFetcher;
using vc::test::RunAwaitable;

namespace {

using Page = std::vector<Tick>;

// count ticks spread evenly over [from, to).
Page Spread(double from, double to, int count) {
    Page ticks;
    // The end is left out: Spread(100, 105, 900) puts 180 ticks in each second and the last one
    // just below 105.
    for (int i = 0; i < count; ++i) ticks.push_back({from + (to - from) * i / count, 5000 + i % 7 * 0.25, 1.0 + i % 3});
    return ticks;
}

Page Join(std::initializer_list<Page> parts) {
    Page all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Answers each cursor from a script (nothing for cursors it does not know) and records the cursors
// asked for.
struct ScriptedSource {
    std::map<std::int64_t, Page> Pages;
    std::int64_t FailAt = -1;
    std::vector<std::int64_t> Cursors;

    // Static, with its state passed as parameters: a coroutine copies those into its frame,
    // whereas a lambda's captures die with the lambda. The source itself must still outlive the
    // fetch.
    static boost::asio::awaitable<Page> Answer(ScriptedSource* source, std::int64_t cursor) {
        source->Cursors.push_back(cursor);
        if (cursor == source->FailAt) throw std::runtime_error("sin conexión");
        const auto it = source->Pages.find(cursor);
        co_return it == source->Pages.end() ? Page{} : it->second;
    }
    TickBatchFetcher Fetcher() {
        return [this](std::int64_t cursor) { return Answer(this, cursor); };
    }
};

struct Outcome {
    BackfillResult Result;
    std::vector<Page> Batches;
    std::vector<double> Progress;
};

Outcome Backfill(ScriptedSource& source, double start, double end, int maxRequests = TickBackfill::MaxRequests,
             int stopAfterRequests = -1) {
    Outcome run;
    // Lets the first stopAfterRequests polls pass: with 3, polls 0, 1 and 2 return false and the
    // fourth stops the run. A negative value never stops it.
    int polls = 0;
    run.Result = RunAwaitable(TickBackfill::FetchTradeTicksAsync(
        source.Fetcher(), start, end, [&](double f) { run.Progress.push_back(f); },
        [&] { return stopAfterRequests >= 0 && polls++ >= stopAfterRequests; }, maxRequests,
        [&](std::span<const Tick> ticks) { run.Batches.emplace_back(ticks.begin(), ticks.end()); }));
    return run;
}

TEST(TickBackfillTest, PagesThroughTheWindow) {
    const Page fullSecond = Spread(100, 100.9, 1000);
    // 1000 ticks over seconds 100 to 105: 180 in each of 100..104 and 100 in 105.
    const Page overSixSeconds = Join({Spread(100, 105, 900), Spread(105, 105.5, 100)});
    // The answer to a restart at second 105: the 100 ticks already delivered, then 50 new ones.
    const Page restOf105 = Join({Page(overSixSeconds.end() - 100, overSixSeconds.end()), Spread(105.5, 106, 50)});
    struct Case {
        const char* name;
        std::map<std::int64_t, Page> pages;
        double start, end;
        std::vector<std::int64_t> cursors;
        std::size_t ticks;
        bool complete;
        std::int32_t skipped = 0;
    };
    // A page of exactly 1000 ticks may have been cut off. In the first case it ends in its
    // cursor's own second, so the run moves to 101 and counts one skipped second; later, page 150
    // repeats two ticks, adds 199.5 and loses 200 to the exclusive end. In the reset case the page
    // at 2000 holds only a known tick yet does not count as empty, so three more requests follow:
    // 2001, 3801 and 5601.
    const Case cases[] = {
        {"a full page inside one second moves on by one second and counts it as skipped",
         {{100, fullSecond}, {101, Spread(101, 101.5, 3)}, {102, Spread(150, 150.5, 2)}, {150, Join({Spread(150, 150.5, 2), Spread(199.5, 200.5, 2)})}},
         100, 200, {100, 101, 102, 150}, 1000 + 3 + 2 + 1, false, 1},
        {"a page that completes its second with more than a page skips nothing",
         {{100, Spread(100, 100.9, 1500)}, {101, Spread(101, 101.5, 3)}}, 100, 102, {100, 101}, 1503, true},
        {"a full page restarted inside a second that fills the rest of it",
         {{100, overSixSeconds}, {105, Join({Page(overSixSeconds.end() - 100, overSixSeconds.end()), Spread(105.5, 105.9, 900)})}},
         100, 107, {100, 105, 106}, 1000 + 900, false, 1},
        {"a page ending inside a second restarts there and skips what it has",
         {{100, overSixSeconds}, {105, restOf105}, {106, Spread(106.5, 107.5, 2)}},
         100, 107, {100, 105, 106}, 1000 + 50 + 1, true},
        {"three empty pages in a row end the run, jumping 30 minutes",
         {}, 0, 10000, {0, 1800, 3600}, 0, true},
        {"a page with ticks resets the count of empty pages",
         {{1800, Page{{1800.5, 1, 1}, {2000.2, 1, 1}}}, {2000, Page{{2000.2, 1, 1}}}},
         0, 10000, {0, 1800, 2000, 2001, 3801, 5601}, 2, true},
        {"a page that reaches the end", {{0, Page{{5, 1, 1}, {9.9, 1, 1}, {10, 1, 1}, {11, 1, 1}}}}, 0, 10, {0}, 2,
         true},
        {"a page whose last tick lies in the end second", {{0, Page{{5, 1, 1}, {9.9, 1, 1}}}}, 0.5, 9.5, {0}, 1, true},
        {"the window's fractional seconds are dropped", {{3, Page{{3.2, 1, 1}}}}, 3.9, 4.7, {3}, 1, true},
        {"an empty window asks nothing", {}, 50, 50.9, {}, 0, true},
        {"a full page before the cursor never moves it back",
         {{100, Spread(50, 50.5, 1000)}, {101, Page{{130, 1, 1}}}}, 100, 130, {100, 101}, 1000, true},
    };
    for (const auto& c : cases) {
        ScriptedSource source{c.pages};
        const Outcome run = Backfill(source, c.start, c.end);
        EXPECT_EQ(source.Cursors, c.cursors) << c.name;
        EXPECT_EQ(run.Result.Ticks.size(), c.ticks) << c.name;
        EXPECT_EQ(run.Result.Complete, c.complete) << c.name;
        EXPECT_EQ(run.Result.SkippedSeconds, c.skipped) << c.name;
        EXPECT_EQ(run.Result.Requests, static_cast<std::int32_t>(c.cursors.size())) << c.name;
        // The batches joined in order must equal the result, so a caller may rely on either.
        Page delivered;
        for (const auto& b : run.Batches) delivered.insert(delivered.end(), b.begin(), b.end());
        EXPECT_EQ(delivered, run.Result.Ticks) << c.name;
    }
}

TEST(TickBackfillTest, RestartInsideASecondKeepsEveryTickOnce) {
    const Page first = Join({Spread(100, 105, 900), Spread(105, 105.5, 100)});
    const Page second = Join({Page(first.end() - 100, first.end()), Spread(105.5, 106, 50)});
    ScriptedSource source{{{100, first}, {105, second}}};
    // The second page also ends in second 105, which was its cursor, so the next cursor is 106,
    // the end of the window, and the run finishes there.
    const Outcome run = Backfill(source, 100, 106);
    EXPECT_EQ(run.Result.Ticks, Join({first, Page(second.begin() + 100, second.end())}));
    EXPECT_EQ(run.Batches.size(), 2u);
    EXPECT_EQ(run.Batches[1].size(), 50u);
}

TEST(TickBackfillTest, StopAndBudgetLeaveTheRunIncomplete) {
    std::map<std::int64_t, Page> everySecond;
    // Each page ends in its own second, so the cursor advances by one per request.
    for (std::int64_t s = 0; s < 100; ++s) everySecond[s] = Page{{s + 0.5, 1, 1}};

    ScriptedSource stoppedAtOnce{everySecond};
    Outcome run = Backfill(stoppedAtOnce, 0, 100, TickBackfill::MaxRequests, 0);
    EXPECT_EQ(run.Result, (BackfillResult{{}, false, 0}));
    EXPECT_TRUE(stoppedAtOnce.Cursors.empty());

    ScriptedSource stoppedLater{everySecond};
    // Seconds 0, 1 and 2 are fetched before the fourth poll stops the run, and their ticks are
    // kept.
    run = Backfill(stoppedLater, 0, 100, TickBackfill::MaxRequests, 3);
    EXPECT_EQ(run.Result.Requests, 3);
    EXPECT_FALSE(run.Result.Complete);
    EXPECT_EQ(run.Result.Ticks.size(), 3u);

    ScriptedSource budget{everySecond};
    run = Backfill(budget, 0, 100, 2);
    EXPECT_EQ(budget.Cursors, (std::vector<std::int64_t>{0, 1}));
    EXPECT_FALSE(run.Result.Complete);
    EXPECT_EQ(run.Result.Requests, 2);
}

TEST(TickBackfillTest, ProgressFollowsTheCursor) {
    ScriptedSource source{{{0, Page{{25.5, 1, 1}}}, {25, Page{{25.5, 1, 1}, {75, 1, 1}}}, {75, Page{{75, 1, 1}}}}};
    // Progress is the part of the window behind the new cursor: 25 of 100 seconds gives 0.25. The
    // final jump past the end reports nothing.
    const Outcome run = Backfill(source, 0, 100);
    // Cursor 25, then 75, then 76 (second 75 exhausted); an empty page jumps past the end.
    EXPECT_EQ(run.Progress, (std::vector<double>{0.25, 0.75, 0.76}));
    EXPECT_EQ(source.Cursors, (std::vector<std::int64_t>{0, 25, 75, 76}));
    EXPECT_TRUE(run.Result.Complete);
    EXPECT_EQ(run.Result.Ticks.size(), 2u);
}

TEST(TickBackfillTest, AFetcherErrorEndsTheRunAfterTheDeliveredBatches) {
    // Page 0 ends at 1.5 and leads to cursor 1, page 1 ends at 2.5 and leads to cursor 2, which
    // throws.
    ScriptedSource source{{{0, Page{{0.5, 1, 1}, {1.5, 1, 1}}}, {1, Page{{1.5, 1, 1}, {2.5, 1, 1}}}}, 2};
    std::vector<Page> delivered;
    // Called without the Backfill helper, whose Outcome would be lost to the exception; delivered
    // lives outside the run and survives it. The progress and stop callbacks may be empty.
    auto operation = TickBackfill::FetchTradeTicksAsync(
        source.Fetcher(), 0, 100, {}, {}, TickBackfill::MaxRequests,
        [&](std::span<const Tick> ticks) { delivered.emplace_back(ticks.begin(), ticks.end()); });
    EXPECT_THROW(RunAwaitable(std::move(operation)), std::runtime_error);
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1], (Page{{2.5, 1, 1}}));
}

}  // namespace

}  // namespace tick_backfill_test
