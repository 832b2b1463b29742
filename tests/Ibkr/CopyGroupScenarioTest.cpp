// Seeded scenarios of a copy group of two Interactive Brokers accounts traded from a trading panel
// over the loopback gateway: entries with and without brackets, fills and refusals of each member
// in any order, exits filling, cancels and close-all with its closes filling or refused. After every
// step, once each member's session agrees with the gateway: no exit is larger than its account's
// position or on its entry side, a flat account has none; the members' positions follow the
// master's by the multiplier, or the divergence line says so with each account's true position and
// names the member the gateway refused (when only one was); every refusal is told with the member's account.
// In half the seeds the trader, flat, picks once a group of two profiles of the one gateway
// ("Casa" and "Casa 2", both on DU1) and sends an entry through it: the panel refuses that group
// with its reason, and no account ever gets two orders of one entry of a group.
// VC_SCENARIO_SEEDS=N runs N seeds, VC_SCENARIO_SEED=S replays one; a failing seed prints its steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GroupOnTws.h"
#include "Support/ScenarioSeeds.h"

namespace vc::test::copy_group_scenario_test {

using core::brokers::Side;
using group_on_tws::GroupOnTws;
using vc::test::GroupMember;

bool IsExit(const FakeOrder& order) { return !order.OcaGroup.empty() || order.OrderRef.starts_with("QZV-BE"); }

// One seed's world: the group on the gateway, what the gateway holds per account, what was refused.
class Scenario : public GroupOnTws {
public:
    explicit Scenario(std::uint32_t seed) : steps(seed) {
        // Drawn apart from the seed's steps, so that these stay what they were.
        std::mt19937 apart(seed);
        oneAccountAt_ = std::uniform_int_distribution<int>(0, 1)(apart) ? std::uniform_int_distribution<int>(0, 19)(apart)
                                                                       : -1;
        if (oneAccountAt_ < 0) return;
        core::connections::Connection profile;
        profile.Name = "Casa 2";
        profile.Kind = core::connections::ConnectionKind::Ibkr;
        profile.Host = "127.0.0.1";
        profile.Port = fake.Port();
        connections->Add(profile);
        core::copy::CopyGroup one;
        one.Name = "Doble";
        one.Master = "Casa";
        one.Slaves = std::make_shared<const std::vector<core::copy::CopyLink>>(
            std::vector<core::copy::CopyLink>{{"Casa 2", 1}});
        std::vector<core::copy::CopyGroup> saved = groups->Load();
        saved.push_back(one);
        groups->Save(saved);
        const std::uint64_t before = model->Session()->Serial();
        destinations.GroupsChanged();
        EXPECT_TRUE(Reopened(before));
    }

    ScenarioSteps steps;

    void Run(int count) {
        for (int i = 0; i < count && !::testing::Test::HasFailure(); ++i) {
            if (i >= oneAccountAt_ && oneAccountAt_ >= 0 && OneAccountGroup()) {
                oneAccountAt_ = -1;
                Check();
                continue;
            }
            Step();
            Check();
        }
    }

private:
    struct Held {
        int Quantity = 0;
        double Average = 0;
    };
    std::map<std::string, Held> held_;                 // by account, as the gateway holds it
    std::vector<std::pair<std::string, int>> refused_;  // (profile, order id) the gateway refused
    std::set<std::string> refusedSince_;                // profiles refused since the members were in step
    std::set<int> cancelled_;  // orders the panel was asked to cancel (or to close-all)
    int execs_ = 0;
    int oneAccountAt_ = -1;  // the first step at which the trader, flat, picks the group of one account
    std::string oneAccountBroken_;

    // The group G open again on a session other than `before`, armed.
    bool Reopened(std::uint64_t before) {
        if (!Wait([&] { return Group() && model->Session()->Serial() != before && members[1].Session &&
                               members[1].Session->Latest() && members[0].Session->Latest() && !model->Busy(); }))
            return false;
        model->ToggleArmed(true);
        return Wait([&] { return model->Session()->Armed() && !model->Busy(); });
    }

