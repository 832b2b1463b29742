// The three gateway probes against the fake gateway (and against no gateway): the lines of each
// report and the report's form (byte-order mark, "HH:mm:ss.fff  " lines, LF endings).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "App/Diagnostics/IbkrProbe.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FileText.h"
#include "Support/TempFolder.h"
#include "Support/UiThreadWrites.h"

using vc::app::diagnostics::IbkrProbe;
using vc::test::FakeContractDetails;
using vc::test::FakeRequest;
using vc::test::FakeTwsFrames;
using vc::test::FakeTwsGateway;
using namespace std::chrono_literals;

namespace ibkr_probe_test {

using Lines = std::vector<std::string>;

// The report's messages, after checking its form.
Lines Messages(const std::filesystem::path& report) {
    const std::string text = vc::test::ReadAll(report);
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.ends_with("\n"));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    Lines messages;
    // Skips the three bytes of the byte-order mark, which would otherwise spoil the match of the
    // first line.
    std::istringstream lines(text.substr(3));
    static const std::regex stamped(R"((\d\d:\d\d:\d\d\.\d\d\d)  (.*))");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, stamped)) << line;
        // A match has three parts: the whole line, the time and the message. A line of the wrong
        // form gives none, so it is kept whole and shows up in the caller's comparison too.
        messages.push_back(m.size() == 3 ? m[2].str() : line);
    }
    return messages;
}

// Used to leave out lines whose place or content changes from run to run, so that the rest can be
// compared in order.
Lines Without(const Lines& lines, const std::string& prefix) {
    Lines kept;
    for (const std::string& l : lines)
        if (!l.starts_with(prefix)) kept.push_back(l);
    return kept;
}

FakeContractDetails EsJune() {
    FakeContractDetails d;
    d.Contract.ConId = 12;
    d.Contract.Symbol = "ES";
    d.Contract.LocalSymbol = "ESM4";
    d.Contract.LastTradeDateOrContractMonth = "21000618";  // far after any test run
    return d;
}

// The waits are short to keep the tests quick, and they show in the reports: a handshake wait of
// 100 ms is printed as "0,1 s" and a tick wait of 300 ms as "0 s".
IbkrProbe::Options Quick() {
    IbkrProbe::Options o;
    o.HandshakeWait = 100ms;
    o.PositionsWait = 2s;
    o.TickWait = 300ms;
    o.EngineWait = 500ms;
    o.Connection = {1h, 20ms, 2s};
    return o;
}

// A gateway that lists its account before it announces the next order id (so that the account is
// known at the handshake).
FakeTwsGateway::Script AccountFirst() { return {.NextValidId = 0, .Accounts = ""}; }

// The account and the handshake after startApi; a quote and then a trade of the front contract,
// stamped `time`, once the request of id `trigger` has been answered (the quotes subscription, or
// the chart's history).
void StreamAfter(FakeTwsGateway& fake, int trigger, std::int64_t time) {
    // The handler runs after this function has returned, so it shares ownership of the map. The
    // map leads from the kind of subscription to its request id, which the streamed ticks must
    // carry.
    auto ids = std::make_shared<std::map<std::string, int>>();
    fake.OnRequest([ids, trigger, time](FakeTwsGateway::Connection& c, const FakeRequest& r) {
        if (r.Id() == 71) {
            // The account goes out before the next order id, because that id completes the
            // handshake and the probe reports the account right after it.
            c.Send(FakeTwsFrames::ManagedAccounts("DU111111"));
            c.Send(FakeTwsFrames::NextValidId(1));
        }
        if (r.Id() == 97) (*ids)[r.Fields[14]] = std::stoi(r.Fields[1]);
        // Nothing is sent until both subscriptions are known. With trigger 97 the first
        // subscription leaves one entry and returns, and the second sends the ticks. With trigger
        // 20 both must have arrived before the history request, or no ticks are sent.
        if (r.Id() != trigger || ids->size() < 2) return;
        // The quote goes first, so bid and ask are already known when the trade arrives.
        c.Send(FakeTwsFrames::TickByTickBidAsk(ids->at("BidAsk"), time, 5012, 5012.25, "5", "7"));
        c.Send(FakeTwsFrames::TickByTickAllLast(ids->at("AllLast"), time, 5012.25, "2"));
    });
}

