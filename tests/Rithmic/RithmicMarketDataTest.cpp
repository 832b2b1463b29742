// A chart's Rithmic feed over the loopback fake gateway: the contract lookup, the shared
// subscription, trades and quotes as the chart sees them, and the history bars in two passes
// with the bar-history cache.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Core/History/IHistoryCache.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Rithmic/RithmicDataHub.h"
#include "Rithmic/RithmicMarketData.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/RithmicSubscriptionBook.h"
#include "Rithmic/Rti/best_bid_offer.pb.h"
#include "Rithmic/Rti/request_front_month_contract.pb.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_market_data_update.pb.h"
#include "Rithmic/Rti/request_time_bar_replay.pb.h"
#include "Rithmic/Rti/response_time_bar_replay.pb.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RunOnPool.h"
#include "Support/TempFolder.h"
#include "Storage/HistoryCache.h"

namespace rithmic_market_data_test {

using namespace std::chrono_literals;
using vc::core::market::FootprintCandle;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::core::market::Timeframe;
using vc::core::market::Timeframes;
using vc::rithmic::RithmicDataHub;
using vc::rithmic::RithmicMarketData;
using vc::rithmic::RithmicSideHistory;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;

namespace {

// These numbers tell the fake gateway which plant's session to send on or whose received messages
// to list. The second argument of Received is a template id, such as 100 for market data requests
// and 202 for bar replays.
constexpr int Ticker = 1;
constexpr int History = 3;
constexpr double Now = 1'700'000'040.0;  // a whole minute

// What a chart receives from its feed.
struct Chart {
    // Feed callbacks write these lists while the test thread polls them, so both sides take this
    // lock. It is mutable because Read is const.
    mutable std::mutex Mutex;
    std::vector<Tick> Ticks;
    std::vector<std::pair<double, double>> Quotes;
    std::vector<std::pair<std::string, std::vector<FootprintCandle>>> Histories;  // timeframe code, candles
    std::vector<std::string> Failures;
    std::vector<std::string> Contracts;

    // Runs f under the lock and returns its result by value, so the caller compares a copy that
    // later callbacks cannot change.
    template <class F>
    auto Read(F f) const {
        std::lock_guard lock(Mutex);
        return f(*this);
    }
};

// The bar-history cache as an in-memory table.
class MemoryCache final : public vc::core::history::IHistoryCache {
public:
    // The symbol, contract and timeframe arguments are ignored: the table stands for whichever
    // series the test asks about.
    std::optional<double> CoveredFrom(std::string_view, std::string_view, std::string_view) override { return Covered; }
    // Takes the last element as the newest, so Candles must be filled in ascending time order.
    std::optional<double> NewestOpenTime(std::string_view, std::string_view, std::string_view) override {
        if (Candles.empty()) return std::nullopt;
        return Candles.back().OpenTime();
    }
    // Keeps candles that open at or after since. The upper bound is ignored.
    std::vector<FootprintCandle> Load(std::string_view, std::string_view, std::string_view, double since, double) override {
        std::vector<FootprintCandle> out;
        for (const auto& c : Candles)
            if (c.OpenTime() >= since) out.push_back(c);
        return out;
    }
    // Only records the call. Candles and Covered stay as the test set them, so a later Load would
    // not return what was stored here.
    int Store(std::string_view symbol, std::string_view contract, const Timeframe& timeframe,
              std::span<const FootprintCandle> candles, double coveredFrom, std::optional<double>) override {
        std::lock_guard lock(Mutex);
        Stored.emplace_back(std::string(symbol) + "/" + std::string(contract) + "/" + std::string(timeframe.Code),
                            candles.size(), coveredFrom);
        return static_cast<int>(candles.size());
    }

