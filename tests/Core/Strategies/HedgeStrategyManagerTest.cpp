// The hedge manager over a real trading panel (the simulated account fed scripted quotes, or the
// real Interactive Brokers session over a recording gateway), chart snapshots of falling waves
// published a candle at a time, its files in a temporary folder and a clock the test moves.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Brokers/Ib/IbExecution.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Hedge/HedgeOrders.h"
#include "Core/Hedge/HedgeRealStateStore.h"
#include "Core/Hedge/HedgeSettingsStore.h"
#include "Core/Hedge/HedgeSimulator.h"
#include "Core/Strategies/HedgeFixture.h"
#include "Core/Strategies/HedgeStrategyManager.h"
#include "Support/CapturedLog.h"
#include "Support/Saved.h"
#include "Support/FileText.h"

namespace vc::test::hedge_manager_test {

namespace fs = std::filesystem;
using core::brokers::ExecutionReport;
using core::brokers::Order;
using core::brokers::OrderKind;
using core::brokers::Side;
using core::hedge::HedgeOrderPlan;
using core::hedge::HedgeRealState;
using core::hedge::HedgeSettings;
using core::hedge::SimulatedHedge;
using core::strategies::HedgeRoute;
using core::strategies::HedgeStrategyManager;
using hedge_fixture::RunOn;
using Signal = HedgeStrategyManager::Signal;
using Instant = std::chrono::system_clock::time_point;

constexpr const char* NoteNoOpenHedge = "no hay cobertura real abierta que cerrar";

HedgeSettings WaveHedge() {
    HedgeSettings settings;
    settings.EntryTimeframe = "H1";
    settings.ExitTimeframe = "H1";
    settings.ContextFilter = false;
    settings.SwingLength = 10;
    return settings;
}

std::string P2(double value) { return core::common::FormatNumber(value, "0.00"); }

Instant At(double unixSeconds) {
    return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(unixSeconds)));
}

