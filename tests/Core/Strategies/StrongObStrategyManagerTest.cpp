// The automatic strategy manager over a real trading panel: the simulated account (or a paper
// book whose sends and cancels finish late), snapshots of scripted candles, a clock the test moves
// and a timer the test fires.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include "Core/AutoStrategies/StrongObPlanner.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Market/FrozenCandle.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Settings/Preferences.h"
#include "Core/Strategies/StrongObStrategyManager.h"
#include "Core/Panel/PanelFixture.h"
#include "Support/Eventually.h"

namespace vc::test::strong_ob_manager_test {

namespace asio = boost::asio;
using core::autostrategies::AutoStrategySettings;
using core::brokers::ExecutionReport;
using core::brokers::Order;
using core::brokers::OrderKind;
using core::brokers::Side;
using core::chart::ChartSnapshot;
using core::market::FootprintCandle;
using core::strategies::StrategyChart;
using core::strategies::StrongObStrategyManager;
using Instant = std::chrono::system_clock::time_point;

// Builds a UTC instant. On 10 March Madrid is one hour ahead, so 09:00 here is 10:00 there and
// 20:30 is 21:30, which is what the session-hours checks turn on.
Instant OnMarch10(int hour, int minute) {
    using namespace std::chrono;
    return sys_days{year{2026} / March / 10} + hours{hour} + minutes{minute};
}

// Start and Stop only flip a flag owned by the test, and no tick ever comes from here: the factory
// in MakeManager drops the callback, so the strategy advances only when a test spawns TickAsync
// itself. The flag must outlive the timer, which holds a bare pointer to it.
class HandTimer final : public core::strategies::IStrategyTimer {
public:
    explicit HandTimer(bool* running) : running_(running) {}
    void Start() override { *running_ = true; }
    void Stop() override { *running_ = false; }
    void SetInterval(std::chrono::milliseconds) override {}

private:
    bool* running_;
};

// Strong bullish blocks one after the other, each 20 points above the last: quiet, the block, two
// displacement candles, quiet. With 0.25 ticks; one minute apart.
std::vector<FootprintCandle> BlockLadder(int blocks, double base = 5000) {
    // Five candles per block. For k = 0 the block is candle 1, with high 5011 and low 5007;
    // candles 2 and 3 carry the price from 5008 to 5020, and candle 4 rests there. An entry one
    // tick above the block is therefore 5011.25 and its middle is 5009. The next block gives
    // 5031.25, and so on in steps of 20. The expected prices in the tests depend on these offsets.
    std::vector<FootprintCandle> candles;
    double t = 1'773'133'200;  // 2026-03-10 09:00 UTC
    const auto bar = [&](double o, double h, double l, double c) {
        candles.emplace_back(t, o, h, l, c, 0.25);
        t += 60;
    };
    for (int k = 0; k < blocks; ++k) {
        const double b = base + 20.0 * k;
        bar(b + 10, b + 10.5, b + 9.5, b + 10);
        bar(b + 10, b + 11, b + 7, b + 8);
        bar(b + 8, b + 14, b + 8, b + 14);
        bar(b + 14, b + 20, b + 13, b + 20);
        bar(b + 20, b + 21, b + 19, b + 20);
    }
    return candles;
}

// The first `closed` candles closed and the next one forming, on the MES M1 chart.
std::shared_ptr<const ChartSnapshot> SnapshotOf(const std::vector<FootprintCandle>& candles, int closed,
                                                std::optional<double> last, const std::string& symbol = "MES") {
    // The last price is passed apart from the candles, so a test can put the market above an entry
    // or exactly on it without touching the ladder.
    auto snapshot = std::make_shared<ChartSnapshot>(
        ChartSnapshot::EmptyFor(core::market::Instruments::Get(symbol), *core::market::Timeframes::Find("M1")));
    auto frozen = std::make_shared<std::vector<core::market::FrozenCandle>>();
    for (int i = 0; i < closed; ++i) frozen->emplace_back(candles[static_cast<std::size_t>(i)]);
    std::shared_ptr<const core::market::FrozenCandle> live;
    // With 5 closed out of 10, candles 0 to 4 are frozen and candle 5 is the live one. When every
    // candle is closed there is no live candle, as with BlockLadder(1) and 5. The count must not
    // exceed the ladder's length, because the loop above indexes without a check.
    if (closed < static_cast<int>(candles.size()))
        live = std::make_shared<core::market::FrozenCandle>(candles[static_cast<std::size_t>(closed)]);
    snapshot->Candles = core::market::CandleList(frozen, closed, live);
    snapshot->LastPrice = last;
    return snapshot;
}

class StrongObStrategyManagerTest : public ::testing::Test, public panel::PanelFixture {
protected:
    Instant now = OnMarch10(9, 0);  // 10:00 in Madrid
    // The chart's newest snapshot, as the engine publishes it.
    class Published {
    public:
        // The concurrent test assigns from its engine thread while the strategy reads on the
        // loop's thread, so the pointer is swapped under the mutex. The snapshot behind it is
        // const and needs no lock of its own.
        Published& operator=(std::shared_ptr<const ChartSnapshot> next) {
            std::lock_guard lock(mutex_);
            value_ = std::move(next);
            return *this;
        }
        // Returns a copy of the shared pointer, so a reader keeps its snapshot alive even if a
        // newer one is published meanwhile.
        std::shared_ptr<const ChartSnapshot> load() const {
            std::lock_guard lock(mutex_);
            return value_;
        }

