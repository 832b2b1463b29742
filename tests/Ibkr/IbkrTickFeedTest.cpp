// The chart tick feed over a real link to the fake gateway: the contract choice (stock, one future,
// the liquidity measurement and its time limit), the tick stream, the chart history planned around
// a real bar-history cache file, the side histories and their reloads, and the feed's end.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Core/Market/FootprintCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Ibkr/IbkrTickFeed.h"
#include "Storage/HistoryCache.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/TempFolder.h"

using namespace vc::ibkr;
using vc::core::market::FootprintCandle;
using vc::core::market::Tick;
using vc::core::market::Timeframes;
using vc::test::Eventually;
using vc::test::FakeBar;
using vc::test::FakeContractDetails;
using vc::test::FakeRequest;
using vc::test::FakeTwsGateway;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;
// The feed gets its date and its time from two separate clocks, so both are fixed here and must
// name the same day. Expiry margins are counted from Today and history windows from Now, and the
// expected durations and candle times below hold only for these values.
constexpr auto Today = std::chrono::sys_days(std::chrono::year(2024) / 3 / 7);
constexpr double Now = 1709820000;  // 2024-03-07 14:00 UTC

// Fills in only what the tests look at. An empty expiry is allowed: the stock test passes one and
// then overwrites the security type, and another test uses it to make a future that cannot be
// chosen.
FakeContractDetails Future(int conId, const std::string& local, const std::string& expiry,
                           const std::string& symbol = "ES") {
    FakeContractDetails d;
    d.Contract.ConId = conId;
    d.Contract.Symbol = symbol;
    d.Contract.LocalSymbol = local;
    d.Contract.LastTradeDateOrContractMonth = expiry;
    return d;
}

// The prices are the same for every bar because these bars serve the liquidity measurement, where
// the tests vary only the volume.
FakeBar DailyBar(const std::string& day, const std::string& volume) { return {day, 5000, 5010, 4990, 5005, volume}; }

// What a feed hands out, each as a line, and a way to wait for it.
class FeedLog {
public:
    // The feed calls this from another thread while the test thread may be blocked in WaitFor. The
    // lock is released before the notification, so the woken waiter does not run straight into a
    // mutex that is still held.
    void Add(std::string line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        changed_.notify_all();
    }
    // Returns a copy taken under the lock, so callers can walk through it while the feed goes on
    // adding lines.
    Lines All() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Filters the copy from All, which takes the mutex itself. Calling this with mutex_ already
    // held would deadlock, since the mutex is not recursive.
    Lines Starting(const std::string& prefix) const {
        Lines found;
        for (const std::string& l : All())
            if (l.starts_with(prefix)) found.push_back(l);
        return found;
    }
    // The count covers the whole log, lines from before the call included: waiting for a second
    // "side" line means passing 2, not 1. An empty prefix matches every line. It returns as soon
    // as enough lines are there, so the limit only costs time when a test is failing.
    bool WaitFor(const std::string& prefix, std::size_t count = 1, std::chrono::milliseconds limit = 5s) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            std::size_t n = 0;
            for (const std::string& l : lines_) n += l.starts_with(prefix);
            return n >= count;
        });
    }

private:
    // Mutable, like the condition variable, so that the const readers can lock and wait. It guards
    // lines_.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Lines lines_;
};

// Every candle leaves a trailing space, which the expected strings must have too: two candles give
// "1709818200:5000 1709818800:5002 ". An empty series gives an empty text.
std::string Describe(const std::vector<FootprintCandle>& candles) {
    std::string text;
    for (const FootprintCandle& c : candles) text += fmt::format("{}:{} ", c.OpenTime(), c.Close());
    return text;
}

