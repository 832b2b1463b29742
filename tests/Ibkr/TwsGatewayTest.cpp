// The gateway link over a real socket to the loopback fake gateway.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Ibkr/TwsClient.h"
#include "Ibkr/TwsGateway.h"
#include "Ibkr/TwsPacingException.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"

namespace tws_gateway_test {

using namespace vc::ibkr;
using vc::core::common::InvalidOperationError;
using vc::core::common::OperationCanceledError;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;

namespace {

using Lines = std::vector<std::string>;

// Every event of a link, one line each.
class EventLog {
public:
    // Subscribes when built, so a log has to exist before Connect() for the first State line to be
    // in it. The lambdas keep a pointer to this object and run on whichever thread raises the
    // event. States are written as the number of the enumerator, which the constants Connecting,
    // Connected and Disconnected below rely on.
    explicit EventLog(TwsGateway& g) {
        connections_ = {
            g.StateChanged.connect([this](TwsConnectionState s) { Add(fmt::format("State {}", static_cast<int>(s))); }),
            g.MessageReceived.connect(
                [this](const TwsMessage& m) { Add(fmt::format("Message {} {} {}", m.Id, m.Code, m.Text)); }),
            g.TradeReceived.connect([this](int id, const TwsTrade& t) {
                Add(fmt::format("Trade {} {} {} {}", id, t.Time, t.Price, t.Size));
            }),
            g.QuoteReceived.connect(
                [this](int id, const TwsQuote& q) { Add(fmt::format("Quote {} {} {} {}", id, q.Time, q.Bid, q.Ask)); }),
            g.HistoricalBarReceived.connect([this](int id, const TwsBar& b) {
                Add(fmt::format("Bar {} {} {} {} {} {} {}", id, b.Time, b.Open, b.High, b.Low, b.Close, b.Volume));
            }),
            g.HistoricalBarsEnded.connect([this](int id) { Add(fmt::format("BarsEnded {}", id)); }),
            g.ContractDetailsReceived.connect([this](int id, const TwsContractDetails& d) {
                Add(fmt::format("Details {} {} {} {}", id, d.Contract.ConId, d.Contract.LocalSymbol, d.MinTick));
            }),
            g.ContractDetailsEnded.connect([this](int id) { Add(fmt::format("DetailsEnded {}", id)); }),
            g.SymbolSamplesReceived.connect([this](int id, const std::vector<TwsContractDescription>& list) {
                Add(fmt::format("Samples {} {}", id, list.size()));
            }),
            g.PriceReceived.connect(
                [this](int id, int field, double v) { Add(fmt::format("Price {} {} {}", id, field, v)); }),
            g.SizeReceived.connect(
                [this](int id, int field, double v) { Add(fmt::format("Size {} {} {}", id, field, v)); }),
            g.OptionComputationReceived.connect([this](const TwsOptionComputation& o) {
                Add(fmt::format("Greeks {} {} {} {}", o.TickerId, o.Field, o.ImpliedVol, o.Delta));
            }),
            g.OptionParametersReceived.connect([this](int id, const TwsOptionParameters& p) {
                Add(fmt::format("OptionParameters {} {} {} {} {}", id, p.Exchange, p.UnderlyingConId,
                                p.Expirations.size(), p.Strikes.size()));
            }),
            g.OptionParametersEnded.connect([this](int id) { Add(fmt::format("OptionParametersEnded {}", id)); }),
            g.LatencyMeasured.connect([this](std::chrono::nanoseconds) { Add("Latency"); }),
            g.GatewayClockMeasured.connect([this](std::chrono::nanoseconds trip, TwsGateway::GatewayTime t) {
                // The trip takes a different time on each run, so the line says only whether it is
                // non-negative. The gateway's time is set by the fake and can be written exactly.
                Add(fmt::format("GatewayClock {} {}", trip.count() >= 0, t.time_since_epoch().count()));
            }),
        };
    }
    // The slots point to this object, so they are cut before it goes. In Linked the log is
    // declared last and thus dies while its gateway still raises events.
    ~EventLog() {
        for (auto& c : connections_) c.disconnect();
    }

    // Returns a copy made under the lock, so a test can compare it while further events come in.
    Lines All() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Works on the copy from All() and so needs no lock of its own. The prefix is plain text:
    // "State" finds all state lines, "State 2" the connected ones.
    Lines Starting(const std::string& prefix) const {
        Lines found;
        for (const std::string& l : All())
            if (l.rfind(prefix, 0) == 0) found.push_back(l);
        return found;
    }
    // Counts the lines since the log was built, not since the call, so an event that has already
    // happened returns at once. To wait for a new one, a caller passes one more than it has seen,
    // as Linked::Connect does. Returns false when the time runs out.
    bool WaitFor(const std::string& prefix, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const std::string& l : lines_) n += l.rfind(prefix, 0) == 0;
            return n >= count;
        });
    }

private:
    void Add(std::string line) {
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::move(line));
        }
        // Notified after the lock is released, so a woken waiter does not run straight into a
        // mutex that is still held.
        changed_.notify_all();
    }

    std::vector<boost::signals2::connection> connections_;
    // Guards lines_. It is mutable, like the condition variable, because the const readers lock
    // and wait too.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Lines lines_;
};