    private:
        mutable std::mutex mutex_;
        std::shared_ptr<const ChartSnapshot> value_;
    } snapshot;
    std::optional<double> funds;
    bool hasChart = true;
    bool timerRunning = false;
    std::vector<std::string> logs;
    int saves = 0;
    std::unique_ptr<StrongObStrategyManager> manager;

    // The callbacks capture the fixture and read its fields when called, not when the manager is
    // built. A test can thus change the clock, the funds, the snapshot or the presence of a chart
    // between ticks and have the next tick see it. The chart callback also hands out a bare
    // pointer to the model, so the model has to outlive the manager.
    void MakeManager(AutoStrategySettings settings = {}) {
        StrongObStrategyManager::Services services;
        services.Ui = io.get_executor();
        services.Timer = [this](std::function<void()>) { return std::make_unique<HandTimer>(&timerRunning); };
        manager = std::make_unique<StrongObStrategyManager>(
            settings,
            [this]() -> std::optional<StrategyChart> {
                if (!hasChart) return std::nullopt;
                return StrategyChart{"MES", [this] { return snapshot.load(); }, {}, model.get(), {}};
            },
            [this] { return funds; }, [this](const std::string& line) { logs.push_back(line); },
            [this] { ++saves; }, [this] { return now; }, nullptr, std::move(services));
    }
    // The manager goes first, while the model, the loop and the fields its callbacks refer to
    // still exist.
    void TearDown() override { manager.reset(); }

