/*
 * Drives a TradingPanelModel with no broker or network. PanelFixture::Make wires the model to
 * StubPanelLinks for connection states, to HeldSessionFactory for sessions and contract look-ups,
 * and to hooks that answer from the fixture's flags. A test changes that state, calls the model
 * and then pumps the context, because posted work and coroutines on io advance only there. Orders
 * for a broker account land in a paper book wrapped by BrokerStandInSession, and Latest, Orders
 * and Position read the outcome back.
 */
#pragma once
// A trading panel model on an I/O context that the test pumps, with connection states the test
// sets, a session factory whose contract look-ups the test can hold, a chart quote the test moves,
// a manual clock and a copy-group file in a temporary folder.

#include <deque>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/signals2/signal.hpp>

#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/AsyncResult.h"
#include "Core/Connections/ConnectionStore.h"
#include "Core/Copy/CopyGroupStore.h"
#include "Core/Market/Instruments.h"
#include "Core/Market/Timeframes.h"
#include "Core/Panel/IPanelSessionFactory.h"
#include "Core/Panel/PanelLinks.h"
#include "Core/Panel/TradingDestinations.h"
#include "Core/Panel/TradingPanelModel.h"
#include "Support/ManualClock.h"
#include "Support/RecordingIbGateway.h"
#include "Support/TempFolder.h"

namespace vc::test::panel {

using core::panel::IbContract;
using core::panel::IbLinkState;
using core::panel::LinkState;
using core::panel::RithmicLinkState;

// The states are plain fields and writing one notifies nobody, so a test calls RaiseChanged after
// its changes when the listeners must hear of them.
class StubPanelLinks final : public core::panel::IPanelLinks {
public:
    IbLinkState IbState;
    RithmicLinkState RithmicState;

    IbLinkState Ib() const override { return IbState; }
    RithmicLinkState Rithmic() const override { return RithmicState; }
    boost::signals2::connection Changed(std::function<void()> handler) override {
        return changed_.connect(std::move(handler));
    }
    // Handlers run inside this call, but whatever they post to the context still waits for a pump.
    void RaiseChanged() { changed_(); }

private:
    boost::signals2::signal<void()> changed_;
};

// A broker account that cannot run here: a paper book under the account's name that is not
// simulated and starts disarmed, like a broker session.
class BrokerStandInSession final : public core::brokers::ITradingSession {
public:
    BrokerStandInSession(core::market::Instrument instrument, std::int32_t maxQuantity, std::string account)
        : book_(std::make_shared<core::brokers::SimulatedTradingSession>(std::move(instrument), maxQuantity,
                                                                         std::move(account))) {
        // A constructor cannot co_await, so a private context runs the disarming to its end before
        // the constructor returns. The test's own context is not involved.
        boost::asio::io_context io;
        boost::asio::co_spawn(io, book_->SetArmedAsync(false), boost::asio::detached);
        io.run();
    }
    // Direct access to the paper book, past the refusals and held answers that this wrapper adds.
    core::brokers::SimulatedTradingSession& Book() const { return *book_; }
    // Orders whose cancellation the broker refuses; a refusal of every placement.
    std::set<std::int32_t> RefusedCancels;
    // The text becomes the exception's message. Only its presence is tested, so an empty string
    // refuses placements too.
    std::optional<std::string> RefusePlacements;
    // While set, the broker takes each order at once but its answer waits until the test sets this.
    std::optional<core::common::AsyncResult<bool>> HeldAnswers;

