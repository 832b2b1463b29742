// The watchlist quotes over a real link to the loopback gateway, with the UI thread played by the
// test (posted work and timer ticks run when the test pumps them).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Market/Instruments.h"
#include "Core/Quotes/FavoritesStore.h"
#include "Ibkr/ITwsConnectionView.h"
#include "Ibkr/QuotesService.h"
#include "Ibkr/TwsGateway.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsFrames.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/ManualClock.h"
#include "Support/ManualUiDispatcher.h"
#include "Support/TempFolder.h"

namespace quotes_service_test {

using namespace vc::ibkr;
using namespace std::chrono_literals;
using vc::core::market::Instrument;
using vc::core::quotes::Quote;
using vc::test::FakeBar;
using vc::test::FakeContractDetails;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;

// 2024-03-07 15:00:10 UTC: 10:00 in New York, inside the CME session of the fixture.
constexpr double NowSeconds = 1709823610;
// Start of the chart bucket that holds NowSeconds: 1709823610 lies ten seconds past it. The bar
// before it in these tests starts 300 seconds earlier, at 1709823300.
constexpr std::int64_t CurrentBucket = 1709823600;

// Plays the main connection for the service: the test sets the state by hand, while the settings
// stay fixed apart from the port, which is the fake gateway's. Handlers run synchronously, inside
// the call to Set or Notice.
class Connection final : public ITwsConnectionView {
public:
    explicit Connection(int port) : settings_{"127.0.0.1", port, 40, "DU1", "CME"} {}
    TwsConnectionState State() const override { return state_; }
    TwsConnectionSettings Settings() const override { return settings_; }
    boost::signals2::connection OnChanged(std::function<void()> handler) override { return changed_.connect(handler); }
    // The connection's new state and its change notice.
    void Set(TwsConnectionState state) {
        // The state is stored before the signal fires, because a handler may read State() while it
        // runs and must find the new value.
        state_ = state;
        changed_();
    }
    // Fires the change notice with the state left as it was, which is how the tests repeat a
    // Connected notice.
    void Notice() { changed_(); }

private:
    // Atomic, so that State() may be read on another thread while the test thread writes it in
    // Set.
    std::atomic<TwsConnectionState> state_{TwsConnectionState::Disconnected};
    TwsConnectionSettings settings_;
    boost::signals2::signal<void()> changed_;
};

// Builds a June 2024 future on Chicago time; "ES" gets the local symbol "ESM4". The hours go into
// TradingHours and LiquidHours keeps its default, the reverse of Stock.
FakeContractDetails Future(int conId, const std::string& symbol, const std::string& hours) {
    FakeContractDetails d;
    d.Contract.ConId = conId;
    d.Contract.Symbol = symbol;
    d.Contract.LocalSymbol = symbol + "M4";
    d.Contract.LastTradeDateOrContractMonth = "20240621";
    d.TimeZoneId = "US/Central";
    d.TradingHours = hours;
    return d;
}

// Builds one listing of a stock. Two listings may share a symbol and differ in primary exchange,
// zone and hours, which is what the primary exchange test needs. The hours go into LiquidHours
// here.
FakeContractDetails Stock(int conId, const std::string& symbol, const std::string& primary, const std::string& zone,
                          const std::string& liquid) {
    FakeContractDetails d;
    d.Contract.ConId = conId;
    d.Contract.Symbol = symbol;
    d.Contract.SecType = "STK";
    d.Contract.Exchange = "SMART";
    d.Contract.PrimaryExchange = primary;
    d.TimeZoneId = zone;
    d.LiquidHours = liquid;
    return d;
}

class QuotesServiceTest : public ::testing::Test {
protected:
    // The fake gateway has to be listening before the connection is built, since its port goes
    // into the settings; the declaration order of the two members ensures that. The script
    // defaults to a gateway that answers.
    explicit QuotesServiceTest(FakeTwsGateway::Script script = {}) : fake_(script), connection_(fake_.Port()) {
        // Written before Open builds the service, so the watchlist starts as ES, then NQ. The
        // reordering test counts on this order and on there being two entries.
        vc::test::WriteAll(folder_ / "favorites.json", R"({"watchlist": ["ES", "NQ"]})");
        // NowSeconds is 09:00:10 in Chicago on 7 March, inside the ES session that runs from 17:00
        // the day before to 16:00. The NQ entry has a start and no end.
        fake_.SetContractDetails({Future(12, "ES", "20240306:1700-20240307:1600"), Future(31, "NQ", "20240307:1700")});
        timings_.HistorySpacing = 5ms;
        timings_.OpenPoll = 5ms;
        // Time limits follow the manual clock and pass only when a test advances it, while Now is
        // a fixed wall time. The two are independent: advancing the clock does not move the
        // current bucket.
        timings_.Clock = clock_;
        timings_.Now = [] { return NowSeconds; };
        // A fixed date, so that the contracts with last trade date 20240621 are still ahead
        // whenever the tests run.
        timings_.Resolve.Today = [] { return std::chrono::sys_days(std::chrono::year(2024) / 3 / 7); };
    }
    ~QuotesServiceTest() override {
        // The service goes first, while the connection, the store and the gateway still exist.
        // What it left queued on the loop then runs with the service already gone.
        service_.reset();
        loop_->RunPending();
    }

