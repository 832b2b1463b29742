#pragma once
// A trading panel that trades a copy group of two Interactive Brokers accounts over the loopback
// gateway: "Casa" (account DU1, client 7) is the master and "Socio" (DU2, client 17) copies it
// twice. Each account speaks over a link of its own to one fake gateway, whose order desk keeps
// both accounts' orders, fills and positions; the two clients draw order ids from apart. The
// panel runs on an I/O context that every wait pumps.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Core/Panel/PanelInputs.h"
#include "Ibkr/TwsGateway.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/FakeTws/FakeTwsOrderDesk.h"
#include "../Core/Panel/PanelFixture.h"

namespace vc::test::group_on_tws {

inline constexpr int MesConId = 730283085;

inline FakeContract MesContract() {
    FakeContract c;
    c.ConId = MesConId;
    c.Symbol = "MES";
    c.LocalSymbol = "MESZ6";
    c.Multiplier = "5";
    return c;
}

// One account of the group, its link and its session once the panel opened it.
struct Member {
    std::string Profile;
    std::string Account;
    int ClientId = 0;
    int Multiplier = 1;
    std::shared_ptr<ibkr::TwsGateway> Link;
    std::shared_ptr<core::brokers::IbOrderFanOut> FanOut = std::make_shared<core::brokers::IbOrderFanOut>();
    std::shared_ptr<core::brokers::IbTradingSession> Session;
};

// The panel opens the group's members in order, master first: each gets the session of its own
// account on its own link, as a gateway of several accounts would give them.
class MemberSessions final : public core::panel::IPanelSessionFactory {
public:
    explicit MemberSessions(std::vector<Member>& members) : members_(members) {}

    boost::asio::awaitable<core::panel::IbContract> ResolveIbContractAsync(std::shared_ptr<core::brokers::IIbGateway>,
                                                                           core::market::Instrument) override {
        co_return core::panel::IbContract{MesConId, "MESZ6"};
    }
    SessionPtr CreateIbSession(std::shared_ptr<core::brokers::IIbGateway>, std::string, core::panel::IbContract contract,
                               core::market::Instrument instrument, std::int32_t maxQuantity) override {
        Member& member = members_.at(created_++ % members_.size());
        member.Session = std::make_shared<core::brokers::IbTradingSession>(
            member.Link, member.FanOut, member.Account, member.ClientId, contract.ConId, instrument, maxQuantity);
        return member.Session;
    }
    void RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>&) override {
        for (Member& member : members_) member.Link->RefreshPositions();
    }
    boost::asio::awaitable<std::optional<std::string>> ResolveRithmicContractAsync(core::market::Instrument) override {
        co_return std::nullopt;
    }
    boost::asio::awaitable<SessionPtr> CreateRithmicSessionAsync(std::shared_ptr<void>, core::market::Instrument,
                                                                 std::string, std::int32_t) override {
        co_return nullptr;
    }
    boost::asio::awaitable<void> CloseRithmicSessionAsync(std::shared_ptr<void>, SessionPtr) override { co_return; }

private:
    std::vector<Member>& members_;
    std::size_t created_ = 0;
};

inline FakeTwsGateway::Script TwoClientScript() {
    FakeTwsGateway::Script script;
    script.Accounts = "DU1,DU2";
    script.NextValidIdFor = {{7, 1}, {17, 5001}};
    return script;
}

class GroupOnTws : public panel::PanelFixture {
public:
    // Ended first: its clients' threads call into the desk.
    std::unique_ptr<FakeTwsGateway> gateway = std::make_unique<FakeTwsGateway>(TwoClientScript());
    FakeTwsGateway& fake = *gateway;
    FakeTwsOrderDesk desk{fake, MesContract(), "DU1"};
    std::vector<Member> members{{"Casa", "DU1", 7, 1}, {"Socio", "DU2", 17, 2}};

    GroupOnTws() {
        for (Member& member : members) {
            member.Link = std::make_shared<ibkr::TwsGateway>(
                ibkr::TwsConnectionSettings{"127.0.0.1", fake.Port(), member.ClientId, member.Account, "CME"});
            member.Link->SetRouterSink(
                [f = member.FanOut](const ibkr::TwsGateway::RouterWork& work) { f->Post(work); });
            member.Link->Connect();
        }
        EXPECT_TRUE(Eventually([&] {
            return std::all_of(members.begin(), members.end(), [](const Member& m) {
                return m.Link->State() == ibkr::TwsConnectionState::Connected;
            });
        }));
        otherFactory = std::make_shared<MemberSessions>(members);
        Make();
        links->IbState.State = core::panel::LinkState::Connected;
        links->IbState.Gateway = members[0].Link;
        links->IbState.Host = "127.0.0.1";
        links->IbState.Port = fake.Port();
        links->IbState.Account = "DU1";
        for (const Member& member : members) {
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
        const auto& choices = model->Choices();
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i].Label == "Grupo: G") {
                model->ChooseDestination(static_cast<int>(i));
                break;
            }
        EXPECT_TRUE(Wait([&] { return Group() && members[1].Session && members[1].Session->Latest(); }));
        model->ToggleArmed(true);
        EXPECT_TRUE(Wait([&] { return model->Session() && model->Session()->Armed() && !model->Busy(); }));
    }

    ~GroupOnTws() {
        model.reset();
        Pump();
        for (Member& member : members) member.Session.reset();
        for (Member& member : members) member.Link->Disconnect();
        gateway.reset();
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
    std::int32_t PositionOf(const Member& member) const {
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