    bool IsSimulated() const override { return false; }
    std::string Account() const override { return book_->Account(); }
    const core::market::Instrument& TradeInstrument() const override { return book_->TradeInstrument(); }
    std::int32_t MaxQuantity() const override { return book_->MaxQuantity(); }
    bool Armed() const override { return book_->Armed(); }
    // What the broker's snapshots show beside the paper book (orders of another platform, a position
    // that cannot be known); none: the book as it is.
    std::function<void(core::brokers::TradingSnapshot&)> Shown;
    core::brokers::TradingSnapshotPtr Latest() const override {
        if (!Shown) return book_->Latest();
        // Shown edits a copy, so the book's own snapshot stays as it was. It runs again on every
        // call, and two reads give two separate objects.
        core::brokers::TradingSnapshot shown = *book_->Latest();
        Shown(shown);
        return std::make_shared<const core::brokers::TradingSnapshot>(std::move(shown));
    }
    // Handlers are connected straight to the book, so the snapshots they receive lack what Shown
    // adds; only Latest applies it.
    boost::signals2::connection SnapshotChanged(SnapshotHandler h) override { return book_->SnapshotChanged(std::move(h)); }
    boost::signals2::connection ExecutionReported(ExecutionHandler h) override {
        return book_->ExecutionReported(std::move(h));
    }
    boost::signals2::connection Faulted(FaultHandler h) override { return book_->Faulted(std::move(h)); }
    boost::asio::awaitable<void> SetArmedAsync(bool armed) override { return book_->SetArmedAsync(armed); }
    boost::asio::awaitable<core::brokers::Order> PlaceAsync(core::brokers::Side side, core::brokers::OrderKind kind,
                                                            double price, std::int32_t quantity, bool protective,
                                                            std::optional<std::string> key) override {
        // This function is not a coroutine: the refusal is thrown by the call itself, before there
        // is anything to await. It is tested ahead of HeldAnswers, so a refused order never
        // reaches the book.
        if (RefusePlacements) throw core::brokers::OrderRefusedException(*RefusePlacements);
        if (HeldAnswers) return PlaceHeld(book_, side, kind, price, quantity, protective, std::move(key), *HeldAnswers);
        return book_->PlaceAsync(side, kind, price, quantity, protective, std::move(key));
    }
    boost::asio::awaitable<void> CancelAsync(std::int32_t id) override {
        // Checked before the book is touched, so an order whose cancellation is refused stays in
        // the book as it was.
        if (RefusedCancels.contains(id))
            throw core::brokers::OrderRefusedException("La orden " + std::to_string(id) + " ya no se puede cancelar");
        return book_->CancelAsync(id);
    }
    boost::asio::awaitable<void> ModifyAsync(std::int32_t id, double price) override {
        return book_->ModifyAsync(id, price);
    }
    boost::asio::awaitable<core::brokers::BreakEvenResult> BreakEvenAsync(std::optional<double> bid,
                                                                          std::optional<double> ask,
                                                                          std::int32_t offset) override {
        return book_->BreakEvenAsync(bid, ask, offset);
    }
    boost::asio::awaitable<void> CloseAllAsync() override { return book_->CloseAllAsync(); }
    boost::asio::awaitable<void> DisposeAsync() override { return book_->DisposeAsync(); }

private:
    // Static, with its parameters by value: they live in the coroutine's frame, so a waiting
    // answer needs neither the session object nor the HeldAnswers field, which the test may reset
    // meanwhile.
    static boost::asio::awaitable<core::brokers::Order> PlaceHeld(
        std::shared_ptr<core::brokers::SimulatedTradingSession> book, core::brokers::Side side,
        core::brokers::OrderKind kind, double price, std::int32_t quantity, bool protective,
        std::optional<std::string> key, core::common::AsyncResult<bool> answer) {
        // The book takes the order before the wait. It can therefore show up in snapshots, and
        // even fill, while the caller still has no Order; the one returned later is as it was at
        // placement.
        core::brokers::Order placed = co_await book->PlaceAsync(side, kind, price, quantity, protective, std::move(key));
        (void)co_await answer.Wait();
        co_return placed;
    }

    std::shared_ptr<core::brokers::SimulatedTradingSession> book_;
};

// Sessions of the brokers that cannot run here are paper sessions under the broker account's
// name; the contract look-ups answer at once or wait until the test answers them.
class HeldSessionFactory final : public core::panel::IPanelSessionFactory {
public:
    // Read when a look-up starts. Setting it back to false does not release the look-ups already
    // waiting, which still need their answers through HeldIb.
    bool HoldIbLookups = false;
    // One entry per held look-up, in the order they were asked. The factory only appends, so
    // taking entries out is up to the test.
    std::deque<core::common::AsyncResult<IbContract>> HeldIb;
    std::vector<std::string> IbLookups;  // symbols asked for
    // Interactive Brokers and Rithmic sessions together, in order of creation. The pointers keep a
    // session alive for inspection after the panel has let it go.
    std::vector<SessionPtr> Created;
    std::vector<SessionPtr> RithmicClosed;
    int PositionRefreshes = 0;
    std::map<std::string, std::string> RithmicContracts;  // symbol -> contract
    // Compared with the contract, not the symbol: MESH7 makes the creation fail, MES does not.
    std::optional<std::string> FailRithmicCreateFor;      // account identity's contract that fails