    // Separate from the constructor so that a test can first set prices, unanswered requests or
    // the connection state, and so choose what the service finds when it is built.
    void Open() {
        service_ = std::make_unique<QuotesService>(
            connection_, store_, std::make_unique<vc::test::ManualUiDispatcher>(loop_), timings_);
        // Connected after construction, so a change raised inside the constructor is not counted.
        changes_ = service_->Changed.connect([this] { ++changed_; });
    }
    // Pumps the UI thread until the predicate holds.
    template <class Predicate>
    bool Until(Predicate predicate) {
        // Posted work runs before each check, on the test's own thread, so the predicate sees the
        // effects of what has arrived so far. A plain Eventually does not pump and suits
        // conditions on the fake gateway alone.
        return vc::test::Eventually([&] {
            loop_->RunPending();
            return predicate();
        });
    }
    // Ticks the publish timer until the predicate holds on the published snapshot.
    template <class Predicate>
    bool PublishedUntil(Predicate predicate) {
        // Each round runs posted work, then ticks, then looks at the snapshot, so data that has
        // just been delivered can be published in the same round.
        return Until([&] {
            loop_->TickTimer();
            return predicate(*service_->Published());
        });
    }
    // Copies the requests with this message number in the order the gateway lists them. The tests
    // use 1 for a quote line, 2 for its cancel, 20 for day history and 59 for the data type.
    std::vector<FakeRequest> Requests(int message) const {
        std::vector<FakeRequest> out;
        for (const FakeRequest& r : fake_.Requests())
            if (r.Id() == message) out.push_back(r);
        return out;
    }
    // The request id of the day-history request for a contract id.
    int HistoryRequestOf(int conId) const {
        // In message 20 the request id is field 1 and the contract id field 2. Quote lines
        // (message 1) hold them one place later, in fields 2 and 3. The first match wins, and -1
        // means no such request yet, so callers wait for a value of at least 0.
        for (const FakeRequest& r : Requests(20))
            if (std::stoi(r.Fields[2]) == conId) return std::stoi(r.Fields[1]);
        return -1;
    }