    // Spawning only queues the coroutine; it runs when Pump turns the loop. Detached completion
    // discards an exception thrown by the tick, so a failure shows only through missing orders,
    // logs or status.
    void Tick() {
        asio::co_spawn(io, manager->TickAsync(), asio::detached);
        Pump();
    }
    void Stop(const std::string& reason = "parada") {
        asio::co_spawn(io, manager->StopAsync(reason), asio::detached);
        Pump();
    }
    // The strategy's working entries: its keyed buy limits (the ladder only buys; its exits sell).
    std::vector<Order> Entries() const {
        std::vector<Order> entries;
        for (const Order& o : Orders())
            if (!o.IsProtective && o.StrategyKey && o.Side == Side::Buy) entries.push_back(o);
        return entries;
    }
};

// Walks through the conditions in the order the strategy reports them: chart, candles, session,
// armed, instrument. Each step satisfies one more, and the status must move on to the next one
// that is still unmet.
TEST_F(StrongObStrategyManagerTest, StatusTellsWhyNothingIsSent) {
    MakeManager();
    manager->Play();
    EXPECT_EQ(logs, std::vector<std::string>{"Estrategia Strong OB en marcha"});
    // Play on a running strategy changes nothing, so the start line is logged once.
    manager->Play();
    EXPECT_EQ(logs.size(), 1u);

    hasChart = false;
    Tick();
    EXPECT_EQ(manager->StatusLine(), "Este gráfico no tiene operativa");
    hasChart = true;
    Tick();
    EXPECT_EQ(manager->StatusLine(), "Esperando velas del gráfico");
    const auto candles = BlockLadder(1);
    snapshot = SnapshotOf(candles, 5, 5020);
    Tick();
    EXPECT_EQ(manager->StatusLine(), "Sin sesión de trading: conecta con IBKR o usa la simulada");
    core::settings::Preferences preferences;
    preferences.CrossTrading = false;
    model->ApplyPreferences(preferences);
    OpenSimulated("ES");
    // At this point two conditions fail, the disarmed account and the ES contract on an MES chart.
    // The disarmed one is expected first; the mismatch appears only after arming.
    model->ToggleArmed(false);
    Pump();
    Tick();
    EXPECT_EQ(manager->StatusLine(), "El envío de órdenes está desactivado (panel de operativa, T)");
    model->ToggleArmed(true);
    Pump();
    Tick();
    EXPECT_EQ(manager->StatusLine(), "El gráfico opera MES y la cuenta opera ES");
    EXPECT_TRUE(Orders().empty());

    Stop();
    // A second stop must not log again: the start line and one stop line make the two counted
    // below.
    Stop();
    EXPECT_EQ(manager->StatusLine(), "Parada");
    EXPECT_EQ(logs.back(), "Estrategia Strong OB parada");
    EXPECT_EQ(logs.size(), 2u);
    EXPECT_FALSE(timerRunning);
}

TEST_F(StrongObStrategyManagerTest, PlacesADueBlockOnceAndWithdrawsItWhenIdleOrStopped) {
    AutoStrategySettings settings;
    settings.RiskReward = 2;
    settings.MaxIdleCandles = 3;
    OpenSimulated("MES");
    MakeManager(settings);
    EXPECT_EQ(manager->Summary(), "Strong OB · 2R · 1 ct");
    const auto candles = BlockLadder(2);
    // The last price of 5020 lies above the 5011.25 entry, so the buy limit rests in the book
    // instead of filling. The distance to the stop is 5011.25 - 5009 = 2.25, and twice that above
    // the entry gives the 5015.75 target.
    snapshot = SnapshotOf(candles, 5, 5020);
    manager->Play();
    Tick();
    // Confirmed on candle 3: buy one tick above the block (5011), stop in its middle, target 2R.
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].Side, Side::Buy);
    EXPECT_EQ(Entries()[0].Price, 5011.25);
    EXPECT_EQ(logs.back(), "Strong OB: Buy limit @ 5011.25 · stop 5009.00 · objetivo 5015.75");
    EXPECT_EQ(manager->LiveCount(), 1);
    EXPECT_EQ(manager->StatusLine(), "En marcha");

    // The same zone on the next candle is not placed again.
    snapshot = SnapshotOf(candles, 5, 5020);
    Tick();
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_EQ(manager->LiveCount(), 1);

    // Three candles after placing, the entry is withdrawn without a word.
    const std::size_t lines = logs.size();
    for (int closed = 6; closed <= 8; ++closed) {
        // Checked before the tick, so the entry has to survive the ticks at 6 and 7 closed candles
        // and go on the one at 8, since 8 - 5 = 3. The second block cannot fill the gap yet: its
        // second displacement candle, index 8, is still forming then.
        EXPECT_EQ(Entries().size(), 1u) << closed;
        snapshot = SnapshotOf(candles, closed, 5030);
        Tick();
    }
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(manager->LiveCount(), 0);
    EXPECT_EQ(logs.size(), lines);

    // The next block is placed and a stop cancels it; a manual order stays.
    model->PlaceFromChart(Side::Buy, OrderKind::Limit, 4990);
    Pump();
    now += std::chrono::seconds(1);  // past the pause after the withdrawal
    snapshot = SnapshotOf(candles, 10, 5040);
    Tick();
    ASSERT_EQ(Entries().size(), 1u);
    Stop();
    EXPECT_TRUE(Entries().empty());
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].Price, 4990);
}