    boost::asio::awaitable<IbContract> ResolveIbContractAsync(std::shared_ptr<core::brokers::IIbGateway>,
                                                              core::market::Instrument instrument) override {
        // Recorded before the hold is considered, so held look-ups are listed as well.
        IbLookups.push_back(instrument.Symbol);
        // The immediate answer depends only on the symbol: MES gives MESZ6.
        if (!HoldIbLookups) co_return IbContract{1000, instrument.Symbol + "Z6"};
        core::common::AsyncResult<IbContract> answer;
        // The queue gets a copy that shares its result with the local one, so answering the entry
        // resumes this coroutine. It must be queued before the wait, or the test would have
        // nothing to answer.
        HeldIb.push_back(answer);
        co_return co_await answer.Wait();
    }
    SessionPtr CreateIbSession(std::shared_ptr<core::brokers::IIbGateway>, std::string account, IbContract,
                               core::market::Instrument instrument, std::int32_t maxQuantity) override {
        // The gateway and the contract are ignored, so orders placed in this session go to its
        // paper book and not to the gateway.
        auto session = std::make_shared<BrokerStandInSession>(instrument, maxQuantity, account);
        Created.push_back(session);
        return session;
    }
    void RefreshIbPositions(const std::shared_ptr<core::brokers::IIbGateway>&) override { ++PositionRefreshes; }
    boost::asio::awaitable<std::optional<std::string>> ResolveRithmicContractAsync(
        core::market::Instrument instrument) override {
        const auto it = RithmicContracts.find(instrument.Symbol);
        // A symbol that was not registered gives std::nullopt, not an error; ConnectRithmic
        // registers MES.
        co_return it == RithmicContracts.end() ? std::nullopt : std::optional(it->second);
    }
    boost::asio::awaitable<SessionPtr> CreateRithmicSessionAsync(std::shared_ptr<void>, core::market::Instrument instrument,
                                                                 std::string contract, std::int32_t maxQuantity) override {
        // An empty optional equals no string, so by default nothing fails. Inside a coroutine the
        // exception reaches the caller when it awaits the result, not at the call.
        if (FailRithmicCreateFor == contract)
            throw core::common::TimeoutError("Rithmic no respondió al abrir " + contract);
        // The account name carries the contract, for example R-MESH7, which lets a test tell from
        // the session which contract was opened.
        auto session = std::make_shared<BrokerStandInSession>(instrument, maxQuantity, "R-" + contract);
        Created.push_back(session);
        co_return session;
    }
    boost::asio::awaitable<void> CloseRithmicSessionAsync(std::shared_ptr<void>, SessionPtr session) override {
        // The close is only recorded; the session is not disposed, so its book can still be read.
        RithmicClosed.push_back(session);
        co_return;
    }
};

class PanelFixture {
public:
    PanelFixture() { Make(); }
    // Work left on the context is dropped with it, never run after the model is gone.
    ~PanelFixture() { model.reset(); }

