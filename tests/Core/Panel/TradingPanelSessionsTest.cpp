// Destinations, sessions, their generation races, arming and the replay account of a trading
// panel.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/execution.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_future.hpp>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Core/Market/Tick.h"
#include "Core/Settings/Preferences.h"
#include "PanelFixture.h"
#include "Support/CapturedLog.h"

namespace vc::test::panel_sessions_test {

using core::brokers::OrderKind;
using core::brokers::Side;
using core::brokers::SimulatedTradingSession;
using core::copy::CopyGroup;
using core::copy::CopyLink;
using core::panel::DestinationKind;

// Google Test builds a new fixture object for each test, so the model, links, factory and io of
// the panel fixture start afresh every time. The helpers work with the labels the user reads,
// since the list's indexes move as groups and links come and go.
class TradingPanelSessionsTest : public ::testing::Test, public panel::PanelFixture {
protected:
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (const auto& choice : model->Choices()) labels.push_back(choice.Label);
        return labels;
    }
    // If nothing were selected, a negative index would turn into a huge unsigned one, and at()
    // would throw instead of reading outside the list.
    std::string SelectedLabel() const { return model->Choices().at(static_cast<std::size_t>(model->SelectedIndex())).Label; }

    // The label's position in Labels() doubles as the model's index because Labels() keeps the
    // order of Choices(). A label that is not found fails the test but returns only from this
    // helper: the caller goes on with the old destination. Pump() then lets the work begun by the
    // choice run before the caller looks.
    void ChooseLabel(const std::string& label) {
        const auto labels = Labels();
        const auto it = std::find(labels.begin(), labels.end(), label);
        ASSERT_NE(it, labels.end()) << label;
        model->ChooseDestination(static_cast<int>(it - labels.begin()));
        Pump();
    }
};

TEST_F(TradingPanelSessionsTest, DestinationListAndPlainSelection) {
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Simulado", "IBKR"}));
    EXPECT_EQ(model->View().Title, "Sin sesión de operativa");
    OpenSimulated("MES");
    // Holding the pointer keeps the first session alive, so a new session cannot appear at the
    // same address and pass the comparison below by chance.
    const auto first = model->Session();
    ASSERT_TRUE(first);
    model->Rebind();
    Pump();
    EXPECT_EQ(model->Session(), first) << "nothing changed: the session stays";

    model->SelectDestination(DestinationKind::Rithmic);
    // Rithmic is not connected and so has no entry in the list. The shown selection stays on
    // Simulado while Destination() already tells Rithmic, and the session goes only with the
    // Rebind() that follows.
    EXPECT_EQ(SelectedLabel(), "Simulado");
    EXPECT_EQ(model->Destination(), DestinationKind::Rithmic);
    EXPECT_TRUE(model->FollowsChartSource());
    model->Rebind();
    Pump();
    EXPECT_FALSE(model->Session());
    EXPECT_EQ(model->View().Position, "Posición: —");
    EXPECT_FALSE(model->View().ToggleEnabled);
}

TEST_F(TradingPanelSessionsTest, CrossTradingChoosesTheTradedContract) {
    OpenSimulated("ES");
    ASSERT_TRUE(model->Session());
    EXPECT_EQ(model->Session()->TradeInstrument().Symbol, "MES");
    core::settings::Preferences preferences;
    preferences.CrossTrading = false;
    // Applying the preferences is enough to move the open session from MES to ES: no Rebind() is
    // called here.
    model->ApplyPreferences(preferences);
    Pump();
    EXPECT_EQ(model->Session()->TradeInstrument().Symbol, "ES");
    EXPECT_EQ(model->View().Title, "SIMULADO · ES · no sale nada al broker");
}

// Both contract lookups are held and then answered in reverse order, the newer first. The older
// answer arrives when its request has been superseded and must install nothing.
TEST_F(TradingPanelSessionsTest, TwoQuickInstrumentChangesInstallOnlyTheLast) {
    ConnectIb();
    factory->HoldIbLookups = true;
    model->SelectDestination(DestinationKind::Ibkr);
    model->SetInstrument(core::market::Instruments::Get("MES"));
    model->Rebind();
    model->SetInstrument(core::market::Instruments::Get("MNQ"));
    model->Rebind();
    Pump();
    ASSERT_EQ(factory->HeldIb.size(), 2u);
    EXPECT_EQ(model->View().Message, "Buscando el contrato de MNQ…");
    // HeldIb keeps the lookups in the order they were asked: 0 is MES, 1 is MNQ.
    factory->HeldIb[1].SetValue({2, "MNQZ6"});
    Pump();
    factory->HeldIb[0].SetValue({1, "MESZ6"});
    Pump();
    // One session in all, and one position refresh below: the late MES answer neither opened a
    // session nor replaced the MNQ one.
    ASSERT_EQ(factory->Created.size(), 1u);
    ASSERT_TRUE(model->Session());
    EXPECT_EQ(model->Session()->TradeInstrument().Symbol, "MNQ");
    EXPECT_EQ(model->SessionLabel(), "MNQZ6");
    EXPECT_EQ(factory->PositionRefreshes, 1);
    EXPECT_EQ(model->View().Title, "PAPER · DU123 · MNQZ6");

    // A dropped link closes the session; a new gateway object reopens it.
    links->IbState.State = panel::LinkState::Disconnected;
    links->RaiseChanged();
    Pump();
    EXPECT_FALSE(model->Session());
    // The reopening below must find its contract by itself, as the test holds and answers no
    // further lookup.
    factory->HoldIbLookups = false;
    links->IbState.Gateway.reset();
    ConnectIb();
    links->RaiseChanged();
    Pump();
    EXPECT_TRUE(model->Session());
    // Created also counts sessions that have since closed: the first MNQ session and the reopened
    // one make 2.
    EXPECT_EQ(factory->Created.size(), 2u);
}

