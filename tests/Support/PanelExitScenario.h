#pragma once
// A seeded scenario of the real trading panels (TradingPanelModel, their bracket bookkeeping and
// their own timing) of one or two windows trading one account against a loopback gateway. The
// test's own io_context is the panels' UI thread: every wait runs it, so that each panel acts on
// each snapshot as it comes (exits go on the first snapshot that shows the entry's fill). Steps:
// entries at the bid, the ask or at market, each with its bracket (flat, several brackets build one
// position; with a position they top it up), two brackets filling together or one after the
// other (from both windows where there are two), entries that turn the position, fills in part or
// whole, the market opening (waiting market orders fill; new ones fill during their placement) and
// closing (market orders wait), another client resizing an exit, close-all pressed once or twice,
// a window's panel closed and opened again (with every panel closed the broker may end the stop on
// its own), where the gateway has them the position report going away while the orders go on and
// its link to the broker going while orders fill unheard. After every step, once every panel,
// session and the gateway agree: the position is the gateway's; flat means no exit working; an
// exit is on the position's closing side and no larger than it; the targets together close no more than it (a one-cancels-all group counting once); one
// protective stop at most, holding the whole position, and one once a bracketed entry filled (also
// while the position cannot be known);
// close-all closes at most the position and ends flat (once the market opens) or says why; a panel
// opened on a position whose stop went says so; the sessions never fail. Where the position report
// can go, each run ends with it going, coming back and going again (see Finale). A failing seed
// prints its steps. Each gateway implements PanelScenarioGateway and says which shapes it makes
// (ScenarioShapes).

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
#include "Core/Panel/PanelTexts.h"
#include "Core/Panel/ProtectedPositions.h"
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
    std::string Group;      // the broker's one-cancels-all group whose fills reduce its others; empty: none
};

// A resize of one of the program's protective stops, as the gateway received it.
struct StopResize {
    std::string Id;
    int From = 0;             // its size at the gateway then
    int To = 0;               // the size asked
    int Covers = 0;           // the least position on its closing side since the step began (through the one then)
    bool ReportAway = false;  // the position report was away
};

// What a gateway keeps of the program's stop resizes: the positions it held since the step began
// and each resize as it arrives (from the gateway's thread).
class StopResizeLog {
public:
    void Mark(int position) {
        std::lock_guard lock(mutex_);
        held_ = {position};
    }
    void Moved(int position) {
        std::lock_guard lock(mutex_);
        if (held_.empty() || held_.back() != position) held_.push_back(position);
    }
    // `sells`: the stop closes a long position.
    void Resized(std::string id, bool sells, int from, int to, int position, bool reportAway) {
        std::lock_guard lock(mutex_);
        int covers = 0;
        if ((position > 0) == sells && position != 0) {
            covers = std::abs(position);
            for (std::size_t i = 1; i < held_.size(); ++i)
                if (held_[i] != 0 && (held_[i] > 0) == sells) covers = std::min(covers, std::abs(held_[i]));
        }
        resizes_.push_back({std::move(id), from, to, covers, reportAway});
    }
    std::vector<StopResize> All() const {
        std::lock_guard lock(mutex_);
        return resizes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> held_;  // the position at the mark, then each one it moved to
    std::vector<StopResize> resizes_;
};

// The shapes a gateway's scenario makes beyond the common steps.
struct ScenarioShapes {
    bool TwoPanels = true;     // a second window's panel on the same account and contract
    bool Reversals = true;     // entries that turn the position
    bool ClosedPanels = true;  // a window's panel closed and opened again, the broker ending a stop meanwhile
    // The broker ends the stop on its own while a panel follows the position, and the panel says
    // the position is left without it (where the broker tells such an end).
    bool StopEndedLive = false;
    // Close-all pressed on a closed market with a position is pressed again twice as often (the
    // second press may come before any book lists the first's close, which waits).
    bool AgainWhileItsCloseWaits = false;
    // The market closes and market orders wait (the simulated account fills at the chart's last
    // quote whatever the hour).
    bool MarketCloses = true;
    // Another client of the account changes an exit's size (the simulated account has none).
    bool ResizedElsewhere = true;
    // The market closing is followed half the time by a market order that waits and close-all
    // pressed on it, the market opening at the press or right after.
    bool CloseAllAtTheOpen = false;
    // Two windows' entries filling together have their targets filled as soon as the sessions
    // have heard the exits placed (before any later check of theirs); an exit by hand is a limit of
    // the whole position, and the targets beside it fill as soon as it is placed.
    bool TargetsFillAtOnce = false;
    // Half the time two brackets of one panel are sent a tick apart instead, the first filling at
    // once and the second at the next step: its bracket's stop is asked at another price than the
    // one working.
    bool BracketsApart = false;
    // A panel step closes every panel three times in four (else half the time), and with every
    // panel closed the broker ends the stop three times in four (else half the time); brackets filled
    // one after the other may be followed by every panel closing and the broker ending their stop.
    bool ClosedPanelsLoseTheStop = false;
    // Close-all at the open has, half the time with a position, an order beside it that turns the
    // position (outside the exits' group), which the open fills unless close-all cancelled it.
    bool TurnBesideCloseAllAtTheOpen = false;
    // The market closing is followed, with a protected position that room remains for (instead of
    // close-all at the open), by a limit of 2 that grows it and a market order that closes it (in
    // the exits' group), the market opening through both at once: the limit fills first, the
    // close unheard of it.
    bool GrowBesideACloseAtTheOpen = false;
    // A bracketed entry that filled whole has targets for its fill (the program's limits on the
    // closing side, up to the position) once the step settles: no shape fills or resizes them in the
    // step that fills it.
    bool TargetsFollowEachFill = false;
    // The gateway's link to the broker goes while the panels follow the position, one or two of the
    // program's orders filling meanwhile unheard; on its return the sessions ask the day's
    // executions at once, half the time one window's panel (closed before the link went) opening
    // while the first answer is being read.
    bool BrokerLinkGoes = false;
};

// What the scenario needs of one loopback gateway and its broker.
class PanelScenarioGateway {
public:
    virtual ~PanelScenarioGateway() = default;

    virtual core::panel::DestinationKind Destination() const = 0;
    virtual ScenarioShapes Shapes() const { return {}; }
    virtual core::panel::IbLinkState Ib() const { return {}; }
    virtual core::panel::RithmicLinkState Rithmic() const { return {}; }
    virtual std::shared_ptr<core::panel::IPanelSessionFactory> Factory() = 0;
    // A window's panel opened its session, armed, on the panels' thread.
    virtual void Opened(core::panel::TradingPanelModel& /*panel*/, boost::asio::io_context& /*ui*/) {}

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
    // The same, without asking the gateway anything the sessions would hear.
    virtual void Written() { Flush(); }
    // Market orders the program sent so far, as signed quantities (buy positive).
    virtual std::vector<int> MarketOrdersSent() const = 0;