    // Declared first and so destroyed last: the members below, the model among them, are torn down
    // while the context still exists.
    boost::asio::io_context io;
    // The panel's executor, when it is not io's own.
    std::optional<boost::asio::any_io_executor> ui;
    std::shared_ptr<StubPanelLinks> links = std::make_shared<StubPanelLinks>();
    std::shared_ptr<HeldSessionFactory> factory = std::make_shared<HeldSessionFactory>();
    std::shared_ptr<core::panel::IPanelSessionFactory> otherFactory;  // used instead of factory when set
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Null until SetQuote is called. The model's quote hook reads this field at each call, so
    // replacing the pointer is enough to move the quote.
    std::shared_ptr<core::chart::ChartSnapshot> quote;
    TempFolder folder;
    std::unique_ptr<core::connections::ConnectionStore> connections;
    std::unique_ptr<core::copy::CopyGroupStore> groups;
    core::panel::TradingDestinations destinations;
    std::vector<core::panel::ConfirmRequest> asked;
    // The reply to both the confirmations and the order risk question; set it before the action
    // that asks.
    bool answer = true;
    bool riskAccepted = false;
    // The positions the program protected, shared by the panels the test makes; none when null.
    std::shared_ptr<core::panel::ProtectedPositions> protections;
    std::unique_ptr<core::panel::TradingPanelModel> model;
    std::vector<std::string> rejections;
    std::vector<core::brokers::ExecutionReport> executions;

    // Builds the stores and the model anew over the same folder, so a second call acts like a
    // restart that finds the saved files. The fields ui, otherFactory and protections are read
    // here, and the constructor has already made one model: set them, then call Make again.
    // Recorded questions, rejections and executions are kept.
    void Make() {
        connections = std::make_unique<core::connections::ConnectionStore>(folder.Path() / "connections.json");
        groups = std::make_unique<core::copy::CopyGroupStore>(folder.Path() / "copy_groups.json", 5);
        destinations.Connections = connections.get();
        destinations.Groups = groups.get();
        core::panel::TradingPanelModel::Services services;
        services.Ui = ui ? *ui : boost::asio::any_io_executor(io.get_executor());
        services.Links = links;
        services.Factory = otherFactory ? otherFactory : factory;
        services.Quotes = [this] { return std::shared_ptr<const core::chart::ChartSnapshot>(quote); };
        services.Destinations = &destinations;
        services.Hooks.HasWindow = [] { return true; };
        services.Hooks.Confirm = [this](core::panel::ConfirmRequest request, std::function<void(bool)> done) {
            // The request is recorded first and answered within the same call, so no question is
            // left open for the test to resolve.
            asked.push_back(request);
            done(answer);
        };
        // A refusal is not remembered: with answer false the flag stays false, and a later call
        // with answer true accepts. Once accepted, setting answer to false changes nothing.
        services.Hooks.EnsureOrderRisk = [this](std::string, std::function<void(bool)> done) {
            // Accepted once, never asked again.
            riskAccepted = riskAccepted || answer;
            done(riskAccepted);
        };
        services.Hooks.OrderRiskAccepted = [this] { return riskAccepted; };
        services.Clock = clock;
        services.Protections = protections;
        // The old model goes before the new one is built. Assignment alone would construct the new
        // one first, and for a while two models would share the links and destinations.
        model.reset();
        model = std::make_unique<core::panel::TradingPanelModel>(std::move(services));
        model->ChartOrderRejected.connect([this](const std::string& text) { rejections.push_back(text); });
        model->ExecutionReported.connect(
            [this](const core::brokers::ExecutionReport& report) { executions.push_back(report); });
    }

    // Chooses the destination of that label; false when the panel offers none.
    bool Choose(const std::string& label) {
        const auto& choices = model->Choices();
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (choices[i].Label == label) {
                // The first match wins if two labels are equal. Nothing is pumped here, so the
                // caller pumps when the choice starts asynchronous work.
                model->ChooseDestination(static_cast<int>(i));
                return true;
            }
        return false;
    }

    // Runs everything that is ready on the context.
    void Pump() {
        for (int i = 0; i < 100; ++i) {
            // A context that has run out of work is stopped, and poll would then return 0 without
            // running anything. Rounds repeat until one runs no handler, up to 100; poll does not
            // block, so a held answer simply stays held.
            io.restart();
            if (io.poll() == 0) break;
        }
    }

    void SetQuote(std::optional<double> bid, std::optional<double> ask, std::optional<double> last = std::nullopt) {
        // The snapshot is for MES on M5 whatever instrument the panel trades; a new one is built
        // each time, so those already handed out do not change.
        auto snapshot = std::make_shared<core::chart::ChartSnapshot>(core::chart::ChartSnapshot::EmptyFor(
            core::market::Instruments::Get("MES"), *core::market::Timeframes::Find("M5")));
        snapshot->Bid = bid;
        snapshot->Ask = ask;
        // Without a last price the bid is used: SetQuote(5000, 5000.25) gives a last price of
        // 5000. With neither, it stays empty.
        snapshot->LastPrice = last ? last : bid;
        quote = snapshot;
    }

