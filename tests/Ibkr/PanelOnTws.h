#pragma once
// A trading panel on one link to the loopback gateway (Support/FakeTws/IbLoopbackRouting.h), whose
// sessions are made as the program makes them: on the link the panel gives, for the account it
// gives, through the connection's fan-out. The profiles "Casa" and "Socio" both name the gateway.
// The panel runs on an I/O context that every wait pumps.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Core/Panel/PanelInputs.h"
#include "Support/FakeTws/IbLoopbackRouting.h"
#include "Support/IbOnlyPanelSessions.h"
#include "../Core/Panel/PanelFixture.h"

namespace vc::test::panel_on_tws {

class PanelOnTws : public panel::PanelFixture {
public:
    class Sessions final : public IbOnlyPanelSessions {
    public:
        explicit Sessions(PanelOnTws& owner) : owner_(owner) {}
        boost::asio::awaitable<core::panel::IbContract> ResolveIbContractAsync(std::shared_ptr<core::brokers::IIbGateway>,
                                                                               core::market::Instrument) override {
            co_return core::panel::IbContract{ib_loopback::EsConId, "ESZ6"};
        }
        SessionPtr CreateIbSession(std::shared_ptr<core::brokers::IIbGateway> gateway, std::string account,
                                   core::panel::IbContract contract, core::market::Instrument instrument,
                                   std::int32_t maxQuantity) override {
            auto session = std::make_shared<core::brokers::IbTradingSession>(
                std::move(gateway), owner_.r.fanOut, std::move(account), 7, contract.ConId, std::move(instrument),
                maxQuantity);
            owner_.made.push_back(session);
            return session;
        }
        void RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>&) override {
            owner_.r.link->RefreshPositions();
        }

    private:
        PanelOnTws& owner_;
    };

    ib_loopback::Routing r;
    std::vector<core::panel::IPanelSessionFactory::SessionPtr> made;  // every session the panel had made

    PanelOnTws() {
        otherFactory = std::make_shared<Sessions>(*this);
        Make();
        links->IbState.State = core::panel::LinkState::Connected;
        links->IbState.Gateway = r.link;
        links->IbState.Host = "127.0.0.1";
        links->IbState.Port = r.fake.Port();
        links->IbState.Account = "DU111111";
        for (const char* name : {"Casa", "Socio"}) {
            core::connections::Connection profile;
            profile.Name = name;
            profile.Kind = core::connections::ConnectionKind::Ibkr;
            profile.Host = "127.0.0.1";
            profile.Port = r.fake.Port();
            connections->Add(profile);
        }
        SetQuote(4500.00, 4500.25);
        riskAccepted = true;
        model->SetInstrument(core::market::Instruments::Get("MES"));
    }

    ~PanelOnTws() {
        model.reset();
        Pump();
        made.clear();
        links->IbState.Gateway.reset();
        r.link->Disconnect();
    }


    // The panel on the gateway's account, armed.
    bool Armed() {
        const auto& choices = model->Choices();
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i].Kind == core::panel::DestinationKind::Ibkr && !choices[i].Group)
                model->ChooseDestination(static_cast<int>(i));
        if (!Wait([&] { return model->Session() && model->Session()->Latest(); })) return false;
        model->ToggleArmed(true);
        return Wait([&] { return model->Session()->Armed() && !model->Busy(); });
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

    void SetBoxes(int quantity, bool bracket, int stop = 20, int target = 40) {
        core::panel::PanelInputs in = model->Inputs();
        in.Contracts = quantity;
        in.Bracket = bracket;
        in.StopTicks = stop;
        in.TargetTicks = target;
        in.TriggerTicks = 0;
        model->SetInputs(in);
    }

    // The one working order at the desk of that type and action; 0 when none.
    int WorkingId(const std::string& type, const std::string& action) const {
        for (const FakeOrder& order : r.desk.Working())
            if (order.OrderType == type && order.Action == action) return order.OrderId;
        return 0;
    }
};

}  // namespace vc::test::panel_on_tws