class HedgeStrategyManagerTest : public ::testing::Test, public panel::PanelFixture {
protected:
    std::vector<core::market::FootprintCandle> waves = hedge_fixture::FallingWaveCandles(240);
    std::vector<HedgeStrategyManager::SnapshotPtr> panes;
    std::vector<std::string> notes;
    Instant now = At(1'735'776'000);
    int changes = 0;
    std::shared_ptr<HedgeRoute> route;
    std::unique_ptr<HedgeStrategyManager> manager;

    fs::path SettingsFile() const { return folder.Path() / "hedge.json"; }
    fs::path RealFile() const { return folder.Path() / "hedge-real.json"; }

    void MakeManager(bool withRoute = true, std::optional<HedgeSettings> settings = WaveHedge()) {
        if (settings) core::hedge::HedgeSettingsStore(SettingsFile()).Save(*settings);
        route = withRoute ? std::make_shared<HedgeRoute>(
                                *model, [this] { return std::shared_ptr<const core::chart::ChartSnapshot>(quote); })
                          : nullptr;
        manager = std::make_unique<HedgeStrategyManager>(
            core::hedge::HedgeSettingsStore(SettingsFile()), [this] { return panes; },
            [this](const std::string& text) { notes.push_back(text); }, route,
            std::make_unique<core::hedge::HedgeRealStateStore>(RealFile()),
            HedgeStrategyManager::Services{io.get_executor(), [this] { return now; }});
        manager->Changed.connect([this] { ++changes; });
    }
    void TearDown() override { manager.reset(); }

    void Show(int closed, std::optional<double> last = std::nullopt) {
        if (!last) last = waves[static_cast<std::size_t>(closed - 1)].Close();
        panes = {hedge_fixture::WaveSnapshot(waves, closed, last)};
    }
    void Tick() {
        manager->Tick();
        Pump();
    }
    // The hedges of the whole wave series, as the manager computes them with every candle closed.
    std::vector<SimulatedHedge> AllHedges() const {
        const std::vector<HedgeStrategyManager::SnapshotPtr> all = {
            hedge_fixture::WaveSnapshot(waves, static_cast<int>(waves.size()), 0)};
        const auto bars = HedgeStrategyManager::BarsFor(all, "H1");
        return core::hedge::HedgeSimulator::Run(*bars, *bars, {}, WaveHedge().Normalized());
    }
    // The number of closed candles that first includes the bar closing at that time.
    int ClosedAt(double closeTime) const {
        return static_cast<int>((closeTime - waves.front().OpenTime()) / 3600);
    }
    // The simulated account's quote (where it fills) and the chart's (where the hedge prices).
    void SessionQuote(double bid) {
        Feed(bid, bid + 0.25);
    }
    // A new panel on an Interactive Brokers session of the account (over a recording gateway),
    // armed, and a new manager on it; the factory that made the session.
    std::shared_ptr<hedge_fixture::IbSessionFactory> OpenIbOn(const std::string& account) {
        auto ib = std::make_shared<hedge_fixture::IbSessionFactory>();
        otherFactory = ib;
        manager.reset();
        Make();
        ConnectIb(account);
        model->SelectDestination(core::panel::DestinationKind::Ibkr);
        SetQuote(4000, 4000.25);
        OpenSimulated("MES");
        EXPECT_TRUE(model->Session());
        model->ToggleArmed(true);
        EXPECT_TRUE(Eventually([&] {
            Pump();
            return model->Session() && model->Session()->Armed();
        }));
        MakeManager();
        return ib;
    }
    void SendEntryAndFill(double bid) {
        SessionQuote(bid);
        RunOn(*this, manager->TradeSignalsAsync({Signal{1, true}}));
        SessionQuote(bid);
    }
};

TEST_F(HedgeStrategyManagerTest, WithoutAnMesPanelItExplainsAndComputesNothing) {
    MakeManager();
    panes = {hedge_fixture::WaveSnapshot(waves, 200, 18000, "NQ")};
    Tick();
    EXPECT_EQ(manager->Problem(), "Ningún panel es MES o ES: la cobertura calcula sobre MES o ES. Cambia de gráfico.");
    EXPECT_TRUE(manager->Hedges().empty());
    EXPECT_EQ(manager->Stats(), core::hedge::HedgeStats{});
    EXPECT_EQ(manager->PointValue(), 2);  // NQ trades through MNQ
    EXPECT_EQ(manager->PnlDollars(), 0);

    // An ES chart trades through MES: it qualifies.
    panes = {hedge_fixture::WaveSnapshot(waves, 200, 5000, "ES")};
    Tick();
    EXPECT_FALSE(manager->Problem());
    EXPECT_FALSE(manager->Hedges().empty());
    EXPECT_EQ(manager->PointValue(), 5);
}

TEST_F(HedgeStrategyManagerTest, ProblemsNameTheMissingOrShortTimeframe) {
    MakeManager();
    struct Case {
        const char* name;
        const char* panel;
        int closed;
        const char* entry;
        const char* exit;
        bool context;
        std::int32_t swing;
        std::string problem;
    };
    const Case cases[] = {
        {"no panel fine enough", "H1", 200, "M30", "H1", false, 5,
         "Ningún panel puede reconstruir M30: necesita un panel de M30 o menor."},
        {"the exit finer than every panel", "H4", 60, "H4", "H1", false, 5,
         "Ningún panel puede reconstruir H1: necesita un panel de H1 o menor."},
        {"short entry history", "H4", 80, "H4", "H4", false, 50,
         "Solo hay 80 velas de H4 cargadas: sube el histórico del panel de H4 (o menor) para que detecte la "
         "estructura."},
    };
    for (const Case& c : cases) {
        HedgeSettings settings = WaveHedge();
        settings.EntryTimeframe = c.entry;
        settings.ExitTimeframe = c.exit;
        settings.ContextFilter = c.context;
        settings.SwingLength = c.swing;
        const auto candles = hedge_fixture::FallingWaveCandles(c.closed + 1, 1'735'776'000, c.panel[1] == '4' ? 14400 : 3600);
        panes = {hedge_fixture::WaveSnapshot(candles, c.closed, 5000, "MES", c.panel)};
        manager->Configure(settings);
        EXPECT_EQ(manager->Problem().value_or(""), c.problem) << c.name;
    }
    // Too few days for the context; the exit bars are not checked.
    HedgeSettings context = WaveHedge();
    context.ContextFilter = true;
    context.ContextTimeframe = "D1";
    Show(240);
    manager->Configure(context);
    const std::size_t days = HedgeStrategyManager::BarsFor(panes, "D1")->size();
    ASSERT_LE(days, 10u);
    EXPECT_EQ(manager->Problem().value_or(""),
              "Solo hay " + std::to_string(days) +
                  " velas de D1 cargadas: el filtro de contexto necesita más histórico en un panel de D1 (o menor).");
    // Short history still computes the hedges.
    HedgeSettings shortContext = WaveHedge();
    shortContext.ContextFilter = true;
    shortContext.ContextTimeframe = "H1";
    Show(240);
    manager->Configure(shortContext);
    EXPECT_FALSE(manager->Problem());
    EXPECT_FALSE(manager->Hedges().empty());
}

TEST_F(HedgeStrategyManagerTest, EachTimeframeComesFromThePanelGivingMostBars) {
    // Main chart MES M5 over three days, a side pane on D1 with more days.
    const auto m5 = hedge_fixture::FallingWaveCandles(3 * 288 + 1, 1'735'776'000, 300);
    const auto d1 = hedge_fixture::FallingWaveCandles(8, 1'735'776'000 - 86400.0 * 5, 86400);
    const auto main = hedge_fixture::WaveSnapshot(m5, 3 * 288, 5000, "MES", "M5");
    const auto pane = hedge_fixture::WaveSnapshot(d1, 7, 5000, "MES", "D1");
    const auto fromMain = HedgeStrategyManager::BarsFor({main}, "D1");
    const auto fromPane = HedgeStrategyManager::BarsFor({pane}, "D1");
    ASSERT_TRUE(fromMain && fromPane);
    ASSERT_LT(fromMain->size(), fromPane->size());
    EXPECT_EQ(HedgeStrategyManager::BarsFor({main, pane}, "D1"), fromPane);
    // H4 only from the M5 chart; a timeframe finer than every panel from none.
    EXPECT_EQ(HedgeStrategyManager::BarsFor({main, pane}, "H4"), HedgeStrategyManager::BarsFor({main}, "H4"));
    EXPECT_FALSE(HedgeStrategyManager::BarsFor({main, pane}, "M1"));
    // On equal counts the main chart wins.
    const auto shortPane = hedge_fixture::WaveSnapshot(d1, static_cast<int>(fromMain->size()), 5000, "MES", "D1");
    ASSERT_EQ(HedgeStrategyManager::BarsFor({shortPane}, "D1")->size(), fromMain->size());
    EXPECT_EQ(HedgeStrategyManager::BarsFor({main, shortPane}, "D1"), fromMain);
}

TEST_F(HedgeStrategyManagerTest, PlayAnnouncesOnlyNewSignalsAndEachOnce) {
    const auto all = AllHedges();
    ASSERT_GE(all.size(), 3u);
    MakeManager();
    // Up to the candle before the second hedge's entry.
    const int before = ClosedAt(all[1].EntryTime) - 1;
    Show(before);
    manager->Play();
    ASSERT_EQ(manager->Hedges().size(), 1u);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "Cobertura en simulación en marcha: avisará de cada apertura y cierre (H1 entrada, H1 salida)"});
    notes.clear();
    for (int closed = before + 1; closed <= ClosedAt(*all[1].ExitTime); ++closed) {
        Show(closed);
        Tick();
        Tick();
    }
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Cobertura simulada: abre corto de 1 MES en " + P2(all[1].EntryPrice) + " (BOS bajista en H1)",
                         "Cobertura simulada: cierra el corto en " + P2(*all[1].ExitPrice) +
                             " (BOS interno alcista en H1) · " + P2(all[1].EntryPrice - *all[1].ExitPrice) + " puntos"}));

    // Stopped: nothing more is announced; a second Stop says nothing.
    manager->Stop();
    manager->Stop();
    EXPECT_EQ(notes.back(), "Cobertura en simulación parada: no avisará de nuevas señales");
    const std::size_t said = notes.size();
    Show(ClosedAt(*all[2].ExitTime));
    Tick();
    EXPECT_EQ(notes.size(), said);
    EXPECT_EQ(manager->Hedges().size(), 3u);
}

