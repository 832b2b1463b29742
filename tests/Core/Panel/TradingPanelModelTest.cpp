// Order entry, the runner, bracket plans, the break-even watch and the chart, hotkey and strategy
// operations of a trading panel on the simulated account.

#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Settings/Preferences.h"
#include "PanelFixture.h"
#include "Support/CapturedLog.h"

namespace vc::test::panel_model_test {

namespace asio = boost::asio;
using core::brokers::Order;
using core::brokers::OrderKind;
using core::brokers::Side;
using core::panel::PanelInputs;

// Fixture for the tests below. Several panel calls only start their work, and Pump lets it finish,
// so a check placed before Pump sees the panel while busy and one placed after it sees the result.
class TradingPanelModelTest : public ::testing::Test, public panel::PanelFixture {
protected:
    // The spread is one MES tick (0.25). A bid and an ask that differ let a test tell from the
    // price alone which side an order was taken from.
    void SetUp() override {
        OpenSimulated("MES");
        SetQuote(5000.00, 5000.25);
    }
    // Starts from the current inputs, so what has no parameter here, such as the number of
    // contracts, keeps its value. The bracket goes back on unless a caller passes false.
    void SetBoxes(int stop, int target, int trigger, int offset, bool bracket = true) {
        PanelInputs in = model->Inputs();
        in.StopTicks = stop;
        in.TargetTicks = target;
        in.TriggerTicks = trigger;
        in.OffsetTicks = offset;
        in.Bracket = bracket;
        model->SetInputs(in);
    }
    // Runs a coroutine on the fixture's io context and returns its result. get() rethrows what the
    // coroutine threw, and it would block for good if the work were not complete once Pump
    // returns, so the work must not wait for a later quote or clock step.
    template <class T>
    T Await(asio::awaitable<T> work) {
        auto future = asio::co_spawn(io, std::move(work), asio::use_future);
        Pump();
        return future.get();
    }
};

TEST_F(TradingPanelModelTest, RunnerOutcomesAndTheOneOperationRule) {
    struct Case {
        std::function<asio::awaitable<void>()> operation;
        std::string expected;
    };
    // The co_return after each throw is not reached, but it makes the lambda a coroutine. The
    // exception then surfaces when the operation is awaited, as a real refusal would, and not from
    // the call that creates it. A refusal is shown with its bare text, another exception after "No
    // se pudo: ".
    const std::vector<Case> cases = {
        {[]() -> asio::awaitable<void> { co_return; }, "hecho"},
        {[]() -> asio::awaitable<void> { throw core::brokers::OrderRefusedException("Operativa desactivada"); co_return; },
         "Operativa desactivada"},
        {[]() -> asio::awaitable<void> { throw std::runtime_error("sin red"); co_return; }, "No se pudo: sin red"},
    };
    using Outcome = core::panel::TradingPanelModel::RunOutcome;
    for (const Case& c : cases) {
        std::vector<Outcome> ran;
        model->Run(c.operation, std::string("hecho"), [&](Outcome r) { ran.push_back(r); });
        // Checked before Pump: Run marks the panel busy and disables the buttons before it
        // returns, which leaves no gap in which a second click could start something.
        EXPECT_TRUE(model->Busy());
        EXPECT_EQ(model->View().Message, "Enviando…");
        EXPECT_FALSE(model->View().TradeEnabled);
        EXPECT_FALSE(model->View().ToggleEnabled);
        // A second operation while the first is in flight is not started.
        bool secondStarted = false;
        model->Run([&]() -> asio::awaitable<void> { secondStarted = true; co_return; }, std::nullopt,
                   [&](Outcome r) { ran.push_back(r); });
        Pump();
        EXPECT_FALSE(secondStarted);
        const Outcome ended = c.expected == "hecho" ? Outcome::Succeeded : Outcome::Failed;
        // Skipped comes first although it belongs to the second call, because a refused operation
        // reports at once while the first one ends inside Pump.
        EXPECT_EQ(ran, (std::vector<Outcome>{Outcome::Skipped, ended}));
        EXPECT_FALSE(model->Busy());
        EXPECT_EQ(model->View().Message, c.expected);
        EXPECT_TRUE(model->View().TradeEnabled);
    }
}

TEST_F(TradingPanelModelTest, DoubleClickSendsOneOrderAndNothingWhileDisarmed) {
    // No Pump separates these five calls, so the first still holds the runner when the others
    // arrive. The market order, the break-even and the close-all are turned away just like the
    // repeated limit.
    model->SendLimit(Side::Buy, false);
    model->SendLimit(Side::Buy, false);
    model->SendMarket(Side::Sell);
    model->BreakEven();
    model->CloseAll(false);
    EXPECT_EQ(model->View().Message, "Hay otra orden en curso: espera a que termine");
    Pump();
    ASSERT_EQ(Orders().size(), 1u);
    // With false a buy limit goes to the bid, 5000.00, not to the ask, 5000.25.
    EXPECT_EQ(Orders()[0].Price, 5000.00);
    EXPECT_EQ(model->View().Message, "Buy limit 1 @ 5000.00 enviada");

    model->ToggleArmed(false);
    Pump();
    EXPECT_EQ(model->View().Message, "Envío de órdenes desactivado");
    EXPECT_FALSE(model->View().TradeEnabled);
    // The hotkeys check the switch too. Had the close-all key gone through, the limit order still
    // working would have been cancelled and the count below would be 0.
    model->SendLimitFromHotkey(Side::Buy, false);
    model->CloseAllFromHotkey();
    Pump();
    EXPECT_EQ(Orders().size(), 1u);
    // A button that gets through anyway meets the session's refusal, shown alone.
    model->SendMarket(Side::Buy);
    Pump();
    EXPECT_EQ(model->View().Message, "Operativa desactivada");
}

TEST_F(TradingPanelModelTest, PricesComeFromTheChartAndMissingOnesAreRefused) {
    // Just the ask is missing. A buy limit sent with true needs that side, and so does a market
    // buy, so both are refused without starting an operation: the messages are there before Pump.
    SetQuote(5000.00, std::nullopt);
    model->SendLimit(Side::Buy, true);
    EXPECT_EQ(model->View().Message, "Sin cotización todavía: no se puede poner el precio");
    model->SendMarket(Side::Buy);
    EXPECT_EQ(model->View().Message, "Sin cotización todavía: no se puede enviar a mercado");
    Pump();
    EXPECT_TRUE(Orders().empty());

    SetQuote(5012.25, 5012.50);
    PanelInputs in = model->Inputs();
    in.Contracts = 2;
    // SetInputs takes the whole set of inputs, so the test changes a copy of the current ones and
    // hands it back.
    model->SetInputs(in);
    model->SendLimit(Side::Buy, false);
    Pump();
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].Quantity, 2);
    EXPECT_EQ(model->View().Message, "Buy limit 2 @ 5012.25 enviada");
    in.Contracts = 0;  // an empty box
    model->SetInputs(in);
    model->SendLimit(Side::Sell, true);
    Pump();
    ASSERT_EQ(Orders().size(), 2u);
    // A quantity of 0 is sent as one contract.
    EXPECT_EQ(Orders()[1].Quantity, 1);
    // With true the limit takes the opposite side of the quote, so this sell goes to the bid,
    // 5012.25, and not to the ask, 5012.50.
    EXPECT_EQ(Orders()[1].Price, 5012.25);
}

