// The trading panel on one link to the loopback gateway, in its wire format, with its sessions
// made as the program makes them: a bracketed market entry whose fill is told before its status,
// a second bracket whose stop the position's working one stands for at its own price, a stop the
// gateway cancelled on its own, and a copy group whose two profiles name the one gateway.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/Brokers/Side.h"
#include "Core/Copy/CopyGroup.h"
#include "Core/Panel/ProtectedPositions.h"
#include "PanelOnTws.h"

namespace vc::test::trading_panel_on_tws_test {

using core::brokers::Side;
using panel_on_tws::PanelOnTws;
using Wire = FakeTwsOrderDesk::Wire;

class TradingPanelOnTwsTest : public ::testing::Test, public PanelOnTws {};

// The market fills the entry as it is placed, and the gateway tells the execution before any open
// order or status of it: the entry's exits go all the same.
TEST_F(TradingPanelOnTwsTest, ABracketedMarketEntryToldFilledBeforeItsStatusGetsItsExits) {
    for (const Wire wire : {Wire::ExecutionFirst, Wire::PositionFirst}) {
        SCOPED_TRACE(wire == Wire::ExecutionFirst ? "execution first" : "position first");
        r.desk.SetMarket(true, 4500.25, wire, true);
        ASSERT_TRUE(Armed());
        SetBoxes(1, true);
        const int before = r.desk.Position();
        model->SendMarket(Side::Buy);
        ASSERT_TRUE(Wait([&] { return WorkingId("STP", "SELL") && WorkingId("LMT", "SELL"); }))
            << model->View().Message;
        EXPECT_EQ(r.desk.Position(), before + 1);
        EXPECT_TRUE(Wait([&] { return model->View().Message == "Entrada ejecutada: SL y TP colocados"; }))
            << model->View().Message;
        model->CloseAll(false);
        // The next entry goes from flat as the panel knows it: a bracket is planned only then.
        ASSERT_TRUE(Wait([&] {
            return r.desk.Position() == 0 && r.desk.Working().empty() && !model->Busy() &&
                   model->View().Position == "Posición: plana";
        })) << model->View().Position;
    }
}

// Two bracketed buys wait at 4500 and 4499; the first fills and gets its stop at 4495, then the
// second fills: the position's one stop covers both at 4495, and the panel says so beside the
// 4494 the second bracket asked.
TEST_F(TradingPanelOnTwsTest, ASecondBracketsStopKeptAtTheWorkingStopsPriceIsSaid) {
    ASSERT_TRUE(Armed());
    SetBoxes(1, true);
    model->SendLimit(Side::Buy, false);
    ASSERT_TRUE(Wait([&] { return WorkingId("LMT", "BUY") && !model->Busy(); }));
    const int first = WorkingId("LMT", "BUY");
    SetQuote(4499.00, 4499.25);
    model->SendLimit(Side::Buy, false);
    ASSERT_TRUE(Wait([&] { return r.desk.Working().size() == 2 && !model->Busy(); }));
    int second = 0;
    for (const FakeOrder& o : r.desk.Working())
        if (o.OrderId != first) second = o.OrderId;
    ASSERT_EQ(r.desk.Execute(first, 1, 4500.00), 1);
    ASSERT_TRUE(Wait([&] { return model->View().Message == "Entrada ejecutada: SL y TP colocados"; }))
        << model->View().Message;
    // The panel says so once the stop is sent: the gateway has it a moment later.
    ASSERT_TRUE(Wait([&] { return WorkingId("STP", "SELL") != 0; }));
    const int stop = WorkingId("STP", "SELL");

    ASSERT_EQ(r.desk.Execute(second, 1, 4499.00), 1);
    ASSERT_TRUE(Wait([&] { return model->View().Message.find("el SL sigue") != std::string::npos; }))
        << model->View().Message;
    EXPECT_TRUE(model->View().Message.ends_with(
        "; el SL sigue en 4495.00, el precio del stop que ya protegía la posición (se pidió 4494.00)"))
        << model->View().Message;
    EXPECT_TRUE(Wait([&] {
        for (const FakeOrder& o : r.desk.Working())
            if (o.OrderId == stop) return o.TotalQuantity == "2" && o.AuxPrice == "4495";
        return false;
    }));
}

// TWS cancels the stop of a bracketed position on its own: the panel's line says the position is
// left without its stop, and the window hears it as it hears a refusal (its notice and Alertas).
TEST_F(TradingPanelOnTwsTest, AStopTheGatewayCancelledIsSaidOnThePanel) {
    ASSERT_TRUE(Armed());
    SetBoxes(1, true);
    model->SendLimit(Side::Buy, false);
    ASSERT_TRUE(Wait([&] { return WorkingId("LMT", "BUY") && !model->Busy(); }));
    ASSERT_EQ(r.desk.Execute(WorkingId("LMT", "BUY"), 1, 4500.00), 1);
    ASSERT_TRUE(Wait([&] { return model->View().Message == "Entrada ejecutada: SL y TP colocados"; }))
        << model->View().Message;
    // The panel says so once the stop is sent: the gateway has it a moment later.
    ASSERT_TRUE(Wait([&] { return WorkingId("STP", "SELL") != 0; }));
    const int stop = WorkingId("STP", "SELL");
    r.desk.CancelOnItsOwn(stop);
    const std::string text = "IBKR canceló el stop de protección #" + std::to_string(stop) +
                             " en MES: la posición de 1 contrato queda sin stop";
    EXPECT_TRUE(Wait([&] { return model->View().Message == text; })) << model->View().Message;
    EXPECT_EQ(rejections, std::vector<std::string>{text});
}

// Long 1 with its bracket; the panel goes (the link stays), and TWS ends the stop while no panel
// follows the position, telling it (error 202) or not. A panel that opens on the position says it
// has no stop, on its line, as the window hears a refusal, and on the position line: the same
// panel opened again, or the program started again. A flat account has nothing to tell, and the
// trader's own cancel of the stop is no stop that went.
TEST_F(TradingPanelOnTwsTest, AStopTheGatewayEndedWhileNoPanelFollowedIsSaidWhenOneOpens) {
    const std::filesystem::path file = folder.Path() / std::string(core::panel::ProtectedPositions::FileName);
    r.desk.SetMarket(true, 4500.00);
    // A new panel on the account, armed, buys 1 with its bracket, which fills and gets its stop.
    const auto BracketedLong = [&] {
        protections = std::make_shared<core::panel::ProtectedPositions>(file);
        Make();
        model->SetInstrument(core::market::Instruments::Get("MES"));
        SetBoxes(1, true);
        if (!Armed()) return false;
        model->SendLimit(Side::Buy, false);
        if (!Wait([&] { return WorkingId("LMT", "BUY") && !model->Busy(); })) return false;
        return r.desk.Execute(WorkingId("LMT", "BUY"), 1, 4500.00) == 1 &&
               Wait([&] { return WorkingId("STP", "SELL") && model->View().Message.starts_with("Entrada"); });
    };
    for (const bool told : {true, false})
        for (const bool restart : {false, true}) {
            SCOPED_TRACE(std::string(told ? "told" : "silent") + (restart ? ", restart" : ", same program"));
            ASSERT_TRUE(BracketedLong());
            const int stop = WorkingId("STP", "SELL");
            model.reset();
            Pump();
            // Its session goes with it, as in the program: none left without a panel holds the
            // stop's claim and tells its end to no one.
            made.clear();
            r.desk.CancelOnItsOwn(stop, told);
            ASSERT_TRUE(Flush(r));
            if (restart) protections = std::make_shared<core::panel::ProtectedPositions>(file);
            rejections.clear();
            Make();
            model->SetInstrument(core::market::Instruments::Get("MES"));
            ASSERT_TRUE(Choose("IBKR"));
            const std::string text =
                "La posición de 1 contrato de ESZ6 en IBKR está sin stop: el stop de protección que le puso el programa "
                "ya no está (se canceló o venció mientras el panel estaba cerrado)";
            EXPECT_TRUE(Wait([&] { return model->View().Message == text; })) << model->View().Message;
            EXPECT_EQ(rejections, std::vector<std::string>{text});
            EXPECT_TRUE(model->View().Position.ends_with(" · sin stop")) << model->View().Position;
            ASSERT_TRUE(Armed());
            model->CloseAll(false);
            ASSERT_TRUE(Wait([&] { return r.desk.Position() == 0 && r.desk.Working().empty() && !model->Busy(); }));
            EXPECT_TRUE(Wait([&] { return model->View().Position == "Posición: plana"; })) << model->View().Position;
            model.reset();
            Pump();
        }
    // Opened on the flat account, and on a position whose stop the trader cancelled: nothing said.
    ASSERT_TRUE(BracketedLong());
    model->CancelOrder(WorkingId("STP", "SELL"));
    ASSERT_TRUE(Wait([&] { return !WorkingId("STP", "SELL") && !model->Busy(); }));
    model.reset();
    Pump();
    rejections.clear();
    Make();
    model->SetInstrument(core::market::Instruments::Get("MES"));
    ASSERT_TRUE(Armed());
    ASSERT_TRUE(Wait([&] { return model->Session()->Latest()->PositionQuantity == 1; }));
    Pump();
    EXPECT_TRUE(rejections.empty()) << rejections.front();
    EXPECT_FALSE(model->View().Position.ends_with(" · sin stop")) << model->View().Position;
}

// A copy group of the two profiles of the one gateway: both members would trade the one account
// it gives. The group is refused with the reason, the sessions it opened go, no order can go
// anywhere, and the connection's events do not open it again.
TEST_F(TradingPanelOnTwsTest, AGroupOfTwoProfilesOfOneGatewayIsRefused) {
    core::copy::CopyGroup group;
    group.Name = "G";
    group.Master = "Casa";
    group.Slaves = std::make_shared<const std::vector<core::copy::CopyLink>>(
        std::vector<core::copy::CopyLink>{{"Socio", 2}});
    groups->Save({group});
    destinations.GroupsChanged();
    Pump();
    ASSERT_TRUE(Choose("Grupo: G"));
    ASSERT_TRUE(Wait([&] { return model->View().Message.starts_with("Grupo G: "); })) << model->View().Message;
    EXPECT_EQ(model->View().Message,
              "Grupo G: Casa y Socio operarían la misma cuenta DU111111: cada miembro del grupo necesita su propia "
              "cuenta");
    EXPECT_FALSE(model->Session());
    EXPECT_EQ(made.size(), 2u);
    links->RaiseChanged();
    Pump();
    EXPECT_EQ(made.size(), 2u);
    EXPECT_FALSE(model->Session());
    EXPECT_TRUE(r.Requests(3).empty());
}

// Long 2 with SL and TP; with the market closed the panel buys 1 at market, which waits. The
// market opens as close-all is pressed, and the buy fills when its cancel reaches the gateway:
// the panel says the close went once it went for the 3 the fills leave, and the account ends flat
// with nothing working.
TEST_F(TradingPanelOnTwsTest, CloseAllAsTheMarketOpensClosesWhatTheWaitingBuyLeaves) {
    ASSERT_TRUE(Armed());
    SetBoxes(2, true);
    model->SendLimit(Side::Buy, false);
    ASSERT_TRUE(Wait([&] { return WorkingId("LMT", "BUY") && !model->Busy(); }));
    ASSERT_EQ(r.desk.Execute(WorkingId("LMT", "BUY"), 2, 4500.00), 2);
    ASSERT_TRUE(Wait([&] { return WorkingId("STP", "SELL") != 0 && WorkingId("LMT", "SELL") != 0; }));
    SetBoxes(1, false);
    model->SendMarket(Side::Buy);
    ASSERT_TRUE(Wait([&] { return WorkingId("MKT", "BUY") && !model->Busy(); })) << model->View().Message;
    r.desk.FillBeforeItsCancel(WorkingId("MKT", "BUY"), 4500.25);
    r.desk.SetMarket(true, 4500.25);

    model->CloseAll(false);
    ASSERT_TRUE(Wait([&] { return !model->Busy(); }));
    EXPECT_EQ(model->View().Message, "Cierre enviado");
    EXPECT_TRUE(Wait([&] { return r.desk.Position() == 0 && r.desk.Working().empty(); }))
        << "posición " << r.desk.Position() << ", " << r.desk.Working().size() << " órdenes vivas";
}

}  // namespace vc::test::trading_panel_on_tws_test