TEST_F(HedgeStrategyManagerTest, TicksRevalueOnlyAnOpenHedgeAndConfigureRecalculates) {
    const auto all = AllHedges();
    MakeManager();
    Show(ClosedAt(all[0].EntryTime));
    Tick();
    ASSERT_TRUE(manager->Hedges().back().IsOpen());
    const double entry = manager->Hedges().back().EntryPrice;
    int before = changes;
    for (const double price : {entry - 3, entry - 3, entry + 2}) {
        panes = {hedge_fixture::WaveSnapshot(waves, ClosedAt(all[0].EntryTime), price)};
        Tick();
        EXPECT_EQ(manager->LastPrice(), price);
        EXPECT_EQ(manager->Stats().TotalPoints, entry - price);
        EXPECT_EQ(manager->PnlDollars(), (entry - price) * 5);
    }
    EXPECT_EQ(changes - before, 2);  // the repeated price changes nothing

    Show(ClosedAt(*all[0].ExitTime));
    Tick();
    ASSERT_FALSE(manager->Hedges().back().IsOpen());
    before = changes;
    panes = {hedge_fixture::WaveSnapshot(waves, ClosedAt(*all[0].ExitTime), 4000)};
    Tick();
    EXPECT_EQ(changes, before);

    // The same settings again still recalculate (and save).
    vc::test::AllSaved();
    fs::remove(SettingsFile());
    manager->Configure(manager->Settings());
    EXPECT_EQ(manager->LastPrice(), 4000);
    vc::test::AllSaved();
    EXPECT_TRUE(fs::exists(SettingsFile()));
    HedgeSettings more = WaveHedge();
    more.Contracts = 40;
    manager->Configure(more);
    EXPECT_EQ(manager->Settings().Contracts, 20);
    EXPECT_EQ(core::hedge::HedgeSettingsStore(SettingsFile()).Load().Contracts, 20);
}

