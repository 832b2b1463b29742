// The Interactive Brokers connection service: its settings file, connecting over a real socket to
// the fake gateway, reconnection after a drop (and none after a failed connect or Disconnect),
// the messages, account figures, positions, latency and account choice it keeps.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "App/CommandLine.h"
#include "App/Connections/IbkrConnection.h"
#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Common/WorkerPool.h"
#include "Support/CapturedLog.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/FilesIn.h"
#include "Support/RunAwaitable.h"
#include "Support/TempFolder.h"
#include "Support/Saved.h"

using vc::app::connections::IbkrConnection;
using vc::ibkr::TwsConnectionSettings;
using vc::ibkr::TwsConnectionState;
using vc::test::Eventually;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using vc::test::ReadAll;
using vc::test::RunAwaitable;
using vc::test::WriteAll;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Accepts multiples of ten from 1000 to 989990: 1000 and 4440 pass, while 995, 1005 and 990000 do
// not. The ids are drawn anew, so tests check this shape instead of a fixed value.
bool IsNewClientId(std::int32_t id) { return id % 10 == 0 && id >= 1000 && id <= 989990; }

// In order: the reconnection interval, the probe interval and the connect timeout. A test that
// needs one of the timers out of the way passes 1h in its place.
IbkrConnection::Options Fast() { return {20ms, 20ms, 2s}; }

// The port comes from the running fake, so tests don't compete for a fixed one. An empty account
// leaves the choice to the accounts the gateway lists.
TwsConnectionSettings To(const FakeTwsGateway& fake, std::int32_t clientId = 4440, std::string account = "") {
    return {"127.0.0.1", fake.Port(), clientId, std::move(account), "CME"};
}

TEST(IbkrConnectionTest, NewClientIdsAreMultiplesOfTenInRange) {
    // The id differs between calls, so a single draw could land in range by luck; 2000 draws make
    // a wrong bound or step likely to show.
    for (int i = 0; i < 2000; ++i) EXPECT_TRUE(IsNewClientId(IbkrConnection::NewClientId()));
}

TEST(IbkrConnectionTest, TheDefaultHostIsThisMachineForTheServiceAndTheProbes) {
    const TwsConnectionSettings defaults = IbkrConnection::DefaultSettings();
    EXPECT_EQ(defaults.Host, "127.0.0.1");
    // The service and the command line each have their own default host. Checking both against the
    // same value makes a change to just one of them fail here.
    EXPECT_EQ(defaults.Host, vc::app::CommandLine::DefaultGatewayHost);
    EXPECT_EQ(defaults.Port, 4001);
    EXPECT_EQ(defaults.Account, "");
    EXPECT_EQ(defaults.Exchange, "CME");
    EXPECT_TRUE(IsNewClientId(defaults.ClientId));
}