TEST_F(TradingPanelSessionsTest, IbOpenWithoutAccountShowsWhy) {
    ConnectIb("");
    model->SelectDestination(DestinationKind::Ibkr);
    // Despite its name, this helper leaves the chosen destination alone: the panel tries to open
    // IBKR here, as the message about the Gateway shows.
    OpenSimulated("MES");
    EXPECT_FALSE(model->Session());
    EXPECT_EQ(model->View().Message, "El Gateway no ha indicado la cuenta: indícala en Conexiones");
}

TEST_F(TradingPanelSessionsTest, GroupMemberMissingThenConnected) {
    SaveGroup();
    ConnectIb();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Simulado", "IBKR", "Grupo: G"}));
    model->SetInstrument(core::market::Instruments::Get("MES"));
    ChooseLabel("Grupo: G");
    EXPECT_FALSE(model->FollowsChartSource());
    EXPECT_FALSE(model->Session());
    // The group can be chosen while a member is offline. It opens nothing then, not even the
    // member that is connected, and the message names the one to connect.
    EXPECT_EQ(model->View().Message, "Grupo G: conecta antes Prop");
    EXPECT_EQ(model->AccountLabel(), "Grupo: G");

    ConnectRithmic();
    // The connection event alone opens the waiting group; the user does not have to choose it
    // again.
    links->RaiseChanged();
    Pump();
    const auto* group = dynamic_cast<const core::copy::GroupTradingSession*>(model->Session().get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(model->SessionLabel(), "MESZ6");
    EXPECT_EQ(model->View().Message, "");
    // The same group, symbol and members: connection events do not reopen it.
    links->RaiseChanged();
    Pump();
    // A group makes one broker session per member, so 2 is one opening of this group. A reopening
    // would have made it 4.
    EXPECT_EQ(factory->Created.size(), 2u);

    // Switching away and back opens the group again (its key went with its session).
    ChooseLabel("Simulado");
    ASSERT_TRUE(model->Session());
    EXPECT_TRUE(model->Session()->IsSimulated());
    EXPECT_EQ(factory->RithmicClosed.size(), 1u);
    ChooseLabel("Grupo: G");
    EXPECT_NE(dynamic_cast<const core::copy::GroupTradingSession*>(model->Session().get()), nullptr);
    // The first opening made 2 sessions and this one 2 more. The simulated session in between is
    // not counted in Created.
    EXPECT_EQ(factory->Created.size(), 4u);
}

// Members open in turn, the master first. When a later one fails, the group as a whole does not
// open and the message names the contract that failed.
TEST_F(TradingPanelSessionsTest, AFailingMemberClosesTheEarlierOnes) {
    SaveGroup();
    ConnectIb();
    ConnectRithmic();
    factory->FailRithmicCreateFor = "MESH7";
    model->SetInstrument(core::market::Instruments::Get("MES"));
    ChooseLabel("Grupo: G");
    EXPECT_FALSE(model->Session());
    EXPECT_EQ(model->View().Message, "Grupo G: Rithmic no respondió al abrir MESH7");
    // Only the master's session came into being; the failing Rithmic one is not added to Created.
    ASSERT_EQ(factory->Created.size(), 1u);
    EXPECT_FALSE(factory->Created[0]->Armed()) << "the master's session was disposed";
    // The key stays: connection events do not retry the same composition.
    links->RaiseChanged();
    Pump();
    EXPECT_EQ(factory->Created.size(), 1u);
}

// A group entry whose slave refused it: the master's order works, so it keeps its bracket plan,
// and a strategy's entry comes back with its id beside the refusal.
TEST_F(TradingPanelSessionsTest, AGroupEntryWhoseSlaveFailedKeepsTheMastersOrderPlanned) {
    SaveGroup();
    ConnectIb();
    ConnectRithmic();
    riskAccepted = true;
    model->SetInstrument(core::market::Instruments::Get("MES"));
    ChooseLabel("Grupo: G");
    ASSERT_NE(dynamic_cast<const core::copy::GroupTradingSession*>(model->Session().get()), nullptr);
    model->ToggleArmed(true);
    Pump();
    ASSERT_TRUE(model->Session()->Armed());
    ASSERT_EQ(factory->Created.size(), 2u);
    // Created[1] is the slave, as the master opens first. Only its placements are refused, and
    // only from here on, so both members are armed and the master's order still goes out.
    static_cast<panel::BrokerStandInSession&>(*factory->Created[1]).RefusePlacements = "Cuenta bloqueada";
    const std::string refusal = "Grupo G: no se pudo enviar a todas las cuentas (Prop: Cuenta bloqueada)";

    SetQuote(5000.00, 5000.25);
    model->SendLimit(Side::Buy, false);
    Pump();
    EXPECT_EQ(model->View().Message, refusal);
    ASSERT_EQ(Orders().size(), 1u);
    const std::int32_t entry = Orders()[0].OrderId;
    ASSERT_EQ(model->Plans().count(entry), 1u);
    // The plan hangs on the order that did go out, under its own id. Its stop is 5.00 points below
    // the 5000.00 bid, 20 ticks of 0.25.
    EXPECT_EQ(model->Plans().at(entry)->StopPrice, 4995.00);

    // The coroutine runs on io, which this thread drives through Pump(). Calling get() before
    // Pump() would wait forever for work that nobody runs.
    auto placed = boost::asio::co_spawn(
        io, model->PlaceStrategyEntryAsync("ob", Side::Buy, OrderKind::Limit, 1, 4990, 4980, 5010),
        boost::asio::use_future);
    Pump();
    const core::panel::StrategyEntryResult result = placed.get();
    // Both fields are filled at once: an error does not mean that no order is working. A caller
    // that looked at Error alone would lose track of the master's order.
    ASSERT_TRUE(result.OrderId);
    EXPECT_EQ(result.Error, refusal);
    EXPECT_EQ(model->Plans().count(*result.OrderId), 1u);
}

TEST_F(TradingPanelSessionsTest, DeletedGroupFallsBackToTheSimulatedAccount) {
    SaveGroup();
    ConnectIb();
    ConnectRithmic();
    model->SetInstrument(core::market::Instruments::Get("MES"));
    ChooseLabel("Grupo: G");
    ASSERT_TRUE(model->Session());
    // Saving an empty list removes the group while its session is open, and GroupsChanged() then
    // makes the panel drop it without a Rebind().
    groups->Save({});
    destinations.GroupsChanged();
    Pump();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Simulado", "IBKR", "Rithmic"}));
    // The fallback is the simulated account, not the former master's broker, although both broker
    // links are still up.
    EXPECT_EQ(SelectedLabel(), "Simulado");
    ASSERT_TRUE(model->Session());
    EXPECT_TRUE(model->Session()->IsSimulated());
    EXPECT_EQ(model->AccountLabel(), "Simulado");
}

// An opening is remembered by its key even when it fails, so connection events do not repeat it.
// Here MNQ has no contract at first, and giving it one does not help until the instrument changes
// and with it the key.
TEST_F(TradingPanelSessionsTest, RithmicOpenAndItsKey) {
    ConnectRithmic("Fondeo");
    model->SetInstrument(core::market::Instruments::Get("MNQ"));
    model->SelectDestination(DestinationKind::Rithmic);
    model->Rebind();
    Pump();
    EXPECT_FALSE(model->Session());
    EXPECT_EQ(model->View().Message, "Rithmic no conoce ningún contrato de MNQ");
    EXPECT_EQ(model->AccountLabel(), "Fondeo");
    factory->RithmicContracts["MNQ"] = "MNQH7";
    links->RaiseChanged();
    Pump();
    EXPECT_FALSE(model->Session()) << "the opening key holds after a failure";
    model->SetInstrument(core::market::Instruments::Get("MES"));
    model->Rebind();
    Pump();
    ASSERT_TRUE(model->Session());
    EXPECT_EQ(model->SessionLabel(), "MESH7");
    EXPECT_FALSE(model->IsRealAccount());
}

// Arming by default takes effect only if the order risk was accepted when the session opened.
// Accepting it later does not arm the next session either; the user has to use the toggle, which
// asks first.
TEST_F(TradingPanelSessionsTest, AutoArmNeedsTheOrderRiskAcceptanceAndTheToggleAsks) {
    ConnectIb();
    core::settings::Preferences preferences;
    preferences.ArmOrdersByDefault = true;
    model->ApplyPreferences(preferences);
    model->SelectDestination(DestinationKind::Ibkr);
    OpenSimulated("MES");
    ASSERT_TRUE(model->Session());
    EXPECT_FALSE(model->Session()->Armed());
    EXPECT_FALSE(model->AutoArm());
    riskAccepted = true;
    model->SetInstrument(core::market::Instruments::Get("MNQ"));
    model->Rebind();
    Pump();
    EXPECT_FALSE(model->Session()->Armed()) << "auto arm stays off until the toggle is used";

    // The user says no: the session must stay disarmed and the toggle must fall back to unchecked,
    // so that it never shows a state the session is not in.
    answer = false;
    model->ToggleArmed(true);
    Pump();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "Activar el envío de órdenes");
    EXPECT_EQ(asked[0].Text,
              "Vas a permitir que esta ventana envíe órdenes a la cuenta DU123 (MNQZ6). Cada pulsación de Comprar, "
              "Vender, BE o Close llegará al broker.");
    EXPECT_FALSE(asked[0].Danger);
    EXPECT_FALSE(model->View().ToggleChecked);
    EXPECT_FALSE(model->Session()->Armed());

    // The flag is changed without RaiseChanged(), so the panel has to read it when it asks. The
    // same question now comes marked as dangerous and speaks of real orders.
    links->IbState.IsLivePort = true;
    answer = true;
    model->ToggleArmed(true);
    Pump();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].Danger);
    EXPECT_NE(asked[1].Text.find("órdenes REALES a la cuenta DU123"), std::string::npos);
    EXPECT_TRUE(model->Session()->Armed());
    EXPECT_EQ(model->View().Message, "Envío de órdenes activado");
    EXPECT_EQ(model->View().ToggleBackground, "#a8433b");
    EXPECT_EQ(model->View().ChipColor, "#a8433b");
    model->ToggleArmed(false);
    Pump();
    EXPECT_EQ(asked.size(), 2u) << "disarming asks nothing";
    EXPECT_EQ(model->View().Message, "Envío de órdenes desactivado");
}