TEST_F(HedgeStrategyManagerTest, RealOrdersOnTheSimulatorOpenAndCloseWithTheSignals) {
    const auto all = AllHedges();
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    MakeManager();
    Show(ClosedAt(all[0].EntryTime) - 1);
    EXPECT_EQ(manager->EnableRealOrders(), "pon la cobertura en Play antes de activar las órdenes reales");
    manager->Play();
    EXPECT_EQ(manager->EnableRealOrders(), std::nullopt);
    EXPECT_TRUE(manager->RealOrdersEnabled());
    const std::string account = model->Session()->Account();
    EXPECT_EQ(notes.back(), "Cobertura REAL activada en " + account +
                                " (simulador): abrirá 1 MES en corto y recomprará con cada salida");

    // The entry closes: a sell limit two ticks under the chart's bid, filled by the account.
    SetQuote(4000, 4000.25);
    Show(ClosedAt(all[0].EntryTime));
    Tick();
    ASSERT_EQ(Orders().size(), 1u);
    const Order entry = Orders()[0];
    EXPECT_EQ(entry.Side, Side::Sell);
    EXPECT_EQ(entry.Price, 3999.5);
    EXPECT_EQ(notes.back(), "Cobertura real: enviada la orden de apertura: Sell 1 MES limit 3999.50 (#" +
                                std::to_string(entry.OrderId) + ")");
    SessionQuote(4000);
    ASSERT_EQ(Position(), -1);
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 1);
    EXPECT_NE(notes.back().find("Cobertura real: ejecutado vendidas 1 MES a "), std::string::npos) << notes.back();
    EXPECT_NE(notes.back().find(" · cobertura abierta: 1 MES"), std::string::npos);
    EXPECT_FALSE(fs::exists(RealFile()));  // the simulator's book is never stored

    // The exit: bought back two ticks over the ask.
    SetQuote(4010, 4010.25);
    Show(ClosedAt(*all[0].ExitTime));
    Tick();
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].Side, Side::Buy);
    EXPECT_EQ(Orders()[0].Price, 4010.75);
    SessionQuote(4010);
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 0);

    manager->DisableRealOrders();
    EXPECT_EQ(notes.back(), "Cobertura real desactivada: no enviará más órdenes");
}

TEST_F(HedgeStrategyManagerTest, ARoundTakesExitsFirstAndCancelsAnUnfilledEntry) {
    OpenSimulated("MES");
    SessionQuote(4000);
    SetQuote(5000, 5000.25);  // the chart's quote: the account will not fill at 4999.50
    MakeManager();
    RunOn(*this, manager->TradeSignalsAsync({Signal{100, true}, Signal{100, false}}));
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[notes.size() - 2], std::string("Cobertura real: no se envía el cierre (") + NoteNoOpenHedge + ")");
    EXPECT_NE(notes.back().find("enviada la orden de apertura: Sell 1 MES limit 4999.50"), std::string::npos);
    ASSERT_EQ(route->WorkingOrders().size(), 1u);

    // An exit while the entry still works cancels it; with nothing filled it sends nothing.
    notes.clear();
    RunOn(*this, manager->TradeSignalsAsync({Signal{200, false}}));
    EXPECT_EQ(notes, (std::vector<std::string>{"Cobertura real: cancelada la orden de entrada sin ejecutar (1)",
                                               std::string("Cobertura real: no se envía el cierre (") +
                                                   NoteNoOpenHedge + ")"}));
    EXPECT_TRUE(Orders().empty());

    // An entry while the book holds a contract is refused with the planner's reason.
    SendEntryAndFill(4000);
    ASSERT_EQ(manager->ActiveBook().OpenContracts(), 1);
    notes.clear();
    RunOn(*this, manager->TradeSignalsAsync({Signal{300, true}}));
    std::optional<std::string> refusal;
    core::hedge::HedgeOrders::ForEntry(1, manager->Settings(), 50, 4000, 0.25, refusal);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(notes, std::vector<std::string>{"Cobertura real: no se envía el apertura (" + *refusal + ")"});
}