    // Flat with nothing working, the trader picks the group "Doble", whose two profiles trade the one
    // account DU1, sends a buy through it and picks G again; false (nothing done) when not flat.
    bool OneAccountGroup() {
        if (HeldBy(members[0]) != 0 || HeldBy(members[1]) != 0 || !desk.Working().empty() || !Idle()) return false;
        steps.Add("el panel elige el grupo Doble (Casa y Casa 2, dos perfiles de la cuenta DU1) y compra 1");
        auto& sessions = static_cast<GroupMemberSessions&>(*otherFactory);
        sessions.OneAccountOf = 0;
        const std::uint64_t before = model->Session()->Serial();
        if (!Choose("Grupo: Doble")) return oneAccountBroken_ = "el grupo Doble no está entre los destinos", true;
        const auto opened = [&] { return Group() && model->Session()->Serial() != before; };
        Wait([&] { return (opened() || model->View().Message.starts_with("Grupo Doble: ")) && !model->Busy(); },
             std::chrono::seconds(5));
        if (opened()) {
            model->ToggleArmed(true);
            Wait([&] { return model->Session()->Armed() && !model->Busy(); }, std::chrono::seconds(5));
        }
        const std::string said = model->View().Message;
        std::vector<FakeOrder> earlier = desk.Working();
        SetBoxes(1, false);
        model->SendLimit(Side::Buy, false);
        Idle();
        if (model->Session()) Wait([&] { return desk.Working().size() >= earlier.size() + 2; }, std::chrono::seconds(2));
        std::map<std::string, int> sent;
        for (const FakeOrder& o : desk.Working()) ++sent[o.Account];
        for (const FakeOrder& o : earlier) --sent[o.Account];
        for (const auto& [account, count] : sent)
            if (count > 1 && oneAccountBroken_.empty())
                oneAccountBroken_ = fmt::format("la cuenta {} recibió {} órdenes de una entrada del grupo", account, count);
        const std::string reason =
            "Grupo Doble: Casa y Casa 2 operarían la misma cuenta DU1: cada miembro del grupo necesita su propia cuenta";
        if (oneAccountBroken_.empty() && (opened() || said != reason))
            oneAccountBroken_ = "el grupo Doble de una sola cuenta no se rechazó con su motivo: " + said;
        // What went to the gateway meanwhile goes before the group comes back.
        for (const FakeOrder& o : desk.Working())
            if (!std::any_of(earlier.begin(), earlier.end(), [&](const FakeOrder& e) { return e.OrderId == o.OrderId; }))
                desk.Refuse(o.OrderId, 201, "Order rejected - reason:Insufficient margin");
        sessions.OneAccountOf.reset();
        const std::uint64_t doble = model->Session() ? model->Session()->Serial() : before;
        Choose("Grupo: G");
        if (!Reopened(doble) && oneAccountBroken_.empty()) oneAccountBroken_ = "el grupo G no volvió a abrirse";
        // The group opened again knows nothing of the refusals its sessions before heard.
        refusedSince_.clear();
        return true;
    }

    const GroupMember& MemberOf(const std::string& account) const {
        return *std::find_if(members.begin(), members.end(), [&](const GroupMember& m) { return m.Account == account; });
    }
    int HeldBy(const GroupMember& m) const {
        const auto it = held_.find(m.Account);
        return it == held_.end() ? 0 : it->second.Quantity;
    }
    bool InStep() const { return HeldBy(members[1]) == HeldBy(members[0]) * members[1].Multiplier; }

    // A fill at the gateway: the execution, the order's status and the account's new position.
    void Fill(const FakeOrder& order, double price) {
        char id[16];
        std::snprintf(id, sizeof id, "%04d.01", ++execs_);
        // The size the gateway fills is the order's latest: a resize may have come after it was picked.
        const std::optional<FakeOrder> filled = desk.FillWorking(order.OrderId, id, price);
        if (!filled) return;
        Held& h = held_[order.Account];
        const bool wasInStep = InStep();
        h.Quantity += (filled->Action == "BUY" ? 1 : -1) * std::stoi(filled->TotalQuantity);
        h.Average = h.Quantity == 0 ? 0 : price;
        desk.SetPosition(h.Quantity, h.Average, true, order.Account);
        if (!wasInStep && InStep()) refusedSince_.clear();
    }
    void Refuse(const FakeOrder& order) {
        const std::string& profile = MemberOf(order.Account).Profile;
        refused_.emplace_back(profile, order.OrderId);
        refusedSince_.insert(profile);
        desk.Refuse(order.OrderId, 201, "Order rejected - reason:Insufficient margin");
    }
    static double PriceOf(const FakeOrder& order) {
        if (order.OrderType == "LMT") return std::stod(order.LmtPrice);
        if (order.OrderType == "STP") return std::stod(order.AuxPrice);
        return order.Action == "BUY" ? 5000.25 : 5000.00;
    }
    std::string Describe(const FakeOrder& o) const {
        return MemberOf(o.Account).Profile + " #" + std::to_string(o.OrderId) + " " + o.Action + " " + o.OrderType +
               " " + o.TotalQuantity;
    }
    std::vector<FakeOrder> Entries() const {
        std::vector<FakeOrder> entries;
        for (const FakeOrder& o : desk.Working())
            if (!IsExit(o)) entries.push_back(o);
        return entries;
    }
    std::vector<FakeOrder> Exits() const {
        std::vector<FakeOrder> exits;
        for (const FakeOrder& o : desk.Working())
            if (IsExit(o) && o.OrderType != "MKT") exits.push_back(o);
        return exits;
    }
    bool Idle() {
        return Wait([&] { return !model->Busy(); });
    }