TEST_F(TradingPanelSessionsTest, BrokerRejectionReachesTheMessageLineAndTheChartOnce) {
    OpenSimulated("MES");
    model->RejectedByBroker("Orden rechazada: margen insuficiente");
    Pump();
    EXPECT_EQ(model->View().Message, "Orden rechazada: margen insuficiente");
    // Comparing with a one-element vector checks the text and the count together: a second report
    // of the same rejection would fail.
    EXPECT_EQ(rejections, std::vector<std::string>{"Orden rechazada: margen insuficiente"});
}

// In replay, only the replayed ticks may move the account. The live chart quote is offered first
// at a price that would fill the order, and must do nothing.
TEST_F(TradingPanelSessionsTest, ReplayAccountFillsAtReplayedPricesAndIgnoresTheChartQuote) {
    model->SetInstrument(core::market::Instruments::Get("MES"));
    // The clock always returns the same instant, so the execution's time below can only match if
    // fills are stamped by this clock and not by the computer's.
    model->UseReplayAccount([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)); });
    Pump();
    EXPECT_EQ(model->View().Title, "REPLAY · MES · no sale nada al broker");
    EXPECT_EQ(model->Session()->Account(), "Replay");
    SetQuote(5000.00, 5000.25);
    model->SendLimit(Side::Buy, false);
    Pump();
    // The ask of 4990.25 is well below the buy limit placed around 5000, so a simulated account
    // that listened to this quote would fill at once.
    SetQuote(4990.00, 4990.25);
    model->FeedSimulatedQuote();
    Pump();
    EXPECT_EQ(Position(), 0);
    // The first tick, 5001.00, is above the buy limit and leaves it working; the second, 4999.50,
    // trades through it. The fill takes the price of that tick, not the limit's.
    const std::vector<core::market::Tick> ticks = {{.Price = 5001.00}, {.Price = 4999.50}};
    model->FeedReplayTicks(ticks);
    Pump();
    EXPECT_EQ(Position(), 1);
    ASSERT_EQ(executions.size(), 1u);
    EXPECT_EQ(executions[0].Price, 4999.50);
    EXPECT_EQ(executions[0].Time, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));
}

