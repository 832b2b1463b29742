// A copy group of two Interactive Brokers accounts traded from a trading panel over the loopback
// gateway, in its wire format: exits sized from each member's own position, every member's refusal
// told with its account, and the divergence line naming the member that did not do what the group
// asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GroupOnTws.h"

namespace vc::test::copy_group_on_tws_test {

using core::brokers::Side;
using group_on_tws::GroupOnTws;

class CopyGroupOnTwsTest : public ::testing::Test, public GroupOnTws {
protected:
    bool Told(const std::string& prefix) const {
        return std::any_of(rejections.begin(), rejections.end(),
                           [&](const std::string& text) { return text.starts_with(prefix); });
    }
    // The panel's position text ends with the group's divergence line, or has none.
    bool Says(const std::string& divergence) const {
        const std::string& text = model->View().Position;
        return divergence.empty() ? text.find("Descuadre") == std::string::npos
                                  : text.ends_with("\nDescuadre: " + divergence);
    }
};

// A bracketed sell of 2 fills on the master and is refused on the member that copies it twice: the
// master gets its stop and target of 2, the member that holds nothing gets no order at all (a
// stop and a limit of 4 there would open a position), and the divergence line says so.
TEST_F(CopyGroupOnTwsTest, AMemberThatHoldsNothingGetsNoExits) {
    SetBoxes(2, true);
    model->SendMarket(Side::Sell);
    ASSERT_TRUE(Wait([&] { return WorkingId("DU1", "MKT", "SELL") && WorkingId("DU2", "MKT", "SELL"); }));
    const int master = WorkingId("DU1", "MKT", "SELL");
    const int slave = WorkingId("DU2", "MKT", "SELL");
    EXPECT_EQ(WorkingOf("DU2")[0].TotalQuantity, "4");
    desk.Refuse(slave, 201, "Order rejected - reason:Insufficient margin");
    // The refusal told before the fill: the message line then ends with the entry's.
    ASSERT_TRUE(Wait([&] { return Told("Socio: IBKR rechazó la orden #" + std::to_string(slave)); }));
    desk.FillWorking(master, "0001.01", 5000.00);
    desk.SetPosition(-2, 5000.00, true, "DU1");

    ASSERT_TRUE(Wait([&] { return model->View().Message == "Entrada ejecutada: SL y TP colocados"; }))
        << model->View().Message;
    ASSERT_TRUE(Wait([&] { return WorkingOf("DU1").size() == 2; }));
    for (const FakeOrder& exit : WorkingOf("DU1")) {
        EXPECT_EQ(exit.Action, "BUY");
        EXPECT_EQ(exit.TotalQuantity, "2");
    }
    EXPECT_TRUE(WorkingOf("DU2").empty());
    EXPECT_EQ(PositionOf(members[1]), 0);
    EXPECT_TRUE(Wait([&] { return Says("Socio tiene 0 y debería tener -4"); })) << model->View().Position;
}

// The member's copy of a bracketed sell fills after the master's: it holds nothing when the exits
// go out, and gets its stop and target of 2 once it holds its share.
TEST_F(CopyGroupOnTwsTest, AMemberWhoseEntryFillsLaterGetsItsExitsThen) {
    SetBoxes(1, true);
    model->SendLimit(Side::Sell, false);  // at the ask
    ASSERT_TRUE(Wait([&] { return WorkingId("DU1", "LMT", "SELL") && WorkingId("DU2", "LMT", "SELL"); }));
    desk.FillWorking(WorkingId("DU1", "LMT", "SELL"), "0004.01", 5000.25);
    desk.SetPosition(-1, 5000.25, true, "DU1");
    ASSERT_TRUE(Wait([&] { return WorkingOf("DU1").size() == 2; }));
    EXPECT_TRUE(Wait([&] { return Says("Socio tiene 0 y debería tener -2"); })) << model->View().Position;
    ASSERT_EQ(WorkingOf("DU2").size(), 1u) << "its entry only";

    desk.FillWorking(WorkingId("DU2", "LMT", "SELL"), "0004.02", 5000.25);
    desk.SetPosition(-2, 5000.25, true, "DU2");
    ASSERT_TRUE(Wait([&] { return WorkingOf("DU2").size() == 2; })) << WorkingOf("DU2").size();
    for (const FakeOrder& exit : WorkingOf("DU2")) {
        EXPECT_EQ(exit.Action, "BUY");
        EXPECT_EQ(exit.TotalQuantity, "2");
    }
    EXPECT_TRUE(Wait([&] { return Says(""); })) << model->View().Position;
}

// The member holds less than its share when its stop fills, and TWS tells the stop's fill before
// the position: the member's snapshot lists no stop while it still holds 2. No stop goes out again
// (on a position that is really flat it would open one); once flat its target is cancelled too.
TEST_F(CopyGroupOnTwsTest, AMembersStopThatFilledBeforeItsPositionWasToldIsNotPutBack) {
    SetBoxes(1, true);
    model->SendMarket(Side::Sell);
    ASSERT_TRUE(Wait([&] { return WorkingId("DU1", "MKT", "SELL") && WorkingId("DU2", "MKT", "SELL") && !model->Busy(); }));
    SetBoxes(2, true);
    model->SendLimit(Side::Sell, false);
    ASSERT_TRUE(Wait([&] { return WorkingId("DU1", "LMT", "SELL") && WorkingId("DU2", "LMT", "SELL") && !model->Busy(); }));
    desk.FillWorking(WorkingId("DU1", "LMT", "SELL"), "0005.01", 5000.25);
    desk.SetPosition(-2, 5000.25, true, "DU1");
    ASSERT_TRUE(Wait([&] { return WorkingId("DU1", "STP", "BUY") && !model->Busy(); }));
    desk.FillWorking(WorkingId("DU1", "MKT", "SELL"), "0005.02", 5000.00);
    desk.SetPosition(-3, 5000.17, true, "DU1");
    desk.FillWorking(WorkingId("DU2", "MKT", "SELL"), "0005.03", 5000.00);
    desk.SetPosition(-2, 5000.00, true, "DU2");
    ASSERT_TRUE(Wait([&] { return WorkingId("DU2", "STP", "BUY") && WorkingId("DU2", "LMT", "BUY") && !model->Busy(); }));
    EXPECT_TRUE(Wait([&] { return Says("Socio tiene -2 y debería tener -6"); })) << model->View().Position;

    const int stop = WorkingId("DU2", "STP", "BUY");
    desk.FillWorking(stop, "0005.04", 5002.00);
    const auto listsStop = [&] {
        const auto latest = members[1].Session->Latest();
        return std::any_of(latest->Orders->begin(), latest->Orders->end(),
                           [](const core::brokers::Order& o) { return o.Kind == core::brokers::OrderKind::Stop; });
    };
    ASSERT_TRUE(Wait([&] { return !listsStop() && !model->Busy(); }));
    EXPECT_FALSE(Wait([&] { return WorkingId("DU2", "STP", "BUY") != 0; }, std::chrono::milliseconds(500)))
        << "a second stop for a position that is flat";
    desk.SetPosition(0, 0, true, "DU2");
    EXPECT_TRUE(Wait([&] { return PositionOf(members[1]) == 0 && WorkingOf("DU2").size() == 1; }))
        << WorkingOf("DU2").size();
    EXPECT_EQ(WorkingOf("DU2")[0].OrderType, "LMT");
    EXPECT_EQ(WorkingOf("DU2")[0].Action, "SELL") << "only its entry works";

    // Its other entry fills afterwards: the position moved, so it gets the legs again, sized to it.
    desk.FillWorking(WorkingId("DU2", "LMT", "SELL"), "0005.05", 5000.25);
    desk.SetPosition(-4, 5000.25, true, "DU2");
    ASSERT_TRUE(Wait([&] { return WorkingOf("DU2").size() == 2 && !model->Busy(); })) << WorkingOf("DU2").size();
    for (const FakeOrder& exit : WorkingOf("DU2")) {
        EXPECT_EQ(exit.Action, "BUY");
        EXPECT_EQ(exit.TotalQuantity, "4");
    }
}

// The master's entry is refused after TWS took it while the other member's fills: the refusal is
// told with the master's account, and the divergence line, following the member's snapshot, names
// the master. Later the master refuses its close while the member's close fills: told again, and
// the master is named for the short it still holds.
TEST_F(CopyGroupOnTwsTest, EveryMembersRefusalIsToldAndTheMemberThatDiffersIsNamed) {
    SetBoxes(2, false);
    model->SendMarket(Side::Sell);
    ASSERT_TRUE(Wait([&] { return WorkingId("DU1", "MKT", "SELL") && WorkingId("DU2", "MKT", "SELL"); }));
    const int refused = WorkingId("DU1", "MKT", "SELL");
    desk.Refuse(refused, 201, "Order rejected - reason:Insufficient margin");
    desk.FillWorking(WorkingId("DU2", "MKT", "SELL"), "0002.01", 5000.00);
    desk.SetPosition(-4, 5000.00, true, "DU2");
    ASSERT_TRUE(Wait([&] { return PositionOf(members[1]) == -4; }));
    EXPECT_TRUE(Wait([&] { return Told("Casa: IBKR rechazó la orden #" + std::to_string(refused)); }));
    EXPECT_TRUE(Wait([&] { return Says("Casa tiene 0 y debería tener -2"); })) << model->View().Position;

    // Close-all flattens the member; with every account flat nothing differs any more.
    model->CloseAll(false);
    ASSERT_TRUE(Wait([&] { return WorkingId("DU2", "MKT", "BUY") != 0; }));
    desk.FillWorking(WorkingId("DU2", "MKT", "BUY"), "0002.02", 5000.25);
    desk.SetPosition(0, 0, true, "DU2");
    ASSERT_TRUE(Wait([&] { return PositionOf(members[1]) == 0 && Says(""); })) << model->View().Position;

    // Both short; the master refuses its close after TWS took it, the member's close fills.
    SetBoxes(1, false);
    model->SendMarket(Side::Sell);
    ASSERT_TRUE(Wait([&] { return WorkingId("DU1", "MKT", "SELL") && WorkingId("DU2", "MKT", "SELL"); }));
    desk.FillWorking(WorkingId("DU1", "MKT", "SELL"), "0003.01", 5000.00);
    desk.SetPosition(-1, 5000.00, true, "DU1");
    desk.FillWorking(WorkingId("DU2", "MKT", "SELL"), "0003.02", 5000.00);
    desk.SetPosition(-2, 5000.00, true, "DU2");
    ASSERT_TRUE(Wait([&] { return PositionOf(members[0]) == -1 && PositionOf(members[1]) == -2 && Says(""); }));
    rejections.clear();
    model->CloseAll(false);
    ASSERT_TRUE(Wait([&] { return WorkingId("DU1", "MKT", "BUY") && WorkingId("DU2", "MKT", "BUY"); }));
    const int close = WorkingId("DU1", "MKT", "BUY");
    // The member's close heard first: the message line then ends with the refusal.
    desk.FillWorking(WorkingId("DU2", "MKT", "BUY"), "0003.03", 5000.25);
    desk.SetPosition(0, 0, true, "DU2");
    ASSERT_TRUE(Wait([&] { return PositionOf(members[1]) == 0; }));
    desk.Refuse(close, 201, "Order rejected - reason:Insufficient margin");
    EXPECT_TRUE(Wait([&] { return Told("Casa: IBKR rechazó el cierre #" + std::to_string(close)); }));
    EXPECT_TRUE(Wait([&] { return model->View().Message.starts_with("Casa: IBKR rechazó el cierre"); }))
        << model->View().Message;
    EXPECT_TRUE(Wait([&] { return Says("Casa tiene -1 y debería tener 0"); })) << model->View().Position;
}

}  // namespace vc::test::copy_group_on_tws_test