TEST_F(TradingPanelModelTest, PlanPricesAndOffsetErrors) {
    SetQuote(5000.00, 5000.25);
    // With 0.25 ticks, 20 ticks are 5.00 points and 40 are 10.00, which puts the stop at 4995.00
    // and the target at 5010.00 for a buy at 5000.00. A trigger of 0 means no break-even.
    SetBoxes(20, 40, 0, 0);
    model->SendLimit(Side::Buy, false);
    Pump();
    ASSERT_EQ(model->Plans().size(), 1u);
    const auto& first = *model->Plans().begin()->second;
    EXPECT_EQ(first.StopPrice, 4995.00);
    EXPECT_EQ(first.TargetPrice, 5010.00);
    EXPECT_FALSE(first.BreakEvenPrice);

    // A trigger of 8 ticks is 2.00 points, hence the break-even at 5002.00. The first plan still
    // works, so there are now two, each keeping the distances it was sent with.
    SetBoxes(20, 40, 8, 2);
    model->SendLimit(Side::Buy, false);
    Pump();
    ASSERT_EQ(model->Plans().size(), 2u);
    // Plans are ordered by the id of their entry, so the last one belongs to the newer order,
    // which has the higher id.
    const auto& second = *model->Plans().rbegin()->second;
    EXPECT_EQ(second.BreakEvenPrice, 5002.00);
    EXPECT_EQ(second.BreakEvenOffsetTicks, 2);

    struct Case {
        int trigger, offset;
        bool bracket;
        std::optional<std::string> error;
    };
    // The offset may reach the trigger minus one tick: with a trigger of 4, an offset of 3 passes
    // and 4 does not, and with a trigger of 1 just 0 would pass. The limit does not apply with the
    // bracket off or with a trigger of 0, as in the last two rows.
    const Case cases[] = {
        {1, 1, true, "El offset máximo es 0 ticks: el BE (1) menos 1 tick"},
        {4, 3, true, std::nullopt},
        {4, 4, true, "El offset máximo es 3 ticks: el BE (4) menos 1 tick"},
        {4, 4, false, std::nullopt},
        {0, 9, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SetBoxes(20, 40, c.trigger, c.offset, c.bracket);
        EXPECT_EQ(model->BracketOffsetError(), c.error) << c.trigger << "/" << c.offset;
        EXPECT_EQ(model->View().OffsetError, c.error.has_value());
        EXPECT_EQ(model->View().TradeEnabled, !c.error.has_value());
        // An offset error blocks new entries but leaves the break-even button on, so an open
        // position can still be handled.
        EXPECT_TRUE(model->View().BreakEvenEnabled);
        if (c.error) {
            EXPECT_EQ(model->View().Message, *c.error);
        }
    }
    // Fixing the offsets clears the message once.
    EXPECT_EQ(model->View().Message, "");
    // The boxes were already valid, so a further valid change must not wipe a message that has
    // nothing to do with the offset.
    model->SetMessage("otro");
    SetBoxes(20, 40, 0, 1);
    EXPECT_EQ(model->View().Message, "otro");
}

TEST_F(TradingPanelModelTest, LegDragsSnapClampAndLeaveTheEntryAlone) {
    SetBoxes(20, 40, 8, 2);
    model->SendLimit(Side::Buy, false);
    Pump();
    const std::int32_t id = Orders().at(0).OrderId;
    // The plan is looked up by the id of its entry. The test holds on to the pointer, and the
    // drags below change that same object in place.
    const auto plan = model->Plans().at(id);

    model->SetPlanLeg(id, "SL", true, 5000.10);  // snaps onto the entry: unchanged
    EXPECT_EQ(plan->StopPrice, 4995.00);
    // 4990.10 goes to the nearest tick, 4990.00.
    model->SetPlanLeg(id, "SL", true, 4990.10);
    EXPECT_EQ(plan->StopPrice, 4990.00);
    // With an offset of 2 ticks the break-even must stay 3 ticks from the entry. 5000.50 is 2
    // ticks away, so it is moved to 5000.75 and the message says why, rather than the drag being
    // refused.
    model->SetPlanLeg(id, "BE", true, 5000.50);
    EXPECT_EQ(plan->BreakEvenPrice, 5000.75);
    EXPECT_EQ(model->View().Message, "El BE no puede quedar a menos de 3 ticks de la entrada (offset 2 + 1 tick)");
    // Passing false takes the leg off the plan, and the price of 0 is not used.
    model->SetPlanLeg(id, "TP", false, 0);
    EXPECT_FALSE(plan->TargetPrice);

    // The plan's entry fills: only the stop is placed, and the message says the target is missing.
    Feed(4999.75, 5000.00);
    Pump();
    std::vector<Order> exits = Orders();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].Kind, OrderKind::Stop);
    EXPECT_EQ(exits[0].Price, 4990.00);
    EXPECT_EQ(model->View().Message, "Entrada ejecutada: SL colocado, sin TP (arrastra el chip TP para colocarlo)");
    // The break-even is watched by the panel and is no order at the broker, so it does not appear
    // among the exits but as an armed watch at the price left by the drag, 5000.75.
    ASSERT_TRUE(model->ArmedBreakEven());
    EXPECT_EQ(model->ArmedBreakEven()->TriggerPrice, 5000.75);
}