    FakeTwsGateway fake_;
    Connection connection_;
    vc::test::TempFolder folder_;
    vc::core::quotes::FavoritesStore store_{folder_ / "favorites.json"};
    std::shared_ptr<vc::test::ManualClock> clock_ = std::make_shared<vc::test::ManualClock>();
    // Shared with the dispatcher that the service owns, so the test can still pump the loop after
    // the service is destroyed.
    std::shared_ptr<vc::test::ManualUiDispatcher::Loop> loop_ = std::make_shared<vc::test::ManualUiDispatcher::Loop>();
    QuotesService::Timings timings_;
    std::unique_ptr<QuotesService> service_;
    boost::signals2::scoped_connection changes_;
    int changed_ = 0;
};

TEST_F(QuotesServiceTest, TwoConnectedNoticesOpenOneLinkWithDelayedDataForEveryEntry) {
    // The expected quote is built from ticks 68 (5012.25) and 75 (5000); the values of 66 and 67
    // do not appear in it.
    fake_.SetPrices("12", {{66, 5012}, {67, 5012.5}, {68, 5012.25}, {75, 5000}});
    fake_.SetPrices("31", {{68, 18000}});  // no close: no quote
    // Connected before Open, so the service has to notice the state by itself; the Notice after
    // Open is then the second cause to start.
    connection_.Set(TwsConnectionState::Connected);
    Open();
    connection_.Notice();
    // A running timer marks the end of the start, so the checks on the link wait for it.
    ASSERT_TRUE(Until([&] { return loop_->TimerRunning(); }));
    // A second link would show up here as a second client id.
    EXPECT_EQ(fake_.ConnectedClientIds(), std::vector<int>{42});
    EXPECT_EQ(loop_->Interval, 1000ms);
    ASSERT_EQ(Requests(59).size(), 1u);
    EXPECT_EQ(Requests(59)[0].Fields.at(2), "4");
    // One quote line for ES and one for NQ. They may reach the gateway after the timer has
    // started, hence the wait.
    ASSERT_TRUE(fake_.WaitFor([](const auto& all) {
        return std::count_if(all.begin(), all.end(), [](const FakeRequest& r) { return r.Id() == 1; }) == 2;
    }));
    EXPECT_GE(std::stoi(Requests(1)[0].Fields.at(2)), 700000000);

    ASSERT_TRUE(PublishedUntil([](const auto& s) { return s.QuoteOf("ES").has_value(); }));
    const auto published = service_->Published();
    EXPECT_EQ(published->QuoteOf("ES"), (Quote{5012.25, 5000}));
    // NQ has an entry because its price arrived, yet QuoteOf gives nothing without a close.
    EXPECT_TRUE(published->Quotes.contains("NQ"));
    EXPECT_FALSE(published->QuoteOf("NQ"));
    EXPECT_EQ(published->Status, "");
    EXPECT_GT(changed_, 0);
}

TEST_F(QuotesServiceTest, ALivePriceKeepsItsBucketAgainstLaterHistoryAndDateBarsAreIgnored) {
    // History stays unanswered so that the test can send it by hand after the live price, which is
    // the order under test.
    fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 20; });
    fake_.SetPrices("12", {{68, 5012.25}, {75, 5000}});
    connection_.Set(TwsConnectionState::Connected);
    Open();
    // The live price has made its point before any bar is sent.
    ASSERT_TRUE(PublishedUntil([](const auto& s) { return s.DayPoints.contains("ES"); }));
    ASSERT_TRUE(vc::test::Eventually([&] { return HistoryRequestOf(12) >= 0; }));
    const int id = HistoryRequestOf(12);
    // Three cases in one answer: the bar with a bare date is dropped, 1709823300 adds a point at
    // 4990, and 1709823600 falls in the live bucket, where 5012.25 stays and 4995 is discarded.
    fake_.SendToAll(FakeTwsFrames::HistoricalData(
        id, {FakeBar{.Time = "20240306", .Close = 1}, FakeBar{.Time = "1709823300", .Close = 4990},
             FakeBar{.Time = "1709823600", .Close = 4995}}));
    fake_.SendToAll(FakeTwsFrames::HistoricalDataEnd(id, "", ""));

    const std::vector<std::pair<std::int64_t, double>> expected{{1709823300, 4990}, {CurrentBucket, 5012.25}};
    ASSERT_TRUE(PublishedUntil(
        [&](const auto& s) { return s.DayPoints.at("ES") == expected && s.MarketOpen.contains("ES"); }));
    EXPECT_EQ(service_->Published()->DayPrices.at("ES"), (std::vector<double>{4990, 5012.25}));
    EXPECT_EQ(service_->Published()->MarketOpen.at("ES"), true);
    EXPECT_EQ(service_->Published()->SessionZones.at("ES"), "US/Central");
}