// A connected link to its own fake gateway, and feeds on it that log what they hand out.
class TickFeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The port is read from the fake, which is a fixture member and therefore already built
        // when SetUp runs.
        link_ = std::make_shared<TwsGateway>(TwsConnectionSettings{"127.0.0.1", fake_.Port(), 5, "", "CME"});
        link_->Connect();
        // Connect may return before the link is up, so the state is polled. A failed assertion
        // here makes gtest skip the test body, and no feed is started on a dead link.
        ASSERT_TRUE(Eventually([&] { return link_->State() == TwsConnectionState::Connected; }));
    }

    // Both limits default to an hour, far longer than a test lasts, so a timer can decide the
    // outcome only in a test that passes a shorter one.
    TickFeedOptions Options(std::chrono::milliseconds liquidityWait = 1h, std::chrono::milliseconds requestTimeout = 1h) const {
        return {[] { return Today; }, [] { return Now; }, liquidityWait, requestTimeout};
    }

    // Builds a feed whose every output ends as a line in log_, and returns it unstarted, with its
    // signals already connected, so that no early result is missed. The callbacks hold the
    // fixture's pointer, so the feed must not outlive the fixture; the tests keep it as a local.
    // The chart history is set to one day.
    std::unique_ptr<IbkrTickFeed> Feed(vc::core::market::Instrument instrument, TickFeedOptions options,
                                       std::optional<vc::core::market::Timeframe> timeframe = std::nullopt,
                                       std::vector<SideHistory> sides = {},
                                       std::shared_ptr<vc::core::history::IHistoryCache> cache = nullptr) {
        auto feed = std::make_unique<IbkrTickFeed>(
            link_, std::move(instrument),
            [this](const Tick& t) {
                // A side not seen yet is written as "-", which keeps an absent bid or ask apart
                // from a price of zero.
                log_.Add(fmt::format("trade {} {} {} bid {} ask {}", t.Timestamp, t.Price, t.Size,
                                     t.Bid ? fmt::format("{}", *t.Bid) : "-", t.Ask ? fmt::format("{}", *t.Ask) : "-"));
            },
            [this](double bid, double ask) { log_.Add(fmt::format("quote {} {}", bid, ask)); }, timeframe, 1,
            [this](std::vector<FootprintCandle> c) { log_.Add("history " + Describe(c)); }, std::move(sides),
            std::move(cache), std::move(options));
        feed->ContractResolved.connect(
            [this](std::int32_t conId, const std::string& local) { log_.Add(fmt::format("resolved {} {}", conId, local)); });
        feed->Failed.connect([this](const std::string& m) { log_.Add("failed " + m); });
        feed->Unanswered.connect([this](const std::string& m) { log_.Add("unanswered " + m); });
        return feed;
    }

    // The liquidity requests (daily bars) the fake received, by contract id.
    std::vector<int> LiquidityRequests() const {
        std::vector<int> ids;
        for (const FakeRequest& r : fake_.RequestsWithId(20))
            if (r.Fields[16] == "1 day") ids.push_back(std::stoi(r.Fields[2]));
        return ids;
    }

    // Declaration order matters: members are destroyed in reverse, so the link goes before the
    // gateway it is connected to.
    FakeTwsGateway fake_;
    std::shared_ptr<TwsGateway> link_;
    FeedLog log_;
};

// Two contracts match the symbol, and the first is taken as it comes. Volume is compared only
// among futures, so no daily bars may be asked for.
TEST_F(TickFeedTest, AStockTakesItsFirstContractWithoutMeasuring) {
    FakeContractDetails first = Future(265598, "AAPL", "", "AAPL"), second = Future(265599, "AAPL2", "", "AAPL");
    first.Contract.SecType = second.Contract.SecType = "STK";
    fake_.SetContractDetails({first, second});
    vc::core::market::Instrument aapl{.Symbol = "AAPL", .Exchange = "SMART", .TickSize = 0.01, .SecType = "STK",
                                      .PrimaryExchange = "NASDAQ"};
    auto feed = Feed(aapl, Options());
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("resolved"));
    EXPECT_EQ(log_.Starting("resolved"), Lines{"resolved 265598 AAPL"});
    // Request kinds go by number in these tests: 9 asks for contract details, 20 for bars, 97
    // opens a tick stream and 98 cancels one. Waiting for both streams puts the feed past the
    // point where it would have measured, which is what gives the empty list below its meaning.
    ASSERT_TRUE(fake_.WaitForRequest(97, 2));
    EXPECT_TRUE(LiquidityRequests().empty());
    const FakeRequest details = fake_.RequestsWithId(9).at(0);  // "9", version, id, conId, symbol, type, …
    EXPECT_EQ(details.Fields[4], "AAPL");
    EXPECT_EQ(details.Fields[5], "STK");
    EXPECT_EQ(details.Fields[10], "SMART");
    EXPECT_EQ(details.Fields[11], "NASDAQ");
    // The instrument above sets no currency, so this value comes from a default.
    EXPECT_EQ(details.Fields[12], "USD");
    const auto subscriptions = fake_.TickSubscriptions();
    ASSERT_EQ(subscriptions.size(), 2u);
    EXPECT_EQ(subscriptions[0].second, "AllLast");
    EXPECT_EQ(subscriptions[1].second, "BidAsk");
}