// An entry dragged on the chart goes to the trade tick and takes its plan's legs along; a drag while
// another operation runs is refused.
TEST_F(TradingPanelModelTest, AMovedEntryIsSnappedAndItsPlanMovesWithIt) {
    SetBoxes(20, 40, 8, 2);
    model->SendLimit(Side::Buy, false);  // 5000.00: stop 4995.00, target 5010.00, break-even 5002.00
    Pump();
    const std::int32_t id = Orders().at(0).OrderId;
    // While another operation runs a move is refused at once (the chart puts the line back), and
    // nothing moves once that operation ends.
    model->Run([]() -> asio::awaitable<void> { co_return; }, std::nullopt);
    // The refusal goes both to the panel's message and to the rejections, and it is there before
    // Pump because no operation was started.
    model->MoveOrderFromChart(id, 4998.10);
    const std::string busy = "Hay otra orden en curso: la orden no se ha movido, muévela otra vez cuando termine";
    EXPECT_EQ(model->View().Message, busy);
    ASSERT_FALSE(rejections.empty());
    EXPECT_EQ(rejections.back(), busy);
    Pump();
    EXPECT_EQ(Orders().at(0).Price, 5000.00);

    // 4998.10 snaps to 4998.00, which is 2.00 below the old entry. The legs shift by the same
    // 2.00: stop 4995.00 to 4993.00, target 5010.00 to 5008.00, break-even 5002.00 to 5000.00.
    model->MoveOrderFromChart(id, 4998.10);
    Pump();
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].Price, 4998.00);
    EXPECT_EQ(model->View().Message, "Orden movida a 4998.00");
    const auto plan = model->Plans().at(id);
    EXPECT_EQ(plan->StopPrice, 4993.00);
    EXPECT_EQ(plan->TargetPrice, 5008.00);
    EXPECT_EQ(plan->BreakEvenPrice, 5000.00);
    // Filled there, its exits keep the distances.
    Feed(4997.75, 4998.00);
    ASSERT_EQ(Position(), 1);
    ASSERT_EQ(Orders().size(), 2u);
    EXPECT_EQ(Orders()[0].Price, 4993.00);
    EXPECT_EQ(Orders()[1].Price, 5008.00);
}

TEST_F(TradingPanelModelTest, BracketedMarketEntryFillsPlacesExitsAndTheWatchMovesTheStop) {
    SetBoxes(20, 40, 8, 2);
    // A market order waits for the next quote here: after Pump its plan is still pending, and the
    // Feed below brings the fill.
    model->SendMarket(Side::Buy);
    Pump();
    // The plan is measured from the ask at the click.
    ASSERT_EQ(model->Plans().size(), 1u);
    // 20 ticks below the ask of 5000.25 give 4995.25. By the same measure the target is 5010.25
    // and the break-even trigger 5002.25.
    EXPECT_EQ(model->Plans().begin()->second->StopPrice, 4995.25);
    Feed(5000.00, 5000.25);
    EXPECT_EQ(Position(), 1);
    std::vector<Order> exits = Orders();
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].Kind, OrderKind::Stop);
    EXPECT_TRUE(exits[0].IsProtective);
    EXPECT_EQ(exits[1].Kind, OrderKind::Limit);
    EXPECT_EQ(exits[1].Price, 5010.25);
    EXPECT_TRUE(model->Plans().empty());
    ASSERT_TRUE(model->ArmedBreakEven());
    EXPECT_TRUE(model->ArmedBreakEven()->WaitsForStop);

    // The watch on a long is judged by the bid. 5002.00 is one tick short of the trigger at
    // 5002.25 although the ask has already reached it, so nothing fires.
    SetQuote(5002.00, 5002.25);
    model->Tick();  // not reached yet
    EXPECT_TRUE(model->ArmedBreakEven());
    SetQuote(5002.25, 5002.50);
    model->Tick();
    // The watch is disarmed within Tick, before the request it started has run. A second Tick
    // before Pump would therefore not send the break-even twice.
    EXPECT_FALSE(model->ArmedBreakEven());
    Pump();
    EXPECT_EQ(model->View().Message, "Break even aplicado");
    EXPECT_EQ(Orders()[0].Price, 5000.75);  // average 5000.25 + 2 ticks
    // The open result is taken at the bid: 5002.25 less the average 5000.25 is 2.00 points, or 8
    // ticks, and an MES tick is worth $1.25.
    EXPECT_EQ(model->View().Result, "Abierto: +8 ticks · +$10.00");
}