TEST_F(QuotesServiceTest, RemovingASymbolCancelsItsLineAndDropsItsPendingHistory) {
    fake_.LeaveUnanswered([](const FakeRequest& r) { return r.Id() == 20; });
    connection_.Set(TwsConnectionState::Connected);
    Open();
    ASSERT_TRUE(Until([&] { return HistoryRequestOf(31) >= 0 && HistoryRequestOf(12) >= 0; }));
    // The cancel must carry the id of the quote line opened for contract 31, so that id is taken
    // from the request before the removal.
    int line = -1;
    for (const FakeRequest& r : Requests(1))
        if (r.Fields.at(3) == "31") line = std::stoi(r.Fields.at(2));
    ASSERT_GE(line, 0);

    service_->Remove("NQ");
    EXPECT_TRUE(vc::test::Eventually([&] {
        const auto cancels = Requests(2);
        return cancels.size() == 1 && cancels[0].Fields.at(2) == std::to_string(line);
    }));
    // The history request was still open when NQ was removed; its late answer must not bring the
    // symbol back.
    const int id = HistoryRequestOf(31);
    fake_.SendToAll(FakeTwsFrames::HistoricalData(id, {FakeBar{.Time = "1709823300", .Close = 18000}}));
    fake_.SendToAll(FakeTwsFrames::HistoricalDataEnd(id, "", ""));
    // A later history of ES shows the NQ end has been read.
    fake_.SendToAll(FakeTwsFrames::HistoricalData(HistoryRequestOf(12), {FakeBar{.Time = "1709823300", .Close = 5}}));
    fake_.SendToAll(FakeTwsFrames::HistoricalDataEnd(HistoryRequestOf(12), "", ""));
    ASSERT_TRUE(PublishedUntil([](const auto& s) { return s.DayPrices.contains("ES"); }));
    const auto published = service_->Published();
    EXPECT_FALSE(published->DayPrices.contains("NQ"));
    ASSERT_EQ(published->Watchlist.size(), 1u);
    EXPECT_EQ(published->Watchlist[0].Symbol, "ES");
}

TEST_F(QuotesServiceTest, AStockTakesItsSessionsFromItsPrimaryExchangeInAnyCase) {
    // At NowSeconds it is 10:00:10 in New York, inside 09:30 to 16:00, and 00:00:10 on 8 March in
    // Tokyo, nine hours before that session opens.
    const std::string newYork = "20240307:0930-20240307:1600";
    const std::string tokyo = "20240308:0900-20240308:1500";
    fake_.SetContractDetails({Future(12, "ES", "20240306:1700-20240307:1600"), Future(31, "NQ", ""),
                              Stock(51, "QSTKA", "NASDAQ", "America/New_York", newYork),
                              Stock(52, "QSTKA", "ARCA", "Asia/Tokyo", tokyo),
                              Stock(53, "QSTKB", "NASDAQ", "America/New_York", newYork),
                              Stock(54, "QSTKB", "ARCA", "Asia/Tokyo", tokyo)});
    connection_.Set(TwsConnectionState::Connected);
    Open();
    ASSERT_TRUE(Until([&] { return loop_->TimerRunning(); }));
    struct Case {
        const char* Symbol;
        const char* Primary;
        const char* Zones;
    };
    // "nasdaq" matches the NASDAQ listing despite its case, so one zone remains. "BATS" matches
    // neither listing, so both zones are kept, joined by a slash, and the market counts as open
    // because New York is.
    for (const Case& c : {Case{"QSTKA", "nasdaq", "America/New_York"},
                          Case{"QSTKB", "BATS", "America/New_York/Asia/Tokyo"}}) {
        SCOPED_TRACE(c.Symbol);
        const Instrument stock{.Symbol = c.Symbol, .Description = "Acción", .Exchange = "SMART", .TickSize = 0.01,
                               .SecType = "STK", .PrimaryExchange = c.Primary};
        ASSERT_TRUE(service_->Add(stock));
        EXPECT_TRUE(PublishedUntil([&](const auto& s) { return s.SessionZones.contains(c.Symbol); }));
        EXPECT_EQ(service_->Published()->SessionZones.at(c.Symbol), c.Zones);
        EXPECT_TRUE(service_->Published()->MarketOpen.at(c.Symbol));
    }
}