// The exit buys back what the book counts, but never more than the account holds short: a short
// bought back by hand in part is closed for the rest, one closed whole is refused.
TEST_F(HedgeStrategyManagerTest, AnExitBuysBackNoMoreThanTheAccountHoldsShort) {
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    HedgeSettings two = WaveHedge();
    two.Contracts = 2;
    MakeManager(true, two);
    SendEntryAndFill(4000);
    ASSERT_EQ(Position(), -2);
    ASSERT_EQ(manager->ActiveBook().OpenContracts(), 2);
    model->SendMarket(Side::Buy);  // one bought back by hand
    Pump();
    SessionQuote(4000);
    ASSERT_EQ(Position(), -1);

    notes.clear();
    RunOn(*this, manager->TradeSignalsAsync({Signal{2, false}}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], "Cobertura real: la cuenta tiene 1 MES en corto y la cobertura cuenta 2: se recompran 1");
    EXPECT_NE(notes[1].find("enviada la orden de cierre: Buy 1 MES"), std::string::npos) << notes[1];
    SessionQuote(4000);
    EXPECT_EQ(Position(), 0);
    ASSERT_EQ(manager->ActiveBook().OpenContracts(), 1);

    // The account is flat while the book still counts one: nothing is bought.
    const std::string refusal =
        "la cuenta no tiene MES en corto y la cobertura cuenta 1: no se compra nada, revisa la posición en la cuenta";
    notes.clear();
    RunOn(*this, manager->TradeSignalsAsync({Signal{3, false}}));
    EXPECT_EQ(notes, std::vector<std::string>{"Cobertura real: no se envía el cierre (" + refusal + ")"});
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), refusal);
    EXPECT_TRUE(Orders().empty());
    EXPECT_EQ(Position(), 0);

    // The account stays flat: after BookAlignAfter the book counts what it holds, says so and logs
    // it, and the hedge is free again.
    CapturedLog log;
    notes.clear();
    Tick();
    now += HedgeStrategyManager::BookAlignAfter - std::chrono::seconds(1);
    Tick();
    ASSERT_EQ(manager->ActiveBook().OpenContracts(), 1);
    now += std::chrono::seconds(1);
    Tick();
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 0);
    const std::string aligned = "Cobertura real: la cuenta " + model->Session()->Account() +
                                " (simulador) tiene 0 MES en corto y la cobertura contaba 1: se cerraron fuera de la "
                                "cobertura y ahora cuenta 0";
    EXPECT_EQ(notes, std::vector<std::string>{aligned});
    EXPECT_EQ(manager->BookNote(), aligned);
    EXPECT_TRUE(log.Contains(aligned));
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), NoteNoOpenHedge);
    SendEntryAndFill(4000);
    EXPECT_EQ(Position(), -2);
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 2);
    EXPECT_FALSE(manager->BookNote());
}

// New settings that find signals in old bars do not trade them on the simulator; the user hears
// of each.
TEST_F(HedgeStrategyManagerTest, NewSettingsDoNotTradeOldSignalsOnTheSimulator) {
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    HedgeSettings wide = WaveHedge();
    wide.SwingLength = 20;  // finds nothing in these waves
    MakeManager(true, wide);
    Show(static_cast<int>(waves.size()) - 1);
    manager->Play();
    ASSERT_TRUE(manager->Hedges().empty());
    ASSERT_EQ(manager->EnableRealOrders(), std::nullopt);
    now = At(waves.back().OpenTime() + 3 * 3600.0);
    notes.clear();
    manager->Configure(WaveHedge());
    Pump();
    const auto count = [&](const std::string& part) {
        return std::count_if(notes.begin(), notes.end(),
                             [&](const std::string& n) { return n.find(part) != std::string::npos; });
    };
    ASSERT_GT(count("Cobertura simulada: abre corto"), 0) << "the new settings found signals";
    EXPECT_EQ(count("Cobertura real: la señal de apertura es antigua (de hace más de una vela de H1): no se envía"),
              count("Cobertura simulada: abre corto"));
    EXPECT_EQ(count("enviada la orden"), 0);
    EXPECT_TRUE(Orders().empty());
}

// A fill of a new simulated session is booked, although that session numbers its executions
// from 1 again.
TEST_F(HedgeStrategyManagerTest, AFillOfANewSimulatedSessionIsBooked) {
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    MakeManager();
    SendEntryAndFill(4000);
    RunOn(*this, manager->TradeSignalsAsync({Signal{2, false}}));
    SessionQuote(4000);
    ASSERT_EQ(Position(), 0);
    ASSERT_EQ(manager->ActiveBook().OpenContracts(), 0);

    const auto first = model->Session();
    model->ChooseDestination(1);  // IBKR, not connected: no session
    Pump();
    model->ChooseDestination(0);
    Pump();
    ASSERT_TRUE(model->Session());
    ASSERT_NE(model->Session(), first);
    SendEntryAndFill(4000);
    ASSERT_EQ(Position(), -1);
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 1);
    EXPECT_NE(notes.back().find("Cobertura real: ejecutado vendidas 1 MES"), std::string::npos) << notes.back();
}