// The expiry is three days after Today, close enough for the margin to matter if there were
// another contract. With a single candidate there is nothing to compare, so it is taken with no
// volume request.
TEST_F(TickFeedTest, ASingleFutureIsTakenEvenInsideTheMargin) {
    fake_.SetContractDetails({Future(11, "ESH4", "20240310")});
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options());
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("resolved"));
    EXPECT_EQ(log_.Starting("resolved"), Lines{"resolved 11 ESH4"});
    EXPECT_TRUE(LiquidityRequests().empty());
    EXPECT_EQ(feed->LocalSymbol(), "ESH4");
}

// The rule in order: the largest volume wins, equal volumes go to the nearer expiry, and with no
// volume at all the choice is the first contract that expires beyond the margin. ESH4 expires
// seven days after Today, which is inside it, so the third case gives ESM4.
TEST_F(TickFeedTest, TheMostLiquidNearContractIsDecidedWhenEveryVolumeHasArrived) {
    struct Case {
        const char* name;
        std::string volumeH, volumeM;
        const char* chosen;
    };
    const Case cases[] = {
        {"the larger volume", "1000", "250000", "resolved 12 ESM4"},
        {"a tie: the nearer expiry", "5000", "5000", "resolved 11 ESH4"},
        {"no volume: the front month past the margin", "0", "0", "resolved 12 ESM4"},
    };
    for (const Case& c : cases) {
        FakeTwsGateway fake;  // a gateway per case: volumes are scripted per contract
        // Handed over out of expiry order, so that the feed has to sort them itself before it
        // picks the nearest three.
        fake.SetContractDetails({Future(13, "ESU4", "20240920"), Future(11, "ESH4", "20240314"),
                                 Future(12, "ESM4", "20240621"), Future(14, "ESZ4", "20241220")});
        // The older bar has a volume of 1 to show that it is left out. In the third case, adding
        // both days would give ESH4 1 against 0 for the others and choose it, while the expected
        // answer is ESM4.
        fake.SetBarsFor(11, "1 day", {DailyBar("20240305", "1"), DailyBar("20240306", c.volumeH)});
        fake.SetBarsFor(12, "1 day", {DailyBar("20240306", c.volumeM)});
        fake.SetBarsFor(13, "1 day", {DailyBar("20240306", "0")});
        auto link = std::make_shared<TwsGateway>(TwsConnectionSettings{"127.0.0.1", fake.Port(), 5, "", "CME"});
        link->Connect();
        ASSERT_TRUE(Eventually([&] { return link->State() == TwsConnectionState::Connected; }));
        FeedLog log;
        // Only the contract choice is of interest, so the feed gets no tick, quote or history
        // callbacks and no timeframe. The log is declared before the feed and so outlives it.
        IbkrTickFeed feed(link, vc::core::market::Instruments::Get("ES"), {}, {}, std::nullopt, 0, {}, {}, nullptr,
                          Options(1h));  // decided by the answers, never by the time limit
        feed.ContractResolved.connect(
            [&](std::int32_t conId, const std::string& local) { log.Add(fmt::format("resolved {} {}", conId, local)); });
        feed.Start();
        ASSERT_TRUE(log.WaitFor("resolved")) << c.name;
        // Compares the whole log rather than a filtered part, so a second resolution already
        // logged would fail the case too.
        EXPECT_EQ(log.All(), Lines{c.chosen}) << c.name;
        std::vector<int> measured;
        for (const FakeRequest& r : fake.RequestsWithId(20))
            if (r.Fields[16] == "1 day") {
                measured.push_back(std::stoi(r.Fields[2]));
                EXPECT_EQ(r.Fields[9], "CME");
                EXPECT_EQ(r.Fields[17], "2 D");
                EXPECT_EQ(r.Fields[19], "TRADES");
            }
        // The order counts as well: the requests go out by expiry although the details came as 13,
        // 11, 12, 14, and the December contract is not measured.
        EXPECT_EQ(measured, (std::vector<int>{11, 12, 13})) << c.name;  // the three nearest
    }
}