TEST(IbkrProbeTest, RunReportsTheAccountPositionsAndTicks) {
    FakeTwsGateway fake(AccountFirst());
    fake.SetContractDetails({EsJune()});
    fake.SetPositions({{"DU111111", {.ConId = 12, .Symbol = "ES", .LocalSymbol = "ESM4"}, "2", 5012.5}});
    StreamAfter(fake, 97, 1709820000);
    vc::test::TempFolder folder;
    const vc::test::FixtureWrites headless;  // a mode the program runs without a window
    IbkrProbe::Run(folder / "probe.txt", "127.0.0.1", fake.Port(), Quick());
    const Lines lines = Messages(folder / "probe.txt");
    // One quote and one trade are streamed, yet the report says 1 tick, so only the trade counts.
    // Prices use a decimal comma and drop trailing zeros, as in 5012 and 5012,25.
    const Lines expected{
        fmt::format("conectando a 127.0.0.1:{} con clientId 90 (solo lectura)", fake.Port()),
        "estado: Connecting",
        "estado: Connected",
        "cuenta(s): 'DU111111'  puerto de dinero real: True",  // the fake listens on neither paper port
        "posiciones recibidas",
        "contrato frontal de ES: ESM4 (conId 12)",
        "ticks recibidos en 0 s: 1",
        "ultima operacion: 5012,25 x 2 (bid 5012, ask 5012,25)",
        "cotizacion actual: 5012 / 5012,25",
        "estado: Disconnected",
        "desconectado",
    };
    // The position comes from the reader thread, before or after the account line.
    EXPECT_EQ(Without(Without(Without(lines, "mensaje -1/21"), "latencia con el Gateway: "), "posicion: "), expected);
    // The average cost keeps two decimals, so 5012.5 appears as 5012,50, unlike the prices above.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "posicion: cuenta DU111111  ESM4 (conId 12)  cantidad 2  coste medio 5012,50"),
              lines.end());
    // Exactly one latency line is expected. Its value varies, so it is counted here and left out
    // of the comparison above.
    EXPECT_EQ(Without(lines, "latencia").size(), lines.size() - 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mensaje -1/2104: Market data farm connection is OK:usfarm"),
              lines.end());
    // The probes use separate client ids: 90 here, 91 for the engine and 92 for the backfill.
    EXPECT_EQ(fake.RequestsWithId(71).at(0).ClientId, 90);
}

TEST(IbkrProbeTest, RunWithoutAGatewayWritesItsLinesInOrder) {
    // A port on which nobody listens, so the connection is refused rather than left to time out.
    const int refused = FakeTwsGateway::RefusedPort();
    vc::test::TempFolder folder;
    const vc::test::FixtureWrites headless;  // a mode the program runs without a window
    IbkrProbe::Run(folder / "probe.txt", "127.0.0.1", refused, Quick());
    // No account, position or tick can arrive here, so the full report is compared, order
    // included. The refusal is written first, and the missing handshake is still reported as the
    // result before the closing line.
    EXPECT_EQ(Messages(folder / "probe.txt"),
              (Lines{fmt::format("conectando a 127.0.0.1:{} con clientId 90 (solo lectura)", refused), "estado: Connecting",
                     "estado: Disconnected",
                     fmt::format("mensaje -1/502: No se pudo conectar con el IB Gateway en 127.0.0.1:{}: nadie escucha en "
                                 "ese puerto (¿está abierto el Gateway o TWS con el API activado?)",
                                 refused),
                     "RESULTADO: sin handshake en 0,1 s (Gateway apagado, sin sesion, puerto bloqueado o 'solo localhost' "
                     "activo)",
                     "desconectado"}));
}