    void Step() {
        const int pick = steps.Between(0, 9);
        if (pick <= 2) return Enter();
        if (pick <= 5) return ResolveEntry();
        if (pick <= 6) return FillExit();
        if (pick <= 7) return CancelEntry();
        return CloseAll();
    }

    void Enter() {
        // A trader adds to what the group holds, and waits for the accounts to be in step: an order
        // against a held position, or against a member's other side, is no entry of the group.
        if (!InStep() || !Idle()) return;
        Side side = steps.Between(0, 1) ? Side::Buy : Side::Sell;
        for (const FakeOrder& o : Entries()) side = o.Action == "BUY" ? Side::Buy : Side::Sell;
        if (HeldBy(members[0]) != 0) side = HeldBy(members[0]) > 0 ? Side::Buy : Side::Sell;
        const bool market = steps.Between(0, 1);
        const int quantity = steps.Between(1, 2);
        const bool bracket = steps.Between(0, 1);
        SetBoxes(quantity, bracket, 8, 8);
        const std::size_t before = desk.Working().size();
        std::set<int> earlier;
        for (const FakeOrder& o : desk.Working()) earlier.insert(o.OrderId);
        steps.Add(std::string("entrada ") + (side == Side::Buy ? "Buy" : "Sell") + (market ? " MKT " : " LMT ") +
                  std::to_string(quantity) + (bracket ? " con SL/TP" : ""));
        if (market)
            model->SendMarket(side);
        else
            model->SendLimit(side, false);
        Wait([&] { return desk.Working().size() >= before + 2 && !model->Busy(); }, std::chrono::seconds(5));
        std::map<std::string, int> entries;
        for (const FakeOrder& o : Entries())
            if (!earlier.contains(o.OrderId)) ++entries[o.Account];
        for (const auto& [account, count] : entries)
            if (count > 1 && oneAccountBroken_.empty())
                oneAccountBroken_ = fmt::format("la cuenta {} recibió {} órdenes de una entrada del grupo", account, count);
    }

    // The gateway refuses the order one time in `oneIn`, else fills it. An order that close-all or
    // the panel asked to cancel may still fill; its refusal would say nothing the trader needs.
    void Resolve(const FakeOrder& order, int oneIn, const std::string& what) {
        const auto cancels = fake.RequestsWithId(4);
        const bool cancelling = cancelled_.contains(order.OrderId) ||
                                std::any_of(cancels.begin(), cancels.end(), [&](const FakeRequest& r) {
                                    return r.Fields.size() > 1 && r.Fields[1] == std::to_string(order.OrderId);
                                });
        if (steps.Between(1, oneIn) == 1 && !cancelling) {
            steps.Add("la pasarela rechaza " + what + Describe(order));
            Refuse(order);
        } else {
            steps.Add("se ejecuta " + what + Describe(order));
            Fill(order, PriceOf(order));
        }
    }
    const FakeOrder& Pick(const std::vector<FakeOrder>& orders) {
        return orders[static_cast<std::size_t>(steps.Between(0, static_cast<int>(orders.size()) - 1))];
    }

    void ResolveEntry() {
        const std::vector<FakeOrder> entries = Entries();
        if (!entries.empty()) Resolve(Pick(entries), 4, "");
    }

    void FillExit() {
        const std::vector<FakeOrder> exits = Exits();
        if (exits.empty()) return;
        const FakeOrder& order = Pick(exits);
        steps.Add("se ejecuta la salida " + Describe(order));
        Fill(order, PriceOf(order));
    }

    void CancelEntry() {
        if (!Idle()) return;
        for (const FakeOrder& o : Entries())
            if (o.Account == "DU1" && o.OrderType == "LMT") {
                steps.Add("el panel cancela " + Describe(o));
                for (const FakeOrder& twin : Entries())  // the group cancels the member's copy too
                    if (twin.Action == o.Action && twin.OrderType == o.OrderType && twin.LmtPrice == o.LmtPrice)
                        cancelled_.insert(twin.OrderId);
                model->CancelOrder(o.OrderId);
                Idle();
                return;
            }
    }

