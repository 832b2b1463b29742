// The trading panel's seeded scenario (PanelExitScenario) on an Interactive Brokers account of the
// loopback gateway: the panel opens its session on the link as the program does, and the gateway
// fills (in each wire order; a fill of two or more at times in two executions, the second's coming
// after the day's executions), resizes and opens or closes the market as the seed says, also as
// close-all is pressed; entries may turn the position; its link to the broker goes while orders
// fill (notices 1100 and 1102), and the first answer of the day's executions after its return is
// still being read when the next request of them goes out. CI runs a few seeds; VC_SCENARIO_SEEDS=N
// runs N, VC_SCENARIO_SEED=S replays one.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/Brokers/Ib/IbOrderRouter.h"
#include "Core/Brokers/Ib/IbTradingSession.h"
#include "Support/Eventually.h"
#include "Support/FakeTws/IbLoopbackRouting.h"
#include "Support/IbOnlyPanelSessions.h"
#include "Support/PanelExitScenario.h"

namespace ib_panel_scenario_test {

using namespace vc::test::ib_loopback;
using vc::core::brokers::IbOrderRouter;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::test::Eventually;
using vc::test::FakeOrder;
using vc::test::GatewayOrder;
using vc::test::ScenarioSteps;
using Desk = vc::test::FakeTwsOrderDesk;
using Wire = Desk::Wire;

namespace {

constexpr const char* Account = "DU111111";

// The program's sessions on the routing's link, as the program's connection makes them.
class LinkSessions final : public vc::test::IbOnlyPanelSessions {
public:
    explicit LinkSessions(Routing& r) : r_(r) {}
    boost::asio::awaitable<vc::core::panel::IbContract> ResolveIbContractAsync(
        std::shared_ptr<vc::core::brokers::IIbGateway>, vc::core::market::Instrument) override {
        co_return vc::core::panel::IbContract{EsConId, "ESZ6"};
    }
    SessionPtr CreateIbSession(std::shared_ptr<vc::core::brokers::IIbGateway> gateway, std::string account,
                               vc::core::panel::IbContract contract, vc::core::market::Instrument instrument,
                               std::int32_t maxQuantity) override {
        return std::make_shared<IbTradingSession>(std::move(gateway), r_.fanOut, std::move(account), 7, contract.ConId,
                                                  std::move(instrument), maxQuantity);
    }
    void RefreshIbPositions(const std::shared_ptr<vc::core::brokers::IIbGateway>&) override {
        r_.link->RefreshPositions();
    }

private:
    Routing& r_;
};

class IbGateway final : public vc::test::PanelScenarioGateway {
public:
    IbGateway() {
        // Another client's order on the account: never touched.
        FakeOrder other;
        other.OrderId = 9000;
        other.Contract = EsContract();
        other.Action = "BUY";
        other.TotalQuantity = "1";
        other.OrderType = "LMT";
        other.LmtPrice = "4900";
        other.Account = Account;
        other.ClientId = 3;
        other.PermId = 889000;
        other.Filled = "0";
        r_.desk.Add(other);
        r_.desk.OnChange([resizes = resizes_](const FakeOrder& working, const FakeOrder& sent, int position) {
            resizes->Moved(position);
            if (working.ClientId == 7 && working.OrderRef.starts_with("QZV-BE") && working.OrderType == "STP")
                resizes->Resized(std::to_string(working.OrderId), working.Action == "SELL", Desk::Remaining(working),
                                 std::stoi(sent.TotalQuantity) - Desk::FilledOf(working), position, false);
        });
    }
    ~IbGateway() override { r_.desk.OnChange(nullptr); }