// An exit the market has already passed when the entry fills is not sent (it would close the
// position at once); the other leg goes out and the message names it.
TEST_F(TradingPanelModelTest, AnAutomaticExitAlreadyCrossedIsNotSent) {
    SetBoxes(4, 8, 0, 0);
    model->SendLimit(Side::Buy, false);  // at 5000.00: stop 4999.00, target 5002.00
    Pump();
    // The ask of 4999.00 fills the buy limit at 5000.00, but the bid of 4998.75 is already under
    // the stop at 4999.00. The target at 5002.00 is still ahead of the market and can be placed.
    Feed(4998.75, 4999.00);
    ASSERT_EQ(Position(), 1);
    const std::vector<Order> exits = Orders();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].Kind, OrderKind::Limit);
    EXPECT_EQ(exits[0].Price, 5002.00);
    EXPECT_EQ(model->View().Message, "Entrada ejecutada: TP colocado, sin SL (arrastra el chip SL para colocarlo)");
    // The message in the panel sums up what was placed, while the rejection carries the reason
    // with the prices, so both are checked.
    ASSERT_FALSE(rejections.empty());
    EXPECT_EQ(rejections.back(),
              "El SL a 4999.00 ya está cruzado por el mercado (bid 4998.75) y se ejecutaría al instante: debe quedar "
              "por debajo del precio");
}

// A break-even request fired by the watch that did not apply arms the watch again.
TEST_F(TradingPanelModelTest, TheWatchIsArmedAgainWhenItsBreakEvenDidNotApply) {
    SetBoxes(20, 40, 8, 2);
    model->SendMarket(Side::Buy);
    Pump();
    Feed(5000.00, 5000.25);
    ASSERT_TRUE(model->ArmedBreakEven());
    // The trigger is the ask at the click, 5000.25, plus 8 ticks: 5002.25. The bid alone is enough
    // to fire the watch, while working out the break-even needs both sides of the quote.
    SetQuote(5002.25, std::nullopt);  // reached, but no ask to judge the break-even by
    model->Tick();
    Pump();
    EXPECT_EQ(model->View().Message, "Sin cotización: no se puede calcular el break even");
    ASSERT_TRUE(model->ArmedBreakEven());
    // The bid is unchanged and just the ask has returned. The watch fires again from the same
    // price, without needing a new crossing of the trigger.
    SetQuote(5002.25, 5002.50);
    model->Tick();
    Pump();
    EXPECT_EQ(model->View().Message, "Break even aplicado");
    EXPECT_FALSE(model->ArmedBreakEven());
    EXPECT_EQ(Orders()[0].Price, 5000.75);
}

TEST_F(TradingPanelModelTest, TwoPlansFillingTogetherNeverStopOutMoreThanThePosition) {
    SetBoxes(20, 40, 0, 0);
    model->SendLimit(Side::Buy, false);
    // Without this Pump the second limit would be refused as sent while another order is in
    // flight, and there would be one plan.
    Pump();
    model->SendLimit(Side::Buy, false);
    Pump();
    ASSERT_EQ(model->Plans().size(), 2u);
    Feed(4999.75, 5000.00);
    EXPECT_EQ(Position(), 2);
    std::int32_t stops = 0, targets = 0;
    // Quantities are added up rather than orders counted, so it does not matter whether the exits
    // go out as two orders of 1 or one of 2. What must hold is that neither the stops nor the
    // targets exceed the position of 2.
    for (const Order& order : Orders()) (order.Kind == OrderKind::Stop ? stops : targets) += order.Quantity;
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(targets, 2);
}

// Long 1 with the stop kept and the target taken off by hand; a second bracketed buy that the
// broker cancels (no fill) while the long is open sends no exit of its plan.
TEST_F(TradingPanelModelTest, AnEntryCancelledWhileAPositionOfItsSideIsOpenSendsNoExits) {
    SetBoxes(20, 40, 0, 0);
    model->SendLimit(Side::Buy, false);  // 5000.00
    Pump();
    // The second entry rests at 4990.00, so the quote that fills the first one at 5000.00 leaves
    // it working.
    model->PlaceFromChart(Side::Buy, OrderKind::Limit, 4990.00);
    Pump();
    ASSERT_EQ(model->Plans().size(), 2u);
    Feed(4999.75, 5000.00);
    ASSERT_EQ(Position(), 1);
    // After the fill, the buy still working is the second entry and the sell limit is the first
    // one's target. The sell stop matches neither test and is left alone.
    std::int32_t second = 0, target = 0;
    for (const Order& order : Orders()) {
        if (order.Side == Side::Buy) second = order.OrderId;
        if (order.Side == Side::Sell && order.Kind == OrderKind::Limit) target = order.OrderId;
    }
    ASSERT_NE(second, 0);
    ASSERT_NE(target, 0);
    model->CancelOrder(target);
    Pump();
    const std::string said = model->View().Message;

    // The cancel goes to the session and not through the model, so the panel merely sees the entry
    // disappear. With a long of 1 open, that must not be taken for a fill.
    Await(model->Session()->CancelAsync(second));
    Feed(4999.75, 5000.00);
    // Time passes and the panel is refreshed before the check, so an exit sent late would show up
    // as well.
    clock->Advance(std::chrono::seconds(5));
    model->Refresh();
    Pump();
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].Kind, OrderKind::Stop);
    EXPECT_EQ(Orders()[0].Quantity, 1);
    // The cancelled entry is not announced as executed: the text is still the one from before.
    EXPECT_EQ(model->View().Message, said);
    EXPECT_TRUE(model->Plans().empty());
}