// On a copy group whose slave refuses the entry, the master's order works: the strategy counts it
// as its entry (and can withdraw it) and says what was refused.
TEST_F(StrongObStrategyManagerTest, AnEntryRefusedInPartOnACopyGroupIsStillTracked) {
    SaveGroup();
    ConnectIb();
    ConnectRithmic();
    riskAccepted = true;
    model->SetInstrument(core::market::Instruments::Get("MES"));
    const auto& choices = model->Choices();
    // The group is looked up by its label, because its position depends on which other
    // destinations are on offer.
    const auto group = std::find_if(choices.begin(), choices.end(), [](const auto& c) { return c.Label == "Grupo: G"; });
    ASSERT_NE(group, choices.end());
    model->ChooseDestination(static_cast<int>(group - choices.begin()));
    Pump();
    model->ToggleArmed(true);
    Pump();
    ASSERT_TRUE(model->Session() && model->Session()->Armed());
    ASSERT_EQ(factory->Created.size(), 2u);
    // Set once both sessions exist and before the first tick, so the slave refuses the very first
    // entry while the master's goes through.
    static_cast<panel::BrokerStandInSession&>(*factory->Created[1]).RefusePlacements = "Cuenta bloqueada";

    MakeManager();
    snapshot = SnapshotOf(BlockLadder(2), 5, 5020);
    manager->Play();
    Tick();
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(manager->LiveCount(), 1);
    // The plan has to be filed under the id of the master's order, the one that really works.
    EXPECT_EQ(model->Plans().count(Entries()[0].OrderId), 1u);
    ASSERT_GE(logs.size(), 2u);
    // The warning is the line before the last, as the strategy logs one more line after it.
    EXPECT_EQ(logs[logs.size() - 2],
              "Strong OB: la entrada quedó colocada solo en parte (Grupo G: no se pudo enviar a todas las cuentas "
              "(Prop: Cuenta bloqueada))");
    Stop();
    EXPECT_TRUE(Entries().empty()) << "withdrawn with the strategy";
}

TEST_F(StrongObStrategyManagerTest, PriceAlreadyThereDropsThePlanAndOffHoursCancels) {
    OpenSimulated("MES");
    MakeManager();
    const auto candles = BlockLadder(2);
    manager->Play();
    // The last price equals the entry price, 5011.25. The plan is dropped for good and not queued
    // for a later tick, hence the queue length of 0.
    snapshot = SnapshotOf(candles, 5, 5011.25);
    Tick();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(manager->QueueLength(), 0u);

    // Both blocks are now in the snapshot, yet a single entry is expected: the dropped plan does
    // not come back when the price moves away.
    snapshot = SnapshotOf(candles, 10, 5040);
    Tick();
    ASSERT_EQ(Entries().size(), 1u);
    // Only the clock moves. The snapshot stays the same, so the withdrawal comes from the hour and
    // not from a new candle.
    now = OnMarch10(20, 30);  // 21:30 in Madrid
    Tick();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(manager->StatusLine(), "Fuera de sesión");
}

TEST_F(StrongObStrategyManagerTest, NoRoomCancelsTheOldestOnceAndPlacesAfterThePause) {
    AutoStrategySettings settings;
    settings.MaxLiveOrders = 1;
    // High enough that the idle limit never frees the single place; only the lack of room can
    // cancel the first entry.
    settings.MaxIdleCandles = 100;
    OpenSimulated("MES");
    MakeManager(settings);
    const auto candles = BlockLadder(3);
    manager->Play();
    snapshot = SnapshotOf(candles, 5, 5020);
    Tick();
    ASSERT_EQ(Entries().size(), 1u);
    // The second block comes due while the first entry holds the only place. This tick cancels the
    // old entry but does not send the new one: the signal stays queued, and the book is empty in
    // between.
    snapshot = SnapshotOf(candles, 10, 5040);
    Tick();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(logs.back(), "Strong OB: sin sitio para otra orden, cancelada la más antigua (Buy @ 5011.25)");
    EXPECT_EQ(manager->StatusLine(), "En marcha · 1 señal(es) esperando sitio");
    // Moves the clock past the pause that follows a cancel. The queued signal is then placed
    // without any new candle, at 5020 + 11 + 0.25 = 5031.25.
    now += std::chrono::seconds(1);
    Tick();
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].Price, 5031.25);
}

