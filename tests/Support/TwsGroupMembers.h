#pragma once
// The accounts of a copy group on one loopback gateway: "Casa" (DU1, client 7) is the master and
// "Socio" (DU2, client 17) copies it twice, each account over a link of its own whose clients draw
// order ids from apart, and the session factory a trading panel opens them through (master first,
// each member on its own account and link, as a gateway of several accounts would give them).

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Brokers/Ib/IbOrderFanOut.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Ibkr/TwsGateway.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/FakeTwsGateway.h"
#include "Support/IbOnlyPanelSessions.h"

namespace vc::test {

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
struct GroupMember {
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
class GroupMemberSessions final : public IbOnlyPanelSessions {
public:
    explicit GroupMemberSessions(std::vector<GroupMember>& members) : members_(members) {}

    boost::asio::awaitable<core::panel::IbContract> ResolveIbContractAsync(std::shared_ptr<core::brokers::IIbGateway>,
                                                                           core::market::Instrument) override {
        co_return core::panel::IbContract{MesConId, "MESZ6"};
    }
    SessionPtr CreateIbSession(std::shared_ptr<core::brokers::IIbGateway>, std::string, core::panel::IbContract contract,
                               core::market::Instrument instrument, std::int32_t maxQuantity) override {
        if (OneAccountOf) {
            const GroupMember& one = members_.at(*OneAccountOf);
            return OneAccount.emplace_back(std::make_shared<core::brokers::IbTradingSession>(
                one.Link, one.FanOut, one.Account, one.ClientId, contract.ConId, instrument, maxQuantity));
        }
        GroupMember& member = members_.at(created_++ % members_.size());
        member.Session = std::make_shared<core::brokers::IbTradingSession>(
            member.Link, member.FanOut, member.Account, member.ClientId, contract.ConId, instrument, maxQuantity);
        return member.Session;
    }
    void RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>&) override {
        for (GroupMember& member : members_) member.Link->RefreshPositions();
    }

    // While set, every session is made on that member's account and link (as two profiles of its
    // gateway would give them), kept here apart from the members'.
    std::optional<std::size_t> OneAccountOf;
    std::vector<std::shared_ptr<core::brokers::IbTradingSession>> OneAccount;

private:
    std::vector<GroupMember>& members_;
    std::size_t created_ = 0;
};

inline FakeTwsGateway::Script TwoClientScript() {
    FakeTwsGateway::Script script;
    script.Accounts = "DU1,DU2";
    script.NextValidIdFor = {{7, 1}, {17, 5001}};
    return script;
}

inline std::vector<GroupMember> GroupMembers() { return {{"Casa", "DU1", 7, 1}, {"Socio", "DU2", 17, 2}}; }

// Each member's link to the gateway, connected; false when one did not connect in time.
inline bool ConnectMembers(FakeTwsGateway& fake, std::vector<GroupMember>& members) {
    for (GroupMember& member : members) {
        member.Link = std::make_shared<ibkr::TwsGateway>(
            ibkr::TwsConnectionSettings{"127.0.0.1", fake.Port(), member.ClientId, member.Account, "CME"});
        member.Link->SetRouterSink([f = member.FanOut](const ibkr::TwsGateway::RouterWork& work) { f->Post(work); });
        member.Link->Connect();
    }
    return Eventually([&] {
        return std::all_of(members.begin(), members.end(),
                           [](const GroupMember& m) { return m.Link->State() == ibkr::TwsConnectionState::Connected; });
    });
}

}  // namespace vc::test