TEST_F(QuotesServiceTest, MovingReordersAndStoresTheWatchlistAndRefusesBadIndices) {
    Open();
    loop_->RunPending();
    // With two entries the valid indices are 0 and 1, so 2 is already out of range on either side.
    // The pair 0, 0 is valid but moves nothing and must not raise a change either.
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 0}, {-1, 0}, {0, -1}, {0, 2}, {2, 0}}) {
        service_->Move(from, to);
        EXPECT_EQ(changed_, 0) << from << " -> " << to;
    }
    service_->Move(0, 1);
    // No pumping or tick in between: Move raises its change and publishes the new order before it
    // returns.
    EXPECT_EQ(changed_, 1);
    EXPECT_EQ(service_->Published()->Watchlist[0].Symbol, "NQ");
    // Loaded back through the store, which shows the order was saved and not just published.
    EXPECT_EQ(store_.Load()[0].Symbol, "NQ");
    EXPECT_EQ(service_->Published()->Status, QuotesService::IdleText);
    EXPECT_FALSE(service_->Link());
}

// The gateway takes the client's handshake and leaves it unanswered, so a start stays pending
// until its time limit or a disconnect ends it.
class SilentGatewayQuotesTest : public QuotesServiceTest {
protected:
    SilentGatewayQuotesTest() : QuotesServiceTest(FakeTwsGateway::Script{.Silent = true}) {}
};

TEST_F(SilentGatewayQuotesTest, NoHandshakeIn8SecondsStopsWithItsStatusAndTheNextNoticeStartsAgain) {
    connection_.Set(TwsConnectionState::Connected);
    Open();
    ASSERT_TRUE(Until([&] { return service_->Link() != nullptr; }));
    ASSERT_TRUE(fake_.WaitForHandshakes(1));
    // 7.9 seconds is still within the limit and the link must survive; the next 100 ms reach
    // exactly 8 seconds.
    clock_->Advance(7900ms);
    loop_->RunPending();
    EXPECT_TRUE(service_->Link());
    clock_->Advance(100ms);
    ASSERT_TRUE(Until([&] { return service_->Link() == nullptr; }));
    EXPECT_EQ(service_->Published()->Status,
              "Cotizaciones detenidas: el Gateway no respondió a la conexión de cotizaciones; ¿está su clientId en uso?");
    EXPECT_FALSE(loop_->TimerRunning());

    // The state has stayed Connected throughout, so a bare notice is enough for a new attempt
    // after the failed one.
    connection_.Notice();
    EXPECT_TRUE(Until([&] { return service_->Link() != nullptr; }));
}

TEST_F(SilentGatewayQuotesTest, ADisconnectDuringTheStartLeavesItStoppedWhenTheStartEnds) {
    connection_.Set(TwsConnectionState::Connected);
    Open();
    ASSERT_TRUE(Until([&] { return service_->Link() != nullptr; }));
    // Weak, so that the test does not keep the gateway alive; it expires once the start has let go
    // of it as well.
    const std::weak_ptr<TwsGateway> starting = service_->Link();
    ASSERT_TRUE(fake_.WaitForHandshakes(1));
    connection_.Set(TwsConnectionState::Disconnected);
    ASSERT_TRUE(Until([&] { return service_->Link() == nullptr; }));
    EXPECT_EQ(service_->Published()->Status, QuotesService::IdleText);

    ASSERT_TRUE(Until([&] { return starting.expired(); }));  // the start has ended without waiting 8 s
    // Runs whatever the ended start posted. None of it may revive the service, so the timer, link
    // and status are checked again afterwards.
    loop_->RunPending();
    EXPECT_FALSE(loop_->TimerRunning());
    EXPECT_FALSE(service_->Link());
    EXPECT_EQ(service_->Published()->Status, QuotesService::IdleText);
}

}  // namespace quotes_service_test
