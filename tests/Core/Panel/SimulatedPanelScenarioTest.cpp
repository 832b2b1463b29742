// The trading panel's seeded scenario (PanelExitScenario) on the simulated account, as the panel
// opens it for «Simulado»: the account lives in its window's panel (one panel, which is never
// closed and opened again: its account would go with it), fills every order whole at the quote, and
// fills market orders at the chart's last quote whatever the hour; no other client touches it. The
// market is the session's quote feed, run on the panels' thread between the panel's own work as the
// program's quote timer runs: the chart's quote (through the panel, at every check and after every
// order) and, for a fill, a quote that reaches the order's price, which fills whatever it reaches.
// Fills asked for together go in one quote each, one per turn of the thread, so that a panel may
// act on the first before the next. CI runs a few seeds; VC_SCENARIO_SEEDS=N runs N,
// VC_SCENARIO_SEED=S replays one.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <fmt/format.h>

#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Support/PanelExitScenario.h"

namespace simulated_panel_scenario_test {

using vc::core::brokers::ExecutionReport;
using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::core::brokers::SimulatedTradingSession;
using vc::core::brokers::TradingSnapshotPtr;
using vc::test::GatewayOrder;
using vc::test::PanelExitScenario;
using vc::test::ScenarioSteps;

namespace {

class SimulatedAccount final : public vc::test::PanelScenarioGateway {
public:
    vc::core::panel::DestinationKind Destination() const override {
        return vc::core::panel::DestinationKind::Simulated;
    }
    vc::test::ScenarioShapes Shapes() const override {
        vc::test::ScenarioShapes shapes;
        shapes.TwoPanels = false;     // each window's panel has its own simulated account
        shapes.ClosedPanels = false;  // a panel closed takes its account with it
        shapes.MarketCloses = false;
        shapes.ResizedElsewhere = false;
        return shapes;
    }
    // The panel makes the simulated account itself.
    std::shared_ptr<vc::core::panel::IPanelSessionFactory> Factory() override { return nullptr; }

    void Opened(vc::core::panel::TradingPanelModel& panel, boost::asio::io_context& ui) override {
        panel_ = &panel;
        ui_ = &ui;
        session_ = std::dynamic_pointer_cast<SimulatedTradingSession>(panel.Session());
        ASSERT_TRUE(session_) << "el panel no abrió la cuenta simulada";
        snapshots_ = session_->SnapshotChanged([this](const TradingSnapshotPtr& snapshot) {
            for (const auto& o : *snapshot->Orders) {
                if (o.OrderId <= lastId_) continue;
                lastId_ = o.OrderId;
                placed_.push_back(std::to_string(o.OrderId));
                if (o.Kind == OrderKind::Market) markets_.push_back(o.Side == Side::Buy ? o.Quantity : -o.Quantity);
            }
        });
        executions_ = session_->ExecutionReported([this](const ExecutionReport& report) {
            const int was = held_;
            held_ += report.Side == Side::Buy ? report.Quantity : -report.Quantity;
            wentFlat_ = wentFlat_ || (was != 0 && (held_ == 0 || (was > 0) != (held_ > 0)));
            if (report.OrderId)
                filled_[*report.OrderId] += report.Quantity;
            else  // close-all's fill
                markets_.push_back(report.Side == Side::Buy ? report.Quantity : -report.Quantity);
        });
    }

    int Position() const override {
        const TradingSnapshotPtr latest = session_ ? session_->Latest() : nullptr;
        return latest ? latest->PositionQuantity : 0;
    }

    // The panel's targets lie 40 ticks from their entry, its stops 20; every other order of the
    // scenario (entries, turns, closes by hand) works within a few ticks of the centre.
    std::vector<GatewayOrder> Working() const override {
        std::vector<GatewayOrder> orders;
        const TradingSnapshotPtr latest = session_ ? session_->Latest() : nullptr;
        if (!latest) return orders;
        for (const auto& o : *latest->Orders) {
            GatewayOrder g;
            g.Id = std::to_string(o.OrderId);
            g.Side = o.Side;
            g.Kind = o.Kind;
            g.Price = o.Kind == OrderKind::Market ? 0 : o.Price;
            g.Remaining = o.Quantity;
            g.Own = true;
            g.Protective = o.IsProtective;
            g.Exit = o.IsProtective ||
                     (o.Kind == OrderKind::Limit && std::abs(o.Price - PanelExitScenario::Center) > 16 * PanelExitScenario::Tick);
            orders.push_back(g);
        }
        return orders;
    }