// ESM4 never answers, so ESH4's volume of 40 is all that is known when the limit passes. It is
// enough to win although ESH4 lies inside the margin: the margin rule, which would give ESM4,
// applies only when no volume is known.
TEST_F(TickFeedTest, ASilentContractIsDecidedAtTheTimeLimitWithTheOthersVolume) {
    fake_.SetContractDetails({Future(11, "ESH4", "20240314"), Future(12, "ESM4", "20240621")});
    fake_.SetBarsFor(11, "1 day", {DailyBar("20240306", "40")});
    fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 20 && r.Fields[2] == "12"; });
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options(150ms));
    // Taken before Start, so the measured time cannot come out shorter than the feed's own wait.
    // The lower bound below shows that the feed did not decide on the first answer alone.
    const auto started = std::chrono::steady_clock::now();
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("resolved"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    EXPECT_EQ(log_.Starting("resolved"), Lines{"resolved 11 ESH4"});
}

// The gateway does answer, but a future with no expiry cannot be placed in time and is discarded.
// The result is the same failure as an empty answer, and no stream is opened.
TEST_F(TickFeedTest, NoUsableContractFails) {
    fake_.SetContractDetails({Future(11, "ES?", "")});
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options());
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("failed"));
    EXPECT_EQ(log_.All(), Lines{"failed IBKR no devolvió contratos para ES en CME"});
    EXPECT_TRUE(fake_.TickSubscriptions().empty());
}

TEST_F(TickFeedTest, AnUnansweredContractRequestIsAskedAgainAndTheFirstWholeAnswerCounts) {
    fake_.SetContractDetails({Future(11, "ESH4", "20240621")});
    // The first request is lost; once the second has come, a late answer to the first arrives too.
    fake_.LeaveUnanswered([first = std::make_shared<std::atomic<bool>>(true)](const FakeRequest& r) {
        // The kind is tested first, so other requests do not use up the flag. The exchange gives
        // true once and false from then on, so exactly one contract request is lost. The flag sits
        // behind a shared pointer because an atomic cannot be copied, and copies of the lambda
        // must share it.
        return r.Id() == 9 && first->exchange(false);
    });
    fake_.OnRequest([this](FakeTwsGateway::Connection& c, const FakeRequest& r) {
        const auto asked = fake_.RequestsWithId(9);
        // The handler sees every request, so it acts only when the second contract request comes
        // in. In this request kind the id is in field 2, and the first request's id is what makes
        // the late answer belong to the lost one.
        if (r.Id() != 9 || asked.size() != 2) return;
        const int lost = std::stoi(asked[0].Fields[2]);
        c.Send(vc::test::FakeTwsFrames::ContractData(lost, Future(11, "ESH4", "20240621")));
        // Without the end frame the late answer would not be whole and could not compete with the
        // second one. Now both can resolve the feed, and only one may.
        c.Send(vc::test::FakeTwsFrames::ContractDataEnd(lost));
    });
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options(1h, 100ms));
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("resolved", 1, 20s));
    // The log is read only after both streams have been asked for. Had both answers counted, there
    // would be a second "resolved" line or more than two subscriptions.
    ASSERT_TRUE(fake_.WaitForRequest(97, 2));
    EXPECT_EQ(log_.All(), (Lines{"unanswered IBKR no responde a la petición del contrato de ES: se vuelve a pedir…",
                                 "resolved 11 ESH4"}));
    EXPECT_EQ(fake_.RequestsWithId(9).size(), 2u);
    EXPECT_EQ(fake_.TickSubscriptions().size(), 2u);
}

TEST_F(TickFeedTest, ARefusedContractRequestFailsAndIsNotAskedAgain) {
    // Keeps the fake from sending its own contract answer, so the error sent below is the only
    // reply.
    fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 9; });
    fake_.OnRequest([](FakeTwsGateway::Connection& c, const FakeRequest& r) {
        if (r.Id() == 9) c.Send(vc::test::FakeTwsFrames::Error(std::stoi(r.Fields[2]), 200, "No security definition"));
    });
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options(1h, 100ms));
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("failed", 1, 20s));
    std::this_thread::sleep_for(300ms);  // three time limits: nothing more is asked
    EXPECT_EQ(log_.All(), Lines{"failed IBKR no devolvió contratos para ES en CME: IBKR respondió 200 (No security definition)"});
    EXPECT_EQ(fake_.RequestsWithId(9).size(), 1u);
}

