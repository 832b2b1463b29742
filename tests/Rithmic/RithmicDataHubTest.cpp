// The market-data hub of one connection over the loopback fake gateway: opening both plants,
// correcting the system name, the texts of dropped connections, and renewing every held
// subscription after the ticker plant logs in again.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Common/Errors.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Rithmic/RithmicDataHub.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_login.pb.h"
#include "Rithmic/Rti/request_market_data_update.pb.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RunOnPool.h"

namespace rithmic_data_hub_test {

using vc::core::common::InvalidOperationError;
using vc::core::market::Instruments;
using vc::core::market::Tick;
using vc::rithmic::RithmicDataHub;
using vc::rithmic::RithmicException;
using vc::rithmic::RithmicMarketData;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;

namespace {

// Runs the hub through opening, lost connections, refused logins and disposal against a gateway
// inside the test process. NewHub creates the hub and routes its connection messages into one
// event list, where a test can also note what the gateway receives, so the order of both can be
// compared. Work on the hub goes through RunOnPool, and effects that arrive later are awaited with
// Eventually. These constants tell the gateway which plant's sessions are meant.
constexpr int Ticker = 1;
constexpr int History = 3;

// The hub's message handler captures the fixture and writes to events under mutex. Both are
// declared last and so are destroyed before the hub and the gateway, which is why TearDown must
// shut the hub down while they still exist.
class RithmicDataHubTest : public ::testing::Test {
protected:
    // Replaces the fixture's hub, and TearDown disposes only the latest one. The handler is
    // connected before the hub is returned, so messages sent while it opens are recorded as well.
    std::shared_ptr<RithmicDataHub> NewHub(std::string system = "Rithmic Test") {
        hub = std::make_shared<RithmicDataHub>("Demo", loopback.Credentials(std::move(system)), loopback.Chooser(),
                                               LoopbackRithmic::ShortTiming());
        hub->ConnectionMessage.connect([this](const std::string& text) { Note(text); });
        return hub;
    }

    void Note(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    // Returns a copy, so a test can compare the list without holding the lock while callbacks go
    // on adding to it.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex);
        return events;
    }

    void TearDown() override {
        // Feeds go first because they were created by the hub and use its connection.
        for (const auto& feed : feeds) RunOnPool(feed->DisposeAsync());
        if (hub) RunOnPool(hub->DisposeAsync());
    }

    vc::test::CapturedLog log;
    LoopbackRithmic loopback;
    std::shared_ptr<RithmicDataHub> hub;
    std::vector<std::shared_ptr<RithmicMarketData>> feeds;
    mutable std::mutex mutex;
    std::vector<std::string> events;
};

TEST_F(RithmicDataHubTest, ReconnectRenewsEverySubscription) {
    NewHub();
    RunOnPool(hub->OpenAsync());
    loopback.Gateway.OnReceived([this](int infra, const FakeRithmicGateway::MessagePtr& message) {
        // The template number is checked before the cast, since the static_cast itself does not
        // verify the message type.
        if (infra == Ticker && vc::rithmic::RithmicFields::TemplateId(*message) == 100)
            Note("suscribe " + static_cast<const rti::RequestMarketDataUpdate&>(*message).symbol());
    });

    // Three charts on two contracts.
    std::mutex ticksMutex;
    std::map<int, std::vector<double>> ticks;
    const char* symbols[] = {"ES", "ES", "NQ"};
    for (int chart = 0; chart < 3; ++chart) {
        RithmicMarketData::Inputs inputs;
        inputs.Instrument = Instruments::Get(symbols[chart]);
        // The chart number is captured by value because the loop changes it; by reference, trades
        // would be filed under the wrong chart.
        inputs.OnTrade = [&, chart](const Tick& tick) {
            std::lock_guard lock(ticksMutex);
            ticks[chart].push_back(tick.Price);
        };
        inputs.OnQuote = [](double, double) {};
        // The second ES chart uses another timeframe, so the two charts share the contract but not
        // their candles.
        inputs.Timeframe = chart == 1 ? vc::core::market::Timeframes::M5 : vc::core::market::Timeframes::M1;
        feeds.push_back(hub->CreateMarketData(std::move(inputs)));
        RunOnPool(feeds.back()->StartAsync());
    }
    // Three charts give two requests: the second ES chart joins the subscription that the first
    // one opened.
    EXPECT_EQ(Events(), (std::vector<std::string>{"suscribe ESZ5", "suscribe NQZ5"}));

    loopback.Gateway.DropSessions(Ticker);
    // Six events are the two first subscriptions, the warning, the two renewals and the
    // reconnection message.
    ASSERT_TRUE(Eventually([&] { return Events().size() == 6; })) << ::testing::PrintToString(Events());
    const std::vector<std::string> all = Events();
    const std::vector<std::string> after(all.begin() + 2, all.end());
    EXPECT_EQ(after.front(), "Aviso datos Demo: conexión perdida, reintentando…");
    EXPECT_EQ(after.back(), "Datos Demo reconectados");
    // The renewals lie between the warning and the final message, so the hub reports the
    // reconnection only after it has asked for every contract again.
    EXPECT_EQ(std::vector<std::string>(after.begin() + 1, after.end() - 1),
              (std::vector<std::string>{"suscribe ESZ5", "suscribe NQZ5"}));

    // One trade for each contract shows that the renewed subscriptions still lead to the charts:
    // the ES trade must reach charts 0 and 1, and the NQ trade chart 2 alone.
    loopback.Gateway.Send(Ticker, [] {
        rti::LastTrade trade;
        trade.set_template_id(150);
        trade.set_symbol("ESZ5");
        trade.set_trade_price(4510.5);
        trade.set_trade_size(1);
        return trade;
    }());
    loopback.Gateway.Send(Ticker, [] {
        rti::LastTrade trade;
        trade.set_template_id(150);
        trade.set_symbol("NQZ5");
        trade.set_trade_price(21000);
        trade.set_trade_size(1);
        return trade;
    }());
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(ticksMutex);
        return ticks[0].size() == 1 && ticks[1].size() == 1 && ticks[2].size() == 1;
    }));
    std::lock_guard lock(ticksMutex);
    EXPECT_EQ(ticks[0], std::vector<double>{4510.5});
    EXPECT_EQ(ticks[1], std::vector<double>{4510.5});
    EXPECT_EQ(ticks[2], std::vector<double>{21000});
}