    std::optional<double> Covered;
    std::vector<FootprintCandle> Candles;
    // Guards Stored alone. Covered and Candles are read without it, so fill them before the feed
    // starts.
    std::mutex Mutex;
    // One entry per Store call: "symbol/contract/timeframe", the number of candles and the start
    // of the covered span.
    std::vector<std::tuple<std::string, std::size_t, double>> Stored;
};

// The default stamp reads as 1'700'000'100.25, seconds plus microseconds. Passing 0 for ssboe
// leaves that field unset but still sets usecs, which is how a test makes a trade without a usable
// time.
rti::LastTrade Trade(const std::string& symbol, double price, int size, int ssboe = 1'700'000'100, int usecs = 250'000) {
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol(symbol);
    trade.set_trade_price(price);
    trade.set_trade_size(size);
    if (ssboe) trade.set_ssboe(ssboe);
    trade.set_usecs(usecs);
    return trade;
}

// A missing side leaves its price field unset, which the feed must tell apart from a price of 0.
rti::BestBidOffer Quote(std::optional<double> bid, std::optional<double> ask, const std::string& symbol = "ESZ5") {
    rti::BestBidOffer quote;
    quote.set_template_id(151);
    quote.set_symbol(symbol);
    if (bid) quote.set_bid_price(*bid);
    if (ask) quote.set_ask_price(*ask);
    return quote;
}

// Turns the requests into short texts in the order received: "+ESZ5@CME/3" is a subscription to
// ESZ5 on CME with update bits 3, and "-" marks a release. The cast relies on Received having
// filtered by template 100.
std::vector<std::string> Subscriptions(const FakeRithmicGateway& gateway) {
    std::vector<std::string> out;
    for (const auto& message : gateway.Received(Ticker, 100)) {
        const auto& request = static_cast<const rti::RequestMarketDataUpdate&>(*message);
        out.push_back((request.request() == rti::RequestMarketDataUpdate::SUBSCRIBE ? "+" : "-") + request.symbol() + "@" +
                      request.exchange() + "/" + std::to_string(request.update_bits()));
    }
    return out;
}

// The pointers do not own the messages, so they can be used only while something else still holds
// them. The list must contain nothing but template 202, since the cast is unchecked.
std::vector<const rti::RequestTimeBarReplay*> Replays(const std::vector<FakeRithmicGateway::MessagePtr>& messages) {
    std::vector<const rti::RequestTimeBarReplay*> out;
    for (const auto& m : messages) out.push_back(static_cast<const rti::RequestTimeBarReplay*>(m.get()));
    return out;
}

class RithmicMarketDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        hub = std::make_shared<RithmicDataHub>("Demo", loopback.Credentials(), loopback.Chooser(), LoopbackRithmic::ShortTiming());
        RunOnPool(hub->OpenAsync());
    }

    // Feeds go first because they use the hub's plants. Tests may already have disposed a feed, so
    // a second DisposeAsync must do no harm.
    void TearDown() override {
        for (const auto& feed : feeds) RunOnPool(feed->DisposeAsync());
        RunOnPool(hub->DisposeAsync());
    }

    // Builds a feed through the hub that writes what it receives into chart, and registers it for
    // TearDown. It is not started: the signals are connected first, so that failures and the
    // resolved contract raised during StartAsync are recorded. Without a timeframe no history
    // callback is set.
    std::shared_ptr<RithmicMarketData> Feed(Chart& chart, const std::string& symbol = "ES",
                                            std::optional<Timeframe> timeframe = std::nullopt, int days = 0,
                                            std::vector<RithmicSideHistory> sides = {},
                                            std::shared_ptr<vc::core::history::IHistoryCache> cache = nullptr) {
        RithmicMarketData::Inputs inputs;
        inputs.Instrument = Instruments::Get(symbol);
        inputs.OnTrade = [&chart](const Tick& tick) {
            std::lock_guard lock(chart.Mutex);
            chart.Ticks.push_back(tick);
        };
        inputs.OnQuote = [&chart](double bid, double ask) {
            std::lock_guard lock(chart.Mutex);
            chart.Quotes.emplace_back(bid, ask);
        };
        // A fixed clock makes the requested time windows exact numbers that the tests can compare.
        inputs.Now = [] { return Now; };
        inputs.Timeframe = timeframe;
        inputs.HistoryDays = days;
        if (timeframe)
            inputs.OnHistory = [&chart, code = std::string(timeframe->Code)](std::vector<FootprintCandle> candles) {
                std::lock_guard lock(chart.Mutex);
                chart.Histories.emplace_back(code, std::move(candles));
            };
        inputs.SideHistories = std::move(sides);
        inputs.Cache = std::move(cache);
        auto feed = hub->CreateMarketData(std::move(inputs));
        feed->Failed.connect([&chart](const std::string& text) {
            std::lock_guard lock(chart.Mutex);
            chart.Failures.push_back(text);
        });
        feed->ContractResolved.connect([&chart](const std::string& text) {
            std::lock_guard lock(chart.Mutex);
            chart.Contracts.push_back(text);
        });
        feeds.push_back(feed);
        return feed;
    }

