// The Interactive Brokers feed driver over the connection service and the fake gateway: its
// stages and texts, one feed per gateway, the history days it asks for, posting before recording,
// the thread that binds, panel reloads, and the resumption of a chart after the link drops.

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "App/Connections/IbkrConnection.h"
#include "App/Feeds/IbkrFeedDriver.h"
#include "Core/Chart/ChartEngine.h"
#include "Core/Common/ThreadName.h"
#include "Core/Market/FeedClock.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Storage/TickStore.h"
#include "Support/CapturedLog.h"
#include "Support/EngineWaits.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/RecordingInput.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"

using vc::app::connections::IbkrConnection;
using vc::app::feeds::IbkrFeedDriver;
using vc::core::market::FootprintCandle;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::test::Eventually;
using vc::test::FakeContractDetails;
using vc::test::FakeRequest;
using vc::test::FakeTwsGateway;
using vc::test::RunAwaitable;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// The one contract that the fake gateway offers. Later checks lean on its values: ConId 12 must
// come back in the tick history request, and ESM4 in the text shown once the contract is resolved,
// so change them together.
FakeContractDetails EsJune() {
    FakeContractDetails d;
    d.Contract.ConId = 12;
    d.Contract.Symbol = "ES";
    d.Contract.LocalSymbol = "ESM4";
    d.Contract.LastTradeDateOrContractMonth = "20240621";
    return d;
}

// The driver's events as lines, with the thread that raised them (its number: an ended thread's
// id may be given to a later thread, its number never is).
class DriverLog {
public:
    // Build the log before calling Start: Start raises its first status and stage before it
    // returns, and a log connected later would miss them. Both signals go into one list so that a
    // test can check their order relative to each other.
    explicit DriverLog(IbkrFeedDriver& driver) {
        driver.StatusChanged.connect([this](const std::string& text) { Add("status " + text); });
        driver.StageChanged.connect([this](int stage) { Add(fmt::format("stage {}", stage)); });
    }
    Lines All() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Entry i belongs to line i of All(), since Add appends to both lists under one lock. The two
    // getters copy separately, so take the threads first and the lines afterwards: the later copy
    // is at least as long.
    std::vector<int> Threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    // Counts whole-line matches since the log was made, not since this call. A test that has
    // already seen one "stage 2" must therefore wait for a count of 2 to catch the next binding.
    // It returns false once the limit passes, so callers assert the result.
    bool WaitFor(const std::string& line, std::size_t count = 1, std::chrono::milliseconds limit = 5s) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return std::count(lines_.begin(), lines_.end(), line) >= static_cast<std::ptrdiff_t>(count);
        });
    }

private:
    // Runs on whichever thread raises the signal, which is why the thread number is read here. The
    // inner block frees the mutex before notifying, so a woken waiter can take it at once.
    void Add(std::string line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
            threads_.push_back(vc::core::common::CurrentThreadNumber());
        }
        changed_.notify_all();
    }
    // Mutable, as is the condition variable, because the const readers still have to lock and
    // wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Lines lines_;
    std::vector<int> threads_;
};

class IbkrFeedDriverTest : public ::testing::Test {
protected:
    // The contract is set before any test body runs, so a driver that asks for it straight after
    // connecting gets an answer.
    void SetUp() override { fake_.SetContractDetails({EsJune()}); }

    // An empty optional means the connection reported no error. A fatal failure here ends only
    // this helper: the calling test carries on to its own waits.
    void Connect() {
        ASSERT_EQ(RunAwaitable(connection_.ConnectAsync({"127.0.0.1", fake_.Port(), 4440, "", "CME"})), std::nullopt);
    }

    // The history requests of the chart (not the daily liquidity ones), as "bar size / duration".
    Lines HistoryRequests() const {
        // Filters on the chart's request id, 20, and keeps the order in which the gateway lists
        // the requests, so back() is the latest. An M5 chart over 20 days reads "5 mins / 20 D".
        Lines lines;
        for (const FakeRequest& r : fake_.RequestsWithId(20)) lines.push_back(r.Fields[16] + " / " + r.Fields[17]);
        return lines;
    }

    FakeTwsGateway fake_;
    // The first duration is the delay before reconnecting and the second the spacing of the
    // latency probes: 30 ms keeps reconnections quick, and one hour keeps probes out of these
    // short tests. Declared after fake_, it is destroyed while the gateway still exists.
    IbkrConnection connection_{std::nullopt, {30ms, 1h, 2s}};
    vc::test::RecordingInput input_;
};

