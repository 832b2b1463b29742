/*
 * Checks how missing trades are fetched page by page, stored, and turned into candles for the
 * charts. Pages come from a loopback HTTP server or from small coroutines, pass through the
 * backfiller into a real store in a temporary folder, and reach two sinks that note what was
 * published. Some tests run the whole plan of windows, others fill one window or save one batch
 * directly. The results are read from the store, the published volume, the status texts and the
 * log, which is closed before it is read and so comes last. The backfiller's clock stands still at
 * one midnight, which makes every window's bounds predictable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "App/Feeds/TickBackfiller.h"
#include "App/Feeds/TickServerClient.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/JsonWriter.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/FootprintCandleCache.h"
#include "Storage/TickStore.h"
#include "Support/FileText.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"

namespace tick_backfiller_test {

using vc::app::feeds::TickBackfiller;
using vc::app::feeds::TickServerClient;
using vc::core::common::AppLog;
using vc::core::common::JsonWriter;
using vc::core::history::TickBatchFetcher;
using vc::core::market::FootprintCandle;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframes;
using vc::storage::TickStore;
using vc::test::LoopbackHttpServer;
using vc::test::RunAwaitable;

namespace {

// Being a UTC midnight, it puts Now - 86,400 and Now - 172,800 on midnights too, so day windows
// match calendar days in the log.
constexpr double Now = 1'718'064'000;  // 2024-06-11 00:00 UTC
constexpr double Infinity = std::numeric_limits<double>::infinity();

// A tick server over a fixed list of trades: each answer holds the next PageRows trades from the
// requested start on.
class TickServer {
public:
    // Small on purpose: 150 trades already need several requests, so paging is exercised with
    // little data.
    static constexpr std::size_t PageRows = 50;

    // Sorting lets a test join lists in any order, while Answer relies on ascending times. The
    // handler is set last, once the trades are ready.
    explicit TickServer(std::vector<Tick> ticks) : ticks_(std::move(ticks)) {
        std::sort(ticks_.begin(), ticks_.end(), [](const Tick& a, const Tick& b) { return a.Timestamp < b.Timestamp; });
        server_.SetHandler([this](const LoopbackHttpServer::Request& r) { return Answer(r); });
    }

    std::string Url() const { return server_.Url(); }
    // The start of every request, in order.
    std::vector<double> Starts() const {
        std::vector<double> starts;
        for (const auto& r : server_.Requests()) starts.push_back(StartOf(r.Target));
        return starts;
    }
    // Called before each answer.
    void OnRequest(std::function<void()> hook) {
        // Locked because a request may be answered at the same moment.
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

private:
    // The target must contain "from=". Parsing stops at the first character that cannot belong to
    // the number, so "from=1718060400&x" gives 1718060400.
    static double StartOf(const std::string& target) {
        const auto at = target.find("from=") + 5;
        double from = 0;
        std::from_chars(target.data() + at, target.data() + target.size(), from);
        return from;
    }

    LoopbackHttpServer::Reply Answer(const LoopbackHttpServer::Request& r) {
        {
            // The hook runs with the mutex held, so it must not call OnRequest, which would lock
            // it again.
            std::lock_guard lock(mutex_);
            if (hook_) hook_();
        }
        const double from = StartOf(r.Target);
        std::string body = "[";
        std::size_t rows = 0;
        for (const Tick& t : ticks_) {
            // Pages are found by time and not by offset, and a trade exactly at the start is
            // included. Asking twice from the same start gives the same page.
            if (t.Timestamp < from) continue;
            // The count is compared before it grows: with 50 rows written, the 51st matching trade
            // finds 50 and ends the page. Below, the count already includes the current row, so
            // the comma starts with the second.
            if (rows++ == PageRows) break;
            if (rows > 1) body += ",";
            body += "[" + JsonWriter::NumberText(t.Timestamp) + "," + JsonWriter::NumberText(t.Price) + "," +
                    JsonWriter::NumberText(t.Size) + "]";
        }
        return {.Body = body + "]"};
    }

    std::vector<Tick> ticks_;
    std::mutex mutex_;
    std::function<void()> hook_;
    // Declared last so that it is destroyed first, while the trades, mutex and hook its handler
    // uses still exist.
    LoopbackHttpServer server_;
};

// Prices cycle through five quarter steps and sizes through 1, 2, 3, so neighbouring trades
// differ. With the default price, i = 4 gives 5001 and size 2.
std::vector<Tick> Trades(double from, double step, int count, double price = 5000) {
    std::vector<Tick> ticks;
    for (int i = 0; i < count; ++i)
        ticks.push_back({from + step * i, price + 0.25 * (i % 5), static_cast<double>(1 + i % 3)});
    return ticks;
}

class TickBackfillerTest : public ::testing::Test {
protected:
    // Each test logs into its own folder, so the log it reads holds no lines of another test.
    void SetUp() override { AppLog::Configure(folder_ / "logs"); }

    // Two sinks in a fixed order, M5 then M1, make both the publishing and its order visible. The
    // callbacks lock the fixture's mutex around the lists they fill.
    std::unique_ptr<TickBackfiller> Make(TickBatchFetcher source, int historyDays = 2) {
        std::vector<TickBackfiller::Sink> sinks = {
            {Timeframes::M5, [this](std::vector<FootprintCandle> c) { Published("M5", c); }},
            {Timeframes::M1, [this](std::vector<FootprintCandle> c) { Published("M1", c); }},
        };
        return std::make_unique<TickBackfiller>(
            store_, Instruments::Get("ES"), Timeframes::M5, historyDays, std::move(source), std::move(sinks),
            [this](const std::string& s) {
                std::lock_guard lock(mutex_);
                statuses_.push_back(s);
            },
            [] { return Now; });
    }
    TickBatchFetcher ServerSource(const TickServer& server) {
        return TickServerClient::For(server.Url(), "ES", {}, nullptr, [] { return Now; });
    }
    std::vector<Tick> Stored() const { return store_->Load("ES", 0, Infinity); }
    // Closes the log first so that its lines are in the file when it is read. Call it after all
    // the work whose lines are wanted.
    std::string Log() {
        AppLog::Shutdown();
        return vc::test::ReadAll(*AppLog::CurrentFile());
    }
    void Published(const char* timeframe, const std::vector<FootprintCandle>& candles) {
        std::lock_guard lock(mutex_);
        publishedTimeframes_.push_back(timeframe);
        // Both sinks receive candles of the same trades, so adding up both would count each trade
        // twice. M5 alone gives the volume published.
        if (std::string(timeframe) == "M5")
            for (const auto& c : candles) publishedVolume_ += c.TotalVolume();
    }

    vc::test::TempFolder folder_;
    // Declared after the folder, so the fixture lets go of the store before the folder is removed.
    std::shared_ptr<TickStore> store_ = std::make_shared<TickStore>(folder_ / "ticks.sqlite");
    std::mutex mutex_;
    std::vector<std::string> statuses_;
    std::vector<std::string> publishedTimeframes_;
    double publishedVolume_ = 0;
};

double VolumeOf(const std::vector<Tick>& ticks) {
    double v = 0;
    for (const Tick& t : ticks) v += t.Size;
    return v;
}

TEST_F(TickBackfillerTest, AnEmptyStoreFillsTheRecentGapAndTwoDaysAndStoresEveryTradeOnce) {
    // The recent gap [now - 1 d, now - 60 s] and the day [now - 1 d, now] overlap: their trades
    // are stored and published once.
    std::vector<Tick> remote = Trades(Now - 6000, 30, 200);
    // These end at Now - 99,010, earlier than Now - 86,400, so only the third window, the day
    // before, can find them.
    const std::vector<Tick> dayBefore = Trades(Now - 100000, 10, 100, 4990);
    remote.insert(remote.end(), dayBefore.begin(), dayBefore.end());
    TickServer server(remote);
    auto backfiller = Make(ServerSource(server));

    RunAwaitable(backfiller->RunAsync({}, Now - 60));

    const std::vector<Tick> stored = Stored();
    EXPECT_EQ(stored.size(), remote.size());
    // Equal counts could hide one trade lost and another doubled; equal volumes as well make that
    // much less likely.
    EXPECT_DOUBLE_EQ(VolumeOf(stored), VolumeOf(remote));
    EXPECT_DOUBLE_EQ(publishedVolume_, VolumeOf(remote));
    const auto starts = server.Starts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front(), Now - 86400);
    EXPECT_EQ(std::count(starts.begin(), starts.end(), Now - 86400), 2);  // the first two windows
    EXPECT_EQ(std::count(starts.begin(), starts.end(), Now - 172800), 1);
    ASSERT_FALSE(statuses_.empty());
    EXPECT_EQ(statuses_.back(), "");
    // Searching backwards from position 0 tests for a prefix. The total of 3 is the recent gap
    // plus two days.
    EXPECT_EQ(statuses_.front().rfind("Rellenando ticks… 1/3 ", 0), 0u) << statuses_.front();

    // The first window ends at Now - 60 and leaves its end out: of the 200 trades, those at Now -
    // 60 and Now - 30 fall outside, giving 198. The second window reads all 200 again, yet the
    // store above holds each once.
    const std::string log = Log();
    EXPECT_NE(log.find("Relleno de ticks ES 1/3 (2024-06-10 00:00-2024-06-10 23:59 UTC): 198 ticks en "), std::string::npos) << log;
    EXPECT_NE(log.find("Relleno de ticks ES 2/3 (2024-06-10 00:00-2024-06-11 00:00 UTC): 200 ticks en "), std::string::npos) << log;
    EXPECT_NE(log.find("Relleno de ticks ES 3/3 (2024-06-09 00:00-2024-06-10 00:00 UTC): 100 ticks en "), std::string::npos) << log;
    EXPECT_NE(log.find("peticiones, completo, guardado"), std::string::npos);
}

TEST_F(TickBackfillerTest, OnlyHolesOfSeventyMinutesOrMoreAreFilled) {
    // Trades every minute over the last day, with holes of 4,199 s after A and 4,200 s after B;
    // nothing is missing before the first or after the last.
    const double a = Now - 86400 + 60 * 100;
    // Both holes start at a stored trade: A 100 minutes into the day and B 600 minutes into it.
    const double b = Now - 86400 + 60 * 600;
    std::vector<Tick> local;
    for (const Tick& t : Trades(Now - 86400, 60, 1424))
        if (!(t.Timestamp > a && t.Timestamp <= a + 4199) && !(t.Timestamp > b && t.Timestamp <= b + 4200))
            local.push_back(t);
    // The loop removed the minute trades inside each hole, and these two set the exact far edges:
    // 4,199 s is one second short of seventy minutes, 4,200 s is exactly seventy.
    local.push_back({a + 4199, 5000, 1});
    local.push_back({b + 4200, 5000, 1});
    store_->Save("ES", local);
    const double last = store_->LatestTime("ES").value();

    // The server has trades for hole A as well, so if A were asked for by mistake they would turn
    // up in the store.
    std::vector<Tick> remote = Trades(a + 10, 100, 40, 4000);
    const std::vector<Tick> inB = Trades(b + 10, 100, 40, 6000);
    remote.insert(remote.end(), inB.begin(), inB.end());
    TickServer server(remote);
    auto backfiller = Make(ServerSource(server), 1);
    // Passing the store's own latest time leaves no recent gap to fill, so hole B is the only
    // window and the log says 1/1.
    RunAwaitable(backfiller->RunAsync({}, last));

    for (const double start : server.Starts()) {
        EXPECT_GE(start, b);
        EXPECT_LT(start, b + 4200);
    }
    EXPECT_EQ(server.Starts().front(), b);
    EXPECT_EQ(Stored().size(), local.size() + inB.size());
    // The end of a load is left out, so the stored trade at a + 4,199 does not count here, nor the
    // one at b + 4,200 below.
    EXPECT_TRUE(store_->Load("ES", a + 1, a + 4199).empty());
    EXPECT_EQ(store_->Load("ES", b + 1, b + 4200).size(), inB.size());
    EXPECT_NE(Log().find("Relleno de ticks ES 1/1 "), std::string::npos);
}

TEST_F(TickBackfillerTest, AnIncompleteWindowIsDiscardedUnlessItIsTheRecentGap) {
    TickServer server(Trades(Now - 5000, 10, 150));
    // The discarding case runs first and must leave the store empty, so the 50 trades found in the
    // second round are its own.
    for (const bool recentGap : {false, true}) {
        // The run is stopped after the first page.
        std::stop_source stop;
        const TickBatchFetcher inner = ServerSource(server);
        // The stop is requested before the page is returned, so one page still arrives and the run
        // then finds itself stopped. The captured copy shares its state with the stop source
        // outside, whose token the run holds.
        TickBatchFetcher stopping = [inner, stop](std::int64_t cursor) mutable {
            stop.request_stop();
            return inner(cursor);
        };
        auto backfiller = Make(stopping);
        // The second argument is true for a window that is worth storing only when complete, and
        // false for the recent gap, whose partial page is kept.
        RunAwaitable(backfiller->FillWindowAsync("ES", !recentGap, 0, 1, stop.get_token(), Now - 5000, Now - 100));
        EXPECT_EQ(Stored().size(), recentGap ? TickServer::PageRows : 0u) << recentGap;
    }
    const std::string log = Log();
    EXPECT_NE(log.find("50 ticks en 1 peticiones, incompleto, descartado por incompleto"), std::string::npos) << log;
    EXPECT_NE(log.find("50 ticks en 1 peticiones, incompleto, guardado"), std::string::npos) << log;
}

// Takes its trades by value, so they live in the coroutine's own frame and not in a temporary that
// is gone before it resumes.
boost::asio::awaitable<std::vector<Tick>> PageOf(std::vector<Tick> ticks) { co_return ticks; }

TEST_F(TickBackfillerTest, ADayWithASecondBeyondOnePageIsNeverSavedAsComplete) {
    // 1,000 trades in the window's first second (a data release), then one trade past its end.
    const double from = Now - 90000;
    const double to = from + 3600;
    // The cursor counts whole seconds. The 1,000 trades end at from + 0.4995, inside the first
    // second, so no later cursor can reach further trades of that second. The next request gets a
    // trade past the window's end, which would otherwise make the window look finished.
    TickBatchFetcher source = [=](std::int64_t cursor) {
        return PageOf(cursor == static_cast<std::int64_t>(from) ? Trades(from, 0.0005, 1000)
                                                                : std::vector<Tick>{{to + 5, 5000, 1}});
    };
    auto backfiller = Make(source);
    RunAwaitable(backfiller->FillWindowAsync("ES", true, 0, 1, {}, from, to));
    EXPECT_TRUE(Stored().empty());
    const std::string log = Log();
    EXPECT_NE(log.find("1000 ticks en 2 peticiones, incompleto (1 segundo con más de 1000 operaciones: pueden "
                       "faltar operaciones), descartado por incompleto"),
              std::string::npos)
        << log;
}

TEST_F(TickBackfillerTest, TheRecentGapIsStoredBatchByBatch) {
    TickServer server(Trades(Now - 5000, 10, 150));
    std::vector<std::size_t> storedAtRequest;
    // Notes how much is stored just before each answer, which shows whether the previous page was
    // saved before the next was asked for.
    server.OnRequest([&] { storedAtRequest.push_back(Stored().size()); });
    auto backfiller = Make(ServerSource(server));
    RunAwaitable(backfiller->FillWindowAsync("ES", false, 0, 1, {}, Now - 5000, Now - 100));
    ASSERT_GE(storedAtRequest.size(), 3u);
    EXPECT_EQ(storedAtRequest[0], 0u);
    EXPECT_EQ(storedAtRequest[1], TickServer::PageRows);
    // Only growth is asked for here, which leaves open whether neighbouring pages share a trade.
    // The final count of 150 shows that none is stored twice.
    EXPECT_GT(storedAtRequest[2], storedAtRequest[1]);
    EXPECT_EQ(Stored().size(), 150u);
}

TEST_F(TickBackfillerTest, ASaveInvalidatesTheFootprintCacheFromTheBatchsFirstTickAndPublishesEverySink) {
    const double t = Now - 3600;  // an M1 and M5 open time
    auto* cache = store_->FootprintCache();
    ASSERT_NE(cache, nullptr);
    const std::vector<Tick> earlier = {{t - 120, 5000, 1}, {t - 60, 5000, 1}, {t, 5000, 1}, {t + 60, 5000, 1}};
    const auto cached = TickStore::ToCandles(earlier, Timeframes::M1, 0.25);
    // Four one-minute candles go into the cache alone, not into the store, so the store ends with
    // just the two trades saved below.
    cache->Store("ES", Timeframes::M1, cached, 0.25);

    auto backfiller = Make([](std::int64_t) -> boost::asio::awaitable<std::vector<Tick>> { co_return std::vector<Tick>{}; });
    // The batch is out of order on purpose. Its earliest trade, t + 5.5, lies in the candle
    // opening at t, so that candle and later ones must go. Taking the first element, t + 70, as
    // the start would wrongly keep the candle at t.
    backfiller->SaveAndPublish("ES", std::vector<Tick>{{t + 70, 5001, 2}, {t + 5.5, 5000.5, 1}});

    std::vector<double> kept;
    for (const auto& c : cache->Load("ES", Timeframes::M1, 0.25, 0)) kept.push_back(c.OpenTime());
    EXPECT_EQ(kept, (std::vector<double>{t - 120, t - 60}));
    EXPECT_EQ(publishedTimeframes_, (std::vector<std::string>{"M5", "M1"}));
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(TickBackfillerTest, ASaveSkipsTradesTheStoreHoldsCountedPerKey) {
    const double t = Now - 3600;
    store_->Save("ES", std::vector<Tick>{{t, 5000, 1}, {t + 1, 5000.25, 2}});
    auto backfiller = Make([](std::int64_t) -> boost::asio::awaitable<std::vector<Tick>> { co_return std::vector<Tick>{}; });
    // The same trade twice in one instant: one of them is new. Another size at t + 1 is new too.
    backfiller->SaveAndPublish("ES", std::vector<Tick>{{t, 5000, 1}, {t, 5000, 1}, {t + 1, 5000.25, 2}, {t + 1, 5000.25, 3}});
    EXPECT_EQ(Stored().size(), 4u);
    // Only the new trades are published: the second of size 1 and the one of size 3, together 4.
    EXPECT_DOUBLE_EQ(publishedVolume_, 4);
    publishedTimeframes_.clear();
    // Both trades are already stored, so nothing is added and no sink is called, not even with an
    // empty list.
    backfiller->SaveAndPublish("ES", std::vector<Tick>{{t, 5000, 1}, {t + 1, 5000.25, 3}});
    EXPECT_EQ(Stored().size(), 4u);
    EXPECT_TRUE(publishedTimeframes_.empty());
}

TEST_F(TickBackfillerTest, ASaveRefusesTradesStampedTooFarBeyondTheClock) {
    auto backfiller = Make([](std::int64_t) -> boost::asio::awaitable<std::vector<Tick>> { co_return std::vector<Tick>{}; });
    const std::vector<Tick> batch = {{Now - 3600, 5000, 1},  {Now, 5000.25, 2},         {Now + 60, 5000.5, 4},
                                     {Now + 86400, 5000, 8}, {Now + 365 * 86400.0, 5000, 16}};
    // The result counts the refused trades, here those a day and a year ahead. The one 60 s ahead
    // is accepted, so the kept sizes are 1 + 2 + 4 = 7.
    EXPECT_EQ(backfiller->SaveAndPublish("ES", batch), 2u);
    EXPECT_EQ(Stored(), std::vector<Tick>(batch.begin(), batch.begin() + 3));
    EXPECT_DOUBLE_EQ(publishedVolume_, 7);
}

TEST_F(TickBackfillerTest, AFailureStopsTheRunAndIsToldWhileACancellationEndsQuietly) {
    LoopbackHttpServer failing([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Reply{.Status = 500}; });
    auto backfiller = Make(TickServerClient::For(failing.Url(), "ES", {}));
    RunAwaitable(backfiller->RunAsync({}, Now - 60));
    ASSERT_FALSE(statuses_.empty());
    EXPECT_EQ(statuses_.back(), "Relleno de ticks interrumpido: El servidor de ticks respondió con el estado 500");
    // Three windows were planned, so a single request also shows that the failed one was not tried
    // again.
    EXPECT_EQ(failing.Requests().size(), 1u);  // the remaining windows are not filled

    statuses_.clear();
    // The co_return after the throw is what makes the lambda a coroutine. The exception therefore
    // surfaces when the page is awaited and not when the lambda is called.
    auto cancelled = Make([](std::int64_t) -> boost::asio::awaitable<std::vector<Tick>> {
        throw vc::core::common::OperationCanceledError();
        co_return std::vector<Tick>{};
    });
    RunAwaitable(cancelled->RunAsync({}, Now - 60));
    for (const std::string& s : statuses_) EXPECT_EQ(s.find("interrumpido"), std::string::npos) << s;
    // The log covers both runs: the lines of the backfill must be there, while the cancellation
    // must leave no message.
    const std::string log = Log();
    EXPECT_NE(log.find("Relleno de ticks ES"), std::string::npos);
    EXPECT_EQ(log.find("La operación fue cancelada"), std::string::npos) << log;
}

}  // namespace

}  // namespace tick_backfiller_test