TEST_F(HedgeStrategyManagerTest, ASlowOrderIsWarnedOncePerWatch) {
    OpenSimulated("MES");
    SessionQuote(4000);
    SetQuote(5000, 5000.25);
    MakeManager();
    Show(100);
    manager->Play();
    ASSERT_EQ(manager->EnableRealOrders(), std::nullopt);
    RunOn(*this, manager->TradeSignalsAsync({Signal{1, true}}));
    ASSERT_EQ(route->WorkingOrders().size(), 1u);
    const std::string warning =
        "Cobertura real: la orden lleva más de 20 segundos sin ejecutarse. Muévela o cancélala desde el panel de "
        "operativa; no se reenvía sola.";
    const auto warnings = [&] { return std::count(notes.begin(), notes.end(), warning); };
    now += std::chrono::seconds(19);
    Tick();
    EXPECT_EQ(warnings(), 0);
    now += std::chrono::seconds(1);
    Tick();
    Tick();
    now += std::chrono::seconds(60);
    Tick();
    EXPECT_EQ(warnings(), 1);
    // A fill ends the watch; a new order starts another.
    SessionQuote(5000);
    ASSERT_EQ(manager->ActiveBook().OpenContracts(), 1);
    RunOn(*this, route->SendAsync(HedgeOrderPlan{Side::Sell, 1, 6000}));
    Tick();
    now += std::chrono::seconds(20);
    Tick();
    EXPECT_EQ(warnings(), 2);
}

TEST_F(HedgeStrategyManagerTest, CloseRealReportsSuccessOnlyWhenNothingIsLeftOpen) {
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    MakeManager();
    // Nothing open, nothing working: the planner's refusal.
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), NoteNoOpenHedge);

    // Only a working hedge order: cancelled, and that is success.
    RunOn(*this, route->SendAsync(HedgeOrderPlan{Side::Sell, 1, 6000}));
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), std::nullopt);
    EXPECT_TRUE(Orders().empty());

    // A contract open and a working order, but no ask: the order goes, the refusal is returned.
    SendEntryAndFill(4000);
    ASSERT_EQ(manager->ActiveBook().OpenContracts(), 1);
    RunOn(*this, route->SendAsync(HedgeOrderPlan{Side::Sell, 1, 6000}));
    quote->Ask.reset();
    std::optional<std::string> noQuote;
    core::hedge::HedgeOrders::ForExit(1, manager->Settings(), 50, std::nullopt, 0.25, noQuote);
    ASSERT_TRUE(noQuote);
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), noQuote);
    EXPECT_TRUE(Orders().empty());

    // With a quote it buys back and says so.
    SetQuote(4000, 4000.25);
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), std::nullopt);
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(notes.back(), "Cobertura real: enviada la orden de cierre manual: Buy 1 MES limit 4000.75 (#" +
                                std::to_string(Orders()[0].OrderId) + ")");

    // The account disarmed: its reason.
    model->ToggleArmed(false);
    Pump();
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), HedgeRoute::NotArmedText);

    // No route at all.
    MakeManager(false);
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), "no hay ruta de órdenes");
    EXPECT_EQ(manager->EnableRealOrders(), "no hay ruta de órdenes en esta ventana");
}

TEST_F(HedgeStrategyManagerTest, ARoundQueuedBehindTheCloseRunsAfterIt) {
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    MakeManager();
    SendEntryAndFill(4000);
    ASSERT_EQ(manager->ActiveBook().OpenContracts(), 1);
    notes.clear();
    std::future<std::optional<std::string>> closed =
        boost::asio::co_spawn(io, manager->CloseRealAsync(), boost::asio::use_future);
    std::future<void> round =
        boost::asio::co_spawn(io, manager->TradeSignalsAsync({Signal{2, false}}), boost::asio::use_future);
    Pump();
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    ASSERT_EQ(round.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(closed.get(), std::nullopt);
    // The round found the close's buy working and cancelled it before its own exit.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_NE(notes[0].find("enviada la orden de cierre manual: Buy 1 MES"), std::string::npos) << notes[0];
    EXPECT_EQ(notes[1], "Cobertura real: cancelada la orden de entrada sin ejecutar (1)");
    EXPECT_NE(notes[2].find("enviada la orden de cierre: Buy 1 MES"), std::string::npos) << notes[2];
}

TEST_F(HedgeStrategyManagerTest, StopWithAContractOpenSwitchesRealOrdersOffAndSaysSo) {
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    MakeManager();
    Show(100);
    manager->Play();
    ASSERT_EQ(manager->EnableRealOrders(), std::nullopt);
    SendEntryAndFill(4000);
    notes.clear();
    manager->Stop();
    EXPECT_FALSE(manager->RealOrdersEnabled());
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Cobertura real desactivada: hay 1 MES en corto abiertos que ya no se cerrarán solos. Usa "
                         "\"Cerrar cobertura real\" o ciérralos a mano.",
                         "Cobertura en simulación parada: no avisará de nuevas señales"}));
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 1);
}