// A price of zero or less means that side is absent from the update, and the last value seen is
// kept. A quote is handed out only once both sides are known: bid 5012 alone gives no line, and
// the later ask of 5012.75 gives "quote 5012 5012.75". Trades do not wait and carry whichever
// sides are known.
TEST_F(TickFeedTest, QuotesWaitForBothSidesAndTradesCarryTheSidesSeen) {
    fake_.SetContractDetails({Future(11, "ESH4", "20240621")});
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options());
    feed->Start();
    // The ticks below belong to a subscription, so both must exist before the first one is sent.
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    fake_.SendTrade(1709820001, 5012.25, "2");
    fake_.SendQuote(1709820002, 5012, 0);  // only the bid
    fake_.SendTrade(1709820003, 5012.5, "0");  // no size: dropped
    fake_.SendTrade(1709820003, 5012.5, "9223372036854775807");  // the gateway's unset size: dropped
    fake_.SendTrade(1709820004, 5012.5, "1");
    fake_.SendQuote(1709820005, 0, 5012.75);  // the ask arrives: the first quote
    fake_.SendQuote(1709820006, 5012.25, -1);  // keeps the ask
    fake_.SendTrade(1709820007, 5012.75, "3");
    // The last tick sent is the third valid trade, and ticks are handled in order, so by then
    // everything before it has been dealt with.
    ASSERT_TRUE(log_.WaitFor("trade", 3));
    EXPECT_EQ(log_.All(), (Lines{"resolved 11 ESH4", "trade 1709820001 5012.25 2 bid - ask -",
                                 "trade 1709820004 5012.5 1 bid 5012 ask -", "quote 5012 5012.75", "quote 5012.25 5012.75",
                                 "trade 1709820007 5012.75 3 bid 5012.25 ask 5012.75"}));
}

TEST_F(TickFeedTest, ChartHistoryIsPlannedAroundTheCacheStoredAndMerged) {
    vc::test::TempFolder folder;
    auto cache = std::make_shared<vc::storage::HistoryCache>(folder / "history.sqlite");
    // The cache reaches back over the window (1 day) up to 13:40; only the gap is asked for.
    std::vector<FootprintCandle> cached;
    // The first candle lies 300 s before the one-day window, so the cache covers its start and
    // only the recent end is missing. Being outside the window, it does not appear in the history
    // handed out.
    for (double t : {Now - 86400 - 300, Now - 1800, Now - 1200}) {
        FootprintCandle c(t, 5000, 5000, 5000, 5000, 0.25);
        c.SetBarVolume(10);
        cached.push_back(c);
    }
    cache->Store("ES", "ESH4", Timeframes::M5, cached, Now - 2 * 86400, Now);
    fake_.SetContractDetails({Future(11, "ESH4", "20240621")});
    fake_.SetBars({{fmt::format("{}", Now - 1200), 5001, 5003, 5000, 5002, "50"},  // replaces the cached one
                   {fmt::format("{}", Now - 900), 5002, 5004, 5001, 5003, "60"},
                   {"ayer", 1, 1, 1, 1, "1"}});  // unreadable time: dropped
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options(), Timeframes::M5, {}, cache);
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("history"));
    const FakeRequest request = fake_.RequestsWithId(20).at(0);
    EXPECT_EQ(request.Fields[16], "5 mins");
    EXPECT_EQ(request.Fields[17], "1800 S");  // 1200 s since the newest cached candle, plus two candles
    // Those two extra candles are 2 × 300 s, hence 1200 + 600 = 1800. The overlap fetches the
    // newest cached candle again, which is how its close goes from 5000 to 5002.
    EXPECT_EQ(log_.Starting("history"),
              Lines{fmt::format("history {}:5000 {}:5002 {}:5003 ", Now - 1800, Now - 1200, Now - 900)});
    // The lower bound leaves out the day-old candle, so the three expected are those at Now -
    // 1800, - 1200 and - 900. Reading straight after the history line relies on the feed storing
    // the candles before it hands them out.
    const auto stored = cache->Load("ES", "ESH4", "M5", Now - 2000, 0.25);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].Close(), 5002);  // the fresh candle is in the cache
    EXPECT_EQ(stored[2].OpenTime(), Now - 900);
}