    // Side histories land in the same list as the chart's own, so the order of delivery across
    // timeframes can be checked.
    static RithmicSideHistory Side(Chart& chart, const Timeframe& timeframe, int days) {
        return {timeframe,
                [&chart, code = std::string(timeframe.Code)](std::vector<FootprintCandle> candles) {
                    std::lock_guard lock(chart.Mutex);
                    chart.Histories.emplace_back(code, std::move(candles));
                },
                days};
    }

    // Answers each replay with count one-minute bars, the first stamped 60 seconds after the
    // requested start. Stamps mark the end of a bar, so that first candle opens exactly at the
    // start.
    void BarsForEveryRequest(int count = 3) {
        loopback.Gateway.Edit([count](FakeRithmicGateway::Script& s) {
            s.Bars = [count](const rti::RequestTimeBarReplay& request) {
                return FakeRithmicGateway::MakeBars(count, request.start_index() + 60, 60, 4500);
            };
        });
    }

    // Members are destroyed in reverse order, so the feeds and the hub go before the gateway they
    // talk to, and the log capture outlasts them all.
    vc::test::CapturedLog log;
    LoopbackRithmic loopback;
    std::shared_ptr<RithmicDataHub> hub;
    std::vector<std::shared_ptr<RithmicMarketData>> feeds;
};