    // The exchange fills that much of a working order; the wire order is the seed's.
    virtual void Fill(const GatewayOrder& order, int quantity, double price, ScenarioSteps& steps) = 0;
    // The same, the execution told before the order's status and the position where the gateway
    // tells them apart.
    virtual void FillExecutionFirst(const GatewayOrder& order, int quantity, double price, ScenarioSteps& steps) {
        Fill(order, quantity, price, steps);
    }
    // Open: market orders fill during their placement and the waiting ones fill now; closed: they
    // wait.
    virtual void SetMarket(bool open, double price, ScenarioSteps& steps) = 0;
    // Another client of the account changes the size of a working order.
    virtual void ChangeSizeElsewhere(const GatewayOrder& order, int total) = 0;
    // The broker ends a working order on its own (a day order expiring) while no session listens.
    virtual void EndOnItsOwn(const GatewayOrder& order) = 0;
    // A window's panel is about to open again: the gateway may make the moment its own (a fill
    // while the order plant is away, its notice late, after the new session's first book).
    virtual void PanelOpening(ScenarioSteps& /*steps*/) {}
    // The position report (the PnL plant) goes away or comes back while the orders go on (the
    // gateway may fill an order as it does, as the seed says); false when the gateway has no such
    // thing.
    virtual bool CanLosePositionReport() const { return false; }
    virtual void LosePositionReport(ScenarioSteps& /*steps*/) {}
    virtual void RestorePositionReport(ScenarioSteps& /*steps*/) {}
    // Close-all is about to be pressed: the gateway may make the moment its own (its position
    // report lagging until the next Settle; while the market is closed, the market opening as it is
    // pressed, so that the waiting market orders fill when their cancels arrive). True when the
    // market opened.
    virtual bool ClosingAll(bool /*marketOpen*/, double /*price*/, ScenarioSteps& /*steps*/) { return false; }
    // The position went through flat since this was last asked (one quote of the simulated account
    // may close it and open another).
    virtual bool WentFlat() { return false; }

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
    // The program's protective stop resizes so far, and the step's start for their positions.
    virtual std::vector<StopResize> StopResizes() const { return {}; }
    virtual void StepBegins() {}
    // The gateway's link to the broker goes; orders still fill at the broker meanwhile, told to
    // no one (ScenarioShapes::BrokerLinkGoes).
    virtual void LoseBrokerLink() {}
    virtual void FillUnheard(const GatewayOrder& /*order*/, int /*quantity*/, double /*price*/) {}
    // The link is back and has asked what it asks again; the first answer of the day's executions
    // is read in two parts, the second once another request of them arrives.
    virtual void RestoreBrokerLink() {}
    // That answer's first part has been sent, its end held; false when it did not come.
    virtual bool ExecutionsBeingRead() { return false; }
    // Whatever that answer still held has gone out.
    virtual void ExecutionsRead() {}
    // Until the next step, the gateway answers stop resizes slowly: a bracket's stop is asked for
    // while the follow-up of its fill is still resizing the one that works.
    virtual void SlowStopResizes() {}
};

class PanelExitScenario {
public:
    static constexpr double Tick = 0.25;
    static constexpr double Center = 5000;
    static constexpr int MaxPosition = 4;

    PanelExitScenario(PanelScenarioGateway& gateway, ScenarioSteps& steps)
        : gateway_(gateway), steps_(steps), shapes_(gateway.Shapes()) {
        links_ = std::make_shared<Links>(gateway_);
        panels_.resize(shapes_.TwoPanels ? 2 : 1);
        SetQuote();
    }
    ~PanelExitScenario() {
        for (std::size_t i = 0; i < panels_.size(); ++i) ClosePanel(i);
        // What the panels started on this context (a placement or a close still on a session's
        // thread) ends before the context goes: its completion resumes here.
        io_.restart();
        io_.run_for(std::chrono::seconds(30));
    }

    // Empty when every step held; else the failure (the caller prints the steps).
    std::string Run(int count) {
        for (std::size_t i = 0; i < panels_.size(); ++i)
            if (std::string why = OpenPanel(i); !why.empty()) return why;
        gateway_.StepBegins();
        gateway_.SetMarket(marketOpen_, price_, steps_);
        if (std::string why = Check(); !why.empty()) return "al abrir: " + why;
        for (int i = 0; i < count; ++i) {
            Step();
            if (std::string why = Check(); !why.empty()) return why;
        }
        return gateway_.CanLosePositionReport() ? Finale() : std::string();
    }

private:
    using Side = core::brokers::Side;
    using OrderKind = core::brokers::OrderKind;
    using Model = core::panel::TradingPanelModel;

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

    // An entry a panel sent with its bracket (the panel's box is on, and the panel was flat), by the
    // gateway's id.
    struct Entry {
        Side EntrySide;
        int Quantity;
        bool Counted = false;  // its whole fill was judged
        double StopAt = 0;     // the stop its bracket asks for (a limit's); 0: not known here
        std::size_t SaidFrom = 0;  // the panel's first message since it was sent
    };

    // An order sent to turn the position.
    struct Turn {
        int Quantity;
        int From;  // the position it was sent against
    };

    // One trading panel of the account's windows, while open.
    struct Panel {
        std::unique_ptr<Model> Trading;
        boost::signals2::scoped_connection Faulted;
        boost::signals2::scoped_connection Rejected;
        std::vector<std::string> Told;  // what it said as the window hears a refusal
        boost::signals2::scoped_connection Viewed;
        std::vector<std::string> Said;  // its message line, each time it changed
        std::map<std::string, Entry> Entries;
    };

    // ---- the panels' thread ----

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

    // ---- panels ----

    std::string Name(std::size_t panel) const { return panels_.size() > 1 ? fmt::format(" {}", panel + 1) : ""; }
    std::vector<std::size_t> OpenPanels() const {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < panels_.size(); ++i)
            if (panels_[i]) open.push_back(i);
        return open;
    }
    Model& Trading(std::size_t panel) { return *panels_[panel]->Trading; }
    bool Knows(std::size_t panel) { return Shown(*Trading(panel).Session())->PositionLoaded; }
    // What the session shows; the simulated account publishes nothing before its first order: flat.
    static core::brokers::TradingSnapshotPtr Shown(const core::brokers::ITradingSession& session) {
        static const auto flat = std::make_shared<const core::brokers::TradingSnapshot>();
        const core::brokers::TradingSnapshotPtr latest = session.Latest();
        return latest ? latest : flat;
    }