TEST_F(HedgeStrategyManagerTest, TheRealBookIsRestoredAndEachExecutionAppliedAndSavedOnce) {
    core::hedge::HedgeRealStateStore(RealFile()).Save(HedgeRealState{2, HedgeRealState::ExecutionList{"E0"}});
    MakeManager(false);
    EXPECT_EQ(notes, std::vector<std::string>{
                         "Cobertura real: quedaban 2 MES en corto de la sesión anterior, sin constar en qué cuenta ni "
                         "contrato: no se recomprarán solos, usa \"Cerrar cobertura real\"."});
    EXPECT_FALSE(manager->RealOrdersEnabled());
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 2);

    ExecutionReport buy{Side::Buy, 1, 4010.5, now, "E1", std::string("hedge")};
    manager->OnExecution(buy);
    EXPECT_EQ(notes.back(), "Cobertura real: ejecutado compradas 1 MES a 4010.50 · cobertura abierta: 1 MES");
    EXPECT_EQ(core::hedge::HedgeRealStateStore(RealFile()).Load().OpenContracts, 1);

    // The same execution again, an earlier one and another strategy's: no word, no save.
    fs::remove(RealFile());
    const std::size_t said = notes.size();
    const int changed = changes;
    ExecutionReport old = buy;
    old.ExecId = "E0";
    ExecutionReport other = buy;
    other.ExecId = "E2";
    other.StrategyKey = "strongob";
    for (const ExecutionReport& report : {buy, old, other}) manager->OnExecution(report);
    EXPECT_EQ(notes.size(), said);
    EXPECT_EQ(changes, changed);
    EXPECT_FALSE(fs::exists(RealFile()));
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 1);
}

TEST_F(HedgeStrategyManagerTest, DamagedFilesAreKeptAsideAndTheUserIsTold) {
    WriteAll(SettingsFile(), "{ \"Contracts\": 3, ");
    WriteAll(RealFile(), "[1, 2");
    MakeManager(false, std::nullopt);
    EXPECT_EQ(manager->Settings(), HedgeSettings{}.Normalized());
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 0);
    ASSERT_EQ(notes.size(), 2u);
    int asides = 0;
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) ++asides;
    EXPECT_EQ(asides, 2);
    EXPECT_FALSE(fs::exists(SettingsFile()));
    for (const std::string& note : notes) EXPECT_NE(note.find("hedge"), std::string::npos) << note;
}

// The real book keeps the account and contract of the hedge's own fills in "hedge-real.json". After
// a restart on another account, whose own MES short of 3 is the trader's, an exit or a close buys
// nothing there; back on the account and month of the fills, the exit buys the 2 back.
TEST_F(HedgeStrategyManagerTest, TheBookKnowsWhereItsFillsAreAndBuysBackOnlyThere) {
    const auto openOn = [&](const std::string& account) { return OpenIbOn(account); };
    const auto position = [&](const std::shared_ptr<hedge_fixture::IbSessionFactory>& ib, const std::string& account,
                              std::int32_t net) {
        ib->FanOut->Post([account, net](core::brokers::IbOrderRouter& router) {
            router.OnPosition(account, 1000, net, 20000.0 * (net != 0));
        });
        EXPECT_TRUE(Eventually([&] {
            Pump();
            return route->State().NetPositionKnown && route->State().NetPosition == net;
        }));
    };

    auto ib = openOn("DU777");
    core::brokers::IbExecution fill;
    fill.ExecId = "X1";
    fill.ConId = 1000;
    fill.Side = "SLD";
    fill.Shares = 2;
    fill.Price = 4000;
    fill.Time.Utc = now;
    fill.OrderRef = "QZV:hedge";
    fill.Account = "DU777";
    ib->FanOut->Post([fill](core::brokers::IbOrderRouter& router) { router.OnExecution(fill); });
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return manager->ActiveBook().OpenContracts() == 2;
    }));
    const HedgeRealState saved = core::hedge::HedgeRealStateStore(RealFile()).Load();
    EXPECT_EQ(saved.OpenContracts, 2);
    EXPECT_EQ(saved.Account, "DU777");
    EXPECT_EQ(saved.Contract, "MESZ6");

    ib = openOn("DU888");
    position(ib, "DU888", -3);
    const double t = std::chrono::duration<double>(now.time_since_epoch()).count();
    const std::string refusal = "los 2 MES de la cobertura están en DU777 · MESZ6 y esta sesión opera DU888 · MESZ6: "
                                "ciérralos allí";
    notes.clear();
    RunOn(*this, manager->TradeSignalsAsync({Signal{t, false}}));
    EXPECT_EQ(notes, std::vector<std::string>{"Cobertura real: no se envía el cierre (" + refusal + ")"});
    EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), refusal);
    EXPECT_TRUE(ib->Gateway->Placed().empty());
    EXPECT_EQ(manager->ActiveBook().OpenContracts(), 2);

    ib = openOn("DU777");
    position(ib, "DU777", -2);
    RunOn(*this, manager->TradeSignalsAsync({Signal{t, false}}));
    ASSERT_EQ(ib->Gateway->Placed().size(), 1u);
    EXPECT_EQ(ib->Gateway->Placed()[0].Action, "BUY");
    EXPECT_EQ(ib->Gateway->Placed()[0].TotalQuantity, 2);
}