    vc::core::panel::DestinationKind Destination() const override { return vc::core::panel::DestinationKind::Ibkr; }
    vc::test::ScenarioShapes Shapes() const override {
        vc::test::ScenarioShapes shapes;
        shapes.StopEndedLive = true;  // TWS tells a stop it ended
        shapes.CloseAllAtTheOpen = true;
        shapes.TargetsFillAtOnce = true;
        shapes.BracketsApart = true;
        shapes.ClosedPanelsLoseTheStop = true;
        shapes.TurnBesideCloseAllAtTheOpen = true;
        shapes.GrowBesideACloseAtTheOpen = true;
        shapes.BrokerLinkGoes = true;
        return shapes;
    }
    vc::core::panel::IbLinkState Ib() const override {
        vc::core::panel::IbLinkState state;
        state.State = vc::core::panel::LinkState::Connected;
        state.Gateway = r_.link;
        state.Host = "127.0.0.1";
        state.Port = r_.fake.Port();
        state.Account = Account;
        return state;
    }
    std::shared_ptr<vc::core::panel::IPanelSessionFactory> Factory() override { return factory_; }

    int Position() const override { return r_.desk.Position(); }

    std::vector<GatewayOrder> Working() const override {
        std::vector<GatewayOrder> orders;
        for (const FakeOrder& f : r_.desk.Working()) {
            GatewayOrder o;
            o.Id = std::to_string(f.OrderId);
            o.Side = f.Action == "BUY" ? Side::Buy : Side::Sell;
            o.Kind = f.OrderType == "LMT" ? OrderKind::Limit : f.OrderType == "MKT" ? OrderKind::Market : OrderKind::Stop;
            o.Price = o.Kind == OrderKind::Limit ? std::stod(f.LmtPrice) : o.Kind == OrderKind::Stop ? std::stod(f.AuxPrice) : 0;
            o.Remaining = Desk::Remaining(f);
            o.Own = f.ClientId == 7;
            o.Protective = f.OrderRef.starts_with("QZV-BE");
            o.Exit = o.Own && (o.Protective || f.OcaGroup.starts_with("QZV-"));
            if (o.Exit) o.Group = f.OcaGroup;
            orders.push_back(o);
        }
        return orders;
    }

    int Filled(const std::string& id) const override { return r_.desk.Filled(std::stoi(id)); }

    std::size_t PlacedMark() const override { return r_.Requests(3).size(); }
    std::string FirstPlacedSince(std::size_t mark) const override {
        const auto requests = r_.Requests(3);
        std::set<std::string> seen;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const std::string& id = requests[i].Fields.at(1);
            if (i >= mark && !seen.contains(id)) return id;
            seen.insert(id);
        }
        return {};
    }

    void Flush() override { Settle(); }
    // A look-up answered behind what the program wrote.
    void Written() override { AnsweredBehind(std::chrono::seconds(5)); }

    std::vector<int> MarketOrdersSent() const override {
        std::vector<int> sent;
        std::set<std::string> ids;
        for (const auto& r : r_.Requests(3)) {
            if (r.Fields.size() <= 18 || r.Fields[18] != "MKT" || !ids.insert(r.Fields[1]).second) continue;
            const int quantity = std::stoi(r.Fields[17]);
            sent.push_back(r.Fields[16] == "BUY" ? quantity : -quantity);
        }
        return sent;
    }