// A working order that covers the target's quantity stands for the target (a second exit would
// close more than the position): the panel names it, and when the stop fills and that order goes
// with it, the panel and the log say so.
TEST_F(TradingPanelModelTest, AnOrderAlreadyWorkingThatCoversTheTargetIsNamedAndItsCancelTold) {
    vc::test::CapturedLog log;
    // With the bracket off, the sell limit has no plan of its own. It is back on before the market
    // buy, which is the entry whose target gets covered.
    SetBoxes(12, 24, 0, 0, false);
    model->PlaceFromChart(Side::Sell, OrderKind::Limit, 5078.25);  // 313 ticks above
    Pump();
    SetBoxes(12, 24, 0, 0, true);
    model->SendMarket(Side::Buy);
    Pump();
    Feed(5000.00, 5000.25);
    ASSERT_EQ(Position(), 1);
    const std::vector<Order> exits = Orders();
    // The buy fills at 5000.25, so its stop is 12 ticks below at 4997.25 and its own target would
    // be at 5006.25. That target is not sent, because the limit at 5078.25 already sells the one
    // contract held.
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].Kind, OrderKind::Limit);
    EXPECT_EQ(exits[0].Price, 5078.25);
    EXPECT_EQ(exits[1].Kind, OrderKind::Stop);
    EXPECT_EQ(exits[1].Price, 4997.25);
    EXPECT_EQ(model->View().Message,
              "Entrada ejecutada: SL colocado; el TP lo cubre la orden Sell limit @ 5078.25 ya activa");

    Feed(4997.00, 4997.25);  // the stop fills; the limit is cancelled with it
    EXPECT_EQ(Position(), 0);
    EXPECT_TRUE(Orders().empty());
    const std::string told = "Se ejecutó el SL y con él se canceló la orden Sell limit @ 5078.25, que cubría el TP";
    EXPECT_EQ(model->View().Message, told);
    EXPECT_TRUE(log.Contains(told));

    // The covering order fills itself: the target did its work and nothing is told.
    SetBoxes(12, 24, 0, 0, false);
    model->PlaceFromChart(Side::Sell, OrderKind::Limit, 5005.00);
    Pump();
    SetBoxes(12, 24, 0, 0, true);
    model->SendMarket(Side::Buy);
    Pump();
    Feed(5000.00, 5000.25);
    ASSERT_EQ(Position(), 1);
    const std::string placed = "Entrada ejecutada: SL colocado; el TP lo cubre la orden Sell limit @ 5005.00 ya activa";
    EXPECT_EQ(model->View().Message, placed);
    // The bid reaches the covering limit at 5005.00, so that order closes the position by a fill.
    // No cover was lost, and the usual closing message is shown.
    Feed(5005.00, 5005.25);
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(model->View().Message, "Posición cerrada");
}