TEST_F(IbkrFeedDriverTest, StagesFollowTheConnectionAndTheContract) {
    IbkrFeedDriver driver(connection_, input_, nullptr, nullptr);
    DriverLog log(driver);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 0);
    // Read without waiting: with no connection yet, Start itself reports stage 0 and its text,
    // text first.
    EXPECT_EQ(log.All(), (Lines{"status Esperando conexión con IBKR (abre Conexiones)", "stage 0"}));
    // The chart is already reset to the new timeframe although no feed exists yet.
    EXPECT_EQ(input_.Calls(), Lines{"reset M5"});
    Connect();
    ASSERT_TRUE(log.WaitFor("stage 2"));
    const Lines all = log.All();
    // Only the last four lines count, so anything logged between the waiting state and the
    // contract request does not matter. Stage 1 is the contract being resolved, stage 2 the feed
    // bound to it.
    const Lines bound(all.end() - 4, all.end());
    EXPECT_EQ(bound, (Lines{"status Resolviendo contrato…", "stage 1", "status IBKR · ESM4", "stage 2"}));
    // Changes that offer the same gateway never build another feed.
    for (int i = 0; i < 5; ++i) fake_.SendError(-1, 2104, "Market data farm connection is OK:usfarm");
    // Nothing can be awaited when the expected result is that nothing happens, so the test gives a
    // surplus feed a fixed time to show itself.
    std::this_thread::sleep_for(100ms);
    // One feed makes one contract request and two tick subscriptions, one for trades and one for
    // quotes. A second feed would raise both numbers.
    EXPECT_EQ(fake_.RequestsWithId(9).size(), 1u);
    EXPECT_EQ(fake_.TickSubscriptions().size(), 2u);
    EXPECT_TRUE(fake_.RequestsWithId(96).empty());  // no tick store: nothing to backfill
    driver.Stop();
    // The cancellations travel over the socket, so the gateway's list empties some time after Stop
    // returns.
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().empty(); }));
}

TEST_F(IbkrFeedDriverTest, StartingTwiceFollowsTheConnectionOnceAndStopIsHarmlessBeforeStart) {
    IbkrFeedDriver driver(connection_, input_, nullptr, nullptr);
    driver.Stop();
    // The slot count of Changed shows whether the driver follows the connection. Stop before any
    // Start must leave it at zero.
    EXPECT_EQ(connection_.Changed.num_slots(), 0u);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 0);
    // The second Start, with another timeframe, has to replace the first one's subscription. With
    // two slots, each connection change would be handled twice.
    driver.Start(Instruments::Get("ES"), Timeframes::H1, 0);
    EXPECT_EQ(connection_.Changed.num_slots(), 1u);
    driver.Stop();
    EXPECT_EQ(connection_.Changed.num_slots(), 0u);
}

TEST_F(IbkrFeedDriverTest, HistoryDaysOutsideTheRangeTakeTheTimeframesDefault) {
    Connect();
    IbkrFeedDriver driver(connection_, input_, nullptr, nullptr);
    DriverLog log(driver);
    // The accepted range ends at 3650 days. Zero, negative values and 3651 fall back to M5's
    // default of 10 days, while 3650 is asked for in years (3650 / 365 = 10, "10 Y") and 20 stays
    // "20 D".
    const std::pair<int, const char*> cases[] = {{0, "10 D"}, {-4, "10 D"}, {3651, "10 D"}, {3650, "10 Y"}, {20, "20 D"}};
    std::size_t resolved = 0;
    for (const auto& [days, duration] : cases) {
        driver.Start(Instruments::Get("ES"), Timeframes::M5, days);
        // The driver and its log are shared by the cases, so each Start adds one more "stage 2".
        // The third case waits for the third occurrence, not for one left by an earlier case.
        ASSERT_TRUE(log.WaitFor("stage 2", ++resolved));
        // Equality also shows that each Start sent exactly one chart history request; only then is
        // back() the request of this case.
        ASSERT_TRUE(Eventually([&] { return HistoryRequests().size() == resolved; }));
        EXPECT_EQ(HistoryRequests().back(), std::string("5 mins / ") + duration) << days;
    }
}