TEST(IbkrConnectionTest, SettingsFile) {
    struct Case {
        const char* text;
        std::optional<TwsConnectionSettings> read;  // none: the defaults, the file kept aside
    };
    // The rules these rows pin down: Host must be a non-empty string and Port a whole number from
    // 1 to 65535. A missing ClientId reads as 0, a missing or null Account as "" and a missing or
    // null Exchange as "CME". Unknown keys and a leading UTF-8 byte order mark are accepted. One
    // wrongly typed field rejects the whole file, not just that field.
    const Case cases[] = {
        {R"({"Host":"10.0.0.5","Port":7497,"ClientId":4440,"Account":"DU1","Exchange":"NYMEX","IsLivePort":true})",
         TwsConnectionSettings{"10.0.0.5", 7497, 4440, "DU1", "NYMEX"}},
        {"\xEF\xBB\xBF" R"({"Host":"gw","Port":4002,"ClientId":5})", TwsConnectionSettings{"gw", 4002, 5, "", "CME"}},
        {R"({"Host":"gw","Port":1,"Account":null,"Exchange":null,"Other":[1]})", TwsConnectionSettings{"gw", 1, 0, "", "CME"}},
        {R"({"Host":"gw","Port":65535,"ClientId":9})", TwsConnectionSettings{"gw", 65535, 9, "", "CME"}},
        {R"({"Host":"gw","Port":0,"ClientId":9})", std::nullopt},
        {R"({"Host":"gw","Port":65536,"ClientId":9})", std::nullopt},
        {R"({"Host":"gw","ClientId":9})", std::nullopt},
        {R"({"Host":"","Port":4001})", std::nullopt},
        {R"({"Host":null,"Port":4001})", std::nullopt},
        {R"({"host":"gw","Port":4001})", std::nullopt},  // names match with their case
        {R"({"Host":"gw","Port":"4002"})", std::nullopt},  // a quoted number is an error
        {R"({"Host":"gw","Port":4001.5})", std::nullopt},
        {R"({"Host":"gw","Port":4001,"ClientId":"9"})", std::nullopt},
        {R"({"Host":"gw","Port":4001,"Account":7})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"{", std::nullopt},
        {"", std::nullopt},
    };
    // A new folder and log per case, so the file count and the warning found below belong to this
    // text alone.
    for (const Case& c : cases) {
        vc::test::TempFolder folder;
        vc::test::CapturedLog log;
        const fs::path path = folder / "connection.json";
        WriteAll(path, c.text);
        const TwsConnectionSettings read = IbkrConnection::LoadSettings(path);
        if (c.read) {
            EXPECT_EQ(read, *c.read) << c.text;
            // Filling in defaults does not rewrite the file: the row without ClientId reads as 0
            // and its text stays byte for byte the same.
            EXPECT_EQ(ReadAll(path), c.text);  // left as it was
        } else {
            // Compared field by field because the client id of the defaults is random and can only
            // be checked for its shape.
            EXPECT_EQ(read.Host, "127.0.0.1") << c.text;
            EXPECT_EQ(read.Port, 4001) << c.text;
            EXPECT_EQ(read.Account, "") << c.text;
            EXPECT_EQ(read.Exchange, "CME") << c.text;
            EXPECT_TRUE(IsNewClientId(read.ClientId)) << c.text;
            EXPECT_FALSE(fs::exists(path)) << c.text;  // kept aside, never lost to the next save
            // The original path is gone and one file remains, so the rejected text was moved to
            // another name and not deleted.
            EXPECT_EQ(vc::test::FilesIn(folder.Path(), "").size(), 1u) << c.text;
            EXPECT_TRUE(log.Contains("no se puede usar")) << log.Text();
        }
    }
    // A missing file and no path at all both give the defaults, and reading does not create the
    // missing file.
    vc::test::TempFolder folder;
    EXPECT_TRUE(IsNewClientId(IbkrConnection::LoadSettings(folder / "none.json").ClientId));
    EXPECT_FALSE(fs::exists(folder / "none.json"));
    EXPECT_TRUE(IsNewClientId(IbkrConnection::LoadSettings(std::nullopt).ClientId));
}

TEST(IbkrConnectionTest, TheLegacyClientIdIsReplacedAndWrittenBackThroughATemporaryFile) {
    vc::test::TempFolder folder;
    const fs::path path = folder / "connection.json";
    // Id 17 is the one that gets replaced. Other ids outside the new range, such as 5 or 9 in the
    // table above, are kept, so the replacement goes by this value and not by the range.
    WriteAll(path, R"({"Host":"gw","Port":4002,"ClientId":17,"Account":"DU1"})");
    const TwsConnectionSettings read = IbkrConnection::LoadSettings(path);
    EXPECT_TRUE(IsNewClientId(read.ClientId));
    // The expected value borrows the id just read, since it can't be known beforehand; the other
    // fields must survive the replacement, with the missing exchange filled in.
    EXPECT_EQ(read, (TwsConnectionSettings{"gw", 4002, read.ClientId, "DU1", "CME"}));
    EXPECT_EQ(IbkrConnection::LoadSettings(path), read);  // in use while it is written
    // An exact text comparison, so the order of the keys and the absence of spaces count too. The
    // doubled braces are fmt's escape for literal ones.
    EXPECT_EQ(vc::test::ReadSaved(path), fmt::format(R"({{"Host":"gw","Port":4002,"ClientId":{},"Account":"DU1","Exchange":"CME",)"
                                         R"("IsLivePort":false}})",
                                         read.ClientId));
    EXPECT_EQ(vc::test::FilesIn(folder.Path(), "").size(), 1u);  // no ".tmp" left behind
    EXPECT_EQ(IbkrConnection::LoadSettings(path), read);     // read again: kept
}

TEST(IbkrConnectionTest, ConnectingSavesTheSettingsFirstAndComesUp) {
    FakeTwsGateway fake;
    vc::test::TempFolder folder;
    IbkrConnection connection(folder / "connection.json", Fast());
    // Atomic so that the handler may run on a thread other than the test's.
    std::atomic<int> changes{0};
    connection.Changed.connect([&] { ++changes; });
    EXPECT_EQ(connection.State(), TwsConnectionState::Disconnected);
    EXPECT_EQ(connection.Gateway(), nullptr);
    EXPECT_FALSE(fs::exists(folder / "connection.json"));  // construction writes nothing

    // An empty result means success; a failed attempt returns the message for the user instead.
    EXPECT_EQ(RunAwaitable(connection.ConnectAsync(To(fake, 4440))), std::nullopt);
    EXPECT_EQ(connection.State(), TwsConnectionState::Connected);
    ASSERT_TRUE(Eventually([&] { return connection.Account() == "DU111111"; }));  // listed after the handshake
    EXPECT_EQ(connection.Accounts(), std::vector<std::string>{"DU111111"});
    EXPECT_TRUE(connection.LinkToBrokerUp());
    EXPECT_EQ(connection.LastError(), "");
    // A lower bound, because the exact number of notifications is not part of what is promised: at
    // least three by the time the account is known.
    EXPECT_GT(changes.load(), 2);
    // Shows that the configured client id travelled to the gateway. With no such request, at()
    // throws and the test fails instead of reading past the end.
    EXPECT_EQ(fake.RequestsWithId(71).at(0).ClientId, 4440);
    EXPECT_EQ(IbkrConnection::LoadSettings(folder / "connection.json"), To(fake, 4440));
    connection.Disconnect();
    EXPECT_EQ(connection.State(), TwsConnectionState::Disconnected);
    // Disconnect lets go of the link, unlike a failed connect, which keeps the downed link
    // available.
    EXPECT_EQ(connection.Gateway(), nullptr);
}

TEST(IbkrConnectionTest, AFailedConnectSaysWhyAndNothingReconnects) {
    const int refused = FakeTwsGateway::RefusedPort();
    IbkrConnection connection(std::nullopt, Fast());
    const auto message = RunAwaitable(connection.ConnectAsync({"127.0.0.1", refused, 4440, "", "CME"}));
    const std::string expected = fmt::format(
        "No se pudo conectar con 127.0.0.1:{}. ¿Está el Gateway encendido y con la sesión iniciada?", refused);
    EXPECT_EQ(message, expected);
    // The same text goes to the caller and stays in LastError, for whoever asks later.
    EXPECT_EQ(connection.LastError(), expected);
    const auto link = connection.Gateway();
    ASSERT_NE(link, nullptr);  // kept, down, until the next attempt
    EXPECT_EQ(link->State(), TwsConnectionState::Disconnected);
    // With a 20 ms interval, 150 ms spans about seven ticks, enough for an unwanted retry to show
    // as a different link below.
    std::this_thread::sleep_for(150ms);  // several reconnection ticks
    EXPECT_EQ(connection.Gateway(), link);
    EXPECT_EQ(connection.State(), TwsConnectionState::Disconnected);
}

// Too old or too new: the reason names both versions and says to update, never that the gateway
// may be off; a gateway the program speaks clears it.
TEST(IbkrConnectionTest, AGatewayOfAnotherApiVersionSaysWhichAndWhatToDo) {
    // One version well below the accepted 197 to 200 and one just above it, so both ends of the
    // range are tried.
    for (const int version : {150, 201}) {
        FakeTwsGateway fake({.ServerVersion = version});
        IbkrConnection connection(std::nullopt, Fast());
        const auto message = RunAwaitable(connection.ConnectAsync(To(fake)));
        const std::string expected = fmt::format(
            "El IB Gateway habla la versión {} del API y esta aplicación necesita de la 197 a la 200: actualiza TWS o "
            "IB Gateway",
            version);
        EXPECT_EQ(message, expected);
        EXPECT_EQ(connection.LastError(), expected);
        EXPECT_EQ(connection.IncompatibleVersion(), version);
        FakeTwsGateway good;
        // Reuses the same connection object, so the version remembered from the failed attempt has
        // to be cleared by this success.
        EXPECT_EQ(RunAwaitable(connection.ConnectAsync(To(good))), std::nullopt);
        EXPECT_EQ(connection.IncompatibleVersion(), std::nullopt);
    }
}

TEST(IbkrConnectionTest, ASilentGatewayTimesOutAndASecondConnectIsRefusedMeanwhile) {
    FakeTwsGateway silent({.Silent = true});
    // A short timeout of 400 ms keeps the test quick while leaving time for the second attempt to
    // be made during the first.
    IbkrConnection connection(std::nullopt, {20ms, 20ms, 400ms});
    // Started on the worker pool with a future, because RunAwaitable would hold this thread until
    // the first attempt had ended and there would be no "meanwhile" to test.
    auto first = boost::asio::co_spawn(vc::core::common::WorkerPool::Shared(), connection.ConnectAsync(To(silent, 4440)),
                                       boost::asio::use_future);
    // Makes sure the first attempt has reached the gateway. Without this wait the second one might
    // start first and be the one accepted.
    ASSERT_TRUE(silent.WaitForHandshakes(1));
    EXPECT_EQ(connection.State(), TwsConnectionState::Connecting);
    // A different id, 4450, so that a refused attempt that still overwrote the settings would be
    // caught by the next check.
    EXPECT_EQ(RunAwaitable(connection.ConnectAsync(To(silent, 4450))), "Ya hay una conexión en curso");
    EXPECT_EQ(connection.Settings().ClientId, 4440);  // the second changed nothing
    const auto message = first.get();
    // The message gives whole seconds, so the 400 ms timeout appears as 0 s.
    EXPECT_EQ(message, fmt::format("El Gateway de 127.0.0.1:{} no respondió en 0 s. Revisa que no tenga activado «solo "
                                   "localhost» y que el clientId 4440 no esté en uso.",
                                   silent.Port()));
    EXPECT_EQ(connection.State(), TwsConnectionState::Disconnected);
    EXPECT_EQ(connection.LastError(), message);
}

TEST(IbkrConnectionTest, ADroppedLinkIsReconnectedAtTheNextTickButNotAfterDisconnect) {
    FakeTwsGateway fake;
    // Ticks every 30 ms drive the reconnection, while the 1h probe interval keeps probes from
    // playing a part in it.
    IbkrConnection connection(std::nullopt, {30ms, 1h, 2s});
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync(To(fake))), std::nullopt);
    const auto first = connection.Gateway();
    fake.DropClients();
    ASSERT_TRUE(Eventually([&] {
        const auto link = connection.Gateway();
        // The comparison with the first link matters: right after the drop the old link may still
        // count as Connected, and the state alone would pass too early.
        return link && link != first && connection.State() == TwsConnectionState::Connected;
    }));
    // One handshake for each link, so the drop led to a single reconnection.
    EXPECT_EQ(fake.Handshakes().size(), 2u);
    connection.Disconnect();
    // Five intervals of 30 ms go by after Disconnect; a further handshake would mean that the
    // timer still reconnects.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(fake.Handshakes().size(), 2u);
    EXPECT_EQ(connection.State(), TwsConnectionState::Disconnected);
}