// Once the position is flat, what the panel said of its exits or of its break-even gives way to
// "Posición cerrada", whichever exit closed it; a message about something done since, or said while
// flat, stays.
TEST_F(TradingPanelModelTest, ThePositionsMessageFollowsItOnceItIsClosed) {
    // The buy fills at 5000.25 with its stop at 4997.25 and its target at 5006.25. The bids are
    // picked to match: 4997.00 is through the stop, 5006.25 just reaches the target, and 4999.00
    // lies between them, so there the market sell is what closes.
    const struct {
        const char* Name;
        bool ArmBreakEven;
        bool CloseByHand;
        double Bid;  // the quote that closes it
        const char* Said;
    } cases[] = {
        {"the stop fills", false, false, 4997.00, "Posición cerrada"},
        {"the target fills", false, false, 5006.25, "Posición cerrada"},
        {"the stop fills with the break-even armed", true, false, 4997.00, "Posición cerrada"},
        {"closed by hand", false, true, 4999.00, "Sell a mercado 1 enviada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Puts the quote back where each round starts, since the previous round left it at its
        // closing price and the exits are measured from the ask at the click.
        Feed(5000.00, 5000.25);
        SetBoxes(12, 24, 0, 0);
        model->SendMarket(Side::Buy);
        Pump();
        Feed(5000.00, 5000.25);
        ASSERT_EQ(Position(), 1);
        EXPECT_EQ(model->View().Message, "Entrada ejecutada: SL y TP colocados");
        if (c.ArmBreakEven) {
            // PositionOrderId stands for the open position where a leg would otherwise name the
            // entry of a plan.
            model->SetPlanLeg(core::brokers::BracketHelpers::PositionOrderId, "BE", true, 5003.00);
            EXPECT_EQ(model->View().Message, "BE armado en 5003.00");
        }
        if (c.CloseByHand) {
            // With the bracket off, the sell that closes by hand is a plain market order. Its
            // message tells of something done after the exits were placed, so the close does not
            // replace it.
            SetBoxes(12, 24, 0, 0, false);
            model->SendMarket(Side::Sell);
            Pump();
        }
        Feed(c.Bid, c.Bid + 0.25);
        ASSERT_EQ(Position(), 0);
        EXPECT_EQ(model->View().Message, c.Said);
        if (!c.CloseByHand) EXPECT_TRUE(Orders().empty());
    }
    // Said while flat, it is no message about a position.
    model->CancelOrdersFromHotkey();
    Pump();
    ASSERT_EQ(Position(), 0);
    model->BreakEven(std::nullopt);
    Pump();
    model->Refresh();
    EXPECT_EQ(model->View().Message, "No hay posición abierta");
}

// An entry that fills while sending is off keeps its plan: the window hears of it, and the exits
// and the break-even watch follow once sending is on again.
TEST_F(TradingPanelModelTest, AFillWhileSendingIsOffPlacesItsExitsOnceArmed) {
    SetBoxes(20, 40, 8, 2);
    model->SendLimit(Side::Buy, false);
    Pump();
    // Turning sending off does not cancel the entry: it stays at the broker and fills on the next
    // quote.
    model->ToggleArmed(false);
    Pump();
    Feed(4999.75, 5000.00);
    ASSERT_EQ(Position(), 1);
    EXPECT_TRUE(Orders().empty());
    const std::string held =
        "La entrada se ejecutó pero el envío de órdenes está desactivado: el SL y el TP se colocarán al activarlo";
    EXPECT_EQ(model->View().Message, held);
    ASSERT_FALSE(rejections.empty());
    EXPECT_EQ(rejections.back(), held);
    EXPECT_FALSE(model->ArmedBreakEven());

    // The exits come from the plan kept since the fill, 20 and 40 ticks from the entry at 5000.00,
    // and the trigger is 8 ticks above it.
    model->ToggleArmed(true);
    Pump();
    const std::vector<Order> exits = Orders();
    ASSERT_EQ(exits.size(), 2u);
    EXPECT_EQ(exits[0].Kind, OrderKind::Stop);
    EXPECT_EQ(exits[0].Price, 4995.00);
    EXPECT_EQ(exits[1].Price, 5010.00);
    ASSERT_TRUE(model->ArmedBreakEven());
    EXPECT_EQ(model->ArmedBreakEven()->TriggerPrice, 5002.00);
    // Going off and on again must not replay the plan, or there would be four exits for a position
    // of 1.
    model->ToggleArmed(false);
    Pump();
    model->ToggleArmed(true);
    Pump();
    EXPECT_EQ(Orders().size(), 2u) << "placed once";
}

TEST_F(TradingPanelModelTest, WatchWaitsWhileDisarmedAndIsDroppedWhenFlat) {
    model->SendMarket(Side::Buy);
    Pump();
    Feed(5000.00, 5000.25);
    // An order id of 0 addresses the position itself and not the entry of a plan.
    model->SetPlanLeg(0, "BE", true, 5001.00);
    EXPECT_EQ(model->View().Message, "BE armado en 5001.00");
    model->ToggleArmed(false);
    Pump();
    SetQuote(5001.25, 5001.50);
    // The bid of 5001.25 is past the trigger at 5001.00, but the watch stays armed while sending
    // is off. The same quote fires it on the first Tick after sending is back on.
    model->Tick();
    EXPECT_TRUE(model->ArmedBreakEven());
    model->ToggleArmed(true);
    Pump();
    model->Tick();
    EXPECT_FALSE(model->ArmedBreakEven());
    Pump();

    // 4999.00 is below the long's average of 5000.25, so a break-even there would be on the losing
    // side.
    model->SetPlanLeg(0, "BE", true, 4999.00);
    EXPECT_EQ(rejections.back(), "El BE debe estar a favor de la entrada: por encima en compras, por debajo en ventas");
    model->SetPlanLeg(0, "BE", true, 5002.00);
    ASSERT_TRUE(model->ArmedBreakEven());
    // Once the position is flat its watch must go as well, or it could fire on a later position.
    model->CloseAll(false);
    Pump();
    EXPECT_EQ(Position(), 0);
    EXPECT_FALSE(model->ArmedBreakEven());
}

TEST_F(TradingPanelModelTest, CloseAllAsksDiscardsPlansAndReportsASkipWhileBusy) {
    model->SendMarket(Side::Sell);
    Pump();
    Feed(5000.00, 5000.25);
    model->SendMarket(Side::Sell);
    Pump();
    model->SendMarket(Side::Sell);
    Pump();
    Feed(5000.00, 5000.25);
    ASSERT_EQ(Position(), -3);
    SetBoxes(20, 40, 0, 0);
    model->SendLimit(Side::Sell, true);  // no bracket: the position is not flat
    Pump();
    EXPECT_TRUE(model->Plans().empty());

    // The user answers no. CloseAll(true) asks first and then leaves the position as it was, while
    // CloseAll(false), used further down, closes without asking.
    answer = false;
    model->CloseAll(true);
    Pump();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Title, "Cerrar todo");
    EXPECT_EQ(asked[0].Action, "Cerrar todo");
    EXPECT_TRUE(asked[0].Danger);
    EXPECT_EQ(asked[0].Text, "Se cerrará a mercado la posición (-3) y se cancelarán las órdenes pendientes.");
    EXPECT_EQ(Position(), -3);

    // A plan attached by a strategy is kept by a close-all skipped while busy...
    const auto entry = Await(model->PlaceStrategyEntryAsync("ob", Side::Buy, OrderKind::Limit, 1, 4990, 4980, 5010));
    ASSERT_TRUE(entry.OrderId);
    // An operation that has not been pumped keeps the runner taken, so the close-all below is
    // skipped.
    model->Run([]() -> asio::awaitable<void> { co_return; }, std::nullopt);
    model->CloseAll(false);
    EXPECT_EQ(model->View().Message, "Hay otra orden en curso: espera a que termine");
    EXPECT_EQ(model->Plans().size(), 1u);
    Pump();
    // ...and discarded by one that ran.
    model->CloseAll(false);
    Pump();
    EXPECT_TRUE(model->Plans().empty());
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(model->View().Message, "Cierre enviado");
}

// A close-all that the session refused keeps the plans: the entries they protect still work.
TEST_F(TradingPanelModelTest, ARefusedCloseAllKeepsThePlans) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string message;
    };
    // Both cases reach the close with exactly one plan. In the first it comes from a limit order
    // sent with the starting inputs, in the second from a strategy entry, because the market buy
    // is sent with the bracket off.
    const Case cases[] = {
        {"disarmed",
         [&] {
             model->SendLimit(Side::Buy, false);
             Pump();
             model->ToggleArmed(false);
             Pump();
         },
         "Operativa desactivada"},
        {"no quote to close the position",
         [&] {
             SetBoxes(20, 40, 0, 0, false);
             model->SendMarket(Side::Buy);
             Pump();
             Feed(5000.00, 5000.25);
             // A failed ASSERT inside a lambda leaves just the lambda, not the test. The check on
             // the number of plans after prepare() stops the test if the setup went wrong.
             ASSERT_EQ(Position(), 1);
             ASSERT_TRUE(Await(model->PlaceStrategyEntryAsync("ob", Side::Buy, OrderKind::Limit, 1, 4990, 4980, 5010))
                             .OrderId);
             Feed(std::nullopt, std::nullopt);
         },
         "Sin cotización: no se puede cerrar la posición"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the fixture's objects anew and repeats SetUp's steps, so the second case inherits
        // neither the order nor the disarmed switch of the first.
        Make();
        OpenSimulated("MES");
        SetQuote(5000.00, 5000.25);
        c.prepare();
        ASSERT_EQ(model->Plans().size(), 1u);
        model->CloseAll(false);
        Pump();
        EXPECT_EQ(model->View().Message, c.message);
        EXPECT_EQ(model->Plans().size(), 1u);
    }
}