TEST_F(IbkrFeedDriverTest, TradesReachTheChartAndThenTheTickStore) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    Connect();
    IbkrFeedDriver driver(connection_, input_, store, nullptr);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    // Both subscriptions must be in place before anything is sent, or the first quote or trade
    // would have no subscriber.
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    // The quote goes first so that the trades after it are recorded with its bid: recorded[0].Bid
    // is expected to be 5012.
    fake_.SendQuote(1709820000, 5012, 5012.25);
    fake_.SendTrade(1709820001, 5012.25, "2");
    fake_.SendTrade(1709820002, 5012.5, "1");
    ASSERT_TRUE(Eventually([&] { return input_.Ticks().size() == 2; }));
    // No wait is needed here: the quote went out ahead of the two trades that have already
    // arrived.
    EXPECT_EQ(input_.Quotes().size(), 1u);
    driver.Stop();  // releasing the binding writes what its recorder holds
    const auto recorded = store->Load("ES", 1709820000, 1709820010);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].Price, 5012.25);
    EXPECT_EQ(recorded[0].Bid, 5012);
    EXPECT_EQ(recorded[1].Size, 1);
}

TEST_F(IbkrFeedDriverTest, ImplausibleTradesOfABrokenFeedNeverReachTheTickStore) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    Connect();
    IbkrFeedDriver driver(connection_, input_, store, nullptr);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    // A plausible trade opens and closes the series. Between them come prices that are huge,
    // negative, zero or far from the market, and one ordinary price with an enormous size, so
    // price and size are both put to the test.
    fake_.SendTrade(1709820001, 5012.25, "2");
    fake_.SendTrade(1709820002, 1e308, "1");
    fake_.SendTrade(1709820003, -5, "1");
    fake_.SendTrade(1709820004, 0, "1");
    fake_.SendTrade(1709820005, 5012.5, "1000000000000");
    fake_.SendTrade(1709820006, 1e7, "1");
    fake_.SendTrade(1709820007, 5012.5, "1");
    // All seven trades reach the chart input: the plausibility check asserted here acts on the way
    // to the store, not on what is posted to the input.
    ASSERT_TRUE(Eventually([&] { return input_.Ticks().size() == 7; }));
    driver.Stop();
    // The range covers all seven stamps, so a missing trade was refused and not merely left
    // outside the query.
    const auto recorded = store->Load("ES", 1709820000, 1709820010);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].Price, 5012.25);
    // The last good trade is kept, so the bad ones before it did not stop recording or shift what
    // counts as plausible.
    EXPECT_EQ(recorded[1].Timestamp, 1709820007);
}

TEST_F(IbkrFeedDriverTest, TradesStampedFarBeyondTheClockReachNoChartNorTheStoreAndTwoWindowsRecordEachTradeOnce) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    Connect();
    // Two windows on ES, each with its chart.
    vc::core::chart::ChartEngine chartA(Instruments::Get("ES"), Timeframes::M5, 1);
    // Real chart engines are used here because the test needs their candle volume and their count
    // of discarded ticks.
    vc::core::chart::ChartEngine chartB(Instruments::Get("ES"), Timeframes::M5, 1);
    IbkrFeedDriver a(connection_, chartA, store, nullptr);
    IbkrFeedDriver b(connection_, chartB, store, nullptr);
    a.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    b.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    // Two subscriptions for each driver. Waiting for all four makes sure that both windows receive
    // every trade sent below.
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 4; }));
    // These drivers get no clock of their own from the test, so the stamps are built around the
    // computer's real time.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // The kept flag says whether the charts and the store should hold the trade. A stamp 60 s
    // ahead passes as clock skew; one a day or a year ahead does not.
    struct Case {
        const char* name;
        std::int64_t stamp;
        double price;
        bool kept;
    };
    const Case cases[] = {
        {"half a minute ago", now - 30, 5000, true}, {"a day ahead", now + 86400, 5000.25, false},
        {"now", now, 5000.5, true},                  {"a minute ahead: skew", now + 60, 5000.75, true},
        {"a year ahead", now + 365 * 86400, 5001, false}, {"later", now + 61, 5001.25, true},
        {"later still", now + 62, 5001.5, true},
    };
    // Collects 5000, 5000.5, 5000.75, 5001.25 and 5001.5. Their stamps rise in the same order, so
    // the list can be compared directly with what the store returns.
    std::vector<double> kept;
    for (const Case& c : cases) {
        fake_.SendTrade(c.stamp, c.price, "1");
        if (c.kept) kept.push_back(c.price);
    }
    for (vc::core::chart::ChartEngine* chart : {&chartA, &chartB}) {
        // Each trade has size 1, so the summed candle volume is the number of trades accepted.
        // Flushed supplies the snapshot that both numbers are read from, so they belong to the
        // same moment.
        const auto counted = [&] {
            double volume = 0;
            const auto snapshot = vc::test::Flushed(*chart);
            for (const auto& candle : snapshot->Candles) volume += candle.TotalVolume();
            return std::pair(volume, snapshot->DiscardedTicks);
        };
        // Waits on accepted plus discarded, 5 + 2 = 7, so the exact check below does not run while
        // trades are still on their way.
        EXPECT_TRUE(Eventually([&] { return counted().first + counted().second >= 7; }));
        EXPECT_EQ(counted(), std::pair(static_cast<double>(kept.size()), std::int64_t{2})) << "volume, discarded";
    }
    a.Stop();
    b.Stop();
    std::vector<double> recorded;
    // The wide range would also reveal a trade stored with a stamp a year ahead. Five prices, not
    // ten, show that two drivers sharing one store recorded each trade once.
    for (const auto& t : store->Load("ES", 0, 1e12)) recorded.push_back(t.Price);
    EXPECT_EQ(recorded, kept);
}