TEST_F(TradingPanelSessionsTest, AClosedSessionsLateEventsDoNotReachThePanel) {
    OpenSimulated("MES");
    SetQuote(5000.00, 5000.25);
    model->SendLimit(Side::Buy, false);
    Pump();
    // This pointer keeps the old session alive after the panel has dropped it, so it can still
    // fill its order and raise events.
    const auto old = std::dynamic_pointer_cast<SimulatedTradingSession>(model->Session());
    model->SetInstrument(core::market::Instruments::Get("MNQ"));
    model->Rebind();
    Pump();
    ASSERT_NE(model->Session(), old);
    old->OnQuote(4999.75, 5000.00);  // the old book fills after it was closed
    Pump();
    EXPECT_TRUE(executions.empty());
    // The replay thread's session is the new one.
    const std::vector<core::market::Tick> ticks = {{.Price = 18000.00}};
    // No Pump() comes before the check: the ticks reach the current session on the calling thread,
    // inside this call.
    model->FeedReplayTicks(ticks);
    EXPECT_EQ(std::dynamic_pointer_cast<SimulatedTradingSession>(model->Session())->LastQuote().first, 18000.00);
}

// An executor over io's that, once armed, holds the next work handed to it until released: a
// session's event is then caught inside the panel's handler.
class HoldingExecutor {
public:
    // Shared by the test and all copies of the executor, and guarded by Mutex. The flags go in
    // order: the test sets Armed, the first work to arrive swaps it for Entered and waits, and the
    // test ends the wait with Released.
    struct Hold {
        std::mutex Mutex;
        // Serves several conditions at once (Entered, Released and the test's own flag for the
        // panel's end). Each wait therefore has a predicate, and wake-ups use notify_all.
        std::condition_variable Changed;
        bool Armed = false;
        bool Entered = false;
        bool Released = false;
    };