TEST_F(TradingPanelModelTest, ChartOrderRefusalsAndSnapping) {
    // 4990.37 is 0.12 from 4990.25 and 0.13 from 4990.50, so it goes down to 4990.25.
    model->PlaceFromChart(Side::Buy, OrderKind::Limit, 4990.37);
    Pump();
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].Price, 4990.25);
    EXPECT_EQ(model->View().Message, "Buy Limit 1 @ 4990.25 enviada");

    // The same sell stop is tried three times, each with one obstacle: an operation in flight, an
    // offset of 4 with a trigger of 4, and sending turned off. The list below checks that each
    // gave one refusal, in that order.
    model->Run([]() -> asio::awaitable<void> { co_return; }, std::nullopt);
    model->PlaceFromChart(Side::Sell, OrderKind::Stop, 4990.5);
    Pump();
    SetBoxes(20, 40, 4, 4);
    model->PlaceFromChart(Side::Sell, OrderKind::Stop, 4990.5);
    SetBoxes(20, 40, 0, 0);
    model->ToggleArmed(false);
    Pump();
    model->PlaceFromChart(Side::Sell, OrderKind::Stop, 4990.5);
    EXPECT_EQ(rejections, (std::vector<std::string>{
                              "Hay otra orden en curso: espera a que termine",
                              "El offset máximo es 3 ticks: el BE (4) menos 1 tick",
                              "Envío de órdenes desactivado: actívalo en el panel de operativa (T)",
                          }));
    EXPECT_EQ(Orders().size(), 1u);
}

TEST_F(TradingPanelModelTest, PositionExitRefusalsAndPlacement) {
    // The bracket is off so that the position opens without exits and the test can place them from
    // the chart.
    SetBoxes(20, 40, 0, 0, false);
    PanelInputs in = model->Inputs();
    in.Contracts = 2;
    model->SetInputs(in);
    model->PlacePositionExitFromChart("TP", 5010);
    EXPECT_EQ(rejections.back(), "No hay posición abierta: el TP no se ha colocado");
    model->SendMarket(Side::Buy);
    Pump();
    Feed(5000.00, 5000.25);
    ASSERT_EQ(Position(), 2);

    struct Case {
        const char* leg;
        double price;
        const char* refusal;
    };
    // A long is closed by selling, so both legs are judged by the bid of 5000.00: a stop must be
    // below it and a target above it.
    const Case cases[] = {
        {"SL", 5001.00, "El SL a 5001.00 ya está cruzado por el mercado (bid 5000.00) y se ejecutaría al instante: debe quedar por debajo del precio"},
        {"TP", 4999.00, "El TP a 4999.00 ya está cruzado por el mercado (bid 5000.00) y se ejecutaría al instante: debe quedar por encima del precio"},
    };
    for (const Case& c : cases) {
        model->PlacePositionExitFromChart(c.leg, c.price);
        EXPECT_EQ(rejections.back(), c.refusal);
        EXPECT_EQ(model->View().Message, c.refusal);
    }
    const std::size_t before = rejections.size();
    // 5000.25 is also above the bid, so as a stop it would count as crossed. That no refusal
    // appears shows that a drop on the average is ignored before that check.
    model->PlacePositionExitFromChart("SL", 5000.25);  // the average: nothing
    EXPECT_EQ(rejections.size(), before);
    model->PlacePositionExitFromChart("TP", 5010.10);
    Pump();
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].Side, Side::Sell);
    // The exit covers the whole position of 2.
    EXPECT_EQ(Orders()[0].Quantity, 2);
    EXPECT_EQ(model->View().Message, "TP colocado @ 5010.00");
    model->PlacePositionExitFromChart("SL", 4990);
    Pump();
    model->PlacePositionExitFromChart("SL", 4980);
    EXPECT_EQ(rejections.back(), "La posición ya tiene un SL");
}

TEST_F(TradingPanelModelTest, HotkeyCancelLeavesOthersAloneAndStrategyEntries) {
    model->PlaceFromChart(Side::Buy, OrderKind::Limit, 4990);
    Pump();
    model->CancelOrdersFromHotkey();
    Pump();
    EXPECT_TRUE(Orders().empty());
    EXPECT_TRUE(model->Plans().empty());
    // A second press finds nothing of its own left and says so. The plan of the cancelled entry
    // went with it on the first press.
    model->CancelOrdersFromHotkey();
    Pump();
    EXPECT_EQ(model->View().Message, "No hay órdenes propias que cancelar");

    // A strategy entry goes through while busy, snapped, with a plan without break-even.
    model->Run([]() -> asio::awaitable<void> { co_return; }, std::nullopt);
    const auto placed = Await(model->PlaceStrategyEntryAsync("ob", Side::Sell, OrderKind::Limit, 2, 5010.1, 5020.1, 4990.1));
    ASSERT_TRUE(placed.OrderId);
    // The three prices are snapped to ticks: 5010.1 to 5010.00, 5020.1 to 5020.00 and 4990.1 to
    // 4990.00. For a sell the stop is above the entry.
    const auto plan = model->Plans().at(*placed.OrderId);
    EXPECT_EQ(plan->EntryPrice, 5010.00);
    EXPECT_EQ(plan->StopPrice, 5020.00);
    EXPECT_FALSE(plan->BreakEvenPrice);
    EXPECT_EQ(plan->StrategyKey, "ob");
    // 51 contracts are one over the maximum of 50. A strategy gets the refusal in Error with no
    // order id, not as an exception.
    const auto refused = Await(model->PlaceStrategyEntryAsync("ob", Side::Sell, OrderKind::Limit, 51, 5010, 5020, 4990));
    EXPECT_FALSE(refused.OrderId);
    EXPECT_EQ(refused.Error, "Cantidad no permitida: el máximo por orden es 50");
    // An empty result means that the cancel went through, and the plan is dropped with the entry.
    EXPECT_EQ(Await(model->CancelStrategyEntryAsync(*placed.OrderId)), std::nullopt);
    EXPECT_TRUE(model->Plans().empty());
}

