#pragma once
// A seeded scenario of the real trading panel (TradingPanelModel, its bracket bookkeeping and its
// own timing) trading a broker session against a loopback gateway. The test's own io_context is
// the panel's UI thread: every wait runs it, so that the panel acts on each snapshot as it comes
// (exits go on the first snapshot that shows the entry's fill). Steps: entries at the bid, the
// ask or at market (a bracket whenever the panel is flat, so that a second bracketed entry filling
// later tops the position up; where the gateway says so, an entry may turn the position), fills in
// part or whole, the market opening (waiting market orders fill; new ones fill during their
// placement) and closing (market orders wait), another client resizing an exit, close-all, and,
// where the gateway has one, the position report going away while the orders go on. After every step, once the session and the gateway agree: the position
// is the gateway's; flat means no exit working; an exit is on the position's closing side and no
// larger than it; one protective stop at most, holding the whole position; a position a bracketed
// entry opened keeps a stop; close-all closes at most the position or says why; the session never
// fails. A failing seed prints its steps. Each gateway implements PanelScenarioGateway.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "Core/Brokers/ITradingSession.h"
#include "Core/Brokers/Order.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/Errors.h"
#include "Core/Market/Instrument.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Panel/IPanelSessionFactory.h"
#include "Core/Panel/PanelLinks.h"
#include "Core/Panel/TradingPanelModel.h"
#include "Support/ScenarioSeeds.h"

namespace vc::test {

// An order working at the gateway, in the session's terms.
struct GatewayOrder {
    std::string Id;
    core::brokers::Side Side = core::brokers::Side::Buy;
    core::brokers::OrderKind Kind = core::brokers::OrderKind::Limit;
    double Price = 0;       // limit price, stop trigger; 0 for a market order
    int Remaining = 0;      // not filled yet
    bool Own = false;       // placed by the program
    bool Exit = false;      // one of the program's exits (protective stop or exit-tagged)
    bool Protective = false;
};

// What the scenario needs of one loopback gateway and its broker.
class PanelScenarioGateway {
public:
    virtual ~PanelScenarioGateway() = default;

    virtual core::panel::DestinationKind Destination() const = 0;
    virtual core::panel::IbLinkState Ib() const { return {}; }
    virtual core::panel::RithmicLinkState Rithmic() const { return {}; }
    virtual std::shared_ptr<core::panel::IPanelSessionFactory> Factory() = 0;

    virtual int Position() const = 0;
    virtual std::vector<GatewayOrder> Working() const = 0;
    // Whole fills of that order so far (it may have left the book).
    virtual int Filled(const std::string& id) const = 0;
    // A mark of the orders placed so far, and the gateway's id of the first new order placed
    // after that mark (empty when none).
    virtual std::size_t PlacedMark() const = 0;
    virtual std::string FirstPlacedSince(std::size_t mark) const = 0;
    // Every request the program wrote so far has reached the gateway.
    virtual void Flush() {}
    // Market orders the program sent so far, as signed quantities (buy positive).
    virtual std::vector<int> MarketOrdersSent() const = 0;

    // The exchange fills that much of a working order; the wire order is the seed's.
    virtual void Fill(const GatewayOrder& order, int quantity, double price, ScenarioSteps& steps) = 0;
    // Open: market orders fill during their placement and the waiting ones fill now; closed: they
    // wait.
    virtual void SetMarket(bool open, double price, ScenarioSteps& steps) = 0;
    // Another client of the account changes the size of a working order.
    virtual void ChangeSizeElsewhere(const GatewayOrder& order, int total) = 0;
    // Whether the panel's entries may turn the position (larger than it, the other way).
    virtual bool TurnsPositions() const { return false; }
    // The position report (the PnL plant) goes away or comes back while the orders go on; false
    // when the gateway has no such thing.
    virtual bool CanLosePositionReport() const { return false; }
    virtual void LosePositionReport() {}
    virtual void RestorePositionReport() {}
    // Close-all is about to be pressed: the gateway may make the moment its own (its position
    // report lagging until the next Settle; while the market is closed, the market opening as it is
    // pressed, so that the waiting market orders fill when their cancels arrive). True when the
    // market opened.
    virtual bool ClosingAll(bool /*marketOpen*/, double /*price*/, ScenarioSteps& /*steps*/) { return false; }