// The empty account leaves the choice to the link, and 17 is the client id that the handshake test
// expects to find in the fake's record.
TwsConnectionSettings To(const FakeTwsGateway& fake, int clientId = 17) {
    return {"127.0.0.1", fake.Port(), clientId, "", "CME"};
}

TwsContract Mes() {
    TwsContract c;
    c.ConId = 495512563;
    c.Exchange = "CME";
    return c;
}

// The texts that EventLog writes for the three states. They hold the enumerators' numbers, so they
// change if the enum is reordered.
constexpr const char* Connecting = "State 1";
constexpr const char* Connected = "State 2";
constexpr const char* Disconnected = "State 0";

// A link connected to its own fake gateway, with its events logged.
struct Linked {
    // The members depend on each other in the order they are declared: the gateway needs the
    // fake's port, and the log needs the gateway's signals before any event is raised.
    explicit Linked(FakeTwsGateway::Script script = {}) : fake(script), gateway(To(fake)), events(gateway) {}
    void Connect() {
        // Counting first makes the helper work for a second connect as well: with one Connected
        // line in the log it waits for the second.
        const std::size_t before = events.Starting(Connected).size();
        gateway.Connect();
        ASSERT_TRUE(events.WaitFor(Connected, before + 1));
        // Of the three notices that follow a connect, 2158 is the last. Waiting for it settles the
        // log, so tests can compare or count lines without these notices arriving in between.
        ASSERT_TRUE(events.WaitFor("Message -1 2158", before + 1));
    }
    FakeTwsGateway fake;
    TwsGateway gateway;
    EventLog events;
};

TEST(TwsGatewayTest, ConnectsWhenTheGatewayAnnouncesTheNextOrderId) {
    Linked l({.NextValidId = 41});
    EXPECT_EQ(l.gateway.State(), TwsConnectionState::Disconnected);
    EXPECT_THROW(l.gateway.Client(), InvalidOperationError);
    l.Connect();
    // The state changes before the notices are raised, and the list holds nothing else: the other
    // answers to the handshake leave no line in this log.
    EXPECT_EQ(l.events.All(), (Lines{Connecting, Connected, "Message -1 2104 Market data farm connection is OK:usfarm",
                                     "Message -1 2106 HMDS data farm connection is OK:ushmds",
                                     "Message -1 2158 Sec-def data farm connection is OK:secdefnj"}));
    EXPECT_EQ(l.gateway.State(), TwsConnectionState::Connected);
    EXPECT_EQ(l.gateway.AnnouncedNextOrderId(), 41);
    EXPECT_EQ(l.gateway.Client()->ServerVersion(), 200);
    EXPECT_EQ(l.fake.RequestsWithId(71)[0].ClientId, 17);
}

TEST(TwsGatewayTest, RequestIdsStartAt700000000AndNeverRepeat) {
    // Nothing connects here; request ids are handed out without a link.
    TwsGateway gateway({"127.0.0.1", 1, 1});
    EXPECT_EQ(gateway.NextRequestId(), 700000000);
    EXPECT_EQ(gateway.NextRequestId(), 700000001);
    std::vector<std::vector<int>> taken(8);
    std::vector<std::thread> threads;
    // Each thread writes to a vector of its own, so the shared counter inside NextRequestId() is
    // the only thing they compete for.
    for (auto& ids : taken)
        threads.emplace_back([&gateway, &ids] {
            for (int i = 0; i < 1000; ++i) ids.push_back(gateway.NextRequestId());
        });
    for (auto& t : threads) t.join();
    std::set<int> all;
    for (const auto& ids : taken) all.insert(ids.begin(), ids.end());
    // Two ids were taken above, so 8000 different ones from 700000002 to 700008001 fill the range
    // exactly: none is repeated and none is skipped.
    EXPECT_EQ(all.size(), 8000u);
    EXPECT_EQ(*all.begin(), 700000002);
    EXPECT_EQ(*all.rbegin(), 700008001);
}

TEST(TwsGatewayTest, ASilentGatewayLeavesTheLinkConnecting) {
    Linked l({.Silent = true});
    l.gateway.Connect();  // returns without the gateway's answer
    l.gateway.Connect();  // a second Connect while connecting does nothing
    // The handshake has reached the fake, so the link is truly waiting for an answer and not still
    // opening its socket.
    ASSERT_TRUE(l.fake.WaitForHandshakes(1));
    EXPECT_EQ(l.gateway.State(), TwsConnectionState::Connecting);
    // One Connecting line after two calls shows that the second Connect() did not start over; the
    // single handshake at the end shows the same from the fake's side.
    EXPECT_EQ(l.events.All(), Lines{Connecting});
    try {
        (void)l.gateway.Client();
        FAIL();
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Sin conexión con el IB Gateway");
    }
    EXPECT_THROW(l.gateway.MeasureLatency(), InvalidOperationError);
    // Gives up a link that never got as far as Connected; the state goes straight from Connecting
    // to Disconnected.
    l.gateway.Disconnect();
    EXPECT_EQ(l.events.All(), (Lines{Connecting, Disconnected}));
    EXPECT_EQ(l.fake.Handshakes().size(), 1u);
}