// A cancel asked for while another order is in flight is reported and leaves the order and its
// plan; a refused cancel keeps the plan.
TEST_F(TradingPanelModelTest, ACancelKeepsItsPlanUntilTheCancelWentThrough) {
    model->SendLimit(Side::Buy, false);
    Pump();
    const std::int32_t id = Orders().at(0).OrderId;
    // Not pumped until after the checks on the message, so the cancel arrives while the runner is
    // taken.
    model->Run([]() -> asio::awaitable<void> { co_return; }, std::nullopt);
    model->CancelOrder(id);
    const std::string busy = "Hay otra orden en curso: la cancelación no se ha enviado, pídela otra vez cuando termine";
    EXPECT_EQ(model->View().Message, busy);
    ASSERT_FALSE(rejections.empty());
    EXPECT_EQ(rejections.back(), busy);
    Pump();
    EXPECT_EQ(Orders().size(), 1u);
    EXPECT_EQ(model->Plans().count(id), 1u);

    model->ToggleArmed(false);
    Pump();
    // With sending off, the cancel is refused by the session. The entry may still fill, so its
    // plan has to stay.
    model->CancelOrder(id);
    Pump();
    EXPECT_EQ(model->View().Message, "Operativa desactivada");
    EXPECT_EQ(model->Plans().count(id), 1u);
    model->ToggleArmed(true);
    Pump();
    model->CancelOrder(id);
    Pump();
    EXPECT_EQ(model->View().Message, "Cancelación enviada");
    EXPECT_TRUE(Orders().empty());
    EXPECT_TRUE(model->Plans().empty());
}

// The cancel-own-orders key goes on past an order the broker will not cancel and names it.
TEST_F(TradingPanelModelTest, CancellingAllGoesOnPastARefusalAndNamesIt) {
    ConnectIb();
    riskAccepted = true;
    model->SelectDestination(core::panel::DestinationKind::Ibkr);
    OpenSimulated("MES");
    ASSERT_EQ(factory->Created.size(), 1u);
    auto& broker = static_cast<panel::BrokerStandInSession&>(*factory->Created[0]);
    // Unlike the simulated account, which the other tests use without arming it, sending is turned
    // on explicitly for this session.
    model->ToggleArmed(true);
    Pump();
    ASSERT_TRUE(broker.Armed());
    for (const double price : {4990.0, 4991.0, 4992.0}) {
        model->PlaceFromChart(Side::Buy, OrderKind::Limit, price);
        // Each order must finish before the next one is placed, or the second and third would be
        // refused as sent while busy.
        Pump();
    }
    ASSERT_EQ(Orders().size(), 3u);
    ASSERT_EQ(model->Plans().size(), 3u);
    // The middle order is the one refused, so the test shows both that the earlier cancel went
    // through and that the loop carried on to the later one.
    const std::int32_t refused = Orders()[1].OrderId;
    broker.RefusedCancels.insert(refused);
    model->CancelOrdersFromHotkey();
    Pump();
    ASSERT_EQ(Orders().size(), 1u);
    EXPECT_EQ(Orders()[0].OrderId, refused);
    EXPECT_EQ(model->View().Message, "No se pudieron cancelar 1 de 3 órdenes (#" + std::to_string(refused) +
                                         ": La orden " + std::to_string(refused) + " ya no se puede cancelar)");
    // The plans of the two cancelled orders are gone, while the one whose entry still works is
    // kept.
    ASSERT_EQ(model->Plans().size(), 1u);
    EXPECT_EQ(model->Plans().begin()->first, refused);
}

TEST_F(TradingPanelModelTest, DisplayFollowsTheSession) {
    // Held by reference: the checks after Pump read the same object, so the panel must update its
    // view in place.
    const core::panel::PanelView& view = model->View();
    EXPECT_EQ(view.ChipColor, "#1f6feb");
    EXPECT_EQ(view.Title, "SIMULADO · MES · no sale nada al broker");
    EXPECT_EQ(view.ToggleText, "Envío de órdenes: ACTIVADO");
    EXPECT_FALSE(view.ToggleBackground);
    EXPECT_EQ(view.ContractsMaximum, 50);
    EXPECT_EQ(view.Position, "Posición: —") << "nothing published yet";
    EXPECT_TRUE(view.Orders.empty());
    model->PlaceFromChart(Side::Sell, OrderKind::Limit, 5010);
    Pump();
    EXPECT_EQ(view.Position, "Posición: plana");
    ASSERT_EQ(view.Orders.size(), 1u);
    // The order list drops the trailing zeros of the price, unlike the messages, which write
    // 5010.00.
    EXPECT_EQ(view.Orders[0].Description, "Sell limit 1 @ 5010");
    EXPECT_TRUE(view.Orders[0].Cancelable);
    EXPECT_TRUE(view.Orders[0].CancelEnabled);
}

}  // namespace vc::test::panel_model_test
