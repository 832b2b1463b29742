// The Rithmic feed driver of a chart window against the program's Rithmic connection and the
// loopback fake gateway: waiting texts, one feed per hub, live trades posted and recorded, a
// failing binding, and replaced bindings that fail late.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "App/Connections/RithmicConnection.h"
#include "App/Feeds/RecordingWatch.h"
#include "App/Feeds/RithmicFeedDriver.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Rithmic/RithmicDataHub.h"
#include "Rithmic/RithmicMarketData.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Storage/TickStore.h"
#include "Support/CapturedLog.h"
#include "Support/DiskRefusingWrites.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RecordingInput.h"
#include "Support/RunOnPool.h"
#include "Support/TempFolder.h"

namespace rithmic_feed_driver_test {

using namespace std::chrono_literals;
using vc::app::connections::RithmicConnection;
using vc::app::feeds::RithmicFeedDriver;
using vc::core::market::Instruments;
using vc::core::market::Timeframes;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;

namespace {

// These numbers pick a plant of the fake gateway: trades are sent through Ticker's, and History's
// login is the one a test makes fail.
constexpr int Ticker = 1;
constexpr int History = 3;

// Each trade carries the same second, 1,700,000,000, and size 2, so only the price tells them
// apart. The store is therefore read from 1,699,999,999 to 1,700,000,001, which brackets that
// second.
rti::LastTrade Trade(double price) {
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_trade_price(price);
    trade.set_trade_size(2);
    trade.set_ssboe(1'700'000'000);
    return trade;
}

// Member order matters: the connection is built from the loopback, so the loopback comes before it
// and outlives it, and the driver comes after the connection and input it is made with.
class RithmicFeedDriverTest : public ::testing::Test {
protected:
    RithmicFeedDriverTest() : connection({loopback.Chooser(), LoopbackRithmic::ShortTiming()}) {}
    // The driver must go first. Its status handler uses the mutex and the list, which are declared
    // after it and would otherwise be destroyed before it. The connection is then shut down and
    // waited for while the gateway still exists.
    ~RithmicFeedDriverTest() override {
        driver.reset();
        RunOnPool(connection.DisposeAsync());
    }

    // The handler is connected before a test can call Start, so the very first status is caught.
    // It locks because a status may arrive while the test thread is polling the list.
    void MakeDriver(std::shared_ptr<vc::storage::TickStore> store = nullptr) {
        driver = std::make_unique<RithmicFeedDriver>(connection, input, std::move(store), nullptr);
        driver->StatusChanged.connect([this](const std::string& text) {
            std::lock_guard lock(mutex);
            statuses.push_back(text);
        });
    }
    // Hands out a copy made under the lock, so callers can walk it while further statuses arrive.
    std::vector<std::string> Statuses() const {
        std::lock_guard lock(mutex);
        return statuses;
    }
    // Searches the whole history rather than the latest text, so a status soon replaced by another
    // still counts.
    bool Saw(const std::string& text) const {
        const auto all = Statuses();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    void Connect() {
        ASSERT_EQ(RunOnPool(connection.ConnectAsync(loopback.Profile())),
                  std::nullopt);
    }

    vc::test::CapturedLog log;
    LoopbackRithmic loopback;
    RithmicConnection connection;
    vc::test::RecordingInput input;
    std::unique_ptr<RithmicFeedDriver> driver;
    mutable std::mutex mutex;
    std::vector<std::string> statuses;
};

TEST_F(RithmicFeedDriverTest, WaitsBindsOncePerHubAndLetsGoOnDisconnect) {
    MakeDriver();
    driver->Start(Instruments::Get("ES"), Timeframes::M5, 0);
    // Replaces the first Start before any connection exists. The feed made later must have M1's
    // default number of history days, not the 3,651 asked for here.
    driver->Start(Instruments::Get("ES"), Timeframes::M1, 3651);
    // Two Starts must leave one subscription, or each change of the connection would be handled
    // twice.
    EXPECT_EQ(connection.Changed.num_slots(), 1u);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{std::string(RithmicFeedDriver::WaitingText),
                                                    std::string(RithmicFeedDriver::WaitingText)}));
    EXPECT_EQ(input.Calls(), (std::vector<std::string>{"reset M5", "reset M1"}));

    Connect();
    ASSERT_TRUE(Eventually([&] { return Saw("Rithmic · ESZ5"); }));
    EXPECT_TRUE(Saw(std::string(RithmicFeedDriver::ResolvingText)));
    EXPECT_EQ(driver->LiveFeed()->HistoryDays(), Timeframes::M1.DefaultHistoryDays);
    connection.AddMessage("otro cambio");  // the same hub: nothing new
    loopback.Gateway.Send(Ticker, Trade(4500.25));
    ASSERT_TRUE(Eventually([&] { return input.Ticks().size() == 1; }));
    EXPECT_EQ(input.Ticks().front().Price, 4500.25);
    // One such message after two Starts and an extra change of the connection shows that the feed
    // was bound once.
    EXPECT_EQ(loopback.Gateway.Received(Ticker, 100).size(), 1u);

    const auto feed = driver->LiveFeed();
    RunOnPool(connection.DisconnectAsync());
    EXPECT_EQ(Statuses().back(), RithmicFeedDriver::WaitingText);
    EXPECT_FALSE(driver->LiveFeed());
    loopback.Gateway.Send(Ticker, Trade(4501));
    // That nothing arrives cannot be polled for, so a trade sent after the disconnection gets 50
    // ms to show up wrongly.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(input.Ticks().size(), 1u);

    // The second Stop must be harmless, and the subscription must be gone afterwards.
    driver->Stop();
    driver->Stop();
    EXPECT_EQ(connection.Changed.num_slots(), 0u);
}

TEST_F(RithmicFeedDriverTest, ConnectedWithoutMarketDataSaysSo) {
    // Set before Connect, because the login happens there. Connect still has to succeed with this
    // one plant refused.
    loopback.Gateway.Edit([](auto& s) { s.Logins[History] = FakeRithmicGateway::Login::Error; });
    MakeDriver();
    Connect();
    driver->Start(Instruments::Get("ES"), Timeframes::M5, 10);
    EXPECT_EQ(Statuses(), std::vector<std::string>{std::string(RithmicFeedDriver::NoMarketDataText)});
}

TEST_F(RithmicFeedDriverTest, LiveTradesArePostedAndRecorded) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    MakeDriver(store);
    Connect();
    driver->Start(Instruments::Get("ES"), Timeframes::M5, 10);
    ASSERT_TRUE(Eventually([&] { return Saw("Rithmic · ESZ5"); }));
    for (double price : {4500.0, 4500.25, 4500.5}) loopback.Gateway.Send(Ticker, Trade(price));
    // All three trades must have come through before Stop, or a late one would be missing from the
    // store.
    ASSERT_TRUE(Eventually([&] { return input.Ticks().size() == 3; }));
    driver->Stop();  // the recorder writes what is queued
    const auto recorded = store->Load("ES", 1'699'999'999, 1'700'000'001);
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded.back().Price, 4500.5);
}

