// A plant connection against the loopback fake gateway over TLS: the login it sends, the first
// and the periodic heartbeats, refused and silent logins, forced logouts, frames that do not
// decode, a dropped connection and its reconnection, and disconnecting (also while reconnecting).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Common/WorkerPool.h"
#include "Rithmic/RithmicException.h"
#include "Rithmic/RithmicFailures.h"
#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicFraming.h"
#include "Rithmic/RithmicPlant.h"
#include "Rithmic/Rti/best_bid_offer.pb.h"
#include "Rithmic/Rti/exchange_order_notification.pb.h"
#include "Rithmic/Rti/instrument_pnl_position_update.pb.h"
#include "Rithmic/Rti/last_trade.pb.h"
#include "Rithmic/Rti/request_login.pb.h"
#include "Rithmic/Rti/request_login_info.pb.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/RunOnPool.h"

namespace rithmic_plant_test {

using namespace std::chrono_literals;
using vc::core::common::OperationCanceledError;
using vc::rithmic::RithmicException;
using vc::rithmic::RithmicFailures;
using vc::rithmic::RithmicFields;
using vc::rithmic::RithmicFraming;
using vc::rithmic::RithmicPlant;
using vc::rithmic::RithmicTiming;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;

namespace {

// The tests drive a plant against a scripted gateway and then check what reached the gateway, the
// log and the plant's signals. The test thread edits the script, runs a plant coroutine to its end
// with RunOnPool, and polls with Eventually for effects that arrive later. Handlers and hooks
// share counters with that polling thread, so those are atomics or sit behind a mutex. The gateway
// belongs to the fixture, so its script and the messages it has received carry over from one plant
// to the next within a test, which is why tests that loop over cases reset the script or take a
// baseline count.
constexpr int Ticker = 1;

class RithmicPlantTest : public ::testing::Test {
protected:
    // Every plant is also kept in the fixture's list, so that TearDown disposes it even when an
    // assertion ends the test early. The default timing keeps reconnection waits short; a test
    // that depends on one particular delay passes its own copy with that field changed.
    std::shared_ptr<RithmicPlant> NewPlant(RithmicTiming timing = LoopbackRithmic::ShortTiming(),
                                           std::string system = "Rithmic Test") {
        auto plant = RithmicPlant::Create(Ticker, loopback.Credentials(std::move(system)), loopback.Factory(), timing);
        plants.push_back(plant);
        return plant;
    }

    // Template ids in the order the gateway holds the messages, over all the Ticker sessions of
    // the test and not just the latest plant's.
    std::vector<int> ReceivedTemplates() const {
        std::vector<int> ids;
        for (const auto& message : loopback.Gateway.Received(Ticker)) ids.push_back(RithmicFields::TemplateId(*message));
        return ids;
    }

    // Runs before the fixture's members are destroyed, so the gateway and the log capture still
    // exist while the plants shut down. A test may have disposed its plant already, so
    // DisposeAsync has to accept a second call.
    void TearDown() override {
        for (const auto& plant : plants) RunOnPool(plant->DisposeAsync());
    }