TEST_F(StrongObStrategyManagerTest, DailyLossStopsFlattensAndHoldsForTheMadridDay) {
    AutoStrategySettings settings;
    settings.DailyLossLimit = 40;
    OpenSimulated("MES");
    MakeManager(settings);
    const auto candles = BlockLadder(2);
    manager->Play();
    snapshot = SnapshotOf(candles, 5, 5020);
    Tick();
    ASSERT_EQ(Entries().size(), 1u);

    // A fill of the other strategy's key leaves this ledger alone.
    manager->OnExecution(ExecutionReport{Side::Buy, 1, 5000, now, "X-1", std::string("rangos")});
    EXPECT_EQ(manager->Ledger().PositionQuantity(), 0);
    // -10 points of MES: -50 $.
    manager->OnExecution(ExecutionReport{Side::Buy, 1, 5000, now, "X-2", std::string("strongob")});
    // Closes the contract bought above. The loss of 50 exceeds the limit of 40, and the next tick
    // is where the strategy is expected to stop itself and withdraw the resting entry.
    manager->OnExecution(ExecutionReport{Side::Sell, 1, 4990, now, "X-3", std::string("strongob")});
    Tick();
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(logs.back(), "Estrategia Strong OB parada: alcanzada la pérdida diaria");

    // Play is accepted, but the clock is still on the same Madrid day, so the second block, due in
    // this snapshot, must not be sent.
    manager->Play();
    snapshot = SnapshotOf(candles, 10, 5040);
    Tick();
    EXPECT_EQ(manager->StatusLine(), "Parada por la pérdida diaria");
    EXPECT_TRUE(Entries().empty());
    // ResetForReplay forgets the day without sending anything.
    manager->ResetForReplay();
    EXPECT_EQ(manager->LiveCount(), 0);
    EXPECT_EQ(manager->QueueLength(), 0u);
}

// A paper book whose sends and cancels finish a seeded number of turns of the UI loop late.
class LateSession final : public core::brokers::ITradingSession {
public:
    LateSession(core::market::Instrument instrument, unsigned seed)
        : book_(std::make_shared<core::brokers::SimulatedTradingSession>(std::move(instrument), 50, "LATE")),
          rng_(seed) {}
    core::brokers::SimulatedTradingSession& Book() const { return *book_; }
    // Says no until the test connects it to the manager, so sends made before that are not counted
    // as late.
    std::function<bool()> stopped = [] { return false; };
    int sentAfterStop = 0;
    // Sends that have begun and not yet returned from the book. The test watches it to land its
    // stop in the middle of one.
    std::atomic<int> inFlight{0};