// A chart history with no candle at all says so, a refused one gives the cached part or says so; a
// side series ends empty either way.
TEST_F(TickFeedTest, HistoriesWithoutCandlesOrRefusedEndAllTheSame) {
    struct Case {
        const char* name;
        bool refused;
        bool cached;
        Lines expected;
    };
    const Case cases[] = {
        {"an empty answer", false, false, {"missing IBKR no devolvió velas", "side 0"}},
        {"refused, nothing cached", true, false, {"missing IBKR respondió 162 (HMDS query returned no data)", "side 0"}},
        {"refused over the cache", true, true, {fmt::format("history {}:5000 ", Now - 1800), "side 0"}},
    };
    fake_.SetContractDetails({Future(11, "ESH4", "20240621")});
    fake_.SetBars({});
    // Matches the chart and side histories but not the daily bars of the liquidity measurement.
    const auto history = [](const FakeRequest& r) { return r.Id() == 20 && r.Fields[16] != "1 day"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vc::test::TempFolder folder;
        auto cache = std::make_shared<vc::storage::HistoryCache>(folder / "history.sqlite");
        if (c.cached) {
            FootprintCandle candle(Now - 1800, 5000, 5000, 5000, 5000, 0.25);
            candle.SetBarVolume(10);
            cache->Store("ES", "ESH4", Timeframes::M5, std::vector{candle}, Now - 2 * 86400, Now);
        }
        fake_.LeaveUnanswered([&](const FakeRequest& r) { return c.refused && history(r); });
        fake_.OnRequest([&](FakeTwsGateway::Connection& connection, const FakeRequest& r) {
            if (!c.refused || !history(r)) return;
            // In a bar request the id is in field 1, not in field 2 as in a contract request.
            const int id = std::stoi(r.Fields[1]);
            // A notice that carries the request's id but refuses nothing. If it ended the request,
            // the missing text would name 2106 instead of 162.
            connection.Send(vc::test::FakeTwsFrames::Error(id, 2106, "HMDS data farm connection is OK"));
            connection.Send(vc::test::FakeTwsFrames::Error(id, 162, "HMDS query returned no data"));
        });
        FeedLog log;
        // Logs only the number of candles, since an empty answer and a refusal must look the same
        // to a side series.
        const SideHistory side{Timeframes::H1, [&](std::vector<FootprintCandle> candles) {
                                   log.Add(fmt::format("side {}", candles.size()));
                               },
                               1};
        IbkrTickFeed feed(link_, vc::core::market::Instruments::Get("ES"), nullptr, nullptr, Timeframes::M5, 1,
                          [&](std::vector<FootprintCandle> candles) { log.Add("history " + Describe(candles)); }, {side},
                          cache, Options());
        feed.HistoryMissing.connect([&](const std::string& why) { log.Add("missing " + why); });
        feed.Start();
        // The empty prefix matches any line, so this waits for two of them: the chart's outcome
        // and the side's.
        ASSERT_TRUE(log.WaitFor("", 2));
        // Stopped before the comparison, so the log can no longer grow. The expected order is
        // fixed too: chart first, then side.
        feed.Stop();
        EXPECT_EQ(log.All(), c.expected);
    }
    // Both handlers refer to locals of this test, while the fake lives on until the fixture is
    // torn down.
    fake_.OnRequest(nullptr);
    fake_.LeaveUnanswered(nullptr);
}

TEST_F(TickFeedTest, SideHistoriesLoadAndReloadsStoreOnlyWhenAsked) {
    vc::test::TempFolder folder;
    auto cache = std::make_shared<vc::storage::HistoryCache>(folder / "history.sqlite");
    fake_.SetContractDetails({Future(11, "ESH4", "20240621")});
    fake_.SetBars({{fmt::format("{}", Now - 7200), 5001, 5003, 5000, 5002, "50"}});
    const SideHistory side{Timeframes::H1, [this](std::vector<FootprintCandle> c) { log_.Add("side " + Describe(c)); },
                           0};
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options(), std::nullopt, {side}, cache);
    // Without a resolved contract there is nothing to ask bars for, so the reload is turned down
    // by its return value and no callback follows.
    EXPECT_FALSE(feed->ReloadHistory(side, true));  // no contract yet: nothing sent
    EXPECT_TRUE(fake_.RequestsWithId(20).empty());
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("side"));
    // The first bar request is already the side's: the feed has no chart timeframe, and a single
    // future needs no measurement.
    const FakeRequest first = fake_.RequestsWithId(20).at(0);
    EXPECT_EQ(first.Fields[16], "1 hour");
    EXPECT_EQ(first.Fields[17], fmt::format("{} D", Timeframes::H1.DefaultHistoryDays));  // days 0: the default
    EXPECT_FALSE(cache->NewestOpenTime("ES", "ESH4", "H1"));  // a first side load is not stored
    EXPECT_TRUE(feed->ReloadHistory(side, false));
    // The count is a total: one line from the first load and one from this reload.
    ASSERT_TRUE(log_.WaitFor("side", 2));
    EXPECT_FALSE(cache->NewestOpenTime("ES", "ESH4", "H1"));
    EXPECT_TRUE(feed->ReloadHistory(side, true));
    ASSERT_TRUE(log_.WaitFor("side", 3));
    // Only the reload that asked for it has written to the cache. As the cache is read right after
    // the callback, the candles must be stored before they are handed out.
    EXPECT_EQ(cache->NewestOpenTime("ES", "ESH4", "H1"), Now - 7200);
    EXPECT_EQ(log_.Starting("side").size(), 3u);
}