    // A window's panel opened on the gateway's account as the program opens it.
    std::string OpenPanel(std::size_t panel) {
        Model::Services services;
        services.Ui = io_.get_executor();
        services.Links = links_;
        services.Factory = gateway_.Factory();
        services.Quotes = [this] { return std::shared_ptr<const core::chart::ChartSnapshot>(quote_); };
        services.Hooks.HasWindow = [] { return true; };
        services.Hooks.Confirm = [](core::panel::ConfirmRequest, std::function<void(bool)> done) { done(true); };
        services.Hooks.EnsureOrderRisk = [](std::string, std::function<void(bool)> done) { done(true); };
        services.Hooks.OrderRiskAccepted = [] { return true; };
        services.Protections = protections_;
        auto opened = std::make_unique<Panel>();
        opened->Trading = std::make_unique<Model>(std::move(services));
        Model& model = *opened->Trading;
        opened->Rejected = model.ChartOrderRejected.connect([told = &opened->Told](const std::string& text) {
            told->push_back(text);
        });
        opened->Viewed = model.ViewChanged.connect([said = &opened->Said, &model] {
            if (said->empty() || said->back() != model.View().Message) said->push_back(model.View().Message);
        });
        core::market::Instrument es;
        es.Symbol = "ES";
        es.Exchange = "CME";
        es.TickSize = Tick;
        es.PointValue = 50;
        model.SetInstrument(es);
        model.SelectDestination(gateway_.Destination());
        model.Rebind();
        if (!Until([&] {
                const auto session = model.Session();
                return session && session->Armed() && (Shown(*session)->PositionLoaded || reportLost_);
            }))
            return "el panel" + Name(panel) + " no abrió ni activó su sesión: " + model.View().Message;
        opened->Faulted = model.Session()->Faulted([this](const std::exception_ptr& failure) {
            std::string text = "?";
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                text = e.what();
            }
            std::lock_guard lock(faultMutex_);
            fault_ = text;
        });
        gateway_.Opened(model, io_);
        core::panel::PanelInputs inputs = model.Inputs();
        inputs.Bracket = true;
        inputs.StopTicks = 20;
        inputs.TargetTicks = 40;
        model.SetInputs(inputs);
        panels_[panel] = std::move(opened);
        return {};
    }

    void ClosePanel(std::size_t panel) {
        if (!panels_[panel]) return;
        Panel& closing = *panels_[panel];
        closing.Faulted.disconnect();
        bool done = false;
        boost::asio::co_spawn(io_, closing.Trading->ShutDownAsync(), [&](std::exception_ptr) { done = true; });
        Until([&] { return done; }, std::chrono::seconds(10));
        panels_[panel].reset();
        Pump();
    }

    // ---- steps ----

    void Step() {
        gateway_.StepBegins();
        awayThisStep_ = reportLost_;
        // The market wanders within a few ticks: the brackets' legs (20 and 40 ticks away) are
        // never crossed.
        price_ = std::clamp(price_ + Tick * steps_.Between(-2, 2), Center - 8 * Tick, Center + 8 * Tick);
        SetQuote();
        // A panel closed by the step before opens again first; while the position report is away
        // the report comes back first when no open panel read the position.
        const std::vector<std::size_t> open = OpenPanels();
        const bool known = std::any_of(open.begin(), open.end(), [&](std::size_t i) { return Knows(i); });
        for (std::size_t i = 0; i < panels_.size(); ++i)
            if (!panels_[i]) return reportLost_ && !known ? PositionReport() : ReopenPanel(i);
        // The second of two brackets sent apart fills first.
        if (const std::string id = std::exchange(fillNext_, {}); !id.empty())
            for (const GatewayOrder& o : gateway_.Working())
                if (o.Id == id) {
                    Log(fmt::format("se ejecuta la segunda entrada {} ({} a {}), su ejecución primero", o.Id,
                                    o.Remaining, o.Price));
                    return gateway_.FillExecutionFirst(o, o.Remaining, o.Price, steps_);
                }
        const std::size_t panel = static_cast<std::size_t>(steps_.Between(0, static_cast<int>(panels_.size()) - 1));
        const int pick = steps_.Between(0, 99);
        // A panel whose session never read the position (opened while its report was away) places
        // nothing: its close-all is what is looked at.
        if (pick < 31 && !(Knows(panel) && Knows(0) && Knows(panels_.size() - 1))) return CloseAll(panel);
        if (pick < 15) return EntryStep(panel);
        if (pick < 19) return ExitByHand(panel);
        if (pick < 26) return BracketsTogether();
        if (pick < 31 && shapes_.Reversals) return ReversalStep(panel);
        if (pick < 50) return FillStep();
        if (pick < 58 && shapes_.MarketCloses) return MarketStep();
        if (pick < 65 && shapes_.ResizedElsewhere) return ResizeElsewhere();
        if (pick < 75) return CloseAll(panel);
        if (pick < 81 && shapes_.ClosedPanels) return PanelStep(panel);
        if (pick < 87 && shapes_.BrokerLinkGoes) return BrokerOutage();
        if (pick < 89 && gateway_.CanLosePositionReport()) return PositionReport();
        return FillStep();
    }

    // Contracts of the program's entries still working (none when none), and their side.
    std::pair<int, std::optional<Side>> PendingEntries() const {
        int pending = 0;
        std::optional<Side> side;
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Own && !o.Exit) {
                pending += o.Remaining;
                side = o.Side;
            }
        return {pending, side};
    }

    // The panel sends an entry (a limit at the bid or the ask, or at market), with its bracket when
    // the panel's position is flat; the gateway's id of the order, empty when it did not go out.
    std::string Send(std::size_t panel, Side side, int quantity, bool market, bool quietly = false) {
        Model& model = Trading(panel);
        core::panel::PanelInputs inputs = model.Inputs();
        inputs.Contracts = quantity;
        model.SetInputs(inputs);
        const bool bracket = Shown(*model.Session())->PositionQuantity == 0;
        const std::size_t mark = gateway_.PlacedMark();
        Log(fmt::format("el panel{} {} {} {}{}", Name(panel), side == Side::Buy ? "compra" : "vende", quantity,
                        market ? (marketOpen_ ? "a mercado (abierto)" : "a mercado (cerrado)")
                               : fmt::format("limitada a {}", side == Side::Buy ? price_ - Tick : price_),
                        bracket ? " con SL y TP" : ""));
        if (market)
            model.SendMarket(side);
        else
            model.SendLimit(side, false);
        Until([&] { return !model.Busy(); });
        if (quietly)
            gateway_.Written();
        else
            gateway_.Flush();
        const std::string placed = gateway_.FirstPlacedSince(mark);
        if (placed.empty()) {
            Log("  no salió: " + model.View().Message);
            return {};
        }
        Log("  orden " + placed + "; el panel dice: " + model.View().Message);
        if (bracket) {
            Entry entry{side, quantity};
            if (!market) entry.StopAt = side == Side::Buy ? price_ - Tick - 20 * Tick : price_ + 20 * Tick;
            entry.SaidFrom = panels_[panel]->Said.size();
            panels_[panel]->Entries[placed] = entry;
        }
        flatAtOpen_ = false;
        return placed;
    }

    void EntryStep(std::size_t panel) {
        const int position = gateway_.Position();
        const auto [pending, pendingSide] = PendingEntries();
        if (std::abs(position) + pending >= MaxPosition) return FillStep();
        // With a position the entry adds to it (a top-up); flat, it joins the entries that wait,
        // so that several brackets build one position.
        const Side side = position != 0 ? (position > 0 ? Side::Buy : Side::Sell)
                          : pendingSide  ? *pendingSide
                          : steps_.Between(0, 1) ? Side::Buy
                                                 : Side::Sell;
        const bool market = steps_.Between(0, 2) == 0;
        const int quantity = steps_.Between(1, std::min(2, MaxPosition - std::abs(position) - pending));
        Send(panel, side, quantity, market);
    }

    // Flat: two brackets on one side, from both windows where there are two, filling together (both
    // told before any panel acts) or one after the other; or, where the gateway makes it, two of
    // one panel a tick apart filling a step apart.
    void BracketsTogether() {
        const auto [pending, pendingSide] = PendingEntries();
        if (gateway_.Position() != 0 || pending != 0) return FillStep();
        const Side side = steps_.Between(0, 1) ? Side::Buy : Side::Sell;
        const int first = steps_.Between(1, 2);
        const int second = steps_.Between(1, MaxPosition - first);
        const std::size_t other = panels_.size() - 1;
        if (Send(0, side, first, false).empty()) return;
        const bool apart = shapes_.BracketsApart && steps_.Between(0, 1) == 0;
        if (apart) {
            // The market moves a tick away from the first entry before the second is sent.
            price_ += side == Side::Buy ? -Tick : Tick;
            SetQuote();
        }
        if (Send(apart ? 0 : other, side, second, false).empty()) return;
        std::vector<GatewayOrder> entries;
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Own && !o.Exit && o.Kind == OrderKind::Limit) entries.push_back(o);
        const bool together = !apart && steps_.Between(0, 1) == 0;
        Log(together ? "se ejecutan las dos entradas a la vez"
            : apart  ? "se ejecuta la primera entrada; la segunda, en el paso siguiente"
                     : "se ejecutan las dos entradas una tras otra");
        gateway_.SlowStopResizes();
        for (const GatewayOrder& o : entries) {
            if (apart && &o != &entries.front()) {
                fillNext_ = o.Id;
                return;
            }
            gateway_.Fill(o, o.Remaining, o.Price, steps_);
            if (!together) Settle();
        }
        // Half the time the targets fill as soon as the sessions heard them placed, else (one
        // after the other) the stop the windows' brackets share may end on its own once it works, the panels
        // following it or (where the gateway makes it) all closed.
        if (shapes_.TargetsFillAtOnce && panels_.size() > 1 && steps_.Between(0, 1) == 0)
            FillTargetsAtOnce();
        else if (!together && shapes_.StopEndedLive && !reportLost_ && steps_.Between(0, 1) == 0 && Settle())
            EndStopLive();
        else if (!together && shapes_.ClosedPanelsLoseTheStop && !reportLost_ && steps_.Between(0, 1) == 0 &&
                 Settle()) {
            Log("se cierran los paneles");
            for (std::size_t i = 0; i < panels_.size(); ++i) ClosePanel(i);
            EndStopWhileClosed(gateway_.Position());
        }
    }

    // The panels place their exits and the sessions hear them: every target working fills whole.
    void FillTargetsAtOnce() {
        const auto targets = [&] {
            std::vector<GatewayOrder> found;
            for (const GatewayOrder& o : gateway_.Working())
                if (o.Exit && o.Kind == OrderKind::Limit) found.push_back(o);
            return found;
        };
        for (int round = 0; round < 3; ++round) {
            gateway_.Settle();
            Until([&] {
                const std::vector<std::size_t> open = OpenPanels();
                return std::none_of(open.begin(), open.end(), [&](std::size_t i) { return Trading(i).Busy(); });
            }, std::chrono::seconds(3));
        }
        gateway_.Flush();
        const int position = gateway_.Position();
        if (position == 0) return;
        Log(fmt::format("se ejecutan a la vez los objetivos de la posición {}", position));
        exitsFrom_ = position;
        for (const GatewayOrder& o : targets()) {
            Log(fmt::format("  objetivo {} de {} a {}", o.Id, o.Remaining, o.Price));
            gateway_.Fill(o, o.Remaining, o.Price, steps_);
        }
    }

    // The trader closes part of the position by hand (at market, or a limit at the quote).
    void ExitByHand(std::size_t panel) {
        const int position = gateway_.Position();
        if (position == 0) return FillStep();
        Log(fmt::format("cierre a mano con posición {}", position));
        const Side side = position > 0 ? Side::Sell : Side::Buy;
        if (!shapes_.TargetsFillAtOnce)
            return void(Send(panel, side, steps_.Between(1, std::abs(position)), steps_.Between(0, 1) == 0));
        // A limit of the whole position (beside the targets, perhaps in another exit group), and the
        // targets fill as soon as it is placed.
        if (Send(panel, side, std::abs(position), false, true).empty()) return;
        Log(fmt::format("se ejecutan en cuanto sale la salida los objetivos de la posición {}", position));
        exitsFrom_ = position;
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Exit && o.Kind == OrderKind::Limit) {
                Log(fmt::format("  objetivo {} de {} a {}", o.Id, o.Remaining, o.Price));
                gateway_.Fill(o, o.Remaining, o.Price, steps_);
            }
    }

    // An entry on the other side larger than the position: it turns it.
    void ReversalStep(std::size_t panel) {
        const int position = gateway_.Position();
        if (position == 0 || PendingEntries().first != 0) return EntryStep(panel);
        const Side side = position > 0 ? Side::Sell : Side::Buy;
        const int quantity = std::min(std::abs(position) + steps_.Between(1, 2), 5);
        Log(fmt::format("vuelta: posición {}", position));
        std::set<std::string> before;
        for (const GatewayOrder& o : gateway_.Working()) before.insert(o.Id);
        const bool market = steps_.Between(0, 2) == 0;
        // It turns the position as far as the program knows only when the panel's session shows it
        // (and the largest order allowed may only close it).
        const auto shown = Shown(*Trading(panel).Session());
        const bool turns =
            !shown->PositionUnknown && shown->PositionQuantity == position && quantity > std::abs(position);
        if (Send(panel, side, quantity, market).empty() || !turns) return;
        // The turning order among those placed meanwhile (the sessions may place a stop too).
        for (const GatewayOrder& o : gateway_.Working())
            if (!before.contains(o.Id) && o.Own && !o.Protective && o.Side == side &&
                o.Kind == (market ? OrderKind::Market : OrderKind::Limit)) {
                turns_[o.Id] = Turn{quantity, position};
                // Often it fills in part at once: toward flat, to flat or past it.
                if (o.Kind == OrderKind::Limit && o.Remaining > 1 && steps_.Between(0, 1) == 0) {
                    const int part = steps_.Between(1, o.Remaining - 1);
                    Log(fmt::format("se ejecutan {} de la orden {} que da la vuelta, a {}", part, o.Id, o.Price));
                    gateway_.Fill(o, part, o.Price, steps_);
                }
                break;
            }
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
        // Close-all pressed while it was closed: its close fills now and leaves the account flat.
        if (marketOpen_ && flatAtOpen_) closedWhileOpen_ = true;
        flatAtOpen_ = false;
        if (marketOpen_) return;
        if (shapes_.GrowBesideACloseAtTheOpen && CanGrowBesideAClose())
            GrowBesideACloseAtTheOpen();
        else if (shapes_.CloseAllAtTheOpen && steps_.Between(0, 1) == 0)
            CloseAllAtTheOpen();
    }

    bool CanGrowBesideAClose() const {
        const int position = gateway_.Position();
        const auto working = gateway_.Working();
        return position != 0 && std::abs(position) + PendingEntries().first + 2 <= MaxPosition &&
               std::any_of(working.begin(), working.end(), [](const GatewayOrder& o) { return o.Protective; });
    }

    // A limit that grows the position and a market order that closes it wait on the closed
    // market; it opens through both.
    void GrowBesideACloseAtTheOpen() {
        const int position = gateway_.Position();
        const std::size_t panel = static_cast<std::size_t>(steps_.Between(0, static_cast<int>(panels_.size()) - 1));
        if (!Knows(panel)) return;
        Log(fmt::format("crece junto a un cierre al abrir: posición {}", position));
        const Side grows = position > 0 ? Side::Buy : Side::Sell;
        if (Send(panel, grows, 2, false).empty() || !failure_.empty()) return;
        const std::size_t reducer =
            static_cast<std::size_t>(steps_.Between(0, static_cast<int>(panels_.size()) - 1));
        if (!Knows(reducer)) return;
        Send(reducer, grows == Side::Buy ? Side::Sell : Side::Buy, std::abs(position), true);
        if (!failure_.empty()) return;
        // A buy limit is a tick under the market: it opens a tick lower, through it.
        if (grows == Side::Buy) {
            price_ -= Tick;
            SetQuote();
        }
        MarketStep();
    }

    // A market order waits on the closed market (a top-up, or flat a bracketed entry) and close-all
    // is pressed: the market opens at the press or right after.
    void CloseAllAtTheOpen() {
        const int position = gateway_.Position();
        const auto [pending, pendingSide] = PendingEntries();
        const std::size_t panel = static_cast<std::size_t>(steps_.Between(0, static_cast<int>(panels_.size()) - 1));
        if (!Knows(panel)) return;
        if (std::abs(position) + pending < MaxPosition) {
            const Side side = position != 0 ? (position > 0 ? Side::Buy : Side::Sell)
                              : pendingSide  ? *pendingSide
                              : steps_.Between(0, 1) ? Side::Buy
                                                     : Side::Sell;
            Send(panel, side, steps_.Between(1, std::min(2, MaxPosition - std::abs(position) - pending)), true);
        }
        if (shapes_.TurnBesideCloseAllAtTheOpen && position != 0 && steps_.Between(0, 1) == 0) {
            Log(fmt::format("vuelta junto al cierre: posición {}", position));
            Send(panel, position > 0 ? Side::Sell : Side::Buy, std::abs(position) + 1, false);
        }
        CloseAll(panel);
        if (!marketOpen_ && failure_.empty()) MarketStep();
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
        stopResizedAway_ = stopResizedAway_ || (reportLost_ && o.Protective);
    }

    // Close-all, pressed once or twice in a row (the second while the first close may still wait).
    void CloseAll(std::size_t panel) {
        const int draw = steps_.Between(0, 2);
        const bool waits = shapes_.AgainWhileItsCloseWaits && !marketOpen_ && gateway_.Position() != 0;
        const int presses = draw == 0 || (waits && draw == 1) ? 2 : 1;
        for (int press = 0; press < presses && failure_.empty(); ++press) CloseAllOnce(panel, press > 0);
    }

    void CloseAllOnce(std::size_t panel, bool again) {
        Model& model = Trading(panel);
        const int position = gateway_.Position();
        const std::size_t sent = gateway_.MarketOrdersSent().size();
        Log(fmt::format("cerrar todo{} en el panel{} con posición {} (mercado {})", again ? " otra vez" : "", Name(panel),
                        position, marketOpen_ ? "abierto" : "cerrado"));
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
        auto outcome = std::make_shared<std::optional<Model::RunOutcome>>();
        model.CloseAllThen([outcome](Model::RunOutcome o) { *outcome = o; });
        if (!Until([&] { return outcome->has_value(); })) {
            failure_ = "cerrar todo no terminó";
            return;
        }
        gateway_.Flush();
        const std::vector<int> markets = gateway_.MarketOrdersSent();
        std::vector<int> closes(markets.begin() + static_cast<long>(std::min(sent, markets.size())), markets.end());
        Log("  el panel dice: " + model.View().Message + (closes.empty() ? "; ningún cierre" : ""));
        for (const int close : closes) Log(fmt::format("  cierre {} {}", close > 0 ? "compra" : "venta", std::abs(close)));
        int closing = 0;
        for (const int close : closes) closing += close;
        const bool succeeded = **outcome == Model::RunOutcome::Succeeded;
        if (!succeeded && model.View().Message.empty())
            failure_ = "cerrar todo falló sin decir por qué";
        // The position the close may be sized for lies in [low, high]: it closes no more than that.
        else if (closes.empty() && succeeded && !again && (low > 0 || high < 0))
            failure_ = "cerrar todo con posición no envió cierre ni dijo por qué";
        else if (closing != 0 && (-closing < std::min(low, 0) || -closing > std::max(high, 0)))
            failure_ = fmt::format("cerrar todo envió {} con posición {}", closing, position);
        // A refused close leaves the entries, their brackets and the position as they were.
        if (!succeeded) return;
        for (auto& p : panels_)
            if (p) p->Entries.clear();
        expectStop_.reset();
        turns_.clear();  // close-all cancels them
        // It ends flat: at once while the market is open, once it opens otherwise.
        closedWhileOpen_ = closedWhileOpen_ || marketOpen_;
        flatAtOpen_ = !marketOpen_;
    }

    // The broker ends the position's stop on its own while the panels follow it; false when no stop works.
    bool EndStopLive() {
        const int position = gateway_.Position();
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Protective && o.Kind == OrderKind::Stop && position != 0) {
                Log(fmt::format("el bróker cancela por su cuenta el stop {} con posición {}", o.Id, position));
                gateway_.EndOnItsOwn(o);
                expectStop_.reset();
                stopEndedLive_ = true;
                return true;
            }
        return false;
    }

    // The gateway's link to the broker goes with every panel open and following a position that has
    // exits, and comes back. A top-up waits first (of 2 where there is room), and meanwhile it
    // fills whole and then an exit of the position (a target, or its stop in part), unheard:
    // fills of both sides that together are what the position moved. Half the time the last
    // window's panel closes first and opens again while the first answer of the day's executions
    // after the return is being read.
    void BrokerOutage() {
        const std::vector<std::size_t> open = OpenPanels();
        const int position = gateway_.Position();
        const std::vector<GatewayOrder> before = gateway_.Working();
        if (reportLost_ || open.size() != panels_.size() || position == 0 || PendingEntries().first != 0 ||
            std::abs(position) >= MaxPosition ||
            !std::all_of(open.begin(), open.end(), [&](std::size_t i) { return Knows(i); }) ||
            std::none_of(before.begin(), before.end(), [](const GatewayOrder& o) { return o.Exit; }))
            return FillStep();
        const Side grows = position > 0 ? Side::Buy : Side::Sell;
        Log(fmt::format("una ampliación espera junto a las salidas de la posición {}", position));
        const std::string topUp = Send(0, grows, std::min(2, MaxPosition - std::abs(position)), false);
        if (topUp.empty() || !failure_.empty()) return;
        const std::size_t late = panels_.size() - 1;
        const bool reopens = panels_.size() > 1 && steps_.Between(0, 1) == 0;
        if (reopens) {
            Log(fmt::format("se cierra el panel{}", Name(late)));
            ClosePanel(late);
        }
        Log("se va el enlace de TWS con el bróker");
        gateway_.LoseBrokerLink();
        std::vector<GatewayOrder> exits;
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Id == topUp) {
                Log(fmt::format("  sin aviso se ejecuta la orden {} ({} a {})", o.Id, o.Remaining, o.Price));
                gateway_.FillUnheard(o, o.Remaining, o.Price);
            }
        // A stop fills in part only: one that filled whole for less than the position grown
        // unheard leaves the rest to the trader.
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Exit && o.Kind != OrderKind::Market && (!o.Protective || o.Remaining > 1)) exits.push_back(o);
        if (!exits.empty()) {
            const GatewayOrder& o = exits[static_cast<std::size_t>(steps_.Between(0, static_cast<int>(exits.size()) - 1))];
            const int quantity = steps_.Between(1, o.Protective ? o.Remaining - 1 : o.Remaining);
            Log(fmt::format("  sin aviso se ejecutan {} de la orden {} ({} de {}) a {}", quantity, o.Id,
                            o.Protective ? "stop de protección" : "salida", o.Remaining, o.Price));
            gateway_.FillUnheard(o, quantity, o.Price);
        }
        Log("vuelve el enlace con el bróker");
        gateway_.RestoreBrokerLink();
        if (reopens) {
            if (gateway_.ExecutionsBeingRead()) Log("  la lista del día se está leyendo");
            ReopenPanel(late);
        }
        gateway_.ExecutionsRead();
        if (!failure_.empty()) return;
        // Then, once the link has read the answers, close-all is pressed in the first window, or
        // the broker ends the stop on its own with the panels following it, or every panel closes
        // and opens again (their sessions finding the fills in the orders they list) before the
        // broker ends it.
        const int then = steps_.Between(0, 2);
        if (then == 0 && Knows(0)) {
            gateway_.Written();
            CloseAll(0);
        } else if (then == 1 && shapes_.StopEndedLive && Settle()) {
            EndStopLive();
        } else if (then == 2 && shapes_.StopEndedLive && Settle()) {
            Log("se cierran los paneles");
            for (std::size_t i = 0; i < panels_.size(); ++i) ClosePanel(i);
            for (std::size_t i = 0; i < panels_.size() && failure_.empty(); ++i) ReopenPanel(i);
            if (failure_.empty() && Settle()) EndStopLive();
        }
    }

    // A window's panel closes (the link stays). With every panel closed the broker may end the
    // position's stop on its own meanwhile; the next step opens the panel again.
    void PanelStep(std::size_t panel) {
        const int position = gateway_.Position();
        if (shapes_.StopEndedLive && !reportLost_ && steps_.Between(0, 2) == 0 && EndStopLive()) return;
        const int often = shapes_.ClosedPanelsLoseTheStop ? 3 : 1;  // draws of 0..often: `often` in often + 1
        const bool all = panels_.size() == 1 || steps_.Between(0, often) < often;
        Log(all ? std::string("se cierran los paneles") : fmt::format("se cierra el panel{}", Name(panel)));
        for (std::size_t i = 0; i < panels_.size(); ++i)
            if (all || i == panel) ClosePanel(i);
        // A session opened while the position report is away cannot read the position: its
        // close-all refuses, saying why.
        if (!all || reportLost_ || steps_.Between(0, often) == 0) return;
        EndStopWhileClosed(position);
    }

    // With every panel closed, the broker ends the position's stop on its own (when one works): the
    // panel opened next must say so.
    void EndStopWhileClosed(int position) {
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Protective && o.Kind == OrderKind::Stop && position != 0) {
                Log(fmt::format("el bróker cancela por su cuenta el stop {} con posición {} y ningún panel abierto", o.Id,
                                position));
                gateway_.EndOnItsOwn(o);
                stopGone_ = position;
                expectStop_.reset();
                break;
            }
    }

    void ReopenPanel(std::size_t panel) {
        Log(fmt::format("se abre de nuevo el panel{}", Name(panel)));
        gateway_.PanelOpening(steps_);
        if (std::string why = OpenPanel(panel); !why.empty()) {
            failure_ = why;
            return;
        }
        if (stopGone_) toldBy_ = panel;
    }

    void PositionReport() {
        if (!reportLost_) {
            Log("se va el aviso de posición (PnL); las órdenes siguen");
            awayThisStep_ = true;
            gateway_.LosePositionReport(steps_);
        } else {
            // A panel opened while the report was away closes first: its session, which never read
            // the position, is not followed through the report's return.
            for (std::size_t i = 0; i < panels_.size(); ++i)
                if (panels_[i] && !Knows(i)) {
                    Log(fmt::format("se cierra el panel{}, que no leyó la posición", Name(i)));
                    ClosePanel(i);
                }
            Log("vuelve el aviso de posición");
            gateway_.RestorePositionReport(steps_);
            stopResizedAway_ = false;
        }
        reportLost_ = !reportLost_;
    }

    // Where the position report can go, the run ends with every panel open, the market closing (the
    // day may change), the report going, coming back and going again, an order filling and
    // close-all pressed while it is away, and the market opening, twice: what the sessions matched
    // during the run is the position they keep once no report follows it.
    std::string Finale() {
        const auto step = [&](const std::function<void()>& act) {
            gateway_.StepBegins();
            awayThisStep_ = reportLost_;
            act();
            return Check();
        };
        const auto market = [this](bool open) {
            return [this, open] {
                if (marketOpen_ != open) MarketStep();
            };
        };
        const std::function<void()> toggle = [this] { PositionReport(); };
        const std::vector<std::function<void()>> cycle = {
            market(false), [this] { if (!reportLost_) PositionReport(); }, toggle, toggle, [this] { FillStep(); },
            [this] {
                for (const std::size_t i : OpenPanels())
                    if (Knows(i)) return CloseAll(i);
            },
            market(true)};
        // Then again from the report back and an entry of the first window, the other's panel
        // closed and opened again before the market closes (the gateway may make that moment its own).
        const std::vector<std::function<void()>> again = {
            [this] { EntryStep(0); }, [this] { FillStep(); },
            [this] {
                if (panels_.size() < 2) return;
                Log(fmt::format("se cierra el panel{}", Name(panels_.size() - 1)));
                ClosePanel(panels_.size() - 1);
                ReopenPanel(panels_.size() - 1);
            }};
        for (int round = 0; round < 2; ++round) {
            if (round > 0 && reportLost_)
                if (std::string why = step(toggle); !why.empty()) return why;
            // A closed panel opens again first, as in a step (the report back first when no open
            // panel read the position).
            for (std::size_t i = 0; i < panels_.size(); ++i)
                while (!panels_[i])
                    if (std::string why = step([&] {
                            const std::vector<std::size_t> open = OpenPanels();
                            if (reportLost_ && std::none_of(open.begin(), open.end(), [&](std::size_t k) { return Knows(k); }))
                                PositionReport();
                            else
                                ReopenPanel(i);
                        });
                        !why.empty())
                        return why;
            std::vector<std::function<void()>> acts = cycle;
            if (round > 0) acts.insert(acts.begin(), again.begin(), again.end());
            for (const auto& act : acts)
                if (std::string why = step(act); !why.empty()) return why;
        }
        return {};
    }

    // ---- checks ----

    // Every panel and session agrees with the gateway (bounded); the reason when they do not.
    bool Settle(std::string* why = nullptr) {
        // With every panel closed, or none whose session read the position (opened while the report
        // was away), no session follows the position: nothing is looked at until one does.
        const std::vector<std::size_t> open = OpenPanels();
        if (std::none_of(open.begin(), open.end(), [&](std::size_t i) { return Knows(i); })) return true;
        std::string reason;
        const auto agrees = [&] {
            bool unknown = false;
            for (const std::size_t i : OpenPanels()) {
                Model& model = Trading(i);
                const auto session = model.Session();
                if (!session) return reason = "el panel" + Name(i) + " no tiene sesión", false;
                if (model.Busy()) return reason = "el panel" + Name(i) + " está enviando", false;
                // Opened while the position report was away: it knows no position to compare.
                if (!Shown(*session)->PositionLoaded && reportLost_) continue;
                reason = gateway_.Disagreement(*session);
                if (!reason.empty()) return reason += " (panel" + Name(i) + ")", false;
                if (Shown(*session)->PositionStale != reportLost_)
                    return reason = reportLost_ ? "la posición no se muestra sin confirmar"
                                                : "la posición sigue sin confirmar con el aviso de posición de vuelta",
                           false;
                unknown = unknown || Shown(*session)->PositionUnknown;
            }
            // A position that cannot be known: the sessions change nothing from it (a stop that
            // goes meanwhile is not replaced) and close-all says why (one that closed ends flat),
            // until the report is back; but a bracketed entry seen to fill meanwhile has a stop.
            if (unknown) {
                const std::vector<GatewayOrder> working = gateway_.Working();
                const bool stop = std::any_of(working.begin(), working.end(),
                                              [](const GatewayOrder& o) { return o.Protective && o.Kind == OrderKind::Stop; });
                CountFilledEntries();
                targetsDue_.clear();  // no target is sized from a position that cannot be known
                if (stopDue_ && !stop)
                    return reason = fmt::format("la posición {} de una entrada con SL y TP ejecutada sin poder "
                                                "saberse la posición no tiene stop",
                                                gateway_.Position()),
                           false;
                stopDue_ = false;
                if (!stop) expectStop_.reset();
                // A stop that worked at the last check takes on the own entries' fills on its side
                // since, up to the position it closes (unless another client resized it meanwhile).
                const int position = gateway_.Position();
                for (const GatewayOrder& o : working) {
                    const auto before = stopsBefore_.find(o.Id);
                    if (stopResizedAway_ || !o.Protective || o.Kind != OrderKind::Stop || before == stopsBefore_.end() ||
                        position == 0 || (o.Side == Side::Sell) != (position > 0))
                        continue;
                    int grown = 0;
                    for (const auto& [id, filled] : entriesBefore_.at(o.Side == Side::Sell ? Side::Buy : Side::Sell))
                        grown += gateway_.Filled(id) - filled;
                    const int size = gateway_.Filled(o.Id) + o.Remaining;
                    if (grown > 0 && size < std::min(before->second + grown, std::abs(position)))
                        return reason = fmt::format("el stop de protección {} de {} queda en {} tras {} de entradas "
                                                    "propias con la posición {} sin poder saberse",
                                                    o.Id, before->second, size, grown, position),
                               false;
                }
                if (closedWhileOpen_ && gateway_.Position() != 0)
                    return reason = "cerrar todo se ejecutó y la posición no es 0", false;
                reason.clear();
                return true;
            }
            reason = Broken();
            return reason.empty();
        };
        // A resize from elsewhere is brought back within the session's own follow-up; everything
        // else is settled once the panels and the sessions have had their turn. Once all holds,
        // what was still on the wire is heard and it must hold again.
        const auto limit = std::chrono::seconds(changedElsewhere_ ? 15 : 12);
        const bool answered = gateway_.Settle();
        const bool held = answered && Until(agrees, limit) && gateway_.Settle() && Until(agrees, limit);
        if (why) *why = answered ? reason : "el enlace no contestó";
        return held;
    }

    std::string Check() {
        if (!failure_.empty()) return failure_;
        std::string why;
        const bool held = Settle(&why);
        changedElsewhere_ = false;
        {
            std::lock_guard lock(faultMutex_);
            if (!fault_.empty()) return "la sesión falló: " + fault_;
        }
        if (!held) return why + "\n" + Dump();
        if (std::string broken = StopResizesHold(); !broken.empty()) return broken + "\n" + Dump();
        if (std::string unsaid = KeptStopSaid(); !unsaid.empty()) return unsaid + "\n" + Dump();
        closedWhileOpen_ = false;
        stopDue_ = false;
        targetsDue_.clear();
        MarkStopsAndEntries();
        // The stop that went with every panel closed is told by the panel opened next.
        if (toldBy_) {
            toldBy_.reset();
            stopGone_.reset();
        }
        stopEndedLive_ = false;
        exitsFrom_.reset();
        for (auto& p : panels_)
            if (p) p->Told.clear();
        return {};
    }

    // The protective stops working (their size, filled or not) and the own entries working (their
    // fills, by side), as the check leaves them.
    void MarkStopsAndEntries() {
        stopsBefore_.clear();
        entriesBefore_ = {{Side::Buy, {}}, {Side::Sell, {}}};
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Protective && o.Kind == OrderKind::Stop)
                stopsBefore_[o.Id] = gateway_.Filled(o.Id) + o.Remaining;
            else if (o.Own && !o.Exit)
                entriesBefore_[o.Side][o.Id] = gateway_.Filled(o.Id);
    }

    // An entry that filled whole, judged at the first check after: with the position on its side,
    // the position has a stop (its bracket's, or the one it brought to the whole position), also
    // while the position cannot be known.
    void CountFilledEntries() {
        const int position = gateway_.Position();
        for (const std::size_t i : OpenPanels())
            for (auto& [id, entry] : panels_[i]->Entries) {
                if (entry.Counted || gateway_.Filled(id) != entry.Quantity) continue;
                entry.Counted = true;
                if (position == 0 || (position > 0) != (entry.EntrySide == Side::Buy)) continue;
                judged_.emplace_back(i, id);
                targetsDue_[entry.EntrySide] += entry.Quantity;
                expectStop_ = entry.EntrySide;
                stopDue_ = true;
            }
    }

    std::string Broken() {
        const int position = gateway_.Position();
        const std::vector<GatewayOrder> working = gateway_.Working();
        if (gateway_.WentFlat()) expectStop_.reset();
        CountFilledEntries();
        // Flat or turned (by an entry whose bracket is of the other side): nothing to expect of that bracket.
        if (expectStop_ && (position == 0 || (position > 0) != (*expectStop_ == Side::Buy))) expectStop_.reset();
        int stops = 0;
        int stopSize = 0;
        int looseTargets = 0;
        std::map<std::string, int> groupTargets;  // a one-cancels-all group's fills reduce its others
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
            } else if (o.Kind != OrderKind::Stop) {
                if (o.Group.empty())
                    looseTargets += o.Remaining;
                else
                    groupTargets[o.Group] = std::max(groupTargets[o.Group], o.Remaining);
            }
        }
        int targets = looseTargets;
        for (const auto& [group, most] : groupTargets) targets += most;
        if (targets > std::abs(position))
            return fmt::format("las salidas juntas cierran {} de una posición de {}", targets, position);
        if (const int due = position == 0 ? 0 : targetsDue_[position > 0 ? Side::Buy : Side::Sell];
            shapes_.TargetsFollowEachFill && due > 0) {
            // The program's limits on the closing side cover them (another platform's do not).
            int closing = 0;
            for (const GatewayOrder& o : working)
                if (o.Own && o.Kind == OrderKind::Limit && (o.Side == Side::Sell) == (position > 0)) closing += o.Remaining;
            if (closing < std::min(due, std::abs(position)))
                return fmt::format("las entradas con SL y TP ejecutadas, de {} en total, dejan objetivos de {} con la "
                                   "posición {}",
                                   due, closing, position);
        }
        if (stops > 1) return fmt::format("{} stops de protección con posición {}", stops, position);
        if (stops == 1 && stopSize != std::abs(position))
            return fmt::format("el stop de protección cubre {} de una posición de {}", stopSize, position);
        if (expectStop_ && stops == 0) return fmt::format("la posición {} de una entrada con SL y TP no tiene stop", position);
        if (closedWhileOpen_ && position != 0) return "cerrar todo se ejecutó y la posición no es 0";
        if (exitsFrom_ && position != 0 && (position > 0) != (*exitsFrom_ > 0))
            return fmt::format("los objetivos de la posición {} la dejan en {}", *exitsFrom_, position);
        if (toldBy_ && stopGone_ && position == *stopGone_) {
            Model& model = Trading(*toldBy_);
            const std::string text = core::panel::PanelTexts::StopGone(
                gateway_.Destination() == core::panel::DestinationKind::Rithmic ? "Rithmic" : "IBKR", position,
                model.SessionLabel());
            const std::vector<std::string>& told = panels_[*toldBy_]->Told;
            if (std::find(told.begin(), told.end(), text) == told.end())
                return "el panel abierto de nuevo no dice que la posición quedó sin stop: " + model.View().Message;
            if (!model.View().Position.ends_with(core::panel::PanelTexts::NoStop))
                return "la línea de la posición no dice que no tiene stop: " + model.View().Position;
        }
        if (stopEndedLive_ && position != 0) {
            bool told = false;
            for (const std::size_t i : OpenPanels())
                for (const std::string& text : panels_[i]->Told)
                    told = told || text.ends_with("queda sin stop");
            if (!told) return "ningún panel dice que la posición quedó sin el stop que el bróker canceló";
        }
        // An order that turns the position is an entry: it stays out of the exits (whose fills would
        // take it along, or it theirs) and keeps the trader's size through every fill, its own too,
        // until it fills whole or close-all cancels it.
        for (auto it = turns_.begin(); it != turns_.end();) {
            const Turn& turn = it->second;
            const auto order =
                std::find_if(working.begin(), working.end(), [&](const GatewayOrder& o) { return o.Id == it->first; });
            const int filled = gateway_.Filled(it->first);
            if (order == working.end()) {
                if (filled != turn.Quantity)
                    return fmt::format("la orden {}, que da la vuelta a la posición {}, se fue con {} de {} ejecutados",
                                       it->first, turn.From, filled, turn.Quantity);
                it = turns_.erase(it);
                continue;
            }
            if (order->Exit)
                return fmt::format("la orden {}, que da la vuelta a la posición, está entre las salidas", it->first);
            if (const int size = filled + order->Remaining; size != turn.Quantity)
                return fmt::format("la orden {}, que da la vuelta a la posición {}, pasó de {} a {} contratos", it->first,
                                   turn.From, turn.Quantity, size);
            ++it;
        }
        if (std::string touched = gateway_.ExternalTouched(); !touched.empty()) return touched;
        return {};
    }

    // Each resize of a protective stop the gateway received since the last check: never below the
    // position it covers (the least the position was on its side since the step began, and then),
    // while the position can be known. Each is written into the steps.
    std::string StopResizesHold() {
        const std::vector<StopResize> resizes = gateway_.StopResizes();
        const bool away = awayThisStep_ || reportLost_;
        for (std::size_t i = std::exchange(resizesSeen_, resizes.size()); i < resizes.size(); ++i) {
            const StopResize& r = resizes[i];
            Log(fmt::format("  la pasarela recibe: stop de protección {} de {} a {}", r.Id, r.From, r.To));
            if (!away && !r.ReportAway && r.To < r.Covers)
                return fmt::format("el stop de protección {} se ajustó a {} con una posición de {}", r.Id, r.To, r.Covers);
        }
        return {};
    }

    // A bracketed entry whose stop the position's working one (working before the entry's step)
    // stands for at another price: its panel says where the stop is.
    std::string KeptStopSaid() {
        const auto judged = std::exchange(judged_, {});
        std::set<std::string> before = std::move(stopsWorking_);
        for (const GatewayOrder& o : gateway_.Working())
            if (o.Protective && o.Kind == OrderKind::Stop) stopsWorking_.insert(o.Id);
        for (const auto& [panel, id] : judged) {
            if (!panels_[panel] || !panels_[panel]->Entries.contains(id)) continue;
            const Entry& entry = panels_[panel]->Entries.at(id);
            if (entry.StopAt == 0) continue;
            const Side exit = entry.EntrySide == Side::Buy ? Side::Sell : Side::Buy;
            for (const GatewayOrder& o : gateway_.Working()) {
                if (!o.Protective || o.Kind != OrderKind::Stop || o.Side != exit || !before.contains(o.Id) ||
                    std::lround(o.Price / Tick) == std::lround(entry.StopAt / Tick))
                    continue;
                const std::string at = core::panel::PanelTexts::Price(o.Price);
                const std::vector<std::string>& said = panels_[panel]->Said;
                const bool told = std::any_of(said.begin() + static_cast<long>(std::min(entry.SaidFrom, said.size())),
                                              said.end(), [&](const std::string& text) {
                                                  return text.find("el SL sigue en " + at) != std::string::npos ||
                                                         text.find("stop @ " + at) != std::string::npos;
                                              });
                if (!told)
                    return fmt::format("la entrada {} del panel{} pidió el SL en {} y el stop de la posición sigue en {} "
                                       "sin que el panel lo diga: {}",
                                       id, Name(panel), core::panel::PanelTexts::Price(entry.StopAt), at,
                                       said.empty() ? std::string() : said.back());
            }
        }
        return {};
    }

    std::string Dump() const {
        std::string text = fmt::format("pasarela: posición {}, órdenes:", gateway_.Position());
        for (const GatewayOrder& o : gateway_.Working())
            text += fmt::format("\n    {} {}{}{} {} {} @ {}{}", o.Id, o.Own ? "" : "ajena ",
                                o.Protective ? "stop de protección " : o.Exit ? "salida " : "",
                                o.Side == Side::Buy ? "compra" : "venta",
                                o.Kind == OrderKind::Limit ? "limitada" : o.Kind == OrderKind::Stop ? "stop" : "mercado",
                                o.Remaining, o.Price, o.Group.empty() ? "" : " grupo " + o.Group);
        for (std::size_t i = 0; i < panels_.size(); ++i) {
            if (!panels_[i]) continue;
            const Model& model = *panels_[i]->Trading;
            if (const auto session = model.Session(); session && session->Latest()) {
                const auto latest = session->Latest();
                text += fmt::format("\nsesión{}: posición {}{}, órdenes:", Name(i), latest->PositionQuantity,
                                    latest->PositionStale ? " (sin confirmar)" : "");
                for (const core::brokers::Order& o : *latest->Orders) text += "\n    " + o.Description();
            }
            text += "\npanel" + Name(i) + ": " + model.View().Position + " | " + model.View().Message;
        }
        if (std::string described = gateway_.Describe(); !described.empty()) text += "\n" + described;
        return text;
    }

    PanelScenarioGateway& gateway_;
    ScenarioSteps& steps_;
    const ScenarioShapes shapes_;
    boost::asio::io_context io_;
    std::shared_ptr<Links> links_;
    std::shared_ptr<core::chart::ChartSnapshot> quote_;
    // The run's record of the positions a stop of the program protected, shared by its panels.
    std::shared_ptr<core::panel::ProtectedPositions> protections_ = std::make_shared<core::panel::ProtectedPositions>();
    std::vector<std::unique_ptr<Panel>> panels_;  // null while closed
    std::mutex faultMutex_;
    std::string fault_;  // raised on a session's thread
    std::string failure_;
    double price_ = Center;
    bool marketOpen_ = true;
    bool reportLost_ = false;
    std::optional<Side> expectStop_;  // the side of a position a bracketed entry opened or topped up
    bool stopDue_ = false;            // such an entry filled whole since the last check
    std::map<Side, int> targetsDue_;  // the contracts of such entries, by their side
    bool changedElsewhere_ = false;
    bool stopResizedAway_ = false;      // another client resized a protective stop while the report was away
    std::map<std::string, int> stopsBefore_;  // the protective stops' sizes at the last check
    std::map<Side, std::map<std::string, int>> entriesBefore_ = {{Side::Buy, {}}, {Side::Sell, {}}};  // own entries' fills then
    bool closedWhileOpen_ = false;      // close-all closed the position: flat once it settles
    bool flatAtOpen_ = false;           // close-all's close waits for the market to open
    std::optional<int> stopGone_;       // the position whose stop the broker ended with no panel open
    std::optional<std::size_t> toldBy_;  // the panel opened on it, which must say so
    bool stopEndedLive_ = false;         // the broker ended the stop while a panel followed the position
    std::map<std::string, Turn> turns_;  // orders that turn the position while they work, by id
    std::size_t resizesSeen_ = 0;        // the gateway's stop resizes looked at
    bool awayThisStep_ = false;          // the position report was away at some time in this step
    std::set<std::string> stopsWorking_;  // protective stops working at the last check
    std::vector<std::pair<std::size_t, std::string>> judged_;  // entries judged filled since the last check
    std::optional<int> exitsFrom_;       // the position whose targets filled at once
    std::string fillNext_;               // an entry the next step fills whole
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