TEST(TwsGatewayTest, ARefusedPortReportsAndDisconnects) {
    const int port = FakeTwsGateway::RefusedPort();
    TwsGateway gateway({"127.0.0.1", port, 17});
    EventLog events(gateway);
    for (int attempt = 0; attempt < 2; ++attempt) gateway.Connect();
    const std::string message = fmt::format(
        "Message -1 502 No se pudo conectar con el IB Gateway en 127.0.0.1:{}: nadie "
        "escucha en ese puerto (¿está abierto el Gateway o TWS con el API activado?)",
        port);
    // There is no wait before this comparison: a refused port is reported before Connect()
    // returns. The state falls back first and the message follows, so a listener that hears the
    // 502 already finds the link down. The second attempt runs through the same lines, which shows
    // that a failure leaves the link ready to try again.
    EXPECT_EQ(events.All(), (Lines{Connecting, Disconnected, message, Connecting, Disconnected, message}));
    EXPECT_EQ(gateway.State(), TwsConnectionState::Disconnected);
}

TEST(TwsGatewayTest, AnOldGatewayVersionIsRefusedLikeAFailedConnect) {
    Linked l({.ServerVersion = 150});
    l.gateway.Connect();
    // The refusal comes after the fake's answer, so unlike the refused port it has to be waited
    // for. The order is the same, with the state before the message.
    ASSERT_TRUE(l.events.WaitFor(Disconnected));
    ASSERT_TRUE(l.events.WaitFor("Message"));
    EXPECT_EQ(l.events.All(), (Lines{Connecting, Disconnected,
                                     "Message -1 502 El IB Gateway habla la versión 150 del API y esta aplicación "
                                     "necesita de la 197 a la 200: actualiza TWS o IB Gateway"}));
    // Version 150 lies below the accepted 197 to 200, and the link stops before it sends request
    // 71, the one that carries the client id.
    EXPECT_TRUE(l.fake.RequestsWithId(71).empty());
}

TEST(TwsGatewayTest, DisconnectRaisesDisconnectedOnceAndConnectStartsAfresh) {
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    Linked l;
    l.Connect();
    l.gateway.Disconnect();
    // The second call finds the link already down and must not add another Disconnected line.
    l.gateway.Disconnect();
    EXPECT_EQ(l.events.Starting("State"), (Lines{Connecting, Connected, Disconnected}));
    l.Connect();
    EXPECT_EQ(l.events.Starting("State"), (Lines{Connecting, Connected, Disconnected, Connecting, Connected}));
    // The second connect makes a handshake of its own instead of reusing the closed link.
    EXPECT_EQ(l.fake.Handshakes().size(), 2u);
    l.gateway.Disconnect();
    vc::core::common::AppLog::Shutdown();
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    EXPECT_NE(log.find("Gateway: conexion cerrada"), std::string::npos);
    EXPECT_EQ(log.find("no es una dirección de este equipo"), std::string::npos);
}

TEST(TwsGatewayTest, ADroppedSocketDisconnects) {
    Linked l;
    l.Connect();
    l.fake.DropClients();
    // A socket closed by the other side ends in the same Disconnected state as a call to
    // Disconnect(), raised once, and Client() throws again.
    ASSERT_TRUE(l.events.WaitFor(Disconnected));
    EXPECT_THROW(l.gateway.Client(), InvalidOperationError);
    EXPECT_EQ(l.events.Starting("State"), (Lines{Connecting, Connected, Disconnected}));
}

TEST(TwsGatewayTest, NoticesWithoutARuleAreOnlyLoggedAndRaised) {
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    Linked l;
    l.Connect();
    const std::pair<int, const char*> notices[] = {
        {2104, "Market data farm connection is OK:usfarm"},
        {2106, "HMDS data farm connection is OK:ushmds"},
        {2158, "Sec-def data farm connection is OK:secdefnj"},
        {326, "Unable to connect as the client id is already in use. Retry with a unique client id."},
        {1100, "Connectivity between IB and Trader Workstation has been lost."},
        {1102, "Connectivity between IB and Trader Workstation has been restored - data maintained."},
        {1101, "Connectivity between IB and Trader Workstation has been restored - data lost."},
        {200, "No security definition has been found for the request"},
    };
    // The last notice is the one tied to a request id. Messages are read in order, so once its
    // line is there the seven before it have been handled too.
    for (const auto& [code, text] : notices) l.fake.SendError(code == 200 ? 700000009 : -1, code, text);
    ASSERT_TRUE(l.events.WaitFor("Message 700000009 200"));
    // Three notices from connecting and the eight sent here. None of them changes the state, not
    // even 326 or the lost broker link of 1100, which concerns the gateway's own connection and
    // not this socket.
    EXPECT_EQ(l.events.Starting("Message").size(), 3u + 8u);
    EXPECT_EQ(l.events.Starting("State"), (Lines{Connecting, Connected}));
    EXPECT_EQ(l.gateway.State(), TwsConnectionState::Connected);
    vc::core::common::AppLog::Shutdown();
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    EXPECT_NE(log.find("Gateway id -1 codigo 326: Unable to connect"), std::string::npos);
    EXPECT_NE(log.find("Gateway id 700000009 codigo 200: No security definition"), std::string::npos);
}

TEST(TwsGatewayTest, ErrorCode502Disconnects) {
    Linked l;
    l.Connect();
    l.fake.SendError(-1, 502, "Couldn't connect to TWS.");
    ASSERT_TRUE(l.events.WaitFor("Message -1 502"));
    // No wait is needed for the state: it changes before the message is raised, as with a failed
    // connect. Code 502 differs from the notices above in that it ends the link even though the
    // socket was still open.
    EXPECT_EQ(l.events.Starting("State"), (Lines{Connecting, Connected, Disconnected}));
}