// The computer's clock 5 minutes behind the gateway's: every trade reaches the chart and the
// store, the gap is found once, and a lone trade a day ahead is still refused and counted.
TEST_F(IbkrFeedDriverTest, AComputerClockFiveMinutesSlowStillRecordsEveryTradeAndTheGapIsFound) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    const std::int64_t market = now + 300;
    // The gateway's time is given in milliseconds, the trade stamps in seconds.
    fake_.SetGatewayTime(market * 1000);
    std::vector<std::string> told;
    std::mutex toldMutex;
    // Connected before Connect() so that a notice raised during the connection is caught. Being
    // scoped and declared after told and its mutex, it disconnects before they are destroyed.
    const boost::signals2::scoped_connection found =
        connection_.FeedTime()->Told.connect([&](const std::string& text) {
            std::lock_guard lock(toldMutex);
            told.push_back(text);
        });
    Connect();
    vc::core::chart::ChartEngine chart(Instruments::Get("ES"), Timeframes::M5, 1);
    IbkrFeedDriver driver(connection_, chart, store, nullptr);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    std::vector<double> sent;
    for (int i = 0; i < 30; ++i) {
        if (i == 12) fake_.SendTrade(market + 86400, 5100, "1");  // a lone stamp a day ahead
        // Integer division puts ten trades in each second: i = 0 to 9 at market, 10 to 19 one
        // second later, 20 to 29 two seconds later. Prices rise by 0.25 from 5000 to 5007.25, so
        // each trade can be recognised even where stamps are equal.
        fake_.SendTrade(market + i / 10, 5000 + 0.25 * i, "1");
        sent.push_back(5000 + 0.25 * i);
    }
    const auto counted = [&] {
        double volume = 0;
        const auto snapshot = vc::test::Flushed(chart);
        for (const auto& candle : snapshot->Candles) volume += candle.TotalVolume();
        return std::pair(volume, snapshot->DiscardedTicks);
    };
    // 30 trades of size 1 plus the one refused stamp make 31.
    EXPECT_TRUE(Eventually([&] { return counted().first + counted().second >= 31; }));
    EXPECT_EQ(counted(), std::pair(30.0, std::int64_t{1})) << "volume, discarded";
    driver.Stop();
    std::vector<double> recorded;
    for (const auto& t : store->Load("ES", 0, 1e12)) recorded.push_back(t.Price);
    // Compares content and order, including the order of trades that share a second.
    EXPECT_EQ(recorded, sent);
    std::lock_guard lock(toldMutex);
    // One message for 31 trades, and it must say that the computer runs behind, since market is
    // 300 s ahead of now.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].starts_with("El reloj del ordenador va ") && told[0].find(" por detrás ") != std::string::npos)
        << told[0];
}