    // Why the session and the gateway do not agree yet (position, working orders, work in flight);
    // empty when they do.
    virtual std::string Disagreement(core::brokers::ITradingSession& session) = 0;
    // The gateway's own words for its working orders (tags, groups), for a failure's report.
    virtual std::string Describe() const { return {}; }
    // Every request written so far answered, and what the answers gave the session run; false when
    // the link did not answer.
    virtual bool Settle() { return true; }
    // Orders of other clients of the account: never touched.
    virtual std::string ExternalTouched() const { return {}; }
};

class PanelExitScenario {
public:
    static constexpr double Tick = 0.25;
    static constexpr double Center = 5000;

    PanelExitScenario(PanelScenarioGateway& gateway, ScenarioSteps& steps) : gateway_(gateway), steps_(steps) {
        links_ = std::make_shared<Links>(gateway_);
        core::panel::TradingPanelModel::Services services;
        services.Ui = io_.get_executor();
        services.Links = links_;
        services.Factory = gateway_.Factory();
        services.Quotes = [this] { return std::shared_ptr<const core::chart::ChartSnapshot>(quote_); };
        services.Hooks.HasWindow = [] { return true; };
        services.Hooks.Confirm = [](core::panel::ConfirmRequest, std::function<void(bool)> done) { done(true); };
        services.Hooks.EnsureOrderRisk = [](std::string, std::function<void(bool)> done) { done(true); };
        services.Hooks.OrderRiskAccepted = [] { return true; };
        model_ = std::make_unique<core::panel::TradingPanelModel>(std::move(services));
        SetQuote();
    }
    ~PanelExitScenario() {
        faulted_.disconnect();
        if (model_) {
            bool done = false;
            boost::asio::co_spawn(io_, model_->ShutDownAsync(), [&](std::exception_ptr) { done = true; });
            Until([&] { return done; }, std::chrono::seconds(10));
            model_.reset();
        }
        Pump();
    }

    // Empty when every step held; else the failure (the caller prints the steps).
    std::string Run(int count) {
        core::market::Instrument es;
        es.Symbol = "ES";
        es.Exchange = "CME";
        es.TickSize = Tick;
        es.PointValue = 50;
        model_->SetInstrument(es);
        model_->SelectDestination(gateway_.Destination());
        model_->Rebind();
        if (!Until([&] {
                const auto session = model_->Session();
                return session && session->Armed() && session->Latest() && session->Latest()->PositionLoaded;
            }))
            return "el panel no abrió ni activó su sesión: " + model_->View().Message;
        faulted_ = model_->Session()->Faulted([this](const std::exception_ptr& failure) {
            std::string text = "?";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                text = e.what();
            }
            std::lock_guard lock(faultMutex_);
            fault_ = text;
        });
        core::panel::PanelInputs inputs = model_->Inputs();
        inputs.Bracket = true;
        inputs.StopTicks = 20;
        inputs.TargetTicks = 40;
        model_->SetInputs(inputs);
        gateway_.SetMarket(marketOpen_, price_, steps_);
        if (std::string why = Check(); !why.empty()) return "al abrir: " + why;
        for (int i = 0; i < count; ++i) {
            Step();
            if (std::string why = Check(); !why.empty()) return why;
        }
        return {};
    }

private:
    using Side = core::brokers::Side;
    using OrderKind = core::brokers::OrderKind;

    class Links final : public core::panel::IPanelLinks {
    public:
        explicit Links(PanelScenarioGateway& gateway) : gateway_(gateway) {}
        core::panel::IbLinkState Ib() const override { return gateway_.Ib(); }
        core::panel::RithmicLinkState Rithmic() const override { return gateway_.Rithmic(); }
        boost::signals2::connection Changed(std::function<void()> handler) override {
            return changed_.connect(std::move(handler));
        }

    private:
        PanelScenarioGateway& gateway_;
        boost::signals2::signal<void()> changed_;
    };

    // A bracketed entry the panel sent, by the gateway's id.
    struct Entry {
        Side EntrySide;
        int Quantity;
        bool Counted = false;  // its whole fill was seen with the position on its side
    };

    // ---- the panel's thread ----