TEST(TwsGatewayTest, AReaderFailureIsReportedAndTheNextMessageStillArrives) {
    Linked l;
    l.Connect();
    // SendTrade needs a subscription to answer; the trade comes back under the request id 7 used
    // here.
    l.gateway.Client()->ReqTickByTickData(7, Mes(), "AllLast", 0, false);
    ASSERT_TRUE(l.fake.WaitForRequest(97));
    // The broken frame has a valid length, so the reader knows where the next one starts and can
    // go on after reporting the failure with id -1 and code 0.
    l.fake.SendRawToAll(FakeTwsFrames::Frame({"99", "7", "2", "1709303405", "x", "1", "0", "CME", ""}));
    l.fake.SendTrade(1709303406, 5012.5, "2");
    ASSERT_TRUE(l.events.WaitFor("Trade"));
    EXPECT_EQ(l.events.Starting("Message -1 0"),
              Lines{"Message -1 0 Error leyendo del Gateway: mensaje 99: el campo 5 ('x') no es un número"});
    EXPECT_EQ(l.events.Starting("Trade"), Lines{"Trade 7 1709303406 5012.5 2"});
    // a corrupt length ends the link with a message, not the process
    l.fake.SendRawToAll(std::string("\x7f\x00\x00\x00", 4));
    ASSERT_TRUE(l.events.WaitFor(Disconnected));
    // The broken trade already left one line with this prefix, so the second is awaited.
    ASSERT_TRUE(l.events.WaitFor("Message -1 0", 2));
    EXPECT_EQ(l.events.Starting("Message -1 0").back(),
              "Message -1 0 Error leyendo del Gateway: el Gateway anuncia un mensaje de 2130706432 bytes (el máximo "
              "es 16777215); los datos están corruptos y se cierra la conexión");
}

TEST(TwsGatewayTest, AFloodOfMalformedFramesLeavesAFewLinesAndTheirCountInTheLog) {
    constexpr int Frames = 30000;
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    Linked l;
    l.Connect();
    std::atomic<int> reported{0};
    // Code 0 marks a failure of the reader. The notices sent at connecting have other codes and
    // are not counted.
    l.gateway.MessageReceived.connect([&](const TwsMessage& m) {
        if (m.Code == 0) ++reported;
    });
    const std::string frame = FakeTwsFrames::Frame({"99", "7", "2", "1709303405", "x", "1", "0", "CME", ""});
    std::string flood;
    for (int i = 0; i < Frames; ++i) flood += frame;
    // All frames go out in one write, so the reader meets them back to back.
    l.fake.SendRawToAll(flood);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reported < Frames && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(reported.load(), Frames);  // every frame is still told to the link's listeners
    vc::core::common::AppLog::Shutdown();
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    // Thirty thousand full lines would take far more than 16 KiB, so this limit fails if the
    // repeats are written out.
    EXPECT_LT(log.size(), 16384u);
    std::size_t lines = 0;
    for (std::size_t at = log.find("Gateway: excepcion de la API"); at != std::string::npos;
         at = log.find("Gateway: excepcion de la API", at + 1))
        ++lines;
    EXPECT_EQ(lines, 6u);  // five in full and the count
    // Keeps the output of a failing test short should the log have grown large after all.
    const std::string head = log.substr(0, 4096);
    // With 30000 frames and five of them written in full, the closing line has to speak of 29995
    // more. It also quotes the last failure.
    EXPECT_NE(log.find(fmt::format("se repitió {} veces más en ", Frames - 5)), std::string::npos) << head;
    EXPECT_NE(log.find("la última: mensaje 99: el campo 5 ('x') no es un número)"), std::string::npos) << head;
}