TEST_F(RithmicDataHubTest, ASystemNameDifferingOnlyInCaseIsCorrectedOnceAndKept) {
    // The outer spaces are dropped as well as the case corrected; the log line below quotes the
    // name already trimmed.
    NewHub("  rithmic TEST ");
    RunOnPool(hub->OpenAsync());
    EXPECT_EQ(hub->SystemName(), "Rithmic Test");
    EXPECT_TRUE(log.Contains("Sistema 'rithmic TEST' corregido a 'Rithmic Test'"));
    EXPECT_EQ(loopback.Gateway.Logins(Ticker), 1);
    EXPECT_EQ(loopback.Gateway.Logins(History), 1);

    RunOnPool(hub->DisposeAsync());
    RunOnPool(hub->OpenAsync());  // the corrected name straight away
    const auto logins = loopback.Gateway.Received(Ticker, 10);
    EXPECT_EQ(static_cast<const rti::RequestLogin&>(*logins.back()).system_name(), "Rithmic Test");
    // Three login requests in all: the refused name, the corrected one, and a single one for the
    // second opening. Forgetting the correction on disposal would add a fourth.
    EXPECT_EQ(logins.size(), 3u);
}

TEST_F(RithmicDataHubTest, RefusedLoginsThatCannotBeCorrectedDisposeThePlants) {
    // The letters differ here, not just the case, so the hub must not choose a system by itself;
    // it fails and offers the server's names in the error.
    NewHub("Ritmic Tset");
    try {
        RunOnPool(hub->OpenAsync());
        ADD_FAILURE();
    } catch (const InvalidOperationError& e) {
        EXPECT_EQ(std::string(e.what()), "El sistema «Ritmic Tset» no existe en este servidor. ¿Quizá Rithmic Test, Rithmic 01?");
    }
    EXPECT_FALSE(hub->TickerPlant());
    // The gateway notices a closed session somewhat later than the hub lets go of it, hence the
    // wait.
    EXPECT_TRUE(Eventually([&] { return loopback.Gateway.OpenSessions(Ticker) == 0; }));

    // Now only the history login is refused. The ticker plant must be given up too, so that a
    // failed opening never leaves the hub half connected.
    loopback.Gateway.Edit([](auto& s) { s.Logins[History] = FakeRithmicGateway::Login::Error; });
    NewHub();
    EXPECT_THROW(RunOnPool(hub->OpenAsync()), RithmicException);
    EXPECT_FALSE(hub->TickerPlant() || hub->HistoryPlant());
    EXPECT_TRUE(Eventually([&] { return loopback.Gateway.OpenSessions(Ticker) + loopback.Gateway.OpenSessions(History) == 0; }));
}

TEST_F(RithmicDataHubTest, FeedsAndLookupsNeedAnOpenHub) {
    NewHub();
    // Used both before opening and after disposal, because a disposed hub must refuse new feeds
    // just as an unopened one does.
    const auto create = [&] {
        RithmicMarketData::Inputs inputs;
        inputs.Instrument = Instruments::Get("ES");
        return hub->CreateMarketData(std::move(inputs));
    };
    try {
        create();
        ADD_FAILURE();
    } catch (const InvalidOperationError& e) {
        EXPECT_EQ(std::string(e.what()), "Los datos de Rithmic (Demo) no están conectados");
    }
    EXPECT_THROW(RunOnPool(hub->ResolveFrontMonthAsync(Instruments::Get("ES"))), InvalidOperationError);
    RunOnPool(hub->OpenAsync());
    EXPECT_EQ(RunOnPool(hub->ResolveFrontMonthAsync(Instruments::Get("ES"))), "ESZ5");
    RunOnPool(hub->DisposeAsync());
    EXPECT_THROW(create(), InvalidOperationError);
}

TEST_F(RithmicDataHubTest, AHistoryDropWarnsAndItsReloginSaysNothingAndDisposalIsSilent) {
    NewHub();
    RunOnPool(hub->OpenAsync());
    loopback.Gateway.DropSessions(History);
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.Logins(History) == 2; }));
    // The gateway can count the second login before the hub has handled its reply, so the hub's
    // own state is awaited separately.
    ASSERT_TRUE(Eventually([&] { return hub->HistoryPlant()->IsLoggedIn(); }));
    // Unlike the ticker plant, the history plant returns without a reconnection message, so the
    // warning stays the only event.
    EXPECT_EQ(Events(), std::vector<std::string>{"Aviso datos Demo: conexión perdida, reintentando…"});

    RunOnPool(hub->DisposeAsync());
    loopback.Gateway.DropSessions(Ticker);
    // Still the one earlier warning: neither the disposal nor the sessions dropped after it add a
    // message.
    EXPECT_EQ(Events().size(), 1u);
}

}  // namespace

}  // namespace rithmic_data_hub_test