    // Keeps io as a pointer so that the executor can be copied and assigned; io has to outlive
    // every copy.
    HoldingExecutor(boost::asio::io_context& io, std::shared_ptr<Hold> hold) : io_(&io), hold_(std::move(hold)) {}

    // Asio's any_io_executor accepts only executors that can tell their execution context and
    // support blocking.never, which is why both queries exist.
    boost::asio::execution_context& query(boost::asio::execution::context_t) const noexcept { return *io_; }
    // The promise is that execute() does not run the work before it returns. It holds here, since
    // the work is always posted to io, even after a wait.
    static constexpr boost::asio::execution::blocking_t query(boost::asio::execution::blocking_t) noexcept {
        return boost::asio::execution::blocking.never;
    }
    template <class F>
    void execute(F&& work) const {
        // Only locals past the wait: the object may live in what the holder freed meanwhile.
        boost::asio::io_context* const io = io_;
        // This copy of the pointer keeps the mutex and the condition variable alive until the wait
        // is over, even if the executor itself has been destroyed.
        const std::shared_ptr<Hold> hold = hold_;
        {
            std::unique_lock lock(hold->Mutex);
            if (hold->Armed) {
                // Cleared at once, so exactly one piece of work is held and whatever other threads
                // hand over meanwhile passes straight through.
                hold->Armed = false;
                hold->Entered = true;
                hold->Changed.notify_all();
                // Waiting lets go of the mutex, so the test can set Released. The limit of 10
                // seconds makes a broken run end with a failure instead of hanging.
                hold->Changed.wait_for(lock, std::chrono::seconds(10), [&] { return hold->Released; });
            }
        }
        // Posted after the lock is gone, and whether or not there was a wait, so no work is lost.
        boost::asio::post(io->get_executor(), std::forward<F>(work));
    }
    bool operator==(const HoldingExecutor& other) const noexcept { return io_ == other.io_ && hold_ == other.hold_; }
    bool operator!=(const HoldingExecutor& other) const noexcept { return !(*this == other); }

private:
    boost::asio::io_context* io_;
    std::shared_ptr<Hold> hold_;
};

// A broker session's event raised on its own thread while the panel goes: the panel is not freed
// while its handler runs (the handler went on to read the freed panel's executor).
TEST_F(TradingPanelSessionsTest, APanelGoesOnlyOnceNoneOfItsSessionsHandlersRuns) {
    auto hold = std::make_shared<HoldingExecutor::Hold>();
    // The executor has to be replaced before Make(), so that the panel built there hands its work
    // to the holding one.
    ui = boost::asio::any_io_executor(HoldingExecutor(io, hold));
    Make();
    ConnectIb();
    model->SelectDestination(DestinationKind::Ibkr);
    OpenSimulated("MES");
    auto* broker = dynamic_cast<panel::BrokerStandInSession*>(model->Session().get());
    ASSERT_TRUE(broker);
    // The broker's thread works through a raw pointer, so this one keeps the session alive once
    // the panel has been destroyed.
    const auto session = model->Session();

    {
        std::lock_guard lock(hold->Mutex);
        // Armed only after the set-up. Earlier, the set-up's own work would be held on this
        // thread, which is the one that has to release it.
        hold->Armed = true;
    }
    // The broker's thread: an order goes into its book, which tells the panel.
    std::thread brokerThread([broker] {
        // With its own io_context, the order is placed on this thread and not on io, so the
        // panel's handler runs here too. At 4000 the buy is far below the market and just stays
        // working.
        boost::asio::io_context own;
        auto place = [](core::brokers::SimulatedTradingSession& book) -> boost::asio::awaitable<void> {
            co_await book.SetArmedAsync(true);
            co_await book.PlaceAsync(Side::Buy, OrderKind::Limit, 4000, 1, false, std::nullopt);
        };
        boost::asio::co_spawn(own, place(broker->Book()), boost::asio::detached);
        own.run();
    });
    bool entered = false;
    {
        std::unique_lock lock(hold->Mutex);
        entered = hold->Changed.wait_for(lock, std::chrono::seconds(10), [&] { return hold->Entered; });
    }
    if (!entered) {
        // FAIL() returns from the test, and destroying a std::thread that has not been joined ends
        // the whole program.
        brokerThread.join();
        FAIL() << "the panel's handler was never reached";
    }
    std::atomic<bool> gone = false;
    // The panel is destroyed on another thread because its destructor blocks until the handler
    // ends, and this thread has to stay free to release it.
    std::thread closer([&] {
        model.reset();
        std::lock_guard lock(hold->Mutex);
        // Set under the mutex, so the change cannot slip in between the waiting thread's look at
        // the predicate and its sleep.
        gone = true;
        hold->Changed.notify_all();
    });
    // The panel's destructor waits for the handler: it cannot end while the handler is held.
    {
        std::unique_lock lock(hold->Mutex);
        // Ends early only if the panel goes too soon; when all is well it takes the full 300 ms.
        hold->Changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return gone.load(); });
    }
    // Read before the release: afterwards the panel is free to go, and the flag would prove
    // nothing.
    const bool goneWhileHandled = gone;
    {
        std::lock_guard lock(hold->Mutex);
        hold->Released = true;
    }
    hold->Changed.notify_all();
    brokerThread.join();
    closer.join();
    EXPECT_FALSE(goneWhileHandled);
    EXPECT_TRUE(gone);
}