// A flood of one broken message leaves every other failure in the log in full, and a failure while
// handling an order, an execution or a position (a message that does not read, or the program's own
// handling of it) is written in full every time.
TEST(TwsGatewayTest, AFloodOfOneBrokenMessageHidesNoOtherFailureAndNoTradingMessageIsOnlyCounted) {
    // Above the five repeats that are logged in full for other messages, so a trading message
    // treated like those would show up with too few lines.
    constexpr int Repeats = 8;
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    Linked l;
    l.Connect();
    std::atomic<int> reported{0};
    l.gateway.MessageReceived.connect([&](const TwsMessage& m) {
        if (m.Code == 0) ++reported;
    });
    // The answers to what the link asked at connecting (the positions) reach the routers before
    // the gateway's clock, asked after them on the same socket, is measured.
    std::atomic<bool> measured{false};
    const boost::signals2::scoped_connection clock =
        l.gateway.LatencyMeasured.connect([&](std::chrono::nanoseconds) { measured = true; });
    // The positions asked for at connecting have to be handled before the failing sink is set. If
    // they were read after it, they would add failures that the counts below do not expect.
    l.gateway.MeasureLatency();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         !measured && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(measured);
    // The routers' side of the program fails on every order callback.
    l.gateway.SetRouterSink([](const TwsGateway::RouterWork&) { throw std::runtime_error("el router falló"); });
    // Each frame sent below fails exactly once, in reading or in handling, so this sum is also the
    // number of reports to wait for: 200 + 1 + 5 * 8 = 241.
    int sent = 0;
    const auto send = [&](const vc::test::FakeFields& fields, int times) {
        std::string bytes;
        for (int i = 0; i < times; ++i) bytes += FakeTwsFrames::Frame(fields);
        l.fake.SendRawToAll(bytes);
        sent += times;
    };
    send({"99", "7", "2", "1709303405", "x", "1", "0", "CME", ""}, 200);
    // Comes after the flood has used up its five full lines. It has to be logged in full all the
    // same, so the limit must go by the failure and not by the reader as a whole.
    send({"10", "x"}, 1);  // another broken message, once
    vc::test::FakeOrder order;
    order.OrderId = 41;
    vc::test::FakePosition position;
    position.Quantity = "2";
    struct Case {
        const char* Subject;
        vc::test::FakeFields Frame;
    };
    // The first three frames are well formed and fail in the throwing sink; the last two already
    // fail while being read. Both ways must lead to the same wording in the log, which names the
    // subject and the message id.
    const Case cases[] = {
        {"una orden abierta (mensaje 5)", FakeTwsFrames::OpenOrder(200, order)},                       // handling fails
        {"el estado de una orden (mensaje 3)", FakeTwsFrames::OrderStatus(41, "Filled", "1", "0", 5000, 7, 0, 5000, 17)},
        {"una posición (mensaje 61)", FakeTwsFrames::Position(position)},
        {"una ejecución (mensaje 11)", {"11", "x"}},                                                     // does not read
        {"una posición (mensaje 61)", {"61", "3", "DU111111", "x"}},
    };
    for (const Case& c : cases) send(c.Frame, Repeats);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reported < sent && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(reported.load(), sent);
    // Read before Shutdown(), unlike in the test above. The line with the count quotes the failure
    // as well, so it would make six matches where five are expected.
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    const auto count = [&](const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("mensaje 99: el campo 5 ('x') no es un número"), 5u) << log.substr(0, 4096);
    EXPECT_EQ(count("mensaje 10: el campo 2 ('x') no es un número"), 1u) << log.substr(0, 4096);
    // Summed by subject because the position appears twice, once failing in the handler and once
    // in reading: 16 lines are expected for it and 8 for each of the others.
    std::map<std::string, std::size_t> expected;
    for (const Case& c : cases) expected[c.Subject] += Repeats;
    for (const auto& [subject, times] : expected)
        EXPECT_EQ(count(std::string("Gateway: error tratando ") + subject + "; se descarta"), times) << subject;
    // Three of the cases reach the router, eight times each, which makes 24. The two that do not
    // read never get that far.
    EXPECT_EQ(count("el router falló"), 3u * Repeats);
    vc::core::common::AppLog::Shutdown();
}

TEST(TwsGatewayTest, MarketDataHistoryAndContractsReachTheirEvents) {
    Linked l;
    vc::test::FakeContractDetails details;
    details.Contract.ConId = 495512563;
    details.Contract.Symbol = "MES";
    details.Contract.LocalSymbol = "MESM4";
    details.Contract.LastTradeDateOrContractMonth = "20240621";
    l.fake.SetContractDetails({details});
    // One bar has an epoch time and the other a plain date, and the second has a volume of -1.
    // Both must come through as they were sent.
    l.fake.SetBars(
        {{"1709283600", 5000, 5010, 4990, 5005, "1234", "5001", 88}, {"20240301", 1, 2, 0.5, 1.5, "-1", "1", 1}});
    // Adds answers for market data, symbol search and option parameters. Each one copies the
    // request's id out of its fields, which sits at index 2 for request 1 and at index 1 for the
    // other two.
    l.fake.OnRequest([](FakeTwsGateway::Connection& c, const vc::test::FakeRequest& r) {
        if (r.Id() == 1) {
            const int id = std::stoi(r.Fields[2]);
            // A price tick carries its size along, so this one frame becomes two events: Price
            // with field 1 and 5012.25, and Size with field 0 and 12.
            c.Send(FakeTwsFrames::TickPrice(id, 1, 5012.25, "12"));
            c.Send(FakeTwsFrames::TickOptionComputation(id, 13, 1, 0.2, 0.5, 12, 0, 0.01, 0.2, -0.1, 5000));
        }
        if (r.Id() == 81) c.Send(FakeTwsFrames::SymbolSamples(std::stoi(r.Fields[1]), {{{}, {"FUT"}}, {{}, {}}}));
        if (r.Id() == 78) {
            const int id = std::stoi(r.Fields[1]);
            c.Send(FakeTwsFrames::SecDefOptParameter(id, "CME", 495512551, "EW3", "50", {"20240315"}, {5000, 5010}));
            c.Send(FakeTwsFrames::SecDefOptParameterEnd(id));
        }
    });
    l.Connect();
    TwsGateway& g = l.gateway;
    // Each request has an id of its own, so a line that reached the wrong event or came under the
    // wrong request shows up in the comparison.
    g.RequestContractDetails(700000100, TwsContract{.Symbol = "MES", .SecType = "FUT", .Exchange = "CME"});
    g.RequestHistoricalBars(700000101, Mes(), "2 D", "5 mins");
    g.RequestMarketData(700000102, Mes());
    g.Client()->ReqTickByTickData(700000103, Mes(), "AllLast", 0, false);
    g.Client()->ReqTickByTickData(700000104, Mes(), "BidAsk", 0, false);
    g.Client()->ReqMatchingSymbols(700000105, "mes");
    g.Client()->ReqSecDefOptParams(700000106, "ES", "CME", "FUT", 495512551);
    // Request 78 is the last one made above. Once the fake has it, it also has the two tick
    // subscriptions that SendTrade and SendQuote answer.
    ASSERT_TRUE(l.fake.WaitForRequest(78));
    l.fake.SendTrade(1709303405, 5012.25, "3");
    l.fake.SendQuote(1709303406, 5012, 5012.25);
    // The quote is the last frame sent by the test and the end of the option parameters the last
    // one sent by the handler, so both are awaited before the log is compared.
    ASSERT_TRUE(l.events.WaitFor("Quote"));
    ASSERT_TRUE(l.events.WaitFor("OptionParametersEnded"));
    const Lines expected = {"Details 700000100 495512563 MESM4 0.25",
                            "DetailsEnded 700000100",
                            "Bar 700000101 1709283600 5000 5010 4990 5005 1234",
                            "Bar 700000101 20240301 1 2 0.5 1.5 -1",
                            "BarsEnded 700000101",
                            "Price 700000102 1 5012.25",
                            "Size 700000102 0 12",
                            "Greeks 700000102 13 0.2 0.5",
                            "Samples 700000105 2",
                            "OptionParameters 700000106 CME 495512551 1 2",
                            "OptionParametersEnded 700000106",
                            "Trade 700000103 1709303405 5012.25 3",
                            "Quote 700000104 1709303406 5012 5012.25"};
    Lines got = l.events.All();
    got.erase(got.begin(), got.begin() + 5);  // connecting, connected and the three notices
    std::sort(got.begin(), got.end());        // the answers of different requests may come in any order
    Lines sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
    // bars end now, trades, all hours, epoch dates, no updates
    const auto bars = l.fake.RequestsWithId(20)[0].Fields;
    // Compares the tail from index 15 on. The first entry is the end time, where empty stands for
    // now, followed by bar size and duration.
    EXPECT_EQ(Lines(bars.begin() + 15, bars.end()), (Lines{"", "5 mins", "2 D", "0", "TRADES", "2", "0", ""}));
    const auto mkt = l.fake.RequestsWithId(1)[0].Fields;
    EXPECT_EQ(Lines(mkt.begin() + 15, mkt.end()), (Lines{"0", "", "0", "0", ""}));
}