// A frame header that announces 4 KiB, then three bytes of it: the gateway stops mid-frame.
std::string StartOfAFrame() { return std::string("\0\0\x10\0", 4) + "4\0" "2"; }

TEST(IbkrConnectionTest, AGatewaySilentMidFrameIsTakenForLostSaidAndReconnected) {
    vc::test::CapturedLog log;
    FakeTwsGateway fake({.StartupNotices = false});
    // Probes go out every 40 ms, so the 400 ms wait below covers ten of them, twice the 5 given as
    // the last option.
    IbkrConnection connection(std::nullopt, {30ms, 40ms, 2s, 5});
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync(To(fake))), std::nullopt);
    const auto first = connection.Gateway();
    // A quiet gateway that answers its probes stays.
    ASSERT_TRUE(Eventually([&] { return connection.LatencyMs().has_value(); }));
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(connection.Gateway(), first);
    EXPECT_FALSE(connection.Stalled());

    // The first socket goes silent in the middle of a frame: no probe is answered on it any more.
    fake.LeaveUnanswered([](const vc::test::FakeRequest& r) { return r.Connection == 1; });
    // Sent after answers have been cut off, so no complete reply can follow the unfinished frame.
    // The filter names connection 1 alone, which lets the replacement link be answered normally
    // and stay up.
    fake.SendRawToAll(StartOfAFrame());
    // Watches the old link itself, because the connection's own state may already be that of its
    // replacement.
    ASSERT_TRUE(Eventually([&] { return first->State() == TwsConnectionState::Disconnected; }));
    // Start and end are checked separately because the figures between them depend on timing.
    EXPECT_TRUE(connection.LastError().starts_with("El Gateway no envía nada desde hace ")) << connection.LastError();
    EXPECT_TRUE(connection.LastError().ends_with("sondeos sin respuesta): se da la conexión por perdida y se reconecta"))
        << connection.LastError();
    const auto messages = connection.RecentMessages();
    ASSERT_FALSE(messages.empty());
    // A message the connection writes itself is stored in the same layout as the gateway's, with
    // -1 in the code column.
    EXPECT_NE(messages.back().find("  -1  El Gateway no envía nada"), std::string::npos) << messages.back();
    EXPECT_TRUE(log.Contains("IBKR: El Gateway no envía nada")) << log.Text();
    // A new link comes up on its own, and the connection no longer counts as stalled.
    ASSERT_TRUE(Eventually([&] {
        const auto link = connection.Gateway();
        return link && link != first && connection.State() == TwsConnectionState::Connected;
    }));
    // At least two, not exactly two: a further attempt on a slow machine would not be an error.
    EXPECT_GE(fake.Handshakes().size(), 2u);
    EXPECT_FALSE(connection.Stalled());
}