// A broker session armed, with brackets of 12 and 24 ticks and a sell limit working that another
// platform placed; its snapshots may show a position that cannot be known (flat, the last read).
class TradingPanelBrokerShownTest : public TradingPanelSessionsTest {
protected:
    // Broker points into the sessions the factory keeps. Unknown is read anew for each snapshot,
    // so a test can switch it in the middle.
    struct Shown {
        panel::BrokerStandInSession* Broker = nullptr;
        bool Unknown = false;
    };

    // The order of steps matters. The sell limit goes in with brackets off, so that it gets no
    // exits of its own, and brackets come on last for the entry under test. Stop and target
    // distances of 12 and 24 ticks are 3.00 and 6.00 points on MES.
    void Open() {
        core::panel::PanelInputs in = model->Inputs();
        in.StopTicks = 12;
        in.TargetTicks = 24;
        in.TriggerTicks = 0;
        in.OffsetTicks = 0;
        in.Bracket = false;
        model->SetInputs(in);
        ConnectIb();
        riskAccepted = true;
        model->SelectDestination(DestinationKind::Ibkr);
        SetQuote(5000.00, 5000.25);
        OpenSimulated("MES");
        auto& broker = static_cast<panel::BrokerStandInSession&>(*factory->Created.at(0));
        model->ToggleArmed(true);
        Pump();
        model->PlaceFromChart(Side::Sell, OrderKind::Limit, 5078.25);
        Pump();
        const std::int32_t foreign = Orders().at(0).OrderId;
        // Alters only what the panel is shown; the book keeps the true orders and position. The
        // order list is const and shared, so it is copied, marked and put back as a new list.
        broker.Shown = [this, foreign](core::brokers::TradingSnapshot& s) {
            auto orders = *s.Orders;
            for (auto& o : orders) o.External = o.OrderId == foreign;
            s.Orders = std::make_shared<const std::vector<core::brokers::Order>>(std::move(orders));
            if (shown.Unknown) {
                s.PositionQuantity = 0;
                s.PositionStale = s.PositionUnknown = true;
            }
        };
        in.Bracket = true;
        model->SetInputs(in);
        shown.Broker = &broker;
    }
    // A bracketed market buy of 1 fills at the broker.
    void BuyFilled() {
        model->SendMarket(Side::Buy);
        Pump();
        shown.Broker->Book().OnQuote(5000.00, 5000.25);
        Pump();
    }
    // Reads the book itself and not the altered snapshot, so the tests can compare what the broker
    // really holds with what the panel was shown.
    std::vector<core::brokers::Order> BrokerOrders() const { return *shown.Broker->Book().Latest()->Orders; }

    Shown shown;
};

// Another platform's order covers no leg of a filled entry: the panel places its own target.
TEST_F(TradingPanelBrokerShownTest, AnotherPlatformsOrderCoversNoExit) {
    Open();
    BuyFilled();
    ASSERT_EQ(shown.Broker->Book().Latest()->PositionQuantity, 1);
    EXPECT_EQ(model->View().Message, "Entrada ejecutada: SL y TP colocados");
    // The foreign sell limit, the stop and the target. Had the foreign order counted as cover for
    // the target, there would be 2.
    EXPECT_EQ(BrokerOrders().size(), 3u);
}

// While the broker's position cannot be known (it shows the last one read, flat), an entry the
// panel saw fill gets its stop for its own fill, and no target sized from that position.
TEST_F(TradingPanelBrokerShownTest, AnEntryFilledWhileThePositionCannotBeKnownGetsItsStop) {
    Open();
    shown.Unknown = true;
    BuyFilled();
    // The book really holds 1 contract while the panel is shown 0: the stop's quantity has to come
    // from the fill.
    ASSERT_EQ(shown.Broker->Book().Latest()->PositionQuantity, 1);
    std::vector<core::brokers::Order> exits = BrokerOrders();
    // Leaves only the sells that the panel placed: the foreign order is known by its price of
    // 5078.25.
    std::erase_if(exits, [](const core::brokers::Order& o) { return o.Side != Side::Sell || o.Price == 5078.25; });
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].Kind, OrderKind::Stop);
    EXPECT_EQ(exits[0].Quantity, 1);
    EXPECT_EQ(model->View().Message, "Entrada ejecutada: SL colocado, sin TP (arrastra el chip TP para colocarlo)");
}