TEST(TwsGatewayTest, LatencyIsMeasuredOnlyAfterAsking) {
    Linked l;
    l.fake.SetGatewayTime(1709283600456);
    l.Connect();
    // Sends a time that nobody asked for. Taken as an answer, it would give a measurement without
    // a starting point.
    l.fake.SendToAll(FakeTwsFrames::CurrentTimeInMillis(1709283600000));
    // A marker on the same socket: when its line appears, the time before it has been read, so the
    // missing GatewayClock line is a real absence and not a matter of waiting longer.
    l.fake.SendError(-1, 2104, "marca");  // read after the unasked time
    ASSERT_TRUE(l.events.WaitFor("Message -1 2104 marca"));
    EXPECT_TRUE(l.events.Starting("GatewayClock").empty());
    l.gateway.MeasureLatency();
    ASSERT_TRUE(l.events.WaitFor("GatewayClock"));
    EXPECT_EQ(l.events.Starting("Latency"), Lines{"Latency"});
    // The time set in the fake comes back to the millisecond, and one request gives one
    // measurement; the earlier unasked time leaves no trace.
    EXPECT_EQ(l.events.Starting("GatewayClock"), Lines{"GatewayClock true 1709283600456"});
}

// ---- trade-tick pages ----

boost::asio::awaitable<std::vector<TwsTrade>> Page(TwsGateway& g, double start, std::stop_token token = {}) {
    // An awaitable does nothing until it is awaited, so both the request and its errors happen
    // inside RunAwaitable. The start and the token are copied into the coroutine, while the
    // gateway is held by reference and has to outlive the page.
    co_return co_await g.RequestHistoricalTradesAsync(Mes(), start, token);
}

TEST(TwsGatewayTest, ATradePageGathersItsPartsUntilTheLast) {
    Linked l;
    // The reply comes in two messages. The page must not end with the first one, and it keeps the
    // order of the trades, also for two in the same second.
    l.fake.QueueTickReply(
        {.Parts = {{{1709303405, 5012.25, "2"}, {1709303405, 5012.5, "1"}}, {{1709303406, 5013, "0.5"}}}});
    l.Connect();
    std::thread::id resumedOn;
    // Kept in a variable because the coroutine reads its captures through the lambda object, which
    // has to live until the coroutine has ended.
    const auto run = [&]() -> boost::asio::awaitable<std::vector<TwsTrade>> {
        auto trades = co_await l.gateway.RequestHistoricalTradesAsync(Mes(), 1709303405.9);
        resumedOn = std::this_thread::get_id();
        co_return trades;
    };
    const auto trades = vc::test::RunAwaitable(run());
    EXPECT_EQ(trades,
              (std::vector<TwsTrade>{{1709303405, 5012.25, 2}, {1709303405, 5012.5, 1}, {1709303406, 5013, 0.5}}));
    // The answer is read on the gateway's reader thread, but the caller's coroutine goes on in the
    // thread that runs it and so cannot hold up the reader.
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
    const auto request = l.fake.RequestsWithId(96)[0].Fields;
    EXPECT_EQ(request[1], "700000000");
    // a start that is not a time is refused before anything is sent
    EXPECT_THROW((void)vc::test::RunAwaitable(Page(l.gateway, std::numeric_limits<double>::quiet_NaN())),
                 vc::core::common::ArgumentOutOfRangeError);
    EXPECT_EQ(l.fake.RequestsWithId(96).size(), 1u);
    // The start 1709303405.9 is sent as 14:30:05 UTC: the fraction is cut off, not rounded up to
    // 06, so trades of that second are not left out.
    EXPECT_EQ(Lines(request.begin() + 14, request.end()),
              (Lines{"0", "20240301-14:30:05", "", "1000", "TRADES", "0", "0", ""}));
}