TEST(IbkrConnectionTest, EveryLinkHandsItsOrderCallbacksToTheConnectionsFanOut) {
    FakeTwsGateway fake;
    IbkrConnection connection(std::nullopt, {30ms, 1h, 2s});
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync(To(fake))), std::nullopt);
    const auto first = connection.Gateway();
    using vc::core::brokers::IbOrderRouter;
    // The router is built around the first link and is not rebuilt later. If order 2 still reaches
    // it after the reconnection, the callbacks come through the connection's fan-out and not
    // through that link.
    auto actor = std::make_shared<vc::core::brokers::IbTradingActor>(
        [&](IbOrderRouter::Publish publish) {
            return std::make_unique<IbOrderRouter>(first, "DU111111", 4440, 495512563, 50, 0.25, std::move(publish));
        },
        false);
    connection.OrderFanOut()->Add(actor);
    const auto sendOrder = [&](int id) {
        // Contract id and client id repeat the values given to the router above, so the order
        // belongs to what it follows.
        vc::test::FakeOrder order;
        order.OrderId = id;
        order.Contract.ConId = 495512563;
        order.LmtPrice = "4500";
        order.OrderRef = "QZV";
        order.ClientId = 4440;
        fake.SendToAll(FakeTwsFrames::OpenOrder(200, order));
    };
    // Latest() is null until the actor has published something, which counts here as no orders.
    const auto listed = [&] { return actor->Latest() ? actor->Latest()->Orders->size() : 0u; };
    sendOrder(1);
    ASSERT_TRUE(Eventually([&] { return listed() == 1; }));
    fake.DropClients();
    ASSERT_TRUE(Eventually([&] {
        const auto link = connection.Gateway();
        return link && link != first && connection.State() == TwsConnectionState::Connected;
    }));
    // Sent once the new link is up, since SendToAll needs a connected client to reach. The list
    // must grow to 2, so order 1 has to survive the change of link.
    sendOrder(2);
    EXPECT_TRUE(Eventually([&] { return listed() == 2; }));
    // Taken out of the fan-out before being disposed of, so no callback is handed to an actor that
    // has been shut down.
    connection.OrderFanOut()->Remove(actor);
    actor->Dispose();
}

