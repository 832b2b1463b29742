#pragma once
// A trading panel that trades a copy group of two Interactive Brokers accounts over the loopback
// gateway (Support/TwsGroupMembers.h), whose order desk keeps both accounts' orders, fills and
// positions. The panel runs on an I/O context that every wait pumps.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Copy/GroupTradingSession.h"
#include "Core/Panel/PanelInputs.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "Support/TwsGroupMembers.h"
#include "../Core/Panel/PanelFixture.h"

namespace vc::test::group_on_tws {

using vc::test::GroupMember;
using vc::test::MesContract;
using vc::test::MesConId;

class GroupOnTws : public panel::PanelFixture {
public:
    // Ended after the desk, which stops its clients' threads calling into it before it goes.
    std::unique_ptr<FakeTwsGateway> gateway = std::make_unique<FakeTwsGateway>(TwoClientScript());
    FakeTwsGateway& fake = *gateway;
    FakeTwsOrderDesk desk{fake, MesContract(), "DU1"};
    std::vector<GroupMember> members = GroupMembers();

    GroupOnTws() {
        EXPECT_TRUE(ConnectMembers(fake, members));
        otherFactory = std::make_shared<GroupMemberSessions>(members);
        Make();
        links->IbState.State = core::panel::LinkState::Connected;
        links->IbState.Gateway = members[0].Link;
        links->IbState.Host = "127.0.0.1";
        links->IbState.Port = fake.Port();
        links->IbState.Account = "DU1";
        for (const GroupMember& member : members) {
            core::connections::Connection profile;
            profile.Name = member.Profile;
            profile.Kind = core::connections::ConnectionKind::Ibkr;
            profile.Host = "127.0.0.1";
            profile.Port = fake.Port();
            connections->Add(profile);
        }
        core::copy::CopyGroup group;
        group.Name = "G";
        group.Master = "Casa";
        group.Slaves = std::make_shared<const std::vector<core::copy::CopyLink>>(
            std::vector<core::copy::CopyLink>{{"Socio", 2}});
        groups->Save({group});
        destinations.GroupsChanged();
        Pump();
        SetQuote(5000.00, 5000.25);
        riskAccepted = true;
        model->SetInstrument(core::market::Instruments::Get("MES"));
        Choose("Grupo: G");
        EXPECT_TRUE(Wait([&] { return Group() && members[1].Session && members[1].Session->Latest(); }));
        model->ToggleArmed(true);
        EXPECT_TRUE(Wait([&] { return model->Session() && model->Session()->Armed() && !model->Busy(); }));
    }

    ~GroupOnTws() {
        model.reset();
        Pump();
        for (GroupMember& member : members) member.Session.reset();
        for (GroupMember& member : members) member.Link->Disconnect();
    }

    core::copy::GroupTradingSession* Group() const {
        return dynamic_cast<core::copy::GroupTradingSession*>(model->Session().get());
    }

    // Pumps the panel's context until the condition holds (bounded).
    template <class Condition>
    bool Wait(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return Eventually(
            [&] {
                Pump();
                return condition();
            },
            limit);
    }

    // The desk's working orders of one account.
    std::vector<FakeOrder> WorkingOf(const std::string& account) const {
        std::vector<FakeOrder> orders;
        for (const FakeOrder& order : desk.Working())
            if (order.Account == account) orders.push_back(order);
        return orders;
    }
    // The one working order of an account of that type ("MKT", "LMT", "STP") and action; 0 when none.
    int WorkingId(const std::string& account, const std::string& type, const std::string& action) const {
        for (const FakeOrder& order : WorkingOf(account))
            if (order.OrderType == type && order.Action == action) return order.OrderId;
        return 0;
    }
    std::int32_t PositionOf(const GroupMember& member) const {
        const auto latest = member.Session ? member.Session->Latest() : nullptr;
        return latest ? latest->PositionQuantity : 0;
    }

    void SetBoxes(int quantity, bool bracket, int stop = 20, int target = 40) {
        core::panel::PanelInputs in = model->Inputs();
        in.Contracts = quantity;
        in.Bracket = bracket;
        in.StopTicks = stop;
        in.TargetTicks = target;
        in.TriggerTicks = 0;
        model->SetInputs(in);
    }
};

}  // namespace vc::test::group_on_tws