TEST(TwsGatewayTest, ATradePageRefusedForPacingFailsAndOtherErrorsGiveAnEmptyPage) {
    Linked l;
    // The first two replies share code 162, so the text decides: a pacing violation is thrown,
    // since the same page can be asked for again later, while a query without data counts as an
    // answered page with no trades.
    l.fake.QueueTickReply({.ErrorCode = 162,
                           .ErrorText = "Historical Market Data Service error message:Historical data "
                                        "request PACING violation"});
    l.fake.QueueTickReply({.ErrorCode = 162,
                           .ErrorText = "Historical Market Data Service error message:HMDS query "
                                        "returned no data"});
    l.fake.QueueTickReply({.ErrorCode = 200, .ErrorText = "No security definition has been found for the request"});
    l.Connect();
    try {
        (void)vc::test::RunAwaitable(Page(l.gateway, 1709303405));
        FAIL() << "pacing";
    } catch (const TwsPacingException& e) {
        EXPECT_STREQ(e.what(), "Historical Market Data Service error message:Historical data request PACING violation");
    }
    EXPECT_TRUE(vc::test::RunAwaitable(Page(l.gateway, 1709303405)).empty());
    EXPECT_TRUE(vc::test::RunAwaitable(Page(l.gateway, 1709303405)).empty());
    // The prefix covers the ids 700000000 to 700000002 of the three pages. An error that ends a
    // page still reaches the general message event.
    EXPECT_TRUE(l.events.WaitFor("Message 70000000", 3));  // raised after the page ended
    // a late part for a page that has ended is ignored
    l.fake.SendToAll(FakeTwsFrames::HistoricalTicksLast(700000000, {{1, 2, "3"}}, true));
    l.fake.SendToAll(FakeTwsFrames::NextValidId(9));
    ASSERT_TRUE(l.events.WaitFor("State", 2));
}

TEST(TwsGatewayTest, ATradePageFailsWhenTheLinkIsOrGoesDown) {
    Linked l;
    // Runs a callable that has to fail with this exact text, so a page refused at once and a page
    // cut off half way are held to the same error.
    const auto notConnected = [](const auto& run) {
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const InvalidOperationError& e) {
            EXPECT_STREQ(e.what(), "Sin conexión con el IB Gateway");
        }
    };
    notConnected([&] { (void)vc::test::RunAwaitable(Page(l.gateway, 1709303405)); });
    l.fake.QueueTickReply({.NoAnswer = true});
    l.Connect();
    // Waits until the fake has the request, so the socket drops while the page is waiting for its
    // answer and not before it was sent.
    std::thread dropper([&] {
        l.fake.WaitForRequest(96);
        l.fake.DropClients();
    });
    notConnected([&] { (void)vc::test::RunAwaitable(Page(l.gateway, 1709303405)); });
    dropper.join();
}

TEST(TwsGatewayTest, ATradePageEndsWithItsCancellation) {
    Linked l;
    l.fake.QueueTickReply({.NoAnswer = true});
    l.Connect();
    std::stop_source stop;
    // Stops after the request has gone out, which is the harder case: the waiting page has to be
    // woken by the token, as no answer will come.
    std::thread canceller([&] {
        l.fake.WaitForRequest(96);
        stop.request_stop();
    });
    EXPECT_THROW((void)vc::test::RunAwaitable(Page(l.gateway, 1709303405, stop.get_token())), OperationCanceledError);
    canceller.join();
    // A token that is already stopped must end the page with the same error, without waiting for
    // anything.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)vc::test::RunAwaitable(Page(l.gateway, 1709303405, stopped.get_token())),
                 OperationCanceledError);
    // Cancelling concerns the page alone; the link stays up for the others that use it.
    EXPECT_EQ(l.gateway.State(), TwsConnectionState::Connected);
}