    bool IsSimulated() const override { return true; }
    std::string Account() const override { return book_->Account(); }
    const core::market::Instrument& TradeInstrument() const override { return book_->TradeInstrument(); }
    std::int32_t MaxQuantity() const override { return book_->MaxQuantity(); }
    bool Armed() const override { return book_->Armed(); }
    core::brokers::TradingSnapshotPtr Latest() const override { return book_->Latest(); }
    boost::signals2::connection SnapshotChanged(SnapshotHandler h) override { return book_->SnapshotChanged(std::move(h)); }
    boost::signals2::connection ExecutionReported(ExecutionHandler h) override {
        return book_->ExecutionReported(std::move(h));
    }
    boost::signals2::connection Faulted(FaultHandler h) override { return book_->Faulted(std::move(h)); }
    asio::awaitable<void> SetArmedAsync(bool armed) override { return book_->SetArmedAsync(armed); }
    asio::awaitable<Order> PlaceAsync(Side side, OrderKind kind, double price, std::int32_t quantity, bool protective,
                                      std::optional<std::string> key) override {
        // Judged when the send begins, before the delay, so an entry sent before the stop that
        // arrives after it does not count. Sells are left out because the strategy's exits sell.
        if (stopped() && key && side == Side::Buy) ++sentAfterStop;
        ++inFlight;
        co_await Late();
        Order order = co_await book_->PlaceAsync(side, kind, price, quantity, protective, std::move(key));
        --inFlight;
        co_return order;
    }
    asio::awaitable<void> CancelAsync(std::int32_t id) override {
        // Until the delay is over the order stays in the book, and so still takes up one of the
        // places the test counts.
        co_await Late();
        co_await book_->CancelAsync(id);
    }
    asio::awaitable<void> ModifyAsync(std::int32_t id, double price) override { return book_->ModifyAsync(id, price); }
    asio::awaitable<core::brokers::BreakEvenResult> BreakEvenAsync(std::optional<double> bid, std::optional<double> ask,
                                                                   std::int32_t offset) override {
        return book_->BreakEvenAsync(bid, ask, offset);
    }
    asio::awaitable<void> CloseAllAsync() override { return book_->CloseAllAsync(); }
    asio::awaitable<void> DisposeAsync() override { return book_->DisposeAsync(); }

private:
    asio::awaitable<void> Late() {
        // Between 0 and 5 turns. Each post puts the coroutine at the back of the loop's queue, so
        // handlers already waiting run first. The generator is seeded, so the same order of calls
        // gives the same delays.
        const int turns = static_cast<int>(rng_() % 6);
        for (int i = 0; i < turns; ++i) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
    std::shared_ptr<core::brokers::SimulatedTradingSession> book_;
    std::mt19937 rng_;
};

// Gives the panel a LateSession wherever it asks for an IB session and nothing for Rithmic.
class LateSessionFactory final : public core::panel::IPanelSessionFactory {
public:
    explicit LateSessionFactory(unsigned seed) : seed_(seed) {}
    // The session made last, shared with the panel, so the test can read its counters and move its
    // book.
    std::shared_ptr<LateSession> Made;
    asio::awaitable<core::panel::IbContract> ResolveIbContractAsync(std::shared_ptr<core::brokers::IIbGateway>,
                                                                    core::market::Instrument instrument) override {
        co_return core::panel::IbContract{1000, instrument.Symbol + "Z6"};
    }
    SessionPtr CreateIbSession(std::shared_ptr<core::brokers::IIbGateway>, std::string, core::panel::IbContract,
                               core::market::Instrument instrument, std::int32_t) override {
        Made = std::make_shared<LateSession>(instrument, seed_);
        return Made;
    }
    void RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>&) override {}
    asio::awaitable<std::optional<std::string>> ResolveRithmicContractAsync(core::market::Instrument) override {
        co_return std::nullopt;
    }
    asio::awaitable<SessionPtr> CreateRithmicSessionAsync(std::shared_ptr<void>, core::market::Instrument, std::string,
                                                          std::int32_t) override {
        co_return nullptr;
    }
    asio::awaitable<void> CloseRithmicSessionAsync(std::shared_ptr<void>, SessionPtr) override { co_return; }

private:
    unsigned seed_;
};