TEST_F(IbkrFeedDriverTest, ChangesRaisedOnTheReaderThreadAreBoundOnTheDriversOwnThread) {
    // No reconnection while the test looks: a link rebuilt before the driver's thread runs is bound
    // at once, and the drop is then never seen.
    IbkrConnection connection(std::nullopt, {1h, 1h, 2s});
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake_.Port(), 4440, "", "CME"})), std::nullopt);
    // Written by the reader thread and read by the test, hence atomic. Zero stands for "not heard
    // yet".
    std::atomic<int> reader{0};
    // Connected only after the link is up, so the change it records is the drop and not the
    // connecting.
    connection.Gateway()->StateChanged.connect(
        [&](vc::ibkr::TwsConnectionState) { reader = vc::core::common::CurrentThreadNumber(); });
    IbkrFeedDriver driver(connection, input_, nullptr, nullptr);
    DriverLog log(driver);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 0);
    ASSERT_TRUE(log.WaitFor("stage 2"));
    // Start may raise its events on the test's own thread, so only the lines logged after this
    // point are checked for their thread.
    const std::size_t before = log.All().size();
    fake_.DropClients();  // the link reports the drop on its reader thread
    ASSERT_TRUE(log.WaitFor("stage 0"));
    // The driver may hear of the drop before this handler has run on the reader thread.
    ASSERT_TRUE(Eventually([&] { return reader.load() != 0; }));
    const auto threads = log.Threads();
    for (std::size_t i = before; i < threads.size(); ++i) {
        // Neither the reader thread nor the test thread may raise these events; what remains is
        // the driver's own.
        EXPECT_NE(threads[i], reader.load()) << log.All()[i];
        EXPECT_NE(threads[i], vc::core::common::CurrentThreadNumber()) << log.All()[i];
    }
}

TEST_F(IbkrFeedDriverTest, APanelReloadNeedsABoundFeed) {
    IbkrFeedDriver driver(connection_, input_, nullptr, nullptr);
    int calls = 0;
    // Before Start there is no feed to ask, so the call returns false and runs none of the three
    // callbacks.
    EXPECT_FALSE(driver.ReloadPanel(
        Timeframes::H1, 0, [&] { ++calls; }, [&](std::vector<FootprintCandle>) { ++calls; },
        [&](std::vector<FootprintCandle>) { ++calls; }, false));
    EXPECT_EQ(calls, 0);

    fake_.SetBars({{"1709812800", 5001, 5003, 5000, 5002, "50"}});
    Connect();
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    ASSERT_TRUE(Eventually([&] { return fake_.TickSubscriptions().size() == 2; }));
    // Atomic because the candles may be delivered on another thread while the test polls the
    // counter.
    std::atomic<int> before{0};
    std::atomic<int> candles{0};
    EXPECT_TRUE(driver.ReloadPanel(
        Timeframes::H1, 0, [&] { ++before; }, [&](std::vector<FootprintCandle> c) { candles += static_cast<int>(c.size()); },
        {}, false));
    // Checked without waiting: the first callback has already run when ReloadPanel returns, ahead
    // of the candles.
    EXPECT_EQ(before.load(), 1);
    ASSERT_TRUE(Eventually([&] { return candles.load() == 1; }));
    // The start's own history request may reach the gateway after the reload's.
    const auto requests = HistoryRequests();
    // Zero days in the reload must become H1's own default, not the one day that the main chart
    // was started with.
    EXPECT_NE(std::find(requests.begin(), requests.end(), fmt::format("1 hour / {} D", Timeframes::H1.DefaultHistoryDays)),
              requests.end());
}

TEST_F(IbkrFeedDriverTest, OnceTheRecordedCandlesAreInTheHolesAreBackfilledFromTheGateway) {
    // The driver takes this fixed time through its Now option, so "the last day" is 1709733600 to
    // 1709820000 whenever the test runs.
    constexpr double now = 1709820000;
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    fake_.SetBars({{"1709812800", 5001, 5003, 5000, 5002, "50"}});
    // The recent gap's first page: three trades of the last day.
    fake_.QueueTickReply({{{{1709800000, 5000.25, "3"}, {1709800001, 5000.5, "1"}, {1709800002, 5000.25, "2"}}}});
    Connect();
    vc::test::CapturedLog log;
    IbkrFeedDriver driver(connection_, input_, store, nullptr, {.Now = [] { return now; }},
                          folder / "preferences.json");  // no tick server: the gateway alone
    DriverLog events(driver);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    // WaitFor compares whole lines, so this text, ending in ES, is not confused with the "IBKR ·
    // ESM4" shown on binding.
    ASSERT_TRUE(events.WaitFor("status IBKR · ES"));  // the backfill's end restores the feed's text
    // at(0) throws if no tick history was requested, which fails the test instead of reading an
    // empty list.
    const FakeRequest first = fake_.RequestsWithId(96).at(0);
    EXPECT_EQ(first.Fields[2], "12");  // the resolved contract
    // The count matches the three queued trades, whose stamps lie about 20000 s before now and so
    // inside the last day.
    EXPECT_EQ(store->Load("ES", now - 86400, now).size(), 3u);
    const Lines calls = input_.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "recorded"), calls.end());
    const Lines lines = events.All();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("status Rellenando ticks… 1/2 "); }));
    EXPECT_TRUE(log.Contains("Relleno de ticks ES 1/2")) << log.Text();
    EXPECT_FALSE(log.Contains("Servidor de ticks")) << log.Text();
}