// A page asked for while the gateway was silent is asked again once it answers; the silence's end
// is told once.
TEST(TwsGatewayTest, ATradePageLostWhileTheGatewayWasSilentIsAskedAgainWhenItAnswers) {
    Linked l;
    std::atomic<bool> listed{false};
    // Connected before Connect(), so the end of the first positions cannot be missed.
    l.gateway.PositionsLoaded.connect([&] { listed = true; });
    l.Connect();
    // The answer to the positions asked at connecting is the last the gateway sends: the silence
    // starts after it.
    ASSERT_TRUE(vc::test::Eventually([&] { return listed.load(); }));
    std::atomic<bool> silent{true};
    // The predicate is asked for each request as it arrives, so clearing the flag later makes the
    // fake answer again without a new rule. The flag is atomic because the test and the fake use
    // it from different threads.
    l.fake.LeaveUnanswered([&](const vc::test::FakeRequest& r) { return silent.load(); });
    l.fake.QueueTickReply({.Parts = {{{1709303405, 5012.25, "2"}}}});  // taken by the lost request
    l.fake.QueueTickReply({.Parts = {{{1709303405, 5012.5, "1"}}}});
    std::atomic<int> told{0};
    l.gateway.AnsweringAgain.connect([&](auto, auto) { ++told; });
    // Declares the silence by hand, from the time of the last message, so the test does not have
    // to sit through a real one.
    l.gateway.NoteSilence(l.gateway.LastReceived());
    std::stop_source stop;
    // RunAwaitable blocks until the page ends, so it runs on another thread while this one plays
    // the gateway.
    auto page = std::async(std::launch::async,
                           [&] { return vc::test::RunAwaitable(Page(l.gateway, 1709303405, stop.get_token())); });
    ASSERT_TRUE(l.fake.WaitForRequest(96));
    // Cleared before the notice goes out. The notice makes the link ask again, and with the flag
    // still set that second request would be lost as well.
    silent = false;
    l.fake.SendError(-1, 2104, "Market data farm connection is OK:usfarm");
    // The second notice arrives when the silence is already over. It must neither raise
    // AnsweringAgain again nor send the page a third time.
    l.fake.SendError(-1, 2104, "Market data farm connection is OK:usfarm");
    const bool arrived = page.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The future of std::async waits for its thread when destroyed, so the page has to be stopped
    // before the assertion below leaves the test.
    if (!arrived) stop.request_stop();  // the page would wait for good
    ASSERT_TRUE(arrived);
    // The price 5012.5 belongs to the second queued reply, so the result can only come from the
    // repeated request.
    EXPECT_EQ(page.get(), (std::vector<TwsTrade>{{1709303405, 5012.5, 1}}));
    EXPECT_EQ(l.fake.RequestsWithId(96).size(), 2u);
    EXPECT_EQ(told.load(), 1);
}

// ---- lifetime ----

TEST(TwsGatewayTest, DestroyingALinkWaitsForItsReaderAndRaisesNothingLater) {
    FakeTwsGateway fake;
    std::atomic<int> events{0};
    auto gateway = std::make_unique<TwsGateway>(To(fake));
    // Outlives the gateway in this test. Its connections may still be cut after the signals are
    // gone; disconnecting then does nothing.
    EventLog log(*gateway);
    gateway->StateChanged.connect([&](TwsConnectionState) { ++events; });
    gateway->TradeReceived.connect([&](int, const TwsTrade&) { ++events; });
    gateway->Connect();
    ASSERT_TRUE(log.WaitFor(Connected));
    gateway->Client()->ReqTickByTickData(7, Mes(), "AllLast", 0, false);
    ASSERT_TRUE(fake.WaitForRequest(97));
    gateway.reset();
    // Read after the reset, so events raised by the closing itself are included. The frames sent
    // next must not add to the number.
    const int seen = events;
    fake.SendTrade(1, 2, "3");
    fake.SendToAll(FakeTwsFrames::NextValidId(5));
    EXPECT_EQ(events, seen);
}

TEST(TwsGatewayTest, ALinkMayBeDestroyedFromItsOwnEvent) {
    FakeTwsGateway fake;
    auto gateway = std::make_unique<TwsGateway>(To(fake));
    std::mutex m;
    std::condition_variable cv;
    bool destroyed = false;
    gateway->StateChanged.connect([&](TwsConnectionState s) {
        // Lets the Connecting event pass, which is raised before the reader has a message to work
        // on.
        if (s != TwsConnectionState::Connected) return;
        std::lock_guard lock(m);
        // The reader thread cannot wait for itself to end, so here the destructor must do without
        // that wait, and the reader must not touch the link once this handler returns.
        gateway.reset();  // on the reader thread
        destroyed = true;
        cv.notify_all();
    });
    gateway->Connect();
    std::unique_lock lock(m);
    // The predicate covers the case where the link was destroyed before this wait began and the
    // notification has already passed.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return destroyed; }));
}

TEST(TwsGatewayTest, AHostOffThisMachineIsWarnedAbout) {
    for (const char* host : {"127.0.0.1", "127.3.4.5", "localhost", "LocalHost", "::1", "[::1]", "gw.localhost"})
        EXPECT_TRUE(TwsGateway::IsLoopbackHost(host)) << host;
    for (const char* host : {"192.168.1.20", "10.0.0.5", "0.0.0.0", "gateway.example.com", "localhost.example.com", ""})
        EXPECT_FALSE(TwsGateway::IsLoopbackHost(host)) << host;
    vc::test::TempFolder logs;
    vc::core::common::AppLog::Configure(logs.Path());
    {
        // The inner scope destroys the gateway before the log is shut down, so nothing it logs on
        // closing comes too late.
        TwsGateway gateway({"0.0.0.0", FakeTwsGateway::RefusedPort(), 17});
        gateway.Connect();
    }
    vc::core::common::AppLog::Shutdown();
    const std::string log = vc::test::ReadAll(*vc::core::common::AppLog::CurrentFile());
    EXPECT_NE(log.find("Gateway: 0.0.0.0 no es una dirección de este equipo; el API de TWS viaja por la red sin cifrar "
                       "ni autenticar"),
              std::string::npos)
        << log;
}

}  // namespace

}  // namespace tws_gateway_test