TEST(IbkrConnectionTest, KeepsTheLastThirtyMessagesOfTheCurrentLink) {
    // Startup notices are off so that the 30 places are filled by this test's messages alone.
    FakeTwsGateway fake({.StartupNotices = false});
    IbkrConnection connection(std::nullopt, Fast());
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync(To(fake))), std::nullopt);
    // One more than fits: "aviso 1" is pushed out and the oldest kept is "aviso 2", whose code is
    // 2100 + 2 = 2102.
    for (int i = 1; i <= 31; ++i) fake.SendError(-1, 2100 + i, fmt::format("aviso {}", i));
    ASSERT_TRUE(Eventually([&] {
        const auto m = connection.RecentMessages();
        // Waits for the last message rather than for a count, because a count of 30 is already
        // reached before message 31 arrives.
        return !m.empty() && m.back().ends_with("aviso 31");
    }));
    const auto messages = connection.RecentMessages();
    ASSERT_EQ(messages.size(), 30u);
    EXPECT_TRUE(std::regex_match(messages.front(), std::regex(R"(\d\d:\d\d:\d\d  2102  aviso 2)"))) << messages.front();
}

TEST(IbkrConnectionTest, AccountFiguresPositionsAndPnl) {
    vc::test::CapturedLog log;
    FakeTwsGateway fake;
    IbkrConnection connection(std::nullopt, Fast());
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync(To(fake))), std::nullopt);
    // Figures count only for the link's account, which the managed-accounts message may still bring.
    ASSERT_TRUE(Eventually([&] { return connection.Account() == "DU111111"; }));
    // Each ExchangeRate frame breaks one condition, as noted beside it, so none may set a rate.
    // The Pnl frame goes last on purpose: frames arrive in order, so once ClosedPnl has a value
    // the earlier ones have been handled and their lack of effect can be checked.
    for (const auto& frame : {
             FakeTwsFrames::AccountSummary(900000002, "DU111111", "NetLiquidation", "100000", "EUR"),
             FakeTwsFrames::AccountSummary(900000002, "DU111111", "AvailableFunds", "54000", "EUR"),
             FakeTwsFrames::AccountValue("ExchangeRate", "0", "USD", "DU111111"),    // not above 0
             FakeTwsFrames::AccountValue("ExchangeRate", "2", "EUR", "DU111111"),    // not "USD"
             FakeTwsFrames::AccountValue("ExchangeRate", "3", "USD", "OTHER"),       // another account
             FakeTwsFrames::AccountSummary(900000002, "du111111", "Leverage", "1", "EUR"),  // another key
             FakeTwsFrames::Pnl(900000003, 5, 1e300, -216),
         })
        fake.SendToAll(frame);
    ASSERT_TRUE(Eventually([&] { return connection.ClosedPnl().has_value(); }));
    EXPECT_EQ(connection.Balance(), (std::pair<std::string, std::optional<double>>{"EUR", 100000}));
    EXPECT_EQ(connection.AvailableFundsDollars(), 54000);  // no rate: divided by 1
    EXPECT_EQ(connection.ClosedPnl(), -216);                // no rate: left in the base currency
    EXPECT_EQ(connection.PnlCurrency(), "EUR");
    EXPECT_EQ(connection.OpenPnl(), std::nullopt);  // 1e300 and more: not available
    EXPECT_FALSE(log.Contains("Cambio de la cuenta"));

    // The rate is euros per dollar, so amounts in the base currency are divided by it. The account
    // is in lower case here and still matches, as case is ignored.
    fake.SendToAll(FakeTwsFrames::AccountValue("ExchangeRate", "0.92575", "USD", "du111111"));
    fake.SendToAll(FakeTwsFrames::Position({"DU111111", {.ConId = 1, .Symbol = "MES", .LocalSymbol = "MESM4"}, "2", 5000}));
    fake.SendToAll(FakeTwsFrames::Position({"DU111111", {.ConId = 1, .Symbol = "MES", .LocalSymbol = "MESM4"}, "0", 0}));
    // The same contract in another account is a separate entry. Three position frames thus give
    // two entries, and the size of 2 is reached once this last frame is in.
    fake.SendToAll(FakeTwsFrames::Position({"DU222", {.ConId = 1, .Symbol = "MES", .LocalSymbol = "MESM4"}, "-1", 4990}));
    ASSERT_TRUE(Eventually([&] { return connection.Positions().size() == 2; }));
    // 54000 / 0.92575 is about 58331.08 dollars, and the closed result of -216 becomes about
    // -233.32. Both were received before the rate, so the conversion applies to figures already
    // held.
    EXPECT_EQ(connection.AvailableFundsDollars(), 54000 / 0.92575);
    EXPECT_EQ(connection.ClosedPnl(), -216 / 0.92575);
    EXPECT_EQ(connection.PnlCurrency(), "USD");
    EXPECT_TRUE(log.Contains("Cambio de la cuenta: 1 USD = 0.9258 EUR")) << log.Text();
    const auto positions = connection.Positions();
    EXPECT_EQ(positions[0].Quantity, 0);  // went flat, still there
    EXPECT_EQ(positions[1].Account, "DU222");
    connection.Disconnect();  // dropping the link clears the figures
    EXPECT_EQ(connection.Balance().second, std::nullopt);
    EXPECT_TRUE(connection.Positions().empty());
    // The currency outlives the link although the amount is cleared.
    EXPECT_EQ(connection.Balance().first, "EUR");
}