    // The panel on the simulated account of the symbol, quotes fed in.
    void OpenSimulated(const std::string& symbol = "MES") {
        model->SetInstrument(core::market::Instruments::Get(symbol));
        model->Rebind();
        Pump();
    }

    // The quote into the simulated session (the 250 ms timer), then what it raised.
    void Feed(std::optional<double> bid, std::optional<double> ask) {
        // The quote is set first because the model fetches it through the quote hook.
        SetQuote(bid, ask);
        model->FeedSimulatedQuote();
        Pump();
    }

    void ConnectIb(std::string account = "DU123", std::int32_t port = 4002) {
        links->IbState.State = LinkState::Connected;
        // A gateway already present is kept, so connecting again goes on with the same recorder.
        // No change is raised here; the test calls RaiseChanged when the panel must notice.
        if (!links->IbState.Gateway) links->IbState.Gateway = std::make_shared<RecordingIbGateway>();
        links->IbState.Host = "127.0.0.1";
        links->IbState.Port = port;
        links->IbState.Account = std::move(account);
        // 4001 and 7496 are the usual live ports of IB Gateway and TWS. The default 4002 therefore
        // gives a paper link.
        links->IbState.IsLivePort = port == 4001 || port == 7496;
    }

    // "Casa" is the Interactive Brokers connection at 127.0.0.1:4002, "Prop" a Rithmic one; the
    // group "G" copies Casa into Prop twice.
    void SaveGroup() {
        core::connections::Connection casa;
        casa.Name = "Casa";
        casa.Kind = core::connections::ConnectionKind::Ibkr;
        casa.Host = "127.0.0.1";
        // Same host and port as ConnectIb uses by default; change them together, or the saved
        // connection and the link stop describing one endpoint.
        casa.Port = 4002;
        connections->Add(casa);
        core::connections::Connection prop;
        prop.Name = "Prop";
        prop.Kind = core::connections::ConnectionKind::Rithmic;
        prop.RithmicUrl = "wss://rithmic.example:443";
        prop.RithmicSystem = "Test";
        prop.RithmicUser = "u";
        prop.Password = "p";
        connections->Add(prop);
        core::copy::CopyGroup group;
        group.Name = "G";
        // The group refers to its connections by name, so these strings must equal the names added
        // above.
        group.Master = "Casa";
        group.Slaves = std::make_shared<const std::vector<core::copy::CopyLink>>(
            std::vector<core::copy::CopyLink>{{"Prop", 2}});
        groups->Save({group});
        destinations.GroupsChanged();
        Pump();
    }
    void ConnectRithmic(std::string name = "Prop") {
        links->RithmicState.Present = true;
        links->RithmicState.State = LinkState::Connected;
        // The factory takes the account as a std::shared_ptr<void> and ignores it, so an int
        // serves as a non-null handle.
        links->RithmicState.Account = std::make_shared<int>(7);
        links->RithmicState.HasDataHub = true;
        links->RithmicState.IsPaper = true;
        links->RithmicState.ConnectionName = std::move(name);
        // Registered in factory, not in otherFactory. MES then resolves to MESH7, and its
        // session's account is R-MESH7.
        factory->RithmicContracts["MES"] = "MESH7";
    }

    // Null while the model has no session.
    const core::brokers::TradingSnapshotPtr Latest() const {
        return model->Session() ? model->Session()->Latest() : nullptr;
    }
    std::vector<core::brokers::Order> Orders() const {
        // The local pointer keeps the snapshot alive while its orders are copied; with Shown set,
        // nobody else holds that snapshot.
        const auto latest = Latest();
        return latest ? *latest->Orders : std::vector<core::brokers::Order>{};
    }
    std::int32_t Position() const {
        const auto latest = Latest();
        // 0 means flat or no session; a test that must tell them apart checks Latest.
        return latest ? latest->PositionQuantity : 0;
    }
};

}  // namespace vc::test::panel