TEST_F(RithmicMarketDataTest, TradesAndQuotesReachTheChartAsItShouldSeeThem) {
    Chart chart;
    auto feed = Feed(chart);
    RunOnPool(feed->StartAsync());
    EXPECT_EQ(feed->Contract(), "ESZ5");
    EXPECT_EQ(chart.Read([](const Chart& c) { return c.Contracts; }), std::vector<std::string>{"ESZ5"});

    // Step by step: what each message adds to the chart.
    struct Step {
        std::function<void()> Send;
        std::vector<Tick> Ticks;
        std::vector<std::pair<double, double>> Quotes;
    };
    auto& gateway = loopback.Gateway;
    // The message is captured by copy, so each step sends it as it was when the table was built.
    // The gateway is captured by reference.
    auto send = [&](const auto& message) { return [&gateway, message] { gateway.Send(Ticker, message); }; };
    // A trade flagged as a snapshot must not reach the chart, though its symbol, price and size
    // are valid.
    auto snapshot = Trade("ESZ5", 4500, 9);
    snapshot.set_is_snapshot(true);
    auto noPrice = Trade("ESZ5", 1, 1);
    noPrice.clear_trade_price();
    auto cleared = Quote(std::nullopt, std::nullopt);
    cleared.set_clear_bits(rti::BestBidOffer::BID);
    // A tick carries the bid and ask known at that moment, and a quote goes out only once both
    // sides are known. A trade without seconds takes Now. A bid of 0 keeps the old 4500.0, and an
    // empty quote repeats the last pair. Zero size, zero or missing price, another symbol and
    // snapshots are dropped; the next good trade still carries 4500.0 and 4500.5, so they left no
    // trace in the stored prices either.
    const Step steps[] = {
        {send(Trade("ESZ5", 4500.25, 2)), {{1'700'000'100.25, 4500.25, 2, std::nullopt, std::nullopt}}, {}},
        {send(Quote(4500.0, std::nullopt)), {}, {}},
        {send(Trade("ESZ5", 4500.0, 1, 0)), {{Now, 4500.0, 1, 4500.0, std::nullopt}}, {}},
        {send(Quote(std::nullopt, 4500.25)), {}, {{4500.0, 4500.25}}},
        {send(Quote(0.0, 4500.5)), {}, {{4500.0, 4500.5}}},
        {send(Quote(std::nullopt, std::nullopt)), {}, {{4500.0, 4500.5}}},
        {send(Trade("ESZ5", 4500.5, 0)), {}, {}},
        {send(Trade("ESZ5", 0, 3)), {}, {}},
        {send(noPrice), {}, {}},
        {send(Trade("ES", 4500.5, 3)), {}, {}},
        {send(Quote(1.0, 2.0, "NQZ5")), {}, {}},
        {send(snapshot), {}, {}},
        {send(Trade("ESZ5", 4500.5, 4)), {{1'700'000'100.25, 4500.5, 4, 4500.0, 4500.5}}, {}},
        // A cleared bid is gone: trades no longer carry it and no quote goes out until a new one.
        {send(cleared), {}, {}},
        {send(Trade("ESZ5", 4500.5, 5)), {{1'700'000'100.25, 4500.5, 5, std::nullopt, 4500.5}}, {}},
        {send(Quote(4500.25, std::nullopt)), {}, {{4500.25, 4500.5}}},
    };
    std::vector<Tick> ticks;
    std::vector<std::pair<double, double>> quotes;
    // Sends everything without waiting and builds the expected lists in the same order. Ticks and
    // quotes are compared separately, so their order relative to each other is not checked.
    for (const Step& step : steps) {
        step.Send();
        ticks.insert(ticks.end(), step.Ticks.begin(), step.Ticks.end());
        quotes.insert(quotes.end(), step.Quotes.begin(), step.Quotes.end());
    }
    // Waiting for the counts gives the messages time to arrive. The last steps yield both a tick
    // and a quote, so by then the dropped messages sent earlier have been passed too.
    ASSERT_TRUE(Eventually([&] {
        return chart.Read([](const Chart& c) { return c.Ticks.size(); }) == ticks.size() &&
               chart.Read([](const Chart& c) { return c.Quotes.size(); }) == quotes.size();
    }));
    EXPECT_EQ(chart.Read([](const Chart& c) { return c.Ticks; }), ticks);
    EXPECT_EQ(chart.Read([](const Chart& c) { return c.Quotes; }), quotes);
}

TEST_F(RithmicMarketDataTest, ChartsOfOneContractShareOneSubscription) {
    Chart first, second, other;
    auto a = Feed(first);
    auto b = Feed(second);
    auto c = Feed(other, "NQ");
    for (const auto& feed : {a, b, c}) RunOnPool(feed->StartAsync());
    // Three charts give two requests: the second ES chart joins the existing subscription and only
    // raises the holder count to 2.
    EXPECT_EQ(Subscriptions(loopback.Gateway), (std::vector<std::string>{"+ESZ5@CME/3", "+NQZ5@CME/3"}));
    EXPECT_EQ(hub->Book()->HoldersOf("ESZ5", "CME"), 2);

    RunOnPool(a->DisposeAsync());
    // Disposing the same feed twice must release its hold once. A second release would take the
    // count to 0 and cut off the other chart.
    RunOnPool(a->DisposeAsync());
    EXPECT_EQ(hub->Book()->HoldersOf("ESZ5", "CME"), 1);
    RunOnPool(b->DisposeAsync());
    // The last holder's release is what sends the unsubscription, the third request after the two
    // subscriptions.
    EXPECT_TRUE(Eventually([&] { return Subscriptions(loopback.Gateway).size() == 3; }));
    EXPECT_EQ(Subscriptions(loopback.Gateway).back(), "-ESZ5@CME/3");
    EXPECT_EQ(static_cast<const rti::RequestMarketDataUpdate&>(*loopback.Gateway.Received(Ticker, 100).back()).user_msg_size(), 0);
    EXPECT_EQ(hub->Book()->HoldersOf("ESZ5", "CME"), 0);

    // After disposal nothing more reaches the chart.
    loopback.Gateway.Send(Ticker, Trade("ESZ5", 4501, 1));
    // Sent after the ES trade on the same plant, so once it has arrived the earlier trade has had
    // its chance too, and the empty list below means something.
    loopback.Gateway.Send(Ticker, Trade("NQZ5", 20001, 1));
    ASSERT_TRUE(Eventually([&] { return other.Read([](const Chart& ch) { return ch.Ticks.size(); }) == 1; }));
    EXPECT_TRUE(first.Read([](const Chart& ch) { return ch.Ticks.empty(); }));
}

TEST_F(RithmicMarketDataTest, NoContractIsReportedAndNothingIsSubscribedOrReleased) {
    loopback.Gateway.Edit([](auto& s) { s.FrontMonths.erase("ES"); });
    Chart chart;
    // A timeframe is given so that history would be requested if the feed went on without a
    // contract.
    auto feed = Feed(chart, "ES", Timeframes::M1);
    RunOnPool(feed->StartAsync());
    EXPECT_EQ(chart.Read([](const Chart& c) { return c.Failures; }),
              std::vector<std::string>{"Rithmic no devolvió contratos para ES en CME"});
    // Disposal runs before the checks so that they also catch a release of a subscription that was
    // never made.
    RunOnPool(feed->DisposeAsync());
    EXPECT_TRUE(loopback.Gateway.Received(Ticker, 100).empty());
    EXPECT_TRUE(loopback.Gateway.Received(History, 202).empty());
}

TEST_F(RithmicMarketDataTest, AFrontMonthReplyTakesTheFirstNonEmptyTradingSymbol) {
    // The empty first entry must be skipped rather than taken as the contract.
    loopback.Gateway.Edit([](auto& s) { s.FrontMonths["ES"] = {"", "ESH6"}; });
    auto symbol = RunOnPool(hub->ResolveFrontMonthAsync(Instruments::Get("ES")));
    EXPECT_EQ(symbol, "ESH6");
    const auto& request = static_cast<const rti::RequestFrontMonthContract&>(*loopback.Gateway.Received(Ticker, 113).back());
    // The flag must be sent explicitly as false. Reading an unset field would also give false,
    // hence the separate presence check.
    EXPECT_TRUE(request.has_need_updates());
    EXPECT_FALSE(request.need_updates());
    EXPECT_EQ(request.exchange(), "CME");
}

// Loads run one after another: the chart's own timeframe first, then the sides in the order given.
// Each has a short pass so something shows early, then the whole span; when the short pass already
// covers the span, as with M5 over 1 day, there is just one.
TEST_F(RithmicMarketDataTest, HistoryComesQuickThenFullThenForEachSide) {
    BarsForEveryRequest();
    Chart chart;
    auto feed = Feed(chart, "ES", Timeframes::M1, 3, {Side(chart, Timeframes::H1, 3651), Side(chart, Timeframes::M5, 1)});
    RunOnPool(feed->StartAsync());
    ASSERT_TRUE(Eventually([&] { return chart.Read([](const Chart& c) { return c.Histories.size(); }) == 5u; }));

    std::vector<std::string> order;
    for (const auto& [code, candles] : chart.Read([](const Chart& c) { return c.Histories; })) {
        order.push_back(code);
        EXPECT_EQ(candles.size(), 3u);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"M1", "M1", "H1", "H1", "M5"}));

    const auto replays = Replays(loopback.Gateway.Received(History, 202));
    ASSERT_EQ(replays.size(), 5u);
    // M1 quick: 1 day; full: 3 days; H1 (3651 days → its default 90): 9 days, then 90; M5 (1 day): one pass.
    const int days[] = {1, 3, 9, 90, 1};
    const int periods[] = {1, 1, 60, 60, 5};
    for (std::size_t i = 0; i < replays.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(replays[i]->symbol(), "ESZ5");
        EXPECT_EQ(replays[i]->exchange(), "CME");
        EXPECT_EQ(replays[i]->bar_type(), rti::RequestTimeBarReplay::MINUTE_BAR);
        EXPECT_EQ(replays[i]->bar_type_period(), periods[i]);
        // The window is counted back from the fixed clock. For the full M1 pass that is
        // 1'700'000'040 - 3 * 86400 = 1'699'740'840.
        EXPECT_EQ(replays[i]->start_index(), static_cast<int>(Now) - days[i] * 86400);
        EXPECT_EQ(replays[i]->finish_index(), static_cast<int>(Now));
        EXPECT_EQ(replays[i]->direction(), rti::RequestTimeBarReplay::FIRST);
        EXPECT_EQ(replays[i]->time_order(), rti::RequestTimeBarReplay::FORWARDS);
        EXPECT_FALSE(replays[i]->has_user_max_count() || replays[i]->has_resume_bars());
    }
}

TEST_F(RithmicMarketDataTest, OneTimeframesHistoryIsLoadedAgainOnRequestOnlyWhileSubscribed) {
    BarsForEveryRequest();
    Chart chart;
    auto feed = Feed(chart, "ES", Timeframes::M1, 1);
    // The false result also means nothing was queued: the counts below would otherwise include
    // this request.
    EXPECT_FALSE(feed->ReloadHistory(Side(chart, Timeframes::H1, 3)));  // not started
    RunOnPool(feed->StartAsync());
    ASSERT_TRUE(Eventually([&] { return chart.Read([](const Chart& c) { return c.Histories.size(); }) == 1u; }));

    // Waits for the initial M1 load before asking, so that replays[0] is M1 and the two H1 passes
    // follow at 1 and 2. The quick pass is 9 days here as it is for a 90-day span, so it does not
    // scale with the span.
    ASSERT_TRUE(feed->ReloadHistory(Side(chart, Timeframes::H1, 30)));
    ASSERT_TRUE(Eventually([&] { return chart.Read([](const Chart& c) { return c.Histories.size(); }) == 3u; }));
    EXPECT_EQ(chart.Read([](const Chart& c) { return c.Histories.back().first; }), "H1");
    const auto replays = Replays(loopback.Gateway.Received(History, 202));
    ASSERT_EQ(replays.size(), 3u);
    // H1 over 30 days: the quick pass of 9 days, then the whole span.
    EXPECT_EQ(replays[1]->bar_type_period(), 60);
    EXPECT_EQ(replays[1]->start_index(), static_cast<int>(Now) - 9 * 86400);
    EXPECT_EQ(replays[2]->bar_type_period(), 60);
    EXPECT_EQ(replays[2]->start_index(), static_cast<int>(Now) - 30 * 86400);

    RunOnPool(feed->DisposeAsync());
    // After disposal the call is refused again, and the request count stays at 3.
    EXPECT_FALSE(feed->ReloadHistory(Side(chart, Timeframes::H1, 3)));
    EXPECT_EQ(loopback.Gateway.Received(History, 202).size(), 3u);
}

TEST_F(RithmicMarketDataTest, NoDataIsSuccessAndAnErrorSkipsOnlyThatTimeframesSecondPass) {
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        // Only requests with a 60-minute period get bars; M1 gets an empty list, which the gateway
        // reports as no data.
        s.Bars = [](const rti::RequestTimeBarReplay& request) {
            return request.bar_type_period() == 60 ? FakeRithmicGateway::MakeBars(2, request.start_index() + 3600, 3600, 4500)
                                                   : std::vector<rti::ResponseTimeBarReplay>{};
        };
    });
    Chart chart;
    auto feed = Feed(chart, "ES", Timeframes::M1, 3, {Side(chart, Timeframes::H1, 20)});
    RunOnPool(feed->StartAsync());
    // Both deliveries are H1's: an empty reply does not call the history callback, but it does not
    // stop the second M1 pass or the next timeframe either.
    ASSERT_TRUE(Eventually([&] { return chart.Read([](const Chart& c) { return c.Histories.size(); }) == 2u; }));
    EXPECT_EQ(loopback.Gateway.Received(History, 202).size(), 4u);  // "7" for both M1 passes, then H1's two
    EXPECT_TRUE(chart.Read([](const Chart& c) { return c.Failures.empty(); }));

    // From here on replays fail, and the second chart uses the same gateway, so its requests add
    // to the earlier four: 4 + 2 = 6. With the second passes still running it would be 8.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Errors[202] = {"3", "sin permiso"}; });
    Chart failing;
    auto other = Feed(failing, "ES", Timeframes::M1, 3, {Side(failing, Timeframes::H1, 20)});
    RunOnPool(other->StartAsync());
    ASSERT_TRUE(Eventually([&] { return failing.Read([](const Chart& c) { return c.Failures.size(); }) == 2u; }));
    EXPECT_EQ(failing.Read([](const Chart& c) { return c.Failures; }),
              (std::vector<std::string>{"Histórico M1 no disponible: Rithmic devolvio un error: 3 | sin permiso",
                                        "Histórico H1 no disponible: Rithmic devolvio un error: 3 | sin permiso"}));
    EXPECT_TRUE(log.Contains("Histórico M1 de Rithmic no disponible: Rithmic devolvio un error: 3 | sin permiso"));
    EXPECT_EQ(loopback.Gateway.Received(History, 202).size(), 6u);  // one pass each
}

TEST_F(RithmicMarketDataTest, TheCacheSparesWhatItHoldsAndTakesWhatWasFetched) {
    const Timeframe& m1 = Timeframes::M1;
    auto cache = std::make_shared<MemoryCache>();
    // Coverage reaches back further than the one-day window, so the cache counts as complete at
    // the start and only recent bars need fetching.
    cache->Covered = Now - 10 * 86400;
    // Five candles opening from Now - 600 to Now - 360. Volume 1 marks them as cached, since the
    // gateway's bars have volume 100.
    for (int i = 0; i < 5; ++i) {
        FootprintCandle candle(Now - 600 + i * 60, 1, 1, 1, 1, 0.25);
        candle.SetBarVolume(1);
        cache->Candles.push_back(candle);
    }
    // The gateway returns the cached minutes from the start asked, changed, and one new one.
    loopback.Gateway.Edit([](FakeRithmicGateway::Script& s) {
        s.Bars = [](const rti::RequestTimeBarReplay& request) {
            return FakeRithmicGateway::MakeBars(4, request.start_index() + 60, 60, 4500);
        };
    });
    Chart chart;
    auto feed = Feed(chart, "ES", m1, 1, {}, cache);
    RunOnPool(feed->StartAsync());
    ASSERT_TRUE(Eventually([&] { return chart.Read([](const Chart& c) { return c.Histories.size(); }) == 1u; }));

    const auto replay = Replays(loopback.Gateway.Received(History, 202)).front();
    // The request starts two candles before the newest cached one, so the latest minutes are
    // fetched again: Now - 360 - 120 = Now - 480.
    EXPECT_EQ(replay->start_index(), static_cast<int>(Now - 600 + 4 * 60 - 2 * 60));
    const auto candles = chart.Read([](const Chart& c) { return c.Histories.front().second; });
    // Cached candles open at Now - 600 to Now - 360 and fetched ones at Now - 480 to Now - 300.
    // Three minutes overlap, so 5 + 4 - 3 = 6.
    ASSERT_EQ(candles.size(), 6u);
    EXPECT_EQ(candles[1].BarVolume(), 1);    // cached, not asked again
    EXPECT_EQ(candles[2].BarVolume(), 100);  // fetched over the cached one of the same minute
    EXPECT_EQ(candles[5].OpenTime(), Now - 300);
    std::lock_guard lock(cache->Mutex);
    ASSERT_EQ(cache->Stored.size(), 1u);
    // Only the four fetched candles are stored, not the merged six. Coverage is given from the
    // start of the one-day window, not from the older start the cache already claims.
    EXPECT_EQ(cache->Stored.front(), std::make_tuple(std::string("ES/ESZ5/M1"), std::size_t{4}, Now - 86400));
}

TEST_F(RithmicMarketDataTest, AShortReplyIsCoveredOnlyFromItsFirstBarSoTheRestIsAskedAgain) {
    const Timeframe& m1 = Timeframes::M1;
    const double windowStart = Now - 86400;
    // The gateway has the last two minutes, and in the complete case the minute at the window start.
    const struct {
        const char* Name;
        bool FromWindowStart;
        double CoveredFrom;  // recorded after the first load
        double SecondStart;  // where the next chart's request starts
    } cases[] = {
        {"respuesta completa", true, windowStart, Now - 60 - 2 * 60},
        {"respuesta corta", false, Now - 120, windowStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        vc::test::TempFolder folder;
        // Each case has its own database, so coverage recorded by one cannot shorten the requests
        // of the next. The gateway is shared, which is why its requests are counted from before.
        auto cache = std::make_shared<vc::storage::HistoryCache>(folder / "history.sqlite");
        loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
            s.Bars = [whole = c.FromWindowStart, windowStart](const rti::RequestTimeBarReplay&) {
                auto bars = FakeRithmicGateway::MakeBars(2, static_cast<int>(Now) - 60, 60, 4500);
                // Inserted at the front to keep the bars in ascending order. The large hole after
                // it does not matter: a bar at the window start is enough for the whole window to
                // count as covered.
                if (whole) bars.insert(bars.begin(), FakeRithmicGateway::MakeBars(1, static_cast<int>(windowStart) + 60, 60, 4500)[0]);
                return bars;
            };
        });
        const std::size_t before = loopback.Gateway.Received(History, 202).size();
        Chart chart, again;
        RunOnPool(Feed(chart, "ES", m1, 1, {}, cache)->StartAsync());
        ASSERT_TRUE(Eventually([&] { return chart.Read([](const Chart& x) { return x.Histories.size(); }) == 1u; }));
        // Read as soon as the candles arrive, so this holds only if the feed writes the cache
        // before it calls the chart.
        EXPECT_EQ(cache->CoveredFrom("ES", "ESZ5", "M1"), c.CoveredFrom);
        RunOnPool(Feed(again, "ES", m1, 1, {}, cache)->StartAsync());
        ASSERT_TRUE(Eventually([&] { return again.Read([](const Chart& x) { return x.Histories.size(); }) == 1u; }));
        const auto replays = Replays(loopback.Gateway.Received(History, 202));
        ASSERT_EQ(replays.size(), before + 2);
        EXPECT_EQ(replays.back()->start_index(), static_cast<int>(c.SecondStart));
    }
}

// Unlike a gateway error, which skips one timeframe, an exception from the chart's callback ends
// the whole load. It must be reported and logged rather than escape.
TEST_F(RithmicMarketDataTest, AFailureOtherThanTheGatewaysIsReportedAndEndsTheLoading) {
    BarsForEveryRequest();
    Chart chart;
    // The chart's own timeframe cannot take its candles.
    auto broken = hub->CreateMarketData([&] {
        RithmicMarketData::Inputs in;
        in.Instrument = Instruments::Get("ES");
        in.OnTrade = [](const Tick&) {};
        in.OnQuote = [](double, double) {};
        in.Timeframe = Timeframes::M1;
        in.HistoryDays = 3;
        // Thrown on the quick pass, the first time candles are delivered.
        in.OnHistory = [](std::vector<FootprintCandle>) { throw std::runtime_error("el gráfico se cerró"); };
        in.SideHistories = {Side(chart, Timeframes::H1, 20)};
        return in;
    }());
    feeds.push_back(broken);
    broken->Failed.connect([&chart](const std::string& text) {
        std::lock_guard lock(chart.Mutex);
        chart.Failures.push_back(text);
    });
    RunOnPool(broken->StartAsync());
    ASSERT_TRUE(Eventually([&] { return !chart.Read([](const Chart& c) { return c.Failures.empty(); }); }));
    EXPECT_EQ(chart.Read([](const Chart& c) { return c.Failures; }),
              std::vector<std::string>{"Histórico M1 no disponible: el gráfico se cerró"});
    EXPECT_TRUE(log.Contains("Histórico M1 de Rithmic no disponible: el gráfico se cerró"));
    // Just the quick M1 pass was requested: neither the full pass nor the H1 side follows.
    EXPECT_EQ(loopback.Gateway.Received(History, 202).size(), 1u);
}

TEST_F(RithmicMarketDataTest, DisposingDuringALoadStopsItSilently) {
    // The gateway receives replays but does not answer, so the load stays pending until the feed
    // is disposed.
    loopback.Gateway.Edit([](auto& s) { s.Silent = {202}; });
    Chart chart;
    auto feed = Feed(chart, "ES", Timeframes::M1, 3);
    RunOnPool(feed->StartAsync());
    // Waiting for the request makes sure disposal interrupts a running load and not one that has
    // yet to begin.
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.Received(History, 202).size() == 1; }));
    RunOnPool(feed->DisposeAsync());
    // A callback that must not come can't be waited for, so this leaves a short time for a late
    // failure or second pass to show itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(chart.Read([](const Chart& c) { return c.Failures.empty() && c.Histories.empty(); }));
    EXPECT_EQ(loopback.Gateway.Received(History, 202).size(), 1u);
}

TEST_F(RithmicMarketDataTest, AFeedWithoutABookSubscribesItselfAgainAfterAReconnection) {
    Chart chart;
    RithmicMarketData::Inputs inputs;
    // Created directly from the hub's plants and not through hub->CreateMarketData, so no
    // subscription book is set and the feed has to manage its own subscription.
    inputs.TickerPlant = hub->TickerPlant();
    inputs.HistoryPlant = hub->HistoryPlant();
    inputs.Instrument = Instruments::Get("NQ");
    inputs.OnTrade = [&chart](const Tick& tick) {
        std::lock_guard lock(chart.Mutex);
        chart.Ticks.push_back(tick);
    };
    inputs.OnQuote = [](double, double) {};
    auto feed = RithmicMarketData::Create(std::move(inputs));
    feeds.push_back(feed);
    RunOnPool(feed->StartAsync());
    // Dropping the session loses the subscription on the gateway. The feed must repeat the same
    // request by itself, with no release in between.
    loopback.Gateway.DropSessions(Ticker);
    ASSERT_TRUE(Eventually([&] { return Subscriptions(loopback.Gateway).size() == 2; }));
    EXPECT_EQ(Subscriptions(loopback.Gateway), (std::vector<std::string>{"+NQZ5@CME/3", "+NQZ5@CME/3"}));
    // The trade is sent only once the plant reports its login, so it goes to the new session.
    ASSERT_TRUE(Eventually([&] { return hub->TickerPlant()->IsLoggedIn(); }));
    loopback.Gateway.Send(Ticker, Trade("NQZ5", 20000, 1));
    EXPECT_TRUE(Eventually([&] { return chart.Read([](const Chart& c) { return c.Ticks.size(); }) == 1; }));
    RunOnPool(feed->DisposeAsync());
    EXPECT_FALSE(hub->TickerPlant()->LoggedIn());
    // With no other holder to consider, disposal sends a request of its own, the third after the
    // two subscriptions.
    EXPECT_TRUE(Eventually([&] { return Subscriptions(loopback.Gateway).size() == 3; }));
}

}  // namespace

}  // namespace rithmic_market_data_test