TEST_F(RithmicFeedDriverTest, TradesThatCannotBeRecordedAreToldAndSoIsTheirRecordingAgain) {
    vc::test::TempFolder folder;
    auto store = std::make_shared<vc::storage::TickStore>(folder / "ticks.sqlite");
    MakeDriver(store);
    std::vector<std::string> changes;
    driver->Recording().Changed.connect([&](const std::string& symbol, const std::string& problem) {
        std::lock_guard lock(mutex);
        changes.push_back(symbol + ": " + problem);
    });
    // Copies under the same mutex the handler takes, as the polling below runs while changes may
    // be added.
    const auto changed = [&] {
        std::lock_guard lock(mutex);
        return changes;
    };
    // Counts what the store itself returns, so a trade counts once it is written and not when it
    // reaches the chart.
    const auto recorded = [&] { return store->Load("ES", 1'699'999'999, 1'700'000'001).size(); };
    Connect();
    driver->Start(Instruments::Get("ES"), Timeframes::M5, 10);
    ASSERT_TRUE(Eventually([&] { return Saw("Rithmic · ESZ5"); }));
    loopback.Gateway.Send(Ticker, Trade(4500));
    ASSERT_TRUE(Eventually([&] { return recorded() == 1; }));
    {
        // Writes are refused only while this object lives; the end of the block lets them through
        // again.
        vc::test::DiskRefusingWrites full;
        loopback.Gateway.Send(Ticker, Trade(4500.25));
        ASSERT_TRUE(Eventually([&] { return !changed().empty(); }));
    }
    EXPECT_TRUE(changed()[0].starts_with("ES: el disco")) << changed()[0];
    loopback.Gateway.Send(Ticker, Trade(4500.5));
    // One trade was stored before the block, so a count of 3 needs both 4500.25, refused at first,
    // and 4500.5. The refused trade must have been kept and written later.
    ASSERT_TRUE(Eventually([&] { return recorded() == 3; }));
    // Two changes in all: the failure, then the recovery, which is told as an empty problem and so
    // reads "ES: " with nothing after it.
    EXPECT_TRUE(Eventually([&] { return changed().size() == 2; }));
    EXPECT_EQ(changed().back(), "ES: ");
    driver->Stop();
}

