// A copy group of two Interactive Brokers accounts traded from the chart window's panel over the
// loopback gateway: a member refuses its entry while the master fills, and the panel's position
// line says so with the divergence, read whole at every screen size.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>

#include <boost/asio/io_context.hpp>

#include "App/Chart/FootprintChartControl.h"
#include "App/Connections/IbkrConnection.h"
#include "App/Trading/TradingPanel.h"
#include "App/Window/ChartWindow.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Core/Panel/PanelFixture.h"
#include "Core/Panel/TradingDestinations.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/Pictures.h"
#include "Support/PumpUiAndIo.h"
#include "Support/ScreenSize.h"
#include "Support/TempFolder.h"
#include "Support/ThemedApplication.h"
#include "Support/AgreeingPanelHooks.h"
#include "Support/TwsGroupMembers.h"

namespace chart_window_copy_group_divergence_test {

using namespace std::chrono;
using vc::app::ChartWindow;
using vc::core::brokers::Side;

// The gateway and its desk (which stops its clients' threads calling into it before it goes).
struct Gateway {
    // Declared before the desk, which is built on a reference to it. Members are destroyed in
    // reverse order, so the desk goes first, while the gateway still exists.
    std::unique_ptr<vc::test::FakeTwsGateway> fake = std::make_unique<vc::test::FakeTwsGateway>(vc::test::TwoClientScript());
    vc::test::FakeTwsOrderDesk desk{*fake, vc::test::MesContract(), "DU1"};
};

TEST(ChartWindowCopyGroupDivergenceTest, TheDivergenceLineIsReadWholeInThePanel) {
    const vc::test::ThemedApplication theme;
    const vc::test::TempFolder folder;
    Gateway gateway;
    vc::test::FakeTwsGateway& fake = *gateway.fake;
    vc::test::FakeTwsOrderDesk& desk = gateway.desk;
    std::vector<vc::test::GroupMember> members = vc::test::GroupMembers();
    ASSERT_TRUE(vc::test::ConnectMembers(fake, members));

    vc::core::connections::ConnectionStore connections(folder.Path() / "connections.json");
    for (const auto& member : members) {
        vc::core::connections::Connection profile;
        profile.Name = member.Profile;
        profile.Kind = vc::core::connections::ConnectionKind::Ibkr;
        profile.Host = "127.0.0.1";
        // Every profile points at the same loopback port, so the accounts differ by profile name
        // and not by address.
        profile.Port = fake.Port();
        connections.Add(profile);
    }
    vc::core::copy::CopyGroupStore groups(folder.Path() / "copy_groups.json", 5);
    vc::core::copy::CopyGroup group;
    group.Name = "G";
    group.Master = "Casa";
    // The 2 is the slave's ratio to the master: a master position of -2 asks for -4 in Socio, the
    // figure the panel's line must show below.
    group.Slaves = std::make_shared<const std::vector<vc::core::copy::CopyLink>>(
        std::vector<vc::core::copy::CopyLink>{{"Socio", 2}});
    groups.Save({group});
    vc::core::panel::TradingDestinations destinations;
    destinations.Connections = &connections;
    destinations.Groups = &groups;
    auto links = std::make_shared<vc::test::panel::StubPanelLinks>();
    // The panel is told that the gateway is already connected, through the first member's link and
    // with the same host and port as the stored profiles.
    links->IbState.State = vc::core::panel::LinkState::Connected;
    links->IbState.Gateway = members[0].Link;
    links->IbState.Host = "127.0.0.1";
    links->IbState.Port = fake.Port();
    links->IbState.Account = "DU1";
    auto factory = std::make_shared<vc::test::GroupMemberSessions>(members);

    vc::app::connections::IbkrConnection connection(std::nullopt, {hours(1), hours(1), seconds(2)});
    boost::asio::io_context io;
    // The panel's work is posted to this io_context, which no other thread runs here, so each wait
    // has to turn both it and the Qt event loop.
    const auto until = [&io](auto condition) { return vc::test::PumpUiAndIoUntil(io, condition); };
    ChartWindow::Inputs inputs;
    inputs.Symbol = "MES";
    inputs.DataFolder = folder.Path();
    inputs.Ibkr = &connection;
    inputs.Destinations = &destinations;
    inputs.TradingPanelSetup = [&](vc::app::trading::TradingPanelInputs& in) {
        in.Ui = io.get_executor();
        in.Links = links;
        in.Factory = factory;
        in.Hooks = vc::test::AgreeingPanelHooks();
    };
    ChartWindow window(inputs);
    // The window lives on the stack, so Qt must not delete it when it closes.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    window.ToggleTradingPanel();
    auto& model = window.MainTradingPanel()->Model();
    QComboBox* destination = window.MainTradingPanel()->Selector();
    // An entry that is not found gives index -1, which selects nothing, and the wait below then
    // fails with the panel's message.
    destination->setCurrentIndex(destination->findText(QStringLiteral("Grupo: G")));
    // The cast tells a group session from a single-account one, and the second member must also
    // have its own session before anything is sent.
    ASSERT_TRUE(until([&] {
        return dynamic_cast<const vc::core::copy::GroupTradingSession*>(model.Session().get()) && members[1].Session;
    })) << model.View().Message;
    model.ToggleArmed(true);
    // Both sides of the quote are awaited because the bid is dereferenced later as the fill price.
    ASSERT_TRUE(until([&] {
        const auto chart = window.MainEngine().Latest();
        return model.Session()->Armed() && !model.Busy() && chart && chart->Bid && chart->Ask;
    }));
    vc::core::panel::PanelInputs in = model.Inputs();
    in.Contracts = 2;
    // Without a bracket the entry goes alone, which suits a lookup that takes the first working
    // order of an account.
    in.Bracket = false;
    model.SetInputs(in);
    model.SendMarket(Side::Sell);
    const auto working = [&](const std::string& account) {
        for (const auto& order : desk.Working())
            if (order.Account == account) return order.OrderId;
        // Zero stands for no order yet, so the result also serves as the condition of the wait.
        return 0;
    };
    // Both entries must be at the desk before either is answered, or the calls below would be
    // given the id 0.
    ASSERT_TRUE(until([&] { return working("DU1") && working("DU2"); }));
    const double bid = *window.MainEngine().Latest()->Bid;
    desk.Refuse(working("DU2"), 201, "Order rejected - reason:Insufficient margin");
    desk.FillWorking(working("DU1"), "0001.01", bid);
    // Only the master's account gets a position. DU2 was refused its entry and is reported none,
    // hence 0 held against -2 × 2 = -4 expected.
    desk.SetPosition(-2, bid, true, "DU1");

    QLabel* line = window.MainTradingPanel()->PositionLine();
    // The leading newline requires the divergence to be a line of its own, and the last one of the
    // label.
    ASSERT_TRUE(until([&] { return line->text().endsWith("\nDescuadre: Socio tiene 0 y debería tener -4"); }))
        << line->text().toStdString();
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{1280, 800}, std::pair{1100, 700}}) {
        SCOPED_TRACE(width);
        const vc::test::ScreenSize screen(width, height);
        // The count is taken before the resize, so the wait ends only on a frame painted after
        // this point and not on one from the previous size.
        const auto painted = window.MainChart()->FramesPainted();
        window.resize(width, height);
        until([&] { return window.MainChart()->FramesPainted() > painted; });
        // Every line of it fits the panel's width and height.
        EXPECT_TRUE(line->wordWrap() || line->sizeHint().width() <= line->width())
            << line->sizeHint().width() << " > " << line->width();
        // The height needed depends on the width the label really got, since a narrower panel
        // wraps the text into more lines.
        EXPECT_GE(line->height(), line->heightForWidth(line->width()));
        vc::test::KeepPicture(window.grab().toImage(),
                              ("copy-group-divergence-" + std::to_string(width) + "x" + std::to_string(height) + ".png")
                                  .c_str());
    }
    // The window closes first and the pending work is pumped while it still exists. The sessions
    // are then released, all of them before the first link disconnects.
    window.CloseConfirmed();
    vc::test::PumpUiAndIo(io);
    for (auto& member : members) member.Session.reset();
    for (auto& member : members) member.Link->Disconnect();
}

}  // namespace chart_window_copy_group_divergence_test