// The broker answers the exits of an entry filled on a session after the panel has left it: they
// are not taken for the new session's own exits (its orders bear the same numbers), and the target
// they left to an order of the old session is not watched on the new one.
TEST_F(TradingPanelSessionsTest, ExitsAnsweredAfterTheSwitchAreNotTakenForTheNewSessions) {
    CapturedLog log;
    // Starts from the current inputs, so that only the bracket fields change. It is switched off
    // for orders that should stay plain and on again before an entry.
    const auto brackets = [&](bool on) {
        core::panel::PanelInputs in = model->Inputs();
        in.StopTicks = 12;
        in.TargetTicks = 24;
        in.TriggerTicks = 0;
        in.OffsetTicks = 0;
        in.Bracket = on;
        model->SetInputs(in);
    };
    ConnectIb();
    riskAccepted = true;
    model->SelectDestination(DestinationKind::Ibkr);
    SetQuote(5000.00, 5000.25);
    OpenSimulated("MES");
    ASSERT_EQ(factory->Created.size(), 1u);
    auto& left = static_cast<panel::BrokerStandInSession&>(*factory->Created[0]);
    model->ToggleArmed(true);
    Pump();
    ASSERT_TRUE(left.Armed());
    brackets(false);
    model->PlaceFromChart(Side::Sell, OrderKind::Limit, 5077.00);  // it covers the target
    Pump();
    brackets(true);
    model->SendMarket(Side::Buy);
    Pump();
    left.HeldAnswers.emplace();
    left.Book().OnQuote(5000.00, 5000.25);  // the entry fills; the broker takes the stop, its answer waits
    Pump();
    // A copy of the list, because the iterator to the stop is used again long after the session
    // has closed.
    const auto leftOrders = *left.Book().Latest()->Orders;
    const auto stop = std::find_if(leftOrders.begin(), leftOrders.end(),
                                   [](const core::brokers::Order& o) { return o.Kind == OrderKind::Stop; });
    ASSERT_NE(stop, leftOrders.end());

    model->SelectDestination(DestinationKind::Simulated);
    model->Rebind();
    Pump();
    ASSERT_TRUE(model->Session() && model->Session()->IsSimulated());
    left.HeldAnswers->SetValue(true);
    Pump();

    // On the new session, an order bearing the old stop's number covers a target: it is named.
    brackets(false);
    // These two buys use up the first numbers of the new session. The old one had the covering
    // sell, the market buy and then the stop, so the third order here bears the stop's number.
    for (const double price : {4990.00, 4989.00}) {
        model->PlaceFromChart(Side::Buy, OrderKind::Limit, price);
        Pump();
    }
    model->PlaceFromChart(Side::Sell, OrderKind::Limit, 5078.25);
    Pump();
    ASSERT_EQ(Orders().size(), 3u);
    ASSERT_EQ(Orders()[2].OrderId, stop->OrderId);
    brackets(true);
    model->SendMarket(Side::Buy);
    Pump();
    Feed(5000.00, 5000.25);
    ASSERT_EQ(Position(), 1);
    EXPECT_EQ(model->View().Message, "Entrada ejecutada: SL colocado; el TP lo cubre la orden Sell limit @ 5078.25 ya activa");

    // Its stop fills and takes that order along, as told; the order of the old session that stood
    // for the old target is never said to have gone with it.
    Feed(4997.00, 4997.25);
    ASSERT_EQ(Position(), 0);
    EXPECT_TRUE(log.Contains("Se ejecutó el SL y con él se canceló la orden Sell limit @ 5078.25, que cubría el TP"));
    // The two resting buys are still working. Clearing them gives a wrongly watched order of the
    // old session its last chance to be reported.
    model->CancelOrdersFromHotkey();
    Pump();
    ASSERT_TRUE(Orders().empty());
    EXPECT_FALSE(log.Contains("Sell limit @ 5077.00"));
}