    void Pump() {
        for (int i = 0; i < 100; ++i) {
            io_.restart();
            if (io_.poll() == 0) break;
        }
    }
    template <class Condition>
    bool Until(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            Pump();
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void SetQuote() {
        auto snapshot = std::make_shared<core::chart::ChartSnapshot>(core::chart::ChartSnapshot::EmptyFor(
            core::market::Instruments::Get("ES"), *core::market::Timeframes::Find("M5")));
        snapshot->Bid = price_ - Tick;
        snapshot->Ask = price_;
        snapshot->LastPrice = price_;
        quote_ = snapshot;
    }

    void Log(std::string text) { steps_.Add(std::move(text)); }

    // ---- steps ----

    void Step() {
        // The market wanders within a few ticks: the brackets' legs (20 and 40 ticks away) are
        // never crossed.
        price_ = std::clamp(price_ + Tick * steps_.Between(-2, 2), Center - 8 * Tick, Center + 8 * Tick);
        SetQuote();
        const int pick = steps_.Between(0, 99);
        if (pick < 26) return EntryStep();
        if (pick < 52) return FillStep();
        if (pick < 60) return MarketStep();
        if (pick < 70) return ResizeElsewhere();
        if (pick < 80) return CloseAll();
        if (pick < 90 && gateway_.CanLosePositionReport()) return PositionReport();
        return FillStep();
    }

    void EntryStep() {
        const int position = gateway_.Position();
        int pending = 0;
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Own && !o.Exit) pending += o.Remaining;
        if (std::abs(position) + pending >= 4) return FillStep();
        // With a position, the entry adds to it (a top-up), or, where the gateway says so, turns it.
        const bool turn = position != 0 && gateway_.TurnsPositions() && steps_.Between(0, 3) == 0;
        const Side side = position != 0 ? ((position > 0) != turn ? Side::Buy : Side::Sell)
                          : steps_.Between(0, 1) ? Side::Buy
                                                 : Side::Sell;
        const bool market = steps_.Between(0, 2) == 0;
        const int quantity =
            turn ? std::abs(position) + 1 : steps_.Between(1, std::min(2, 4 - std::abs(position) - pending));
        core::panel::PanelInputs inputs = model_->Inputs();
        inputs.Contracts = quantity;
        model_->SetInputs(inputs);
        const bool bracket = model_->Session()->Latest()->PositionQuantity == 0;
        const std::size_t mark = gateway_.PlacedMark();
        Log(fmt::format("el panel {} {} {}{}{}", side == Side::Buy ? "compra" : "vende", quantity,
                        market ? (marketOpen_ ? "a mercado (abierto)" : "a mercado (cerrado)")
                               : fmt::format("limitada a {}", side == Side::Buy ? price_ - Tick : price_),
                        bracket ? " con SL y TP" : "", turn ? " (gira la posición)" : ""));
        if (market)
            model_->SendMarket(side);
        else
            model_->SendLimit(side, false);
        Until([&] { return !model_->Busy(); });
        gateway_.Flush();
        const std::string placed = gateway_.FirstPlacedSince(mark);
        if (placed.empty()) {
            Log("  no salió: " + model_->View().Message);
            return;
        }
        Log("  orden " + placed + "; el panel dice: " + model_->View().Message);
        if (bracket) entries_[placed] = Entry{side, quantity};
    }