TEST_F(RithmicFeedDriverTest, ABindingThatCannotBeMadeIsShownAndNeverThrown) {
    MakeDriver();
    Connect();
    RunOnPool(connection.DataHub()->DisposeAsync());  // the hub offered has lost its plants
    EXPECT_NO_THROW(driver->Start(Instruments::Get("ES"), Timeframes::M5, 10));
    EXPECT_EQ(Statuses(), std::vector<std::string>{"Rithmic: Los datos de Rithmic (Demo) no están conectados"});
    EXPECT_TRUE(log.Contains("No se pudieron pedir a Rithmic los datos de ES"));
    // A further change of the connection finds the driver with its failed binding, and must not
    // throw either.
    EXPECT_NO_THROW(connection.AddMessage("cambio"));
}

TEST_F(RithmicFeedDriverTest, AStartThatFailsAfterItsBindingWasReplacedSaysNothing) {
    auto timing = LoopbackRithmic::ShortTiming();
    // Short enough for the test to outwait the lookup's time-out. The timing is fixed when a
    // connection is made, hence one of its own here.
    timing.RequestTimeout = 300ms;
    RithmicConnection slow({loopback.Chooser(), timing});
    ASSERT_EQ(RunOnPool(slow.ConnectAsync(loopback.Profile())), std::nullopt);
    RithmicFeedDriver replaced(slow, input, nullptr, nullptr);
    std::mutex textsMutex;
    std::vector<std::string> texts;
    replaced.StatusChanged.connect([&](const std::string& text) {
        std::lock_guard lock(textsMutex);
        texts.push_back(text);
    });

    // Requests numbered 113 now go unanswered, which leaves the first Start's lookup hanging until
    // it times out. Answers are restored before the second Start so that its binding can succeed.
    loopback.Gateway.Edit([](auto& s) { s.Silent = {113}; });
    replaced.Start(Instruments::Get("ES"), Timeframes::M5, 10);  // its lookup times out
    loopback.Gateway.Edit([](auto& s) { s.Silent.clear(); });
    replaced.Start(Instruments::Get("ES"), Timeframes::M5, 10);
    std::this_thread::sleep_for(2 * timing.RequestTimeout);  // past the first lookup's time-out
    EXPECT_FALSE(log.Contains("No se pudieron pedir a Rithmic los datos de ES"));
    std::lock_guard lock(textsMutex);
    // "Rithmic: " begins a failure text, while "Rithmic · " begins the text of a bound contract,
    // so only failures are caught here.
    for (const std::string& text : texts) EXPECT_FALSE(text.starts_with("Rithmic: ")) << text;
    // Proves that the second binding came through, so the missing failure text does not merely
    // mean that nothing happened.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Rithmic · ESZ5"), texts.end());
    replaced.Stop();
    RunOnPool(slow.DisposeAsync());
}

}  // namespace

}  // namespace rithmic_feed_driver_test