TEST_F(IbkrFeedDriverTest, ATickServerThatFailsGivesWayToTheGateway) {
    constexpr double now = 1709820000;
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    // Answers each request with 503, so the tick server can be reached but is of no use.
    vc::test::LoopbackHttpServer server([](const vc::test::LoopbackHttpRequest&) {
        return vc::test::LoopbackHttpReply{.Status = 503, .Body = "{}"};
    });
    const std::string address = fmt::format("http://127.0.0.1:{}", server.Port());
    // The address is written with a trailing slash, while the log line expected below has none:
    // the driver must strip it.
    vc::test::WriteAll(folder / "preferences.json", fmt::format(R"({{"tick_server": "{}/"}})", address));
    fake_.SetBars({{"1709812800", 5001, 5003, 5000, 5002, "50"}});
    fake_.QueueTickReply({{{{1709800000, 5000.25, "3"}, {1709800001, 5000.5, "1"}}}});
    Connect();
    vc::test::CapturedLog log;
    IbkrFeedDriver driver(connection_, input_, store, nullptr, {.Now = [] { return now; }},
                          folder / "preferences.json");
    DriverLog events(driver);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    ASSERT_TRUE(events.WaitFor("status IBKR · ES"));
    EXPECT_TRUE(log.Contains("Servidor de ticks " + address + " sin respuesta: se rellena desde IBKR")) << log.Text();
    // Only the gateway was given these two trades, so finding them in the store proves that the
    // fallback ran.
    EXPECT_EQ(store->Load("ES", now - 86400, now).size(), 2u);
}

TEST_F(IbkrFeedDriverTest, BackfilledTradesPassThePriceCheckFromEitherSource) {
    constexpr double now = 1709820000;
    constexpr std::int64_t start = 1709733600;  // the recent gap's start, now − 1 day
    // The first trade and one in the middle are wild prices; three are the market's.
    const std::vector<vc::test::FakeTick> trades = {
        {start + 10, 50000, "1"}, {start + 11, 5000.25, "3"}, {start + 12, 5000.5, "1"}, {start + 13, 1e7, "2"},
        {start + 14, 5000.25, "2"}};
    fake_.SetBars({{"1709812800", 5001, 5003, 5000, 5002, "50"}});
    Connect();
    // The gateway's turn comes first. In the second turn no reply is queued there, so the trades
    // must come from the tick server. Each turn has its own folder and store, so nothing recorded
    // earlier can satisfy the check.
    for (const bool fromTickServer : {false, true}) {
        SCOPED_TRACE(fromTickServer ? "servidor de ticks" : "IBKR");
        vc::test::TempFolder folder;
        auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
        // The tick server answers the trades from the requested start on.
        vc::test::LoopbackHttpServer server([&](const vc::test::LoopbackHttpRequest& r) {
            // Skips the five characters of "from=" and reads the number after them. Honouring it
            // matters for repeated requests: one that starts after the last trade gets "[]" and
            // not the same rows again.
            const double from = std::stod(r.Target.substr(r.Target.find("from=") + 5));
            std::string rows;
            for (const auto& t : trades)
                if (static_cast<double>(t.Time) >= from)
                    rows += fmt::format("{}[{},{},{}]", rows.empty() ? "" : ",", t.Time, t.Price, t.Size);
            return vc::test::LoopbackHttpReply{.Body = "[" + rows + "]"};
        });
        if (fromTickServer)
            vc::test::WriteAll(folder / "preferences.json",
                               fmt::format(R"({{"tick_server": "http://127.0.0.1:{}"}})", server.Port()));
        else
            fake_.QueueTickReply({{trades}});
        vc::test::CapturedLog log;
        IbkrFeedDriver driver(connection_, input_, store, nullptr, {.Now = [] { return now; }},
                              folder / "preferences.json");
        DriverLog events(driver);
        driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
        ASSERT_TRUE(events.WaitFor("status IBKR · ES"));
        std::vector<double> prices;
        for (const auto& t : store->Load("ES", now - 86400, now)) prices.push_back(t.Price);
        EXPECT_EQ(prices, (std::vector<double>{5000.25, 5000.5, 5000.25}));
        EXPECT_TRUE(log.Contains("Relleno de ticks ES 1/2: 2 ticks descartados")) << log.Text();
        driver.Stop();
    }
}

TEST_F(IbkrFeedDriverTest, WithoutTheBrokersHistoryNoBackfillStarts) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    // Only request id 20 is ignored. The contract is still resolved, so the driver reaches stage 2
    // and the missing backfill is due to the history alone.
    fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 20; });  // the chart's history never comes
    Connect();
    IbkrFeedDriver driver(connection_, input_, store, nullptr, {}, folder / "preferences.json");
    DriverLog log(driver);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    ASSERT_TRUE(log.WaitFor("stage 2"));
    // A fixed wait, as the point is that no tick history request appears.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(fake_.RequestsWithId(96).empty());
    driver.Stop();  // ends the wait for the recorded candles quietly
}