    int Filled(const std::string& id) const override {
        const auto it = filled_.find(std::stoi(id));
        return it == filled_.end() ? 0 : it->second;
    }
    std::size_t PlacedMark() const override { return placed_.size(); }
    std::string FirstPlacedSince(std::size_t mark) const override {
        return mark < placed_.size() ? placed_[mark] : std::string();
    }
    std::vector<int> MarketOrdersSent() const override { return markets_; }

    // The timer's next tick: the chart's quote (a market order fills at it).
    void Flush() override { Feed(std::nullopt); }

    // The simulated account fills the whole order, at a quote that reaches its price.
    void Fill(const GatewayOrder& order, int quantity, double price, ScenarioSteps& steps) override {
        if (quantity != order.Remaining) steps.Add("  la cuenta simulada la ejecuta entera");
        if (order.Kind == OrderKind::Market) return Feed(std::nullopt);
        const double tick = PanelExitScenario::Tick;
        const bool sellerQuote = (order.Side == Side::Sell) == (order.Kind == OrderKind::Limit);
        const Quote reaching = sellerQuote ? Quote{price, price + tick} : Quote{price - tick, price};
        steps.Add(fmt::format("  cotización {} / {}", reaching.first, reaching.second));
        Feed(reaching);
    }

    void SetMarket(bool, double, ScenarioSteps&) override { Feed(std::nullopt); }
    void ChangeSizeElsewhere(const GatewayOrder&, int) override { ADD_FAILURE() << "la cuenta simulada no tiene otros clientes"; }
    void EndOnItsOwn(const GatewayOrder&) override { ADD_FAILURE() << "la cuenta simulada no termina órdenes por su cuenta"; }

    bool WentFlat() override { return std::exchange(wentFlat_, false); }

    // The quotes given are fed before the account counts as agreeing.
    std::string Disagreement(vc::core::brokers::ITradingSession& session) override {
        if (&session != session_.get()) return "el panel no opera la cuenta simulada abierta";
        if (!quotes_.empty()) return "quedan cotizaciones por dar";
        return {};
    }

    // The chart's quote at every check: the market comes back from a fill's quote.
    bool Settle() override {
        Feed(std::nullopt);
        return true;
    }

private:
    using Quote = std::pair<double, double>;  // bid, ask; none: the chart's, through the panel

    // Quotes go one per turn of the panels' thread, after what the panel posted meanwhile.
    void Feed(std::optional<Quote> quote) {
        if (!ui_) return;
        quotes_.push_back(quote);
        if (quotes_.size() == 1) boost::asio::post(*ui_, [this] { FeedNext(); });
    }
    void FeedNext() {
        const std::optional<Quote> quote = quotes_.front();
        // A panel shut down has disarmed its account: nothing is fed after it.
        if (session_->Armed()) {
            if (!quote) {
                panel_->FeedSimulatedQuote();
            } else {
                session_->SetLastQuote(quote->first, quote->second);
                session_->OnQuote(quote->first, quote->second);
            }
        }
        quotes_.pop_front();
        if (!quotes_.empty()) boost::asio::post(*ui_, [this] { FeedNext(); });
    }

    vc::core::panel::TradingPanelModel* panel_ = nullptr;
    boost::asio::io_context* ui_ = nullptr;
    std::shared_ptr<SimulatedTradingSession> session_;
    boost::signals2::scoped_connection snapshots_;
    boost::signals2::scoped_connection executions_;
    std::deque<std::optional<Quote>> quotes_;
    std::int32_t lastId_ = 0;
    std::vector<std::string> placed_;  // every order the account took, in order
    std::vector<int> markets_;         // market orders and close-all's fills, signed
    std::map<std::int32_t, int> filled_;
    int held_ = 0;  // the position the executions make
    bool wentFlat_ = false;
};

TEST(SimulatedPanelScenarioTest, ThePanelsExitsFollowThePositionOnTheSimulatedAccount) {
    vc::test::RunPanelExitSeeds<SimulatedAccount>(40);
}

}  // namespace

}  // namespace simulated_panel_scenario_test