    // Members are destroyed in reverse order: the plants' list first, then the gateway, and the
    // log capture last. Keep the log declared first so that it outlives whatever the others do
    // while they go away.
    vc::test::CapturedLog log;
    LoopbackRithmic loopback;
    std::vector<std::shared_ptr<RithmicPlant>> plants;
};

// The price doubles as a marker: tests give broken and valid trades different prices to tell which
// ones got through.
rti::LastTrade Trade(double price) {
    rti::LastTrade trade;
    trade.set_template_id(150);
    trade.set_symbol("ESZ5");
    trade.set_trade_price(price);
    trade.set_trade_size(1);
    return trade;
}

TEST_F(RithmicPlantTest, LogsInWithTheCredentialsAndSendsOneHeartbeatBeforeTheHook) {
    auto plant = NewPlant();
    // The hook makes a full round trip, sending 300 and awaiting 301, so its request gives the
    // gateway a third message whose place after the login and the heartbeat can be checked.
    plant->SetLoggedIn([](RithmicPlant& self) -> boost::asio::awaitable<void> {
        rti::RequestLoginInfo info;
        info.set_template_id(300);
        co_await self.RequestAsync(info, 301);
    });
    RunOnPool(plant->ConnectAsync());
    EXPECT_TRUE(plant->IsLoggedIn());

    // The cast below is sound because only messages with template 10 were asked for. The vector
    // must stay alive while the reference into its first element is in use.
    const auto logins = loopback.Gateway.Received(Ticker, 10);
    ASSERT_EQ(logins.size(), 1u);
    const auto& login = static_cast<const rti::RequestLogin&>(*logins.front());
    EXPECT_EQ(login.template_version(), "3.9");
    EXPECT_EQ(login.user(), "usuario");
    EXPECT_EQ(login.password(), LoopbackRithmic::Password);
    EXPECT_EQ(login.system_name(), "Rithmic Test");
    EXPECT_EQ(login.app_name(), "VeltranoCharts");
    EXPECT_EQ(login.app_version(), "1.0");
    EXPECT_EQ(login.infra_type(), rti::RequestLogin::TICKER_PLANT);
    ASSERT_EQ(login.user_msg_size(), 1);
    EXPECT_EQ(login.user_msg(0).size(), 36u);
    EXPECT_EQ(login.mac_addr_size(), 0);
    // Presence is tested rather than value, since an optional field sent with an empty or false
    // value would read the same as one left out.
    EXPECT_FALSE(login.has_os_version() || login.has_os_platform() || login.has_aggregated_quotes());

    // The wait ends at three messages or more, and the exact comparison then fixes their order:
    // login 10, heartbeat 18, the hook's 300. A second early heartbeat would make it fail.
    EXPECT_TRUE(Eventually([&] { return ReceivedTemplates().size() >= 3; }));
    EXPECT_EQ(ReceivedTemplates(), (std::vector<int>{10, 18, 300}));
}

// The threshold is strict: an announced 1.0 gives 30 s just as 0 does, while 1.5 is kept as 1500
// ms.
TEST_F(RithmicPlantTest, TheAnnouncedHeartbeatIntervalIsKeptWhenAboveOneSecond) {
    struct Case {
        double Announced;
        std::chrono::milliseconds Interval;
    };
    for (const Case& c : {Case{0, 30s}, Case{1.0, 30s}, Case{1.5, 1500ms}, Case{60, 60s}}) {
        SCOPED_TRACE(c.Announced);
        // The script has to change before the plant connects, as the interval is read after
        // ConnectAsync without further waiting. Plants of earlier cases stay connected until
        // TearDown.
        loopback.Gateway.Edit([&](FakeRithmicGateway::Script& s) { s.HeartbeatInterval = c.Announced; });
        auto plant = NewPlant();
        RunOnPool(plant->ConnectAsync());
        EXPECT_EQ(plant->HeartbeatInterval(), c.Interval);
    }
}

TEST(RithmicPlantTiming, HeartbeatPeriodsAndReconnectionDelays) {
    // The period is the interval less one second, but not under one second: 30 s gives 29 s, while
    // 1500 ms would leave 500 ms and is raised to 1 s.
    const std::pair<std::chrono::milliseconds, std::chrono::milliseconds> periods[] = {
        {30s, 29s}, {60s, 59s}, {1500ms, 1s}, {1s, 1s}, {500ms, 1s}};
    for (const auto& [interval, period] : periods) EXPECT_EQ(RithmicPlant::HeartbeatPeriod(interval), period);

    const RithmicTiming defaults;
    // The delay grows by 10 s per attempt up to 120 s: attempt 11 waits 110 s, attempt 12 reaches
    // the cap and attempt 13 stays there. The huge attempt checks that the product does not
    // overflow before it is capped; in milliseconds it would be 10^13, far beyond 32 bits.
    const std::pair<int, std::chrono::milliseconds> delays[] = {{1, 10s},  {2, 20s},   {5, 50s},   {11, 110s},
                                                                {12, 120s}, {13, 120s}, {1000000000, 120s}};
    for (const auto& [attempt, delay] : delays) EXPECT_EQ(RithmicPlant::ReconnectDelay(attempt, defaults), delay);
}

TEST_F(RithmicPlantTest, HeartbeatsFollowTheirPeriod) {
    RithmicTiming timing = LoopbackRithmic::ShortTiming();
    timing.DefaultHeartbeat = 1s;  // the period's floor
    auto plant = NewPlant(timing);
    // Taken before connecting, so the measured time includes the connection as well as the wait
    // between the two heartbeats. The lower bound therefore cannot fail because of a slow login.
    const auto start = std::chrono::steady_clock::now();
    RunOnPool(plant->ConnectAsync());
    // The first heartbeat follows the login directly and the second comes a period later, so two
    // are needed to see the period at all.
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.Received(Ticker, 18).size() >= 2; }, 5s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(RithmicPlantTest, RefusedLoginsFailWithTheGatewaysCodesAndLeaveNothingOpen) {
    struct Case {
        const char* Name;
        std::function<void(FakeRithmicGateway::Script&)> Script;
        // The whole text of the exception. An error in the login response and a generic reject of
        // template 10 take different wordings, so each case has its own.
        std::string Message;
    };
    const Case cases[] = {
        {"error", [](auto& s) { s.Logins[Ticker] = FakeRithmicGateway::Login::Error; },
         "Rithmic devolvio un error: 3 | permission denied"},
        {"reject", [](auto& s) { s.Rejected = {10}; }, "Rithmic rechazo la peticion: 5, no permitido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The script is emptied first so that the refusal of the previous case does not mix with
        // this one.
        loopback.Gateway.Edit([&](auto& s) { s = {}; c.Script(s); });
        auto plant = NewPlant();
        try {
            RunOnPool(plant->ConnectAsync());
            ADD_FAILURE() << "conectó";
        } catch (const RithmicException& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        EXPECT_FALSE(plant->IsLoggedIn());
        EXPECT_TRUE(Eventually([&] { return loopback.Gateway.OpenSessions(Ticker) == 0; }));
    }
    // Three times the longest reconnection delay leaves room for a retry to show up, if the plant
    // made one after a failed first connection.
    std::this_thread::sleep_for(3 * LoopbackRithmic::ShortTiming().ReconnectMaxDelay);  // no supervision retries
    // The gateway counts over both cases: one login each. A third would mean that a refused login
    // had been repeated.
    EXPECT_EQ(loopback.Gateway.Received(Ticker, 10).size(), 2u);
}

TEST_F(RithmicPlantTest, ASilentLoginEndsCancelledAtTheLoginTimeOut) {
    // The gateway takes the connection but leaves the login unanswered, so only the plant's own
    // time-out can end ConnectAsync. It surfaces as a cancellation, not as a RithmicException, and
    // the session must still be closed.
    loopback.Gateway.Edit([](auto& s) { s.Logins[Ticker] = FakeRithmicGateway::Login::Silence; });
    RithmicTiming timing = LoopbackRithmic::ShortTiming();
    timing.LoginTimeout = 200ms;
    auto plant = NewPlant(timing);
    EXPECT_THROW(RunOnPool(plant->ConnectAsync()), OperationCanceledError);
    EXPECT_TRUE(Eventually([&] { return loopback.Gateway.OpenSessions(Ticker) == 0; }));
}

TEST_F(RithmicPlantTest, AFailingHookFailsTheConnectionAndIsRetriedAfterADrop) {
    // ConnectAsync includes the hook: when the hook throws on the first connection, the caller
    // gets that exception and the session is closed, although the login itself had succeeded.
    auto plant = NewPlant();
    std::atomic<int> calls{0};
    plant->SetLoggedIn([&](RithmicPlant&) -> boost::asio::awaitable<void> {
        if (++calls == 1) throw RithmicException("falla el gancho");
        co_return;
    });
    EXPECT_THROW(RunOnPool(plant->ConnectAsync()), RithmicException);
    // Waiting for zero sessions keeps the first plant out of the second half, where DropSessions
    // acts on the Ticker sessions.
    EXPECT_TRUE(Eventually([&] { return loopback.Gateway.OpenSessions(Ticker) == 0; }));

    // Counts all the hook's calls, not just failures. Call 1 belongs to ConnectAsync and succeeds,
    // call 2 follows the first reconnection and throws, and call 3 follows the next one and
    // succeeds. Reaching 3 while logged in shows that a hook failure after a drop leads to another
    // attempt.
    std::atomic<int> failing{0};
    auto again = NewPlant();
    again->SetLoggedIn([&](RithmicPlant&) -> boost::asio::awaitable<void> {
        const int call = ++failing;
        if (call == 2) throw RithmicException("falla tras reconectar");
        co_return;
    });
    RunOnPool(again->ConnectAsync());
    loopback.Gateway.DropSessions(Ticker);
    EXPECT_TRUE(Eventually([&] { return failing >= 3 && again->IsLoggedIn(); }));
    EXPECT_TRUE(log.Contains("Reconexion 1 con Rithmic fallida: falla tras reconectar"));
}

TEST_F(RithmicPlantTest, AForcedLogoutIsLoggedAndRaisedButNeverAsAMessage) {
    auto plant = NewPlant();
    std::atomic<int> forced{0};
    std::atomic<int> messages{0};
    plant->ForcedLogoutReceived.connect([&] { ++forced; });
    plant->MessageReceived.connect([&](const auto&) { ++messages; });
    RunOnPool(plant->ConnectAsync());
    loopback.Gateway.SendForcedLogout(Ticker);
    // The trade is sent after the logout as a marker: once it has arrived, the logout before it
    // has been read too. Had the logout also been raised as a message, the count would go past
    // one.
    loopback.Gateway.Send(Ticker, Trade(4500));
    ASSERT_TRUE(Eventually([&] { return messages == 1; }));
    EXPECT_EQ(forced, 1);
    // A forced logout alone does not end the session on the plant's side; here the gateway leaves
    // the connection open and trades keep coming.
    EXPECT_TRUE(plant->IsLoggedIn());
    EXPECT_TRUE(log.Contains("Rithmic cerro la sesion (ForcedLogout): puede que se haya alcanzado el maximo de sesiones simultaneas"));
}

TEST_F(RithmicPlantTest, ARefusedReloginOrALoggedOutSessionStopsReconnection) {
    // Retrying a refused login can lock the account; reconnecting a session the gateway logged out
    // logs out the user's other session in turn.
    struct Case {
        const char* Name;
        std::function<void()> Lose;
        std::string Text;
        // Serves two checks: the number of ConnectionLost events and the number of further logins.
        // A refused relogin has one of each, as the drop is reported and one attempt is made; a
        // session that was logged out has neither.
        int LostEvents;
    };
    const std::string refused =
        "Rithmic rechazó el inicio de sesión (Rithmic devolvio un error: 3 | permission denied): no se reintenta para no "
        "bloquear la cuenta. Revisa el usuario y la contraseña y vuelve a conectar";
    const Case cases[] = {
        {"inicio rechazado",
         [&] {
             // The refusal is put in place before the drop, so the first relogin already meets it.
             // In the other order a quick reconnection could log in normally.
             loopback.Gateway.Edit([](auto& s) { s.Logins[Ticker] = FakeRithmicGateway::Login::Error; });
             loopback.Gateway.DropSessions(Ticker);
         },
         refused, 1},
        {"sesión cerrada por la pasarela",
         [&] {
             // The logout must come before the close. It is what turns the close into a final
             // stop; a close without it counts as a lost connection and is followed by a new
             // login.
             loopback.Gateway.SendForcedLogout(Ticker);
             loopback.Gateway.CloseSessions(Ticker);
         },
         std::string(RithmicPlant::ForcedLogoutText), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this the second case would inherit the refusal scripted by the first and fail in
        // its own ConnectAsync.
        loopback.Gateway.Edit([](auto& s) { s = {}; });
        auto plant = NewPlant();
        std::mutex mutex;
        std::vector<std::string> stops;
        std::atomic<int> lost{0};
        plant->Stopped.connect([&](const std::string& text) {
            std::lock_guard lock(mutex);
            stops.push_back(text);
        });
        plant->ConnectionLost.connect([&] { ++lost; });
        RunOnPool(plant->ConnectAsync());
        // A baseline is needed because the gateway keeps the logins of earlier cases. The first
        // case starts at 1 and ends at 2; the second starts at 3 and must stay there.
        const std::size_t logins = loopback.Gateway.Received(Ticker, 10).size();
        c.Lose();
        ASSERT_TRUE(Eventually([&] {
            std::lock_guard lock(mutex);
            return !stops.empty();
        }));
        // Stopped has already been raised here, so this pause is there to catch a late login or a
        // second stop before the exact counts are compared.
        std::this_thread::sleep_for(3 * LoopbackRithmic::ShortTiming().ReconnectMaxDelay);  // no further attempt
        std::lock_guard lock(mutex);
        EXPECT_EQ(stops, std::vector<std::string>{c.Text});
        EXPECT_EQ(loopback.Gateway.Received(Ticker, 10).size(), logins + c.LostEvents);
        EXPECT_EQ(lost, c.LostEvents);
        EXPECT_FALSE(plant->IsLoggedIn());
        EXPECT_TRUE(log.Contains(c.Text));
    }
}

TEST_F(RithmicPlantTest, FramesThatDoNotDecodeAreLoggedAndDropped) {
    auto plant = NewPlant();
    std::mutex mutex;
    std::vector<double> prices;
    plant->MessageReceived.connect([&](const RithmicPlant::MessagePtr& message) {
        // The handler runs while the test thread polls the same vector, and a vector, unlike the
        // atomic counters of other tests, needs a lock for that.
        std::lock_guard lock(mutex);
        prices.push_back(static_cast<const rti::LastTrade&>(*message).trade_price());
    });
    RunOnPool(plant->ConnectAsync());

    std::vector<std::uint8_t> cut = RithmicFraming::Encode(Trade(1));
    cut.resize(cut.size() - 3);  // a field cut short
    std::vector<std::uint8_t> badTag = RithmicFraming::Encode(Trade(2));
    // In a protobuf varint the high bit announces another byte. 0xFF has it set and nothing
    // follows, so the parser runs out of input after reading the whole valid trade.
    badTag.push_back(0xFF);  // a tag without its value
    loopback.Gateway.SendRaw(Ticker, cut);
    loopback.Gateway.SendRaw(Ticker, badTag);
    loopback.Gateway.SendRaw(Ticker, {0, 0, 0});
    // A valid trade after the broken frames shows that the connection goes on reading. Finding
    // only price 3 proves that neither trade 1 nor trade 2 was delivered in part.
    loopback.Gateway.Send(Ticker, Trade(3));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return !prices.empty();
    }));
    EXPECT_EQ(prices, std::vector<double>{3});
    EXPECT_TRUE(log.Contains("Error procesando un mensaje de Rithmic; se descarta"));
    EXPECT_TRUE(plant->IsLoggedIn());
}

TEST_F(RithmicPlantTest, AFloodOfFramesThatDoNotDecodeLeavesAFewLinesAndTheirCountInTheLog) {
    constexpr int Frames = 2000;
    constexpr std::string_view Line = "Error procesando un mensaje de Rithmic; se descarta";
    auto plant = NewPlant();
    std::atomic<int> trades{0};
    plant->MessageReceived.connect([&](const RithmicPlant::MessagePtr&) { ++trades; });
    RunOnPool(plant->ConnectAsync());

    std::vector<std::uint8_t> cut = RithmicFraming::Encode(Trade(1));
    cut.resize(cut.size() - 3);  // a field cut short
    for (int i = 0; i < Frames; ++i) loopback.Gateway.SendRaw(Ticker, cut);
    loopback.Gateway.Send(Ticker, Trade(3));
    // Receiving the one valid trade means the 2000 frames ahead of it have been dealt with. The
    // long limit allows for slow machines.
    ASSERT_TRUE(Eventually([&] { return trades.load() == 1; }, 60s));
    // Must come before the text is read: the repetitions are held back as a count, and without the
    // shutdown the sixth line could be missing.
    vc::core::common::AppLog::Shutdown();  // writes the count still held
    const std::string text = log.Text();
    std::size_t lines = 0;
    for (std::size_t at = text.find(Line); at != std::string::npos; at = text.find(Line, at + 1)) ++lines;
    EXPECT_EQ(lines, 6u) << text.substr(0, 4096);  // five in full and the count
    // Five of the 2000 frames are written in full, so the count line has to report the other 1995.
    EXPECT_NE(text.find(fmt::format("se repitió {} veces más en ", Frames - 5)), std::string::npos) << text.substr(0, 4096);
    // Bounds the log as a whole, so that the flood cannot come back under some other wording that
    // the line count would not notice.
    EXPECT_LT(text.size(), 32768u);
}

// A flood of one broken message leaves every other failure in the log in full, and a broken
// message about orders, fills or positions is written in full every time.
TEST_F(RithmicPlantTest, AFloodOfOneBrokenMessageHidesNoOtherFailureAndNoTradingMessageIsOnlyCounted) {
    // Chosen above five, the number of full lines a repeated failure gets. If trading messages
    // were collapsed in the same way, fewer than eight would be found.
    constexpr int Repeats = 8;
    auto plant = NewPlant();
    std::atomic<int> received{0};
    plant->MessageReceived.connect([&](const RithmicPlant::MessagePtr&) { ++received; });
    RunOnPool(plant->ConnectAsync());

    // The message whole up to its template id, then a tag without its value.
    const auto broken = [](const google::protobuf::Message& message) {
        std::vector<std::uint8_t> frame = RithmicFraming::Encode(message);
        frame.push_back(0xFF);
        return frame;
    };
    rti::BestBidOffer quote;
    quote.set_template_id(151);
    rti::ExchangeOrderNotification fill;
    fill.set_template_id(352);
    fill.set_fill_price(5000.25);
    rti::InstrumentPnLPositionUpdate position;
    position.set_template_id(450);
    // The 200 broken trades use up the full lines for template 150 before the single broken quote
    // arrives. The quote is still written, because repetitions are counted apart for each
    // template.
    for (int i = 0; i < 200; ++i) loopback.Gateway.SendRaw(Ticker, broken(Trade(1)));
    loopback.Gateway.SendRaw(Ticker, broken(quote));
    for (int i = 0; i < Repeats; ++i) {
        loopback.Gateway.SendRaw(Ticker, broken(fill));
        loopback.Gateway.SendRaw(Ticker, broken(position));
    }
    loopback.Gateway.Send(Ticker, Trade(3));
    ASSERT_TRUE(Eventually([&] { return received.load() == 1; }, 60s));
    // No shutdown is needed first, as the checks below look only for lines written in full and not
    // for the held count.
    const std::string text = log.Text();
    const auto count = [&](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Mensaje de Rithmic mal formado (plantilla 150,"), 5u) << text.substr(0, 4096);
    EXPECT_EQ(count("Mensaje de Rithmic mal formado (plantilla 151,"), 1u) << text.substr(0, 4096);
    EXPECT_EQ(count("Error procesando una notificación del mercado (ejecución) de Rithmic (plantilla 352); se descarta"),
              static_cast<std::size_t>(Repeats));
    EXPECT_EQ(count("Error procesando una posición de Rithmic (plantilla 450); se descarta"),
              static_cast<std::size_t>(Repeats));
}

TEST_F(RithmicPlantTest, ADroppedConnectionIsReportedAndLoggedInAgain) {
    auto plant = NewPlant();
    std::atomic<int> lost{0};
    std::atomic<int> hooks{0};
    plant->ConnectionLost.connect([&] { ++lost; });
    plant->SetLoggedIn([&](RithmicPlant&) -> boost::asio::awaitable<void> {
        ++hooks;
        co_return;
    });
    RunOnPool(plant->ConnectAsync());
    // A request waiting when the connection drops fails with the loss (or, when the drop cuts its
    // write's completion short, with the transport's own failure).
    loopback.Gateway.Edit([](auto& s) { s.Silent = {300}; });
    rti::RequestLoginInfo info;
    info.set_template_id(300);
    // Started with a future instead of RunOnPool, which would block this thread until an answer
    // that never comes. The request object lives in the test's scope and outlasts the wait.
    auto waiting = boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(), plant->RequestAsync(info, 301),
                                         boost::asio::use_future);
    // The drop must wait until the gateway has the request; dropped earlier, the request might
    // never have been sent and would not test a pending one.
    ASSERT_TRUE(Eventually([&] { return loopback.Gateway.Received(Ticker, 300).size() == 1; }));
    loopback.Gateway.DropSessions(Ticker);
    try {
        waiting.get();
        ADD_FAILURE() << "respondió";
    } catch (const RithmicException& e) {
        EXPECT_EQ(std::string(e.what()), "Se perdio la conexion con Rithmic");
    } catch (...) {
        EXPECT_TRUE(RithmicFailures::IsConnectionFailure(std::current_exception()));
    }
    EXPECT_TRUE(Eventually([&] { return loopback.Gateway.Logins(Ticker) == 2 && plant->IsLoggedIn(); }));
    // The logged-in hook of the second login may still be running on the pool.
    EXPECT_TRUE(Eventually([&] { return lost == 1 && hooks == 2; })) << lost << " " << hooks;
    EXPECT_TRUE(Eventually([&] { return loopback.Gateway.Received(Ticker, 18).size() == 2; }));  // one after each login
}

TEST_F(RithmicPlantTest, DisconnectingLogsOutClosesNormallyAndStopsForGood) {
    auto plant = NewPlant();
    RunOnPool(plant->ConnectAsync());
    RunOnPool(plant->DisconnectAsync());
    EXPECT_FALSE(plant->IsLoggedIn());
    // The logout, template 12, goes out before the close, so the gateway sees an orderly end with
    // code 1000 instead of a dropped connection.
    EXPECT_EQ(loopback.Gateway.Received(Ticker, 12).size(), 1u);
    EXPECT_TRUE(Eventually([&] { return !loopback.Gateway.ClientCloses().empty(); }));
    EXPECT_EQ(loopback.Gateway.ClientCloses().front(), std::make_pair(1000, std::string("Closing Connection")));
    RunOnPool(plant->DisposeAsync());
    EXPECT_EQ(loopback.Gateway.Received(Ticker, 12).size(), 1u);  // no second logout

    // A request after disconnecting fails with its own text, different from the one given to a
    // request that was pending when the connection was lost.
    rti::RequestLoginInfo info;
    info.set_template_id(300);
    try {
        RunOnPool(plant->RequestAsync(info, 301));
        ADD_FAILURE() << "envió";
    } catch (const RithmicException& e) {
        EXPECT_EQ(std::string(e.what()), "No hay conexion con Rithmic");
    }
}

TEST_F(RithmicPlantTest, DisconnectingWhileWaitingToReconnectEndsAtOnceWithoutLogout) {
    RithmicTiming timing = LoopbackRithmic::ShortTiming();
    timing.ReconnectStep = 30s;
    auto plant = NewPlant(timing);
    std::atomic<int> lost{0};
    plant->ConnectionLost.connect([&] { ++lost; });
    RunOnPool(plant->ConnectAsync());
    loopback.Gateway.DropSessions(Ticker);
    // Disconnecting only after ConnectionLost has been raised makes sure the plant has noticed the
    // drop. There is then no session to log out of, hence no template 12, and the login count must
    // stay at 1.
    ASSERT_TRUE(Eventually([&] { return lost == 1; }));
    const auto start = std::chrono::steady_clock::now();
    RunOnPool(plant->DisconnectAsync());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(loopback.Gateway.Received(Ticker, 12).empty());
    EXPECT_EQ(loopback.Gateway.Logins(Ticker), 1);
}

TEST_F(RithmicPlantTest, TheGatewaysCloseIsALostConnection) {
    auto plant = NewPlant();
    std::atomic<int> lost{0};
    plant->ConnectionLost.connect([&] { ++lost; });
    RunOnPool(plant->ConnectAsync());
    // The counterpart of the logged-out case above: the same close, but with no forced logout
    // before it, is reported as a loss and leads to a second login.
    loopback.Gateway.CloseSessions(Ticker);
    EXPECT_TRUE(Eventually([&] { return lost == 1 && loopback.Gateway.Logins(Ticker) == 2 && plant->IsLoggedIn(); }));
}

}  // namespace

}  // namespace rithmic_plant_test