// A real book of 2 read from a file that does not say where its contracts are (written before the
// book kept its account and contract) never buys back on its own, even beside a short of 2 in the
// session's account: an exit signal sends nothing and says why; "Cerrar cobertura real" (which the
// tab asks about first) does buy them back there. A book that knows where, the same signal buys.
TEST_F(HedgeStrategyManagerTest, ABookThatDoesNotSayWhereItsContractsAreNeverBuysBackOnItsOwn) {
    for (const bool known : {false, true}) {
        SCOPED_TRACE(known ? "con cuenta y contrato" : "sin cuenta ni contrato");
        HedgeRealState stored{2, HedgeRealState::ExecutionList{"E0"}};
        if (known) {
            stored.Account = "DU777";
            stored.Contract = "MESZ6";
        }
        core::hedge::HedgeRealStateStore(RealFile()).Save(stored);
        notes.clear();
        auto ib = OpenIbOn("DU777");
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front().find("sin constar en qué cuenta ni contrato") != std::string::npos, !known)
            << notes.front();
        ib->FanOut->Post([](core::brokers::IbOrderRouter& router) { router.OnPosition("DU777", 1000, -2, 40000.0); });
        ASSERT_TRUE(Eventually([&] {
            Pump();
            return route->State().NetPositionKnown && route->State().NetPosition == -2;
        }));

        notes.clear();
        const double t = std::chrono::duration<double>(now.time_since_epoch()).count();
        RunOn(*this, manager->TradeSignalsAsync({Signal{t, false}}));
        if (known) {
            ASSERT_EQ(ib->Gateway->Placed().size(), 1u);
            EXPECT_EQ(ib->Gateway->Placed()[0].Action, "BUY");
            continue;
        }
        EXPECT_EQ(notes, std::vector<std::string>{
                             "Cobertura real: no se envía el cierre (no consta en qué cuenta ni contrato están los 2 "
                             "MES de la cobertura: no se recompran solos, usa \"Cerrar cobertura real\")"});
        EXPECT_TRUE(ib->Gateway->Placed().empty());
        EXPECT_EQ(manager->ActiveBook().OpenContracts(), 2);
        EXPECT_FALSE(manager->BuyBackRefusal(route->State())) << "the button stays offered";

        EXPECT_EQ(RunOn(*this, manager->CloseRealAsync()), std::nullopt);
        ASSERT_EQ(ib->Gateway->Placed().size(), 1u);
        EXPECT_EQ(ib->Gateway->Placed()[0].Action, "BUY");
        EXPECT_EQ(ib->Gateway->Placed()[0].TotalQuantity, 2);
    }
}

TEST_F(HedgeStrategyManagerTest, OnABrokerAccountOldSignalsStayAndARoundErrorIsLoggedAndAnnounced) {
    CapturedLog log;
    auto ib = std::make_shared<hedge_fixture::IbSessionFactory>();
    otherFactory = ib;
    Make();
    ConnectIb("DU777");
    model->SelectDestination(core::panel::DestinationKind::Ibkr);
    SetQuote(4000, 4000.25);
    OpenSimulated("MES");
    ASSERT_TRUE(model->Session());
    model->ToggleArmed(true);
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return model->Session()->Armed();
    }));
    MakeManager();
    ASSERT_TRUE(route->State().CanSend);
    ASSERT_FALSE(route->State().IsSimulated);

    const double t = 1'735'776'000;
    for (const double offset : {-121.0, 121.0}) {
        notes.clear();
        now = At(t + offset + 0.9);  // the clock is cut to whole seconds
        RunOn(*this, manager->TradeSignalsAsync({Signal{t, true}}));
        EXPECT_EQ(notes, std::vector<std::string>{
                             "Cobertura real: la señal de apertura es antigua (de hace más de 2 min): no se envía"})
            << offset;
    }
    EXPECT_TRUE(ib->Gateway->Placed().empty());

    // A working hedge order, then the gateway goes down: the round's cancellation fails.
    now = At(t);
    RunOn(*this, manager->TradeSignalsAsync({Signal{t, true}}));
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return route->WorkingOrders().size() == 1;
    }));
    const auto all = AllHedges();
    Show(ClosedAt(*all[0].ExitTime) - 1);
    manager->Play();
    ASSERT_EQ(manager->EnableRealOrders(), std::nullopt);
    ib->Gateway->SetDown(true);
    now = At(*all[0].ExitTime);
    notes.clear();
    Show(ClosedAt(*all[0].ExitTime));
    manager->Tick();
    ASSERT_TRUE(Eventually([&] {
        Pump();
        return !notes.empty() && notes.back().rfind("Cobertura real: error al tratar las señales: ", 0) == 0;
    })) << (notes.empty() ? "" : notes.back());
    EXPECT_NE(notes.back().find("Sin conexión con el IB Gateway"), std::string::npos);
    EXPECT_TRUE(log.Contains("la ronda de señales terminó con un error"));
}

}  // namespace vc::test::hedge_manager_test