// Runs six seeds with random delays and checks after each handler that no more than MaxLiveOrders
// entries work at once. It also checks that no entry is sent after a stop, and that none is left
// once everything has landed.
TEST_F(StrongObStrategyManagerTest, ConcurrentSignalsNeverExceedCapacity) {
    int stoppedMidSend = 0;
    std::size_t overallPeak = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        auto late = std::make_shared<LateSessionFactory>(seed);
        // Has to be in place before Make, so that the panel built for this seed gets its sessions
        // from here.
        otherFactory = late;
        Make();
        ConnectIb();
        model->SelectDestination(core::panel::DestinationKind::Ibkr);
        model->SetInstrument(core::market::Instruments::Get("MES"));
        model->Rebind();
        Pump();
        ASSERT_TRUE(late->Made);
        LateSession& session = *late->Made;

        AutoStrategySettings settings;
        settings.MaxLiveOrders = 3;
        settings.MaxNewOrdersPerCandle = 2;
        settings.MaxIdleCandles = 12;
        // With no pause after a cancel, a new entry may go out while the withdrawal is still on
        // its way, which puts the most strain on the limit.
        settings.CancelRearmBlockMs = 0;
        MakeManager(settings);
        std::set<std::string> statuses;
        // The statuses are gathered only to explain a failure. The slot refers to this round's
        // local set, which is why the manager is destroyed before the round ends.
        manager->Changed.connect([&] { statuses.insert(manager->StatusLine()); });
        manager->Play();
        session.stopped = [&] { return !manager->IsRunning(); };

        // The engine publishes from its own thread, a candle at a time, about one per two ticks of
        // the strategy: a ladder of blocks.
        const auto candles = BlockLadder(40);
        // Closed candles in the newest snapshot. The test raises wanted and the engine thread
        // follows one candle at a time, pausing at random, so publication falls at varying moments
        // of a tick.
        std::atomic<int> published{3};
        std::atomic<int> wanted{3};
        std::atomic<bool> quit{false};
        std::thread engine([&] {
            std::mt19937 rng(seed * 7919);
            while (!quit) {
                const int closed = published.load();
                if (closed < wanted && closed < static_cast<int>(candles.size()) - 1 && rng() % 4 == 0) {
                    snapshot = SnapshotOf(candles, closed + 1, candles[static_cast<std::size_t>(closed)].Close());
                    // Raised after the snapshot is stored, so whoever sees the new count can also
                    // load the candles that go with it.
                    published = closed + 1;
                }
                std::this_thread::yield();
            }
        });

        std::mt19937 rng(seed);
        // Between 120 and 179. The fallback 40 steps later comes at 219 at the latest, so the stop
        // is always sent within the 240 steps.
        const int stopAt = 120 + static_cast<int>(rng() % 60);
        std::size_t peak = 0;
        bool stopSent = false;
        for (int step = 0; step < 240; ++step) {
            now += std::chrono::milliseconds(400);
            // Steps 0 and 1 ask for 4 closed candles, steps 2 and 3 for 5, and the last step for
            // 123, well inside the ladder of 200.
            wanted = std::min(4 + step / 2, static_cast<int>(candles.size()) - 1);
            // The engine may lag one candle behind, never more (a loaded machine schedules it late).
            ASSERT_TRUE(Eventually([&] { return published >= wanted - 1; }));
            // Does not wait for the previous tick, so several may be suspended on slow sends at
            // once.
            asio::co_spawn(io, manager->TickAsync(), asio::detached);
            // Turn the loop a little at a time, so that stops and quotes land mid-send.
            for (int turn = 0; turn < 3; ++turn) {
                // A loop that has run out of work counts as stopped and runs nothing until
                // restarted. Then poll_one runs at most one handler, so the limit is checked
                // between any two.
                io.restart();
                io.poll_one();
                const std::size_t entries = Entries().size();
                peak = std::max(peak, entries);
                ASSERT_LE(entries, static_cast<std::size_t>(settings.MaxLiveOrders)) << "step " << step;
                // The stop lands while an entry is on its way, when one is.
                if (!stopSent && step >= stopAt && (session.inFlight > 0 || step >= stopAt + 40)) {
                    stoppedMidSend += session.inFlight > 0 ? 1 : 0;
                    stopSent = true;
                    asio::co_spawn(io, manager->StopAsync("parada"), asio::detached);
                }
            }
            // Some entries fill when the price dips back.
            if (rng() % 5 == 0) {
                const auto last = snapshot.load();
                // Nine points under the last price reaches the newest block: after a close of 5020
                // the quote is 5011 bid and 5011.25 ask, right at that block's entry.
                const double price = last && last->LastPrice ? *last->LastPrice - 9 : 5000;
                session.Book().OnQuote(price, price + 0.25);
            }
        }
        quit = true;
        engine.join();
        // Lets the delayed sends, cancels and the stop finish before the final state is judged.
        Pump();
        std::string seen;
        for (const auto& t : statuses) seen += t + " | ";
        for (const auto& l : logs) seen += l + " / ";
        EXPECT_GT(peak, 0u) << seen;
        overallPeak = std::max(overallPeak, peak);
        EXPECT_EQ(session.sentAfterStop, 0);
        EXPECT_TRUE(Entries().empty()) << "an entry sent before the stop is withdrawn when it arrives";
        // The session can outlive the manager, and the earlier callback reads it. It is replaced
        // before the manager goes, and then the manager goes before the model it points to.
        session.stopped = [] { return true; };
        manager.reset();
        model.reset();
    }
    // Guards the test itself: if no seed stopped during a send, or entries never overlapped, the
    // checks above would have passed without trying the hard cases.
    EXPECT_GT(stoppedMidSend, 0);
    EXPECT_GE(overallPeak, 2u) << "several entries worked at once";
}

}  // namespace vc::test::strong_ob_manager_test