TEST(IbkrConnectionTest, MeasuresTheRoundTripAndTheGatewayClock) {
    FakeTwsGateway fake;
    // Cut to whole milliseconds, the unit in which the fake's clock is set.
    const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    fake.SetGatewayTime(now.time_since_epoch().count() + 5000);  // the gateway's clock leads by 5 s
    IbkrConnection connection(std::nullopt, {1h, 20ms, 2s});
    EXPECT_EQ(connection.LatencyMs(), std::nullopt);
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync(To(fake))), std::nullopt);
    ASSERT_TRUE(Eventually([&] { return connection.LatencyMs().has_value(); }));
    EXPECT_GE(*connection.LatencyMs(), 0);
    // The shift reads 0 until it has been measured, so the test waits for another value before
    // judging its size.
    ASSERT_TRUE(Eventually([&] { return connection.GatewayArrivalShiftSeconds() != 0; }));
    // Positive when the gateway's clock is ahead. The margin of one second leaves room for the
    // time spent between reading the clock above and the measurement.
    EXPECT_NEAR(connection.GatewayArrivalShiftSeconds(), 5.0, 1.0);
    connection.Disconnect();
    EXPECT_EQ(connection.LatencyMs(), std::nullopt);  // only while connected
}

TEST(IbkrConnectionTest, ChoosingTheCurrentAccountSavesItWithoutReconnecting) {
    // Two accounts listed and none in the settings, which is what makes a choice necessary.
    FakeTwsGateway fake({.Accounts = "DU111111,DU222"});
    vc::test::TempFolder folder;
    IbkrConnection connection(folder / "connection.json", Fast());
    ASSERT_EQ(RunAwaitable(connection.ConnectAsync(To(fake))), std::nullopt);
    ASSERT_TRUE(Eventually([&] { return connection.NeedsAccountChoice(); }));
    // Differs from the account in use only by case, so it counts as the same one: the choice is
    // saved as given and the link stays, as the single handshake shows.
    EXPECT_EQ(RunAwaitable(connection.SelectAccountAsync("du111111")), std::nullopt);
    EXPECT_EQ(fake.Handshakes().size(), 1u);
    EXPECT_EQ(connection.Settings().Account, "du111111");
    EXPECT_EQ(IbkrConnection::LoadSettings(folder / "connection.json").Account, "du111111");
    EXPECT_FALSE(connection.NeedsAccountChoice());
    EXPECT_EQ(RunAwaitable(connection.SelectAccountAsync("DU111111")), std::nullopt);  // saved already: kept
    EXPECT_EQ(connection.Settings().Account, "du111111");

    EXPECT_EQ(RunAwaitable(connection.SelectAccountAsync("DU222")), std::nullopt);  // another: a new link
    EXPECT_EQ(fake.Handshakes().size(), 2u);
    // As on the first connect, the account may be known slightly after the handshake, hence the
    // wait.
    ASSERT_TRUE(Eventually([&] { return connection.Account() == "DU222"; }));
    EXPECT_EQ(connection.Settings().Account, "DU222");
    // Neither choosing an account nor reconnecting raises this flag; it changes when a caller sets
    // it.
    EXPECT_FALSE(connection.AccountAsked());
    connection.SetAccountAsked(true);
    EXPECT_TRUE(connection.AccountAsked());
}

}  // namespace