TEST(IbkrProbeTest, RunBackfillCountsTheTicksOfTheWindow) {
    FakeTwsGateway fake;
    fake.SetContractDetails({EsJune()});
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Ten minutes ago, well inside the 15 minutes requested below, so the three ticks are not cut
    // off by the edge of the window.
    const std::int64_t t = now.time_since_epoch().count() - 600;
    // The third tick is stamped t + 1, after one stamped t + 2, which makes one tick out of order.
    // The sizes 2, 1 and 3 add up to the volume of 6.
    fake.QueueTickReply({{{{t, 5012.25, "2"}, {t + 2, 5012.5, "1"}, {t + 1, 5012, "3"}}}});
    vc::test::TempFolder folder;
    const vc::test::FixtureWrites headless;  // a mode the program runs without a window
    IbkrProbe::RunBackfill(folder / "backfill.txt", "127.0.0.1", fake.Port(), 15, Quick());
    const Lines lines = Without(Messages(folder / "backfill.txt"), "mensaje ");
    // Stops the test here if the count is wrong, since the checks below index the lines directly.
    ASSERT_EQ(lines.size(), 8u) << fmt::format("{}", fmt::join(lines, "\n"));
    EXPECT_EQ(lines[0], "estado: Connecting");
    EXPECT_EQ(lines[1], "estado: Connected");
    EXPECT_EQ(lines[2], "contrato frontal de ES: ESM4 (conId 12)");
    // The number of requests and the time taken depend on the run, so only their form is checked.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(relleno de 15 min: 3 ticks en \d+ peticiones, \d+,\d s, completo: True)")))
        << lines[3];
    // Turns Unix seconds into a UTC time of day, for example 3661 into 01:01:01, so the report
    // must print its times in UTC.
    const auto clock = [](std::int64_t s) {
        return fmt::format("{:02}:{:02}:{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60);
    };
    // The last tick is the last one received, at t + 1, and not the one with the latest time.
    EXPECT_EQ(lines[4], fmt::format("primero: {} 5012,25; ultimo: {} 5012", clock(t), clock(t + 1)));
    EXPECT_EQ(lines[5], "ticks fuera de orden: 1; volumen total: 6");
    EXPECT_EQ(lines[6], "estado: Disconnected");
    EXPECT_EQ(lines[7], "desconectado");
    EXPECT_EQ(fake.RequestsWithId(71).at(0).ClientId, 92);
    EXPECT_TRUE(fake.RequestsWithId(61).empty());  // read-only: no positions
}

TEST(IbkrProbeTest, ABackfillWithoutTicksWritesNoTickLines) {
    FakeTwsGateway fake;
    fake.SetContractDetails({EsJune()});
    vc::test::TempFolder folder;
    const vc::test::FixtureWrites headless;  // a mode the program runs without a window
    // No tick reply was queued, so the backfill comes back empty.
    IbkrProbe::RunBackfill(folder / "backfill.txt", "127.0.0.1", fake.Port(), 60, Quick());
    const Lines lines = Messages(folder / "backfill.txt");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("relleno de 60 min: 0 ticks"); }),
              1);
    // With no ticks there is no first or last one to print, and the order and volume line is left
    // out as well.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const auto& l) {
        return l.starts_with("primero: ") || l.starts_with("ticks fuera de orden: ");
    }));
}

TEST(IbkrProbeTest, RunEngineTurnsGatewayDataIntoCandles) {
    FakeTwsGateway fake(AccountFirst());
    fake.SetContractDetails({EsJune()});
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Integer division rounds down to the start of the current five-minute candle, and 600 goes
    // back two more. With a time of 1000 this gives 900 - 600 = 300, so the bars open at 300 and
    // 600 and a trade at 1000 falls in the candle of 900.
    const std::int64_t open = now.time_since_epoch().count() / 300 * 300 - 600;
    fake.SetBars({{std::to_string(open), 5000, 5010, 4995, 5005, "1200"},
                  {std::to_string(open + 300), 5005, 5012, 5001, 5011, "900"}});
    // Waiting for request 20, the chart's history, makes the live trade come after the two bars.
    // It is stamped with the current time, so it opens a candle of its own.
    StreamAfter(fake, 20, now.time_since_epoch().count());
    vc::test::TempFolder folder;
    const vc::test::FixtureWrites headless;  // a mode the program runs without a window
    IbkrProbe::RunEngine(folder / "engine.txt", "127.0.0.1", fake.Port(), Quick());
    const Lines lines = Without(Messages(folder / "engine.txt"), "mensaje ");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "conectado, cuenta DU111111");
    EXPECT_EQ(lines[1], "estado del feed: Resolviendo contrato…");
    EXPECT_EQ(lines[2], "estado del feed: IBKR · ESM4");
    // Two candles come from the history and the third from the live trade.
    EXPECT_TRUE(lines[3].starts_with("velas: 3, bid/ask: 5012 / 5012,25, ultimo precio: 5012,25")) << lines[3];
    // That single trade is the whole candle, so open, high, low and close are all 5012,25 and the
    // volume is its size, 2. The delta is left unchecked.
    EXPECT_TRUE(lines[4].starts_with("ultima vela: O 5012,25 H 5012,25 L 5012,25 C 5012,25  volumen 2  delta ")) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(latencia: \d+ ms; ticks descartados: 0)"))) << lines[5];
    // Other lines may follow the six checked above, so the closing one is looked up from the end.
    EXPECT_EQ(lines.back(), "desconectado");
    EXPECT_EQ(fake.RequestsWithId(71).at(0).ClientId, 91);
}

TEST(IbkrProbeTest, RunEngineWithoutAGatewaySaysSo) {
    const int refused = FakeTwsGateway::RefusedPort();
    vc::test::TempFolder folder;
    const vc::test::FixtureWrites headless;  // a mode the program runs without a window
    IbkrProbe::RunEngine(folder / "engine.txt", "127.0.0.1", refused, Quick());
    // A failed connection ends the probe early: no feed state, candle or latency lines are
    // written, but the report still closes with "desconectado".
    EXPECT_EQ(Messages(folder / "engine.txt"),
              (Lines{fmt::format("FALLO al conectar: No se pudo conectar con 127.0.0.1:{}. ¿Está el Gateway encendido y "
                                 "con la sesión iniciada?",
                                 refused),
                     "desconectado"}));
}

}  // namespace ibkr_probe_test