    void FillStep() {
        std::vector<GatewayOrder> own;
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Own && (o.Kind != OrderKind::Market || marketOpen_)) own.push_back(o);
        if (own.empty()) return;
        const GatewayOrder& o = own[static_cast<std::size_t>(steps_.Between(0, static_cast<int>(own.size()) - 1))];
        const int quantity = steps_.Between(1, o.Remaining);
        const double at = o.Kind == OrderKind::Market ? price_ : o.Price;
        Log(fmt::format("se ejecutan {} de la orden {} ({}{} {} de {}) a {}", quantity, o.Id, o.Exit ? "salida " : "",
                        o.Side == Side::Buy ? "compra" : "venta",
                        o.Kind == OrderKind::Limit ? "limitada" : o.Kind == OrderKind::Stop ? "stop" : "a mercado",
                        o.Remaining, at));
        gateway_.Fill(o, quantity, at, steps_);
    }

    void MarketStep() {
        marketOpen_ = !marketOpen_;
        Log(marketOpen_ ? fmt::format("el mercado abre a {}", price_) : std::string("el mercado cierra"));
        gateway_.SetMarket(marketOpen_, price_, steps_);
    }

    void ResizeElsewhere() {
        const int position = gateway_.Position();
        std::vector<GatewayOrder> exits;
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Exit && o.Kind != OrderKind::Market) exits.push_back(o);
        if (exits.empty() || position == 0) return FillStep();
        const GatewayOrder& o = exits[static_cast<std::size_t>(steps_.Between(0, static_cast<int>(exits.size()) - 1))];
        int total = steps_.Between(1, std::abs(position) + 1);
        if (total == o.Remaining) total = total > 1 ? total - 1 : total + 1;
        Log(fmt::format("otro cliente cambia {} ({}) de {} a {} con posición {}", o.Id,
                        o.Protective ? "stop de protección" : "salida", o.Remaining, total, position));
        gateway_.ChangeSizeElsewhere(o, total);
        changedElsewhere_ = true;
    }

    void CloseAll() {
        const int position = gateway_.Position();
        const std::size_t sent = gateway_.MarketOrdersSent().size();
        Log(fmt::format("cerrar todo con posición {} (mercado {})", position, marketOpen_ ? "abierto" : "cerrado"));
        // Market orders still waiting while the market is open (it opened at the press) fill when
        // their cancels arrive: the close may count them.
        if (gateway_.ClosingAll(marketOpen_, price_, steps_)) marketOpen_ = true;
        int waitingBuys = 0;
        int waitingSells = 0;
        if (marketOpen_)
            for (const GatewayOrder& o : gateway_.Working())
                if (o.Own && o.Kind == OrderKind::Market) (o.Side == Side::Buy ? waitingBuys : waitingSells) += o.Remaining;
        const int low = position - waitingSells;
        const int high = position + waitingBuys;
        auto outcome = std::make_shared<std::optional<core::panel::TradingPanelModel::RunOutcome>>();
        model_->CloseAllThen([outcome](core::panel::TradingPanelModel::RunOutcome o) { *outcome = o; });
        if (!Until([&] { return outcome->has_value(); })) {
            failure_ = "cerrar todo no terminó";
            return;
        }
        gateway_.Flush();
        const std::vector<int> markets = gateway_.MarketOrdersSent();
        std::vector<int> closes(markets.begin() + static_cast<long>(std::min(sent, markets.size())), markets.end());
        Log("  el panel dice: " + model_->View().Message + (closes.empty() ? "; ningún cierre" : ""));
        for (const int close : closes)
            Log(fmt::format("  cierre {} {}", close > 0 ? "compra" : "venta", std::abs(close)));
        int closing = 0;
        for (const int close : closes) closing += close;
        const bool succeeded = **outcome == core::panel::TradingPanelModel::RunOutcome::Succeeded;
        // The position the close may be sized for lies in [low, high]: it closes no more than that.
        if (closes.empty() && succeeded && (low > 0 || high < 0))
            failure_ = "cerrar todo con posición no envió cierre ni dijo por qué";
        else if (closing != 0 && (-closing < std::min(low, 0) || -closing > std::max(high, 0)))
            failure_ = fmt::format("cerrar todo envió {} con posición {}", closing, position);
        entries_.clear();
        expectStop_.reset();
        closedWhileOpen_ = marketOpen_ && succeeded && (!closes.empty() || waitingBuys + waitingSells > 0);
    }

    void PositionReport() {
        if (!reportLost_) {
            Log("se va el aviso de posición (PnL); las órdenes siguen");
            gateway_.LosePositionReport();
        } else {
            Log("vuelve el aviso de posición");
            gateway_.RestorePositionReport();
        }
        reportLost_ = !reportLost_;
    }

    // ---- checks ----

    std::string Check() {
        if (!failure_.empty()) return failure_;
        std::string why;
        const auto agrees = [&] {
            const auto session = model_->Session();
            if (!session) return why = "el panel no tiene sesión", false;
            if (model_->Busy()) return why = "el panel está enviando", false;
            why = gateway_.Disagreement(*session);
            if (!why.empty()) return false;
            const auto latest = session->Latest();
            if (latest->PositionStale != reportLost_)
                return why = reportLost_ ? "la posición no se muestra sin confirmar"
                                         : "la posición sigue sin confirmar con el aviso de posición de vuelta",
                       false;
            // A position that cannot be known: the session changes nothing from it (a stop that
            // goes meanwhile is not replaced) and close-all says why, until the report is back.
            const std::string broken = Broken();
            if (latest->PositionUnknown) {
                const std::vector<GatewayOrder> working = gateway_.Working();
                if (std::none_of(working.begin(), working.end(),
                                 [](const GatewayOrder& o) { return o.Protective && o.Kind == OrderKind::Stop; }))
                    expectStop_.reset();
                return true;
            }
            why = broken;
            return why.empty();
        };
        // A resize from elsewhere is brought back within the session's own follow-up; everything
        // else is settled once the panel and the session have had their turn.
        if (!gateway_.Settle()) return "el enlace no contestó";
        // Once all holds, what was still on the wire is heard and it must hold again.
        const bool held = Until(agrees, std::chrono::seconds(changedElsewhere_ ? 15 : 12)) && gateway_.Settle() &&
                          Until(agrees, std::chrono::seconds(changedElsewhere_ ? 15 : 12));
        changedElsewhere_ = false;
        {
            std::lock_guard lock(faultMutex_);
            if (!fault_.empty()) return "la sesión falló: " + fault_;
        }
        if (!held) return why + "\n" + Dump();
        closedWhileOpen_ = false;
        return {};
    }

    std::string Broken() {
        const int position = gateway_.Position();
        const std::vector<GatewayOrder> working = gateway_.Working();
        // A bracketed entry that filled whole with the position on its side: the position has a stop.
        for (auto& [id, entry] : entries_)
            if (!entry.Counted && gateway_.Filled(id) == entry.Quantity && position != 0 &&
                (position > 0) == (entry.EntrySide == Side::Buy)) {
                entry.Counted = true;
                expectStop_ = entry.EntrySide;
            }
        // Flat or turned (by an entry without a bracket): nothing to expect of that bracket.
        if (expectStop_ && (position == 0 || (position > 0) != (*expectStop_ == Side::Buy))) expectStop_.reset();
        int stops = 0;
        int stopSize = 0;
        for (const GatewayOrder& o : working) {
            if (!o.Exit) continue;
            if (position == 0) return fmt::format("plana con la salida {} viva", o.Id);
            if ((o.Side == Side::Sell) != (position > 0))
                return fmt::format("la salida {} está del lado de la entrada de la posición {}", o.Id, position);
            if (o.Remaining > std::abs(position))
                return fmt::format("la salida {} de {} es mayor que la posición {}", o.Id, o.Remaining, position);
            if (o.Protective && o.Kind == OrderKind::Stop) {
                ++stops;
                stopSize = o.Remaining;
            }
        }
        if (stops > 1) return fmt::format("{} stops de protección con posición {}", stops, position);
        if (stops == 1 && stopSize != std::abs(position))
            return fmt::format("el stop de protección cubre {} de una posición de {}", stopSize, position);
        if (expectStop_ && stops == 0) return fmt::format("la posición {} de una entrada con SL y TP no tiene stop", position);
        if (closedWhileOpen_ && position != 0) return "cerrar todo se ejecutó y la posición no es 0";
        if (std::string touched = gateway_.ExternalTouched(); !touched.empty()) return touched;
        return {};
    }

    std::string Dump() const {
        std::string text = fmt::format("pasarela: posición {}, órdenes:", gateway_.Position());
        for (const GatewayOrder& o : gateway_.Working())
            text += fmt::format("\n    {} {}{}{} {} {} @ {}", o.Id, o.Own ? "" : "ajena ", o.Protective ? "stop de protección " : o.Exit ? "salida " : "",
                                o.Side == Side::Buy ? "compra" : "venta",
                                o.Kind == OrderKind::Limit ? "limitada" : o.Kind == OrderKind::Stop ? "stop" : "mercado",
                                o.Remaining, o.Price);
        if (const auto session = model_->Session(); session && session->Latest()) {
            const auto latest = session->Latest();
            text += fmt::format("\nsesión: posición {}{}, órdenes:", latest->PositionQuantity,
                                latest->PositionStale ? " (sin confirmar)" : "");
            for (const core::brokers::Order& o : *latest->Orders) text += "\n    " + o.Description();
        }
        text += "\npanel: " + model_->View().Position + " | " + model_->View().Message;
        if (std::string described = gateway_.Describe(); !described.empty()) text += "\n" + described;
        return text;
    }

    PanelScenarioGateway& gateway_;
    ScenarioSteps& steps_;
    boost::asio::io_context io_;
    std::shared_ptr<Links> links_;
    std::shared_ptr<core::chart::ChartSnapshot> quote_;
    std::unique_ptr<core::panel::TradingPanelModel> model_;
    boost::signals2::scoped_connection faulted_;
    std::mutex faultMutex_;
    std::string fault_;  // raised on the session's thread
    std::string failure_;
    std::map<std::string, Entry> entries_;
    double price_ = Center;
    bool marketOpen_ = true;
    bool reportLost_ = false;
    std::optional<Side> expectStop_;  // the side of a position a bracketed entry opened or topped up
    bool changedElsewhere_ = false;
    bool closedWhileOpen_ = false;
};

// Runs the scenario over the seeds (`ciSeeds` unless set in the environment) on a fresh gateway
// of type `Gateway` each; a failing seed is reported with its steps, at most three of them.
template <class Gateway>
void RunPanelExitSeeds(int ciSeeds) {
    int failed = 0;
    for (const std::uint32_t seed : ScenarioSeeds(ciSeeds)) {
        ScenarioSteps steps(seed);
        const int count = steps.Between(15, 30);
        std::string failure;
        {
            Gateway gateway;
            PanelExitScenario scenario(gateway, steps);
            failure = scenario.Run(count);
        }
        if (!failure.empty()) {
            ADD_FAILURE() << steps.Text() << "\n" << failure;
            if (++failed >= 3) break;
        }
    }
}

}  // namespace vc::test