// Once the link says the gateway answers again after a silence, what was sent during it and has
// had no answer goes out again at once: a side reload, a contract request (no wait for the time
// limit); what was answered, or sent before the silence (the live subscriptions), is left alone.
TEST_F(TickFeedTest, WhatASilentGatewayLeftUnansweredIsSentAgainWhenItAnswers) {
    fake_.SetContractDetails({Future(11, "ESH4", "20240621")});
    fake_.SetBars({{fmt::format("{}", Now - 7200), 5001, 5003, 5000, 5002, "50"}});
    std::atomic<bool> silent{false};
    // The flag is atomic because the fake reads it while serving requests and the test thread
    // changes it.
    fake_.LeaveUnanswered([&](const FakeRequest&) { return silent.load(); });
    const SideHistory side{Timeframes::H1, [this](std::vector<FootprintCandle> c) { log_.Add("side " + Describe(c)); },
                           0};
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options(), std::nullopt, {side});
    feed->Start();
    ASSERT_TRUE(log_.WaitFor("side"));
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    fake_.SendTrade(1709820001, 5012.25, "2");
    ASSERT_TRUE(log_.WaitFor("trade"));
    // The watcher finds the gateway silent (as the connection service does with its probes).
    const auto answered = [&] {
        // Sends a harmless notice and waits until the link passes it on. Messages keep their
        // order, so everything sent earlier has then arrived too. The handler refers to a local
        // flag and must be disconnected before returning.
        std::atomic<bool> heard{false};
        const auto sentinel = link_->MessageReceived.connect([&](const TwsMessage& m) { heard = heard || m.Text == "sentinel"; });
        fake_.SendError(-1, 2104, "sentinel");
        EXPECT_TRUE(Eventually([&] { return heard.load(); }));
        sentinel.disconnect();
    };
    // Empties the line first. A message still on its way would reach the link after NoteSilence
    // and count as the gateway answering, ending the silence too early.
    answered();
    silent = true;
    // The silence is dated from the last message received, so the first history, its contract and
    // the streams fall before it, and the two requests below fall within it.
    link_->NoteSilence(link_->LastReceived());
    ASSERT_TRUE(feed->ReloadHistory(side, false));
    auto second = Feed(vc::core::market::Instruments::Get("NQ"), Options());
    fake_.SetContractDetails({Future(11, "ESH4", "20240621"), Future(21, "NQH4", "20240621", "NQ")});
    second->Start();
    // Both requests must reach the fake while it is still silent. Otherwise it would simply answer
    // them, and nothing would be left to send again.
    ASSERT_TRUE(fake_.WaitFor([](const std::vector<FakeRequest>& all) {
        int n = 0;
        for (const FakeRequest& r : all) n += r.Id() == 9 || r.Id() == 20;
        return n == 4;  // the first contract and history, the lost reload and contract
    }));
    // Cleared before the notice goes out, because hearing it makes the feeds repeat their requests
    // at once, and those must be answered.
    silent = false;
    answered();
    ASSERT_TRUE(log_.WaitFor("side", 2, 5s));
    ASSERT_TRUE(log_.WaitFor("resolved 21 NQH4", 1, 5s));  // long before the contract's time limit (1 h)
    // Three bar requests: the first load, the lost reload and its repeat. The three contract
    // requests are one for ES, the lost one for NQ and its repeat.
    EXPECT_EQ(fake_.RequestsWithId(20).size(), 3u);
    EXPECT_EQ(fake_.RequestsWithId(9).size(), 3u);
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 4; }));
    // Two feeds with two streams each make four, so a higher count would mean that the first feed
    // had subscribed again.
    EXPECT_EQ(fake_.RequestsWithId(97).size(), 4u);  // the live subscriptions of the first feed stay as they were
    EXPECT_TRUE(fake_.RequestsWithId(98).empty());
}