// What the panel said of the position of a session it has since left (its exits, its break-even,
// its closing) does not stay on the line, nor comes back when the broker answers late; what the
// switch said, and what the user did on the new session, stay.
TEST_F(TradingPanelSessionsTest, TheMessageLineLeavesTheLeftSessionsPositionBehind) {
    enum class Before { ExitsHeld, ExitsPlaced, BreakEvenArmed, PositionClosed };
    enum class Leave { ToSimulated, Reconnect, LinkDrops, ToRithmicWithoutContract };
    // Each row pairs what the panel said before leaving with a way to leave. An empty text means
    // that the line must have been cleared.
    const struct {
        const char* Name;
        Before Said;
        Leave How;
        bool TradesOnTheNewSession;
        const char* Shown;  // the line once the broker has answered everything
    } cases[] = {
        {"exits answered after a switch to the simulated account", Before::ExitsHeld, Leave::ToSimulated, false, ""},
        {"exits answered after the user traded on the new session", Before::ExitsHeld, Leave::ToSimulated, true,
         "Buy a mercado 1 enviada"},
        {"exits answered after a reconnect", Before::ExitsHeld, Leave::Reconnect, false, ""},
        {"exits answered after a switch that failed", Before::ExitsHeld, Leave::ToRithmicWithoutContract, false,
         "Rithmic no conoce ningún contrato de MES"},
        {"exits placed, then the link drops", Before::ExitsPlaced, Leave::LinkDrops, false, ""},
        {"break-even armed, then the link drops", Before::BreakEvenArmed, Leave::LinkDrops, false, ""},
        {"position closed, then the link drops", Before::PositionClosed, Leave::LinkDrops, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A log and a fixture of its own for each row, so no message or session of an earlier row
        // can satisfy a later check.
        CapturedLog log;
        panel::PanelFixture f;
        const auto brackets = [&](bool on) {
            core::panel::PanelInputs in = f.model->Inputs();
            in.StopTicks = 12;
            in.TargetTicks = 24;
            in.TriggerTicks = 0;
            in.OffsetTicks = 0;
            in.Bracket = on;
            f.model->SetInputs(in);
        };
        f.ConnectIb();
        f.riskAccepted = true;
        f.model->SelectDestination(DestinationKind::Ibkr);
        f.SetQuote(5000.00, 5000.25);
        f.OpenSimulated("MES");
        ASSERT_EQ(f.factory->Created.size(), 1u);
        auto& left = static_cast<panel::BrokerStandInSession&>(*f.factory->Created[0]);
        f.model->ToggleArmed(true);
        f.Pump();
        ASSERT_TRUE(left.Armed());
        brackets(true);
        f.model->SendMarket(Side::Buy);
        f.Pump();
        // Has to be set before the fill, as the fill is what makes the panel send the exits.
        if (c.Said == Before::ExitsHeld) left.HeldAnswers.emplace();
        left.Book().OnQuote(5000.00, 5000.25);  // the entry fills
        f.Pump();
        ASSERT_EQ(left.Latest()->PositionQuantity, 1);
        if (c.Said != Before::ExitsHeld) {
            ASSERT_EQ(f.model->View().Message, "Entrada ejecutada: SL y TP colocados");
        }
        if (c.Said == Before::BreakEvenArmed) {
            // PositionOrderId stands for the open position's plan, in the place where an order's
            // id would go.
            f.model->SetPlanLeg(core::brokers::BracketHelpers::PositionOrderId, "BE", true, 5003.00);
            ASSERT_EQ(f.model->View().Message, "BE armado en 5003.00");
        }
        if (c.Said == Before::PositionClosed) {
            // The stop is 12 ticks, or 3.00 points, below the entry, so a bid of 4997.00 reaches
            // it.
            left.Book().OnQuote(4997.00, 4997.25);  // the stop fills
            f.Pump();
            ASSERT_EQ(left.Latest()->PositionQuantity, 0);
            ASSERT_EQ(f.model->View().Message, "Posición cerrada");
        }

        switch (c.How) {
            case Leave::ToSimulated:
                f.model->SelectDestination(DestinationKind::Simulated);
                f.model->Rebind();
                break;
            case Leave::Reconnect:
                // The destination stays the same and only the gateway object is new, so the old
                // session has to be recognised by more than its account.
                f.links->IbState.Gateway.reset();
                f.ConnectIb();
                f.links->RaiseChanged();
                break;
            case Leave::LinkDrops:
                f.links->IbState.State = panel::LinkState::Disconnected;
                f.links->RaiseChanged();
                break;
            case Leave::ToRithmicWithoutContract:
                f.ConnectRithmic();
                // The link is up but knows no contract, so the opening fails and no session
                // follows. The reason for that failure must outlast the old session's late answer.
                f.factory->RithmicContracts.clear();
                f.model->SelectDestination(DestinationKind::Rithmic);
                f.model->Rebind();
                break;
        }
        f.Pump();
        // Also holds when there is no session at all, as after a dropped link or a failed opening.
        ASSERT_NE(f.model->Session().get(), &left);
        if (c.TradesOnTheNewSession) {
            brackets(false);
            f.model->SendMarket(Side::Buy);
            f.Pump();
        }
        // Filled only in the rows that held the answers. They are released last, after the switch
        // and any new order, which is when they could overwrite the line.
        if (left.HeldAnswers) {
            left.HeldAnswers->SetValue(true);
            f.Pump();
            // The old session's exits failed as it closed: the log keeps it.
            EXPECT_TRUE(log.Contains("DU123: La entrada se ejecutó pero falló el TP (el SL sí está colocado)"));
        }
        EXPECT_EQ(f.model->View().Message, c.Shown);
    }
}

TEST_F(TradingPanelSessionsTest, AccountLabelFollowsTheDestination) {
    ConnectIb("U777");
    model->SetInstrument(core::market::Instruments::Get("MES"));
    model->SelectDestination(DestinationKind::Ibkr);
    // The label follows SelectDestination() at once, before any session opens. Rithmic, not
    // connected here, shows its plain name; once connected it shows the account.
    EXPECT_EQ(model->AccountLabel(), "U777");
    model->SelectDestination(DestinationKind::Rithmic);
    EXPECT_EQ(model->AccountLabel(), "Rithmic");
    model->SelectDestination(DestinationKind::Simulated);
    model->Rebind();
    Pump();
    EXPECT_EQ(model->AccountLabel(), "Simulado");
}

}  // namespace vc::test::panel_sessions_test