    void CloseAll() {
        if (!Idle()) return;
        std::set<int> before;
        for (const FakeOrder& o : desk.Working()) before.insert(o.OrderId);
        steps.Add("cerrar todo");
        for (const FakeOrder& o : Entries()) cancelled_.insert(o.OrderId);
        model->CloseAll(false);
        // A close market order for each account that holds something.
        const auto closes = [&] {
            std::vector<FakeOrder> found;
            for (const FakeOrder& o : desk.Working())
                if (o.OrderType == "MKT" && !before.contains(o.OrderId)) found.push_back(o);
            return found;
        };
        const std::size_t holding = static_cast<std::size_t>(
            std::count_if(members.begin(), members.end(), [&](const GroupMember& m) { return HeldBy(m) != 0; }));
        Wait([&] { return closes().size() >= holding && !model->Busy(); }, std::chrono::seconds(5));
        for (const FakeOrder& close : closes()) Resolve(close, 5, "el cierre ");
    }

    // Each member's session agrees with the gateway: its position, and its working orders (market
    // orders too, as the session lists them).
    bool Settled() {
        for (const GroupMember& m : members) {
            if (PositionOf(m) != HeldBy(m)) return false;
            std::set<int> working;
            for (const FakeOrder& o : WorkingOf(m.Account)) working.insert(o.OrderId);
            std::set<int> listed;
            if (const auto latest = m.Session->Latest())
                for (const auto& o : *latest->Orders)
                    if (!o.External) listed.insert(o.OrderId);
            if (working != listed) return false;
        }
        return !model->Busy();
    }

    // Why the state breaks an invariant; empty when it holds.
    std::string Broken() const {
        if (!oneAccountBroken_.empty()) return oneAccountBroken_;
        for (const GroupMember& m : members) {
            const int position = HeldBy(m);
            for (const FakeOrder& o : Exits()) {
                if (o.Account != m.Account) continue;
                const int quantity = std::stoi(o.TotalQuantity);
                const bool closing = o.Action == "BUY" ? position < 0 : position > 0;
                if (position == 0) return m.Profile + " está plana con la salida " + Describe(o);
                if (!closing) return m.Profile + " tiene la salida " + Describe(o) + " en el lado de su entrada";
                if (quantity > std::abs(position))
                    return m.Profile + " tiene la salida " + Describe(o) + " mayor que su posición " +
                           std::to_string(position);
            }
        }
        const std::string& text = model->View().Position;
        const std::size_t at = text.find("\nDescuadre: ");
        if (InStep() != (at == std::string::npos))
            return InStep() ? "en línea pero el panel dice: " + text : "descuadre sin decirlo: " + text;
        if (at != std::string::npos) {
            const std::string line = text.substr(at + 12);
            // One member refused since they were in step: that one is named.
            const std::optional<std::string> refused =
                refusedSince_.size() == 1 ? std::optional(*refusedSince_.begin()) : std::nullopt;
            bool namesRefused = !refused;
            for (const GroupMember& m : members) {
                const std::string said = m.Profile + " tiene ";
                const std::size_t where = line.find(said);
                if (where == std::string::npos) continue;
                if (!line.substr(where + said.size()).starts_with(std::to_string(HeldBy(m)) + " "))
                    return "el descuadre no dice lo que tiene " + m.Profile + ": " + line;
                namesRefused = namesRefused || m.Profile == *refused;
            }
            if (!namesRefused) return "el descuadre no nombra a " + *refused + ", rechazada: " + line;
        }
        for (const auto& [profile, id] : refused_) {
            const std::string number = "#" + std::to_string(id);
            const bool told = std::any_of(rejections.begin(), rejections.end(), [&](const std::string& r) {
                return r.starts_with(profile + ": ") && r.find(number) != std::string::npos;
            });
            if (!told) return "no se dijo el rechazo de " + profile + " " + number;
        }
        return {};
    }

    void Check() {
        const bool settled = Wait([&] { return Settled() && Broken().empty(); }, std::chrono::seconds(10));
        if (settled) return;
        std::string state;
        for (const GroupMember& m : members)
            state += "\n  " + m.Profile + ": pasarela " + std::to_string(HeldBy(m)) + ", sesión " +
                     std::to_string(PositionOf(m));
        for (const FakeOrder& o : desk.Working()) state += "\n  en la pasarela: " + Describe(o) + " " + o.OcaGroup;
        ADD_FAILURE() << (Settled() ? Broken() : std::string("la sesión no llegó a lo que tiene la pasarela")) << state
                      << "\n  panel: " << model->View().Position << " · " << model->View().Message << "\n"
                      << steps.Text();
    }
};

TEST(CopyGroupScenarioTest, MembersFollowTheMasterOrTheDivergenceIsTold) {
    for (const std::uint32_t seed : ScenarioSeeds(20)) {
        SCOPED_TRACE(seed);
        Scenario scenario(seed);
        scenario.Run(20);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace vc::test::copy_group_scenario_test