// The gateway's link to the broker comes back: keeping the data (1102) nothing is asked again;
// without it (1101), once the link holds, the streams are asked again and the trades flow.
TEST_F(TickFeedTest, TheStreamsAreAskedAgainWhenTheBrokerLinkReturnsWithoutTheData) {
    fake_.SetContractDetails({Future(11, "ESH4", "20240621")});
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options());
    feed->Start();
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    std::atomic<int> restored{0};
    // Declared after the counter, so on leaving the test it disconnects before the counter it
    // refers to is gone.
    const boost::signals2::scoped_connection heard = link_->BrokerLinkRestored.connect([&](bool) { ++restored; });
    fake_.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
    fake_.SendError(-1, 1102, "Connectivity between IB and Trader Workstation has been restored - data maintained.");
    // The counter shows that the link has dealt with the 1102, so the unchanged number of stream
    // requests below is a result and not just an early look.
    ASSERT_TRUE(Eventually([&] { return restored == 1; }));
    EXPECT_EQ(fake_.RequestsWithId(97).size(), 2u);

    fake_.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
    // Empties the fake's subscriptions before the 1101, so the two found afterwards can only be
    // new ones.
    fake_.LoseDataSubscriptions();
    fake_.SendError(-1, 1101, "Connectivity between IB and Trader Workstation has been restored - data lost.");
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    // The feed's handler asks again before this test's handler, connected after it, counts.
    EXPECT_TRUE(Eventually([&] { return restored == 2; }));
    // Two requests from the start and two after the data was lost; the restoration that kept the
    // data added none.
    EXPECT_EQ(fake_.RequestsWithId(97).size(), 4u);
    EXPECT_EQ(fake_.RequestsWithId(98).size(), 2u);  // the lost ones cancelled in case they lived
    fake_.SendTrade(1709820001, 5012.25, "2");
    EXPECT_TRUE(log_.WaitFor("trade 1709820001"));
}

TEST_F(TickFeedTest, StopCancelsTheStreamAndNothingOfTheFeedRunsAfterIt) {
    fake_.SetContractDetails({Future(11, "ESH4", "20240621")});
    auto feed = Feed(vc::core::market::Instruments::Get("ES"), Options());
    feed->Start();
    feed->Start();  // the second does nothing
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    EXPECT_EQ(fake_.RequestsWithId(9).size(), 1u);
    // Noted before Stop, since the subscription list is empty afterwards and the late trade needs
    // the old id.
    const int allLast = fake_.TickSubscriptions().at(0).first;
    feed->Stop();
    // A second Stop must do nothing: the cancellations below stay at two, one for each stream.
    feed->Stop();
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().empty(); }));
    EXPECT_EQ(fake_.RequestsWithId(98).size(), 2u);
    // A trade of the old subscription still on its way is not heard.
    fake_.SendToAll(vc::test::FakeTwsFrames::TickByTickAllLast(allLast, 1709820001, 5012.25, "2"));
    std::atomic<bool> sentinel{false};
    link_->MessageReceived.connect([&](const TwsMessage& m) { sentinel = sentinel || m.Text == "sentinel"; });
    // Goes out after the late trade on the same connection. Once it is heard, the trade has
    // already passed through the link, so its absence from the log is not a matter of timing.
    fake_.SendError(-1, 2104, "sentinel");
    ASSERT_TRUE(Eventually([&] { return sentinel.load(); }));
    EXPECT_TRUE(log_.Starting("trade").empty());
}

TEST_F(TickFeedTest, TheTimeLimitNeverTouchesAStoppedOrDestroyedFeed) {
    fake_.SetContractDetails({Future(11, "ESH4", "20240314"), Future(12, "ESM4", "20240621")});
    fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 20; });
    auto stopped = Feed(vc::core::market::Instruments::Get("ES"), Options(60ms));
    auto destroyed = Feed(vc::core::market::Instruments::Get("ES"), Options(60ms));
    stopped->Start();
    destroyed->Start();
    // Two contracts for each of two feeds. With all four requests out and unanswered, both feeds
    // are in the middle of measuring, and only their time limit could still bring a decision.
    ASSERT_TRUE(Eventually([&] { return LiquidityRequests().size() == 4; }));
    stopped->Stop();
    // This feed is destroyed without a Stop, so the destructor alone has to keep the pending time
    // limit from reaching it.
    destroyed.reset();
    std::this_thread::sleep_for(200ms);  // past both time limits
    // A feed still running would have logged a "resolved" line by now, chosen by the margin rule
    // since no volume came.
    EXPECT_TRUE(log_.All().empty());
    EXPECT_TRUE(fake_.TickSubscriptions().empty());
}

}  // namespace