    // Half the fills of two or more go in two executions of half each (and one of 1 when odd), the
    // second a tick better: the position report counts the first before its execution comes, and
    // the second before its execution, which comes only after the day's executions were listed.
    // Of 3, the day's executions asked at the first are answered after the second's report, without
    // it, and the third's report comes before its execution too. Drawn apart from the seed's steps,
    // so that these stay what they were.
    void Fill(const GatewayOrder& order, int quantity, double price, ScenarioSteps& steps) override {
        FillParts(order, quantity, price, steps);
        resizes_->Moved(Position());
    }
    void FillParts(const GatewayOrder& order, int quantity, double price, ScenarioSteps& steps) {
        const Wire wire = static_cast<Wire>(steps.Between(0, 3));
        const int id = std::stoi(order.Id);
        if (!parts_) parts_.emplace(steps.Seed());
        if (quantity < 2 || std::uniform_int_distribution<int>(0, 1)(*parts_) == 0) {
            steps.Add(fmt::format("  orden del aviso: {}", static_cast<int>(wire)));
            Execute(id, quantity, price, wire);
            return;
        }
        const int half = quantity / 2;
        const double better = order.Side == Side::Buy ? price - 0.25 : price + 0.25;
        steps.Add(fmt::format("  en dos ejecuciones de {}: a {} (la posición primero) y a {} (la posición primero, su "
                              "ejecución tras la lista del día)",
                              half, price, better));
        if (quantity == 3) {
            steps.Add(fmt::format("  y 1 más a {} (la posición primero); la lista del día pedida tras la primera llega "
                                  "tras la posición de la segunda, sin ella",
                                  better));
            r_.desk.HoldExecutionLists();
            Execute(id, 1, price, Wire::PositionFirst);
            Eventually([&] { return r_.desk.HeldLists() > 0; }, std::chrono::seconds(1));
            Execute(id, 1, better, Wire::ExecutionLate);
            r_.desk.AnswerHeldLists();
            Execute(id, 1, better, Wire::PositionFirst);
            return;
        }
        Execute(id, half, price, Wire::PositionFirst);
        Execute(id, half, better, Wire::ExecutionLate);
        if (quantity > 2 * half) {
            steps.Add(fmt::format("  y 1 más a {}, orden del aviso {}", better, static_cast<int>(wire)));
            Execute(id, 1, better, wire);
        }
    }

    void FillExecutionFirst(const GatewayOrder& order, int quantity, double price, ScenarioSteps&) override {
        Execute(std::stoi(order.Id), quantity, price, Wire::ExecutionFirst);
    }

    // One execution, the position it leaves kept for the stop resizes' check.
    void Execute(int id, int quantity, double price, Wire wire) {
        r_.desk.Execute(id, quantity, price, wire);
        resizes_->Moved(Position());
    }

    // A market order of the program waiting on the closing side (close-all's close) fills as the
    // market opens, and so do the program's limits on that side outside its exit group (exits of
    // another group, an order that turns the position): the market opens through them.
    void SetMarket(bool open, double price, ScenarioSteps& steps) override {
        r_.desk.SetMarket(open, price);
        if (!open) return;
        const int atOpen = r_.desk.Position();
        const std::string closing = atOpen > 0 ? "SELL" : "BUY";
        std::set<std::string> closeGroups;
        for (const FakeOrder& f : r_.desk.Working())
            if (f.ClientId == 7 && f.OrderType == "MKT" && f.Action == closing) closeGroups.insert(f.OcaGroup);
        for (const FakeOrder& f : r_.desk.Working())
            if (atOpen != 0 && !closeGroups.empty() && f.ClientId == 7 && f.OrderType == "LMT" &&
                f.Action == closing && !closeGroups.contains(f.OcaGroup)) {
                steps.Add(fmt::format("  abre a través de la orden #{} a {}, de otro grupo que el cierre", f.OrderId,
                                      f.LmtPrice));
                Execute(f.OrderId, Desk::Remaining(f), std::stod(f.LmtPrice), static_cast<Wire>(steps.Between(0, 3)));
            }
        std::map<int, int> before;  // what each order had left, signed
        for (const GatewayOrder& o : Working()) before[std::stoi(o.Id)] = o.Side == Side::Buy ? o.Remaining : -o.Remaining;
        int position = Position();
        const std::vector<int> filled = r_.desk.TradeAt(price, static_cast<Wire>(steps.Between(0, 3)));
        for (const int id : filled) resizes_->Moved(position += before[id]);
        std::string ids;
        for (const int id : filled) ids += " #" + std::to_string(id);
        if (!ids.empty()) steps.Add("  se ejecutan al abrir:" + ids);
    }