TEST(IbkrReconnectTest, SubscriptionsResumeOnNewLink) {
    FakeTwsGateway fake;
    fake.SetContractDetails({EsJune()});
    IbkrConnection connection(std::nullopt, {30ms, 1h, 2s});
    vc::test::RecordingInput input;
    IbkrFeedDriver driver(connection, input, nullptr, nullptr);
    DriverLog log(driver);
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})), std::nullopt);
    // The driver was built before the connection was made; Start finds the gateway already there.
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    ASSERT_TRUE(Eventually([&] { return fake.TickSubscriptions().size() == 2; }));
    fake.SendTrade(1709820001, 5012.25, "2");
    ASSERT_TRUE(Eventually([&] { return input.Ticks().size() == 1; }));

    // Kept so that the rebuilt link can be told from the dropped one. Being connected is not
    // enough, as the old link may still look so just after the drop.
    const auto first = connection.Gateway();
    fake.DropClients();  // the socket drops while the chart streams
    ASSERT_TRUE(Eventually([&] {
        const auto link = connection.Gateway();
        return link && link != first && connection.State() == vc::ibkr::TwsConnectionState::Connected;
    }));
    ASSERT_TRUE(log.WaitFor("stage 2", 2));  // a fresh feed on the new link
    ASSERT_TRUE(Eventually([&] { return fake.TickSubscriptions().size() == 2; }));
    const auto subscriptions = fake.TickSubscriptions();
    // A total of two could also be the same kind twice, so each kind is counted: one trade and one
    // quote subscription on the new link.
    EXPECT_EQ(std::count_if(subscriptions.begin(), subscriptions.end(), [](const auto& s) { return s.second == "AllLast"; }), 1);
    EXPECT_EQ(std::count_if(subscriptions.begin(), subscriptions.end(), [](const auto& s) { return s.second == "BidAsk"; }), 1);
    fake.SendTrade(1709820005, 5013, "4");
    // Exactly two ticks in all: the trade from before the drop is not delivered again, and the new
    // one arrives once.
    ASSERT_TRUE(Eventually([&] { return input.Ticks().size() == 2; }));
    EXPECT_EQ(input.Ticks().back().Price, 5013);
}