    // With the market closed and market orders of the program waiting, half the time the market
    // opens as close-all is pressed: each waiting order fills as its cancel arrives.
    bool ClosingAll(bool marketOpen, double price, ScenarioSteps& steps) override {
        std::vector<int> waiting;
        for (const FakeOrder& f : r_.desk.Working())
            if (f.ClientId == 7 && f.OrderType == "MKT") waiting.push_back(f.OrderId);
        if (marketOpen || waiting.empty() || steps.Between(0, 1) == 0) return false;
        const Wire wire = static_cast<Wire>(steps.Between(0, 3));
        steps.Add(fmt::format("  el mercado abre a {} mientras se pulsa: las órdenes a mercado se ejecutan al llegar "
                              "su cancelación; orden del aviso: {}",
                              price, static_cast<int>(wire)));
        for (const int id : waiting) r_.desk.FillBeforeItsCancel(id, price, wire);
        r_.desk.SetMarket(true, price);
        return true;
    }

    void LoseBrokerLink() override {
        r_.fake.SendError(-1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
        Eventually([&] { return !r_.link->LinkToBrokerUp(); }, std::chrono::seconds(2));
    }
    void FillUnheard(const GatewayOrder& order, int quantity, double price) override {
        r_.desk.Execute(std::stoi(order.Id), quantity, price, Wire::StatusFirst, false);
        resizes_->Moved(Position());
    }
    // The first answer of the day's executions after the return lacks its last row and end until
    // another request of them comes (TWS answers them one after the other).
    void RestoreBrokerLink() override {
        const std::uint64_t restored = r_.link->SettledRestorations();
        r_.desk.CutNextExecutionList();
        r_.fake.SendError(-1, 1102, "Connectivity between IB and Trader Workstation has been restored - data maintained.");
        Eventually([&] { return r_.link->SettledRestorations() > restored; }, std::chrono::seconds(5));
    }
    bool ExecutionsBeingRead() override {
        return Eventually([&] { return r_.desk.ListCut(); }, std::chrono::seconds(2));
    }
    // A second request ends it; without one, what it held goes out.
    void ExecutionsRead() override {
        Eventually([&] { return !r_.desk.Cutting(); }, std::chrono::seconds(2));
        r_.desk.ReleaseCutList();
    }

    void ChangeSizeElsewhere(const GatewayOrder& order, int total) override {
        const int id = std::stoi(order.Id);
        for (const FakeOrder& f : r_.desk.Working())
            if (f.OrderId == id) r_.desk.ChangeSize(id, Desk::FilledOf(f) + total);
    }

    // The session that holds the order hears its end last: its thread is busy until the others have
    // heard it.
    void EndOnItsOwn(const GatewayOrder& order) override {
        const int id = std::stoi(order.Id);
        const auto claims = r_.fanOut->ExitClaims();
        auto others = std::make_shared<std::promise<void>>();
        auto elsewhere = std::make_shared<std::atomic<int>>(0);
        std::shared_future<void> heard = others->get_future().share();
        r_.fanOut->Post([claims, id, heard, elsewhere](IbOrderRouter& router) {
            if (claims->Holds(id, &router))
                heard.wait_for(std::chrono::seconds(2));
            else
                ++*elsewhere;
        });
        r_.desk.CancelOnItsOwn(id);
        // The link has read the end (an answer behind it) and the others have run it.
        AnsweredBehind(std::chrono::seconds(2));
        auto behind = std::make_shared<std::atomic<int>>(0);
        r_.fanOut->Post([claims, id, behind](IbOrderRouter& router) {
            if (!claims->Holds(id, &router)) ++*behind;
        });
        if (*elsewhere > 0) Eventually([&] { return behind->load() >= elsewhere->load(); }, std::chrono::seconds(2));
        others->set_value();
    }

    std::string Disagreement(vc::core::brokers::ITradingSession& session) override {
        const auto latest = session.Latest();
        if (!latest || !latest->PositionLoaded) return "la sesión aún no conoce la posición";
        if (latest->PositionQuantity != Position())
            return fmt::format("la sesión lee la posición {} y la pasarela tiene {}", latest->PositionQuantity,
                               Position());
        if (Position() != 0 && std::abs(latest->AveragePrice - r_.desk.AveragePrice()) > 1e-9)
            return fmt::format("la sesión da el precio medio {} y la pasarela {}", latest->AveragePrice,
                               r_.desk.AveragePrice());
        std::set<std::string> atDesk, inSession;
        for (const GatewayOrder& o : Working())
            if (o.Own) atDesk.insert(o.Id);
        for (const auto& o : *latest->Orders)
            if (!o.External) inSession.insert(std::to_string(o.OrderId));
        if (atDesk != inSession) return "la sesión y la pasarela no listan las mismas órdenes";
        return {};
    }

    std::string Describe() const override {
        std::string text = "en la pasarela:";
        for (const FakeOrder& f : r_.desk.Working())
            text += fmt::format("\n    #{} {} {} {} ejecutadas {} ref {} grupo {} tipo {} cliente {}", f.OrderId, f.Action,
                                f.OrderType, f.TotalQuantity, f.Filled, f.OrderRef, f.OcaGroup, f.OcaType, f.ClientId);
        return text;
    }

    std::vector<vc::test::StopResize> StopResizes() const override { return resizes_->All(); }
    void StepBegins() override { resizes_->Mark(Position()); }

    std::string ExternalTouched() const override {
        for (const FakeOrder& f : r_.desk.Working())
            if (f.OrderId == 9000 && Desk::Remaining(f) == 1) return {};
        return "se tocó la orden de otro cliente";
    }

    bool Settle() override {
        if (!vc::test::ib_loopback::Flush(r_)) return false;
        auto ran = std::make_shared<std::atomic<bool>>(false);
        r_.fanOut->Post([ran](IbOrderRouter&) { *ran = true; });
        return Eventually([&] { return ran->load(); }, std::chrono::seconds(5));
    }

private:
    // A look-up answered: the link has read all the gateway sent before it.
    void AnsweredBehind(std::chrono::milliseconds limit) {
        static std::atomic<int> lastRequest{80000};
        const int request = ++lastRequest;
        auto ended = std::make_shared<std::atomic<bool>>(false);
        boost::signals2::scoped_connection read = r_.link->ContractDetailsEnded.connect([ended, request](std::int32_t i) {
            if (i == request) *ended = true;
        });
        vc::ibkr::TwsContract contract;
        contract.ConId = EsConId;
        r_.link->RequestContractDetails(request, contract);
        Eventually([&] { return ended->load(); }, limit);
    }

    std::shared_ptr<vc::test::StopResizeLog> resizes_ = std::make_shared<vc::test::StopResizeLog>();
    Routing r_;
    std::optional<std::mt19937> parts_;  // the fills' parts, from the seed
    std::shared_ptr<LinkSessions> factory_ = std::make_shared<LinkSessions>(r_);
};

// The router leaves an open order's echo of its own change alone for a few seconds: an exit
// resized elsewhere comes back only after that window, so a seed takes about 2.5 s. CI runs eighteen,
// enough to meet a stop the broker ended while no panel was open, an order that turns the position,
// a fill in two executions whose second's comes after the day's executions, the day's executions
// answered after a later position report, an exit by hand beside a target of another group filling
// with it, a bracket's stop kept at the price of the one working, a panel opened on a position whose
// stop the broker ended while every panel was closed, close-all on the closed market beside an
// order that turns the position, the open filling a limit that grows a protected position ahead
// of a close that takes its stop, and the link to the broker back after a top-up and an exit
// filled unheard, followed by close-all or with a window's panel opening while the day's
// executions are read.
TEST(IbPanelScenarioTest, ThePanelsExitsFollowThePositionOnInteractiveBrokers) {
    vc::test::RunPanelExitSeeds<IbGateway>(18);
}

}  // namespace

}  // namespace ib_panel_scenario_test