TEST(IbkrReconnectTest, AChartResumesOnANewLinkAfterTheGatewayWentSilentMidFrame) {
    FakeTwsGateway fake;
    fake.SetContractDetails({EsJune()});
    // Probes go out every 40 ms and five unanswered ones mean silence, so a dead link is noticed
    // after roughly 200 ms.
    IbkrConnection connection(std::nullopt, {30ms, 40ms, 2s, 5});
    vc::test::RecordingInput input;
    IbkrFeedDriver driver(connection, input, nullptr, nullptr);
    DriverLog log(driver);
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})), std::nullopt);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    ASSERT_TRUE(Eventually([&] { return fake.TickSubscriptions().size() == 2; }));
    fake.SendTrade(1709820001, 5012.25, "2");
    ASSERT_TRUE(Eventually([&] { return input.Ticks().size() == 1; }));

    // The gateway stops in the middle of a frame and answers nothing more on that socket.
    fake.LeaveUnanswered([](const FakeRequest& r) { return r.Connection == 1; });
    // The four-byte length 0x00001000 announces 4096 bytes, but only "99" follows, so the reader
    // is left waiting for the rest. The explicit size 4 is needed because the header begins with
    // zero bytes, at which a plain C string would end.
    fake.SendRawToAll(std::string("\0\0\x10\0", 4) + "99\0");
    ASSERT_TRUE(log.WaitFor("stage 2", 2));  // a fresh feed on a new link
    // One connected client means that the silent socket is gone too, so the two subscriptions
    // belong to the new link.
    ASSERT_TRUE(Eventually([&] {
        const auto subscriptions = fake.TickSubscriptions();
        return subscriptions.size() == 2 && fake.ConnectedClientIds().size() == 1;
    }));
    fake.SendTrade(1709820005, 5013, "4");
    ASSERT_TRUE(Eventually([&] { return input.Ticks().size() == 2; }));
    EXPECT_EQ(input.Ticks().back().Price, 5013);
}

TEST(IbkrReconnectTest, AContractRequestLostWhileTheGatewayWasSilentIsAskedAgain) {
    FakeTwsGateway fake;
    fake.SetContractDetails({EsJune()});
    // Silence is five unanswered probes, 100 ms apart: well beyond the feed's 300 ms for the
    // contract's answer, so that a briefly starved test process does not drop the new link first.
    IbkrConnection connection(std::nullopt, {30ms, 100ms, 2s, 5});
    vc::test::RecordingInput input;
    // The shorter request timeout lets the lost contract request be repeated within the test: 300
    // ms is below the 5 × 100 ms needed to declare the link silent.
    IbkrFeedDriver driver(connection, input, nullptr, nullptr, {.RequestTimeout = 300ms});
    DriverLog log(driver);
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync({"127.0.0.1", fake.Port(), 4440, "", "CME"})), std::nullopt);
    driver.Start(Instruments::Get("ES"), Timeframes::M5, 1);
    ASSERT_TRUE(Eventually([&] { return fake.TickSubscriptions().size() == 2; }));
    fake.SendTrade(1709820001, 5012.25, "2");
    ASSERT_TRUE(Eventually([&] { return input.Ticks().size() == 1; }));

    // The gateway falls silent on every socket for longer than the connection takes to notice it.
    // The link is rebuilt while it is still silent: the new link's contract request is lost, and
    // from then on the gateway answers again (its latency probes too).
    const auto first = connection.Gateway();
    std::atomic<bool> silent{true};
    // Applies to every socket while the flag is set, unlike a filter on one connection, so the
    // rebuilt link meets the silence as well.
    fake.LeaveUnanswered([&](const FakeRequest&) { return silent.load(); });
    // A contract request (id 9) on the second connection or a later one ends the silence. The flag
    // is atomic because the gateway's handlers and the test both use it.
    fake.OnRequest([&](FakeTwsGateway::Connection& c, const FakeRequest& r) {
        if (r.Id() == 9 && c.Number() >= 2) silent = false;
    });
    // The silent link is dropped and rebuilt. The driver may hear of it only once the new link is
    // up, and then binds that at once without saying it waited.
    ASSERT_TRUE(Eventually([&] {
        const auto link = connection.Gateway();
        return link && link != first;
    }));
    ASSERT_TRUE(Eventually([&] { return !silent.load(); }));
    // The unanswered request is sent again: the contract is resolved on the new link.
    ASSERT_TRUE(log.WaitFor("stage 2", 2, 20s));
    ASSERT_TRUE(Eventually([&] { return fake.TickSubscriptions().size() == 2 && fake.ConnectedClientIds().size() == 1; }));
    fake.SendTrade(1709820005, 5013, "4");
    ASSERT_TRUE(Eventually([&] { return input.Ticks().size() == 2; }));
    EXPECT_EQ(input.Ticks().back().Price, 5013);
    // Meanwhile the window's text said why nothing came; now it names the contract again.
    const Lines lines = log.All();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "status IBKR no responde a la petición del contrato de ES: se vuelve a pedir…"),
              lines.end());
    // Searches from the end and skips the stage lines, which share the list, to find the text that
    // the window shows last.
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return l.starts_with("status "); });
    ASSERT_NE(last, lines.rend());
    EXPECT_EQ(*last, "status IBKR · ESM4");
}

}  // namespace
