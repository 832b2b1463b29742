#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Brokers/Sim/SimulatedTradingSession.h"
#include "Core/Common/Errors.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Support/Eventually.h"
#include "Support/RunAwaitable.h"

using namespace vc::core::brokers;
using vc::core::copy::CopyGroup;
using vc::core::copy::CopyLink;
using vc::core::copy::GroupTradingSession;
using vc::test::RunAwaitable;

namespace {

vc::core::market::Instrument Micro() {
    vc::core::market::Instrument instrument;
    instrument.Symbol = "MES";
    instrument.TickSize = 0.25;
    instrument.PointValue = 5;
    return instrument;
}

// A broker account that cannot run here: a simulated book whose broker refuses placements while
// told to, and reports faults of its background work on demand. Executions raised before anyone
// listened go to the first listener, as the broker sessions do.
class RefusingSession final : public ITradingSession {
public:
    explicit RefusingSession(std::int32_t maxQuantity = 50) : book_(Micro(), maxQuantity, "U9") {}

    std::optional<std::string> RefusePlacements;
    std::optional<std::string> RefuseArming;
    std::optional<std::string> RefuseBreakEven;
    std::vector<ExecutionReport> Unheard;
    void Fault(const std::string& what) { faulted_(std::make_exception_ptr(std::runtime_error(what))); }
    // The broker refuses an order it had taken: it leaves the book and the refusal is told.
    void Reject(std::int32_t orderId, const std::string& text) {
        RunAwaitable(book_.CancelAsync(orderId));
        rejected_(text);
    }
    SimulatedTradingSession& Book() { return book_; }

    bool IsSimulated() const override { return false; }
    std::string Account() const override { return book_.Account(); }
    const vc::core::market::Instrument& TradeInstrument() const override { return book_.TradeInstrument(); }
    std::int32_t MaxQuantity() const override { return book_.MaxQuantity(); }
    bool Armed() const override { return book_.Armed(); }
    TradingSnapshotPtr Latest() const override { return book_.Latest(); }
    boost::signals2::connection SnapshotChanged(SnapshotHandler h) override { return book_.SnapshotChanged(std::move(h)); }
    boost::signals2::connection ExecutionReported(ExecutionHandler h) override {
        for (const ExecutionReport& report : std::exchange(Unheard, {})) h(report);
        return book_.ExecutionReported(std::move(h));
    }
    boost::signals2::connection Faulted(FaultHandler h) override { return faulted_.connect(std::move(h)); }
    boost::signals2::connection OrderRejected(RejectionHandler h) override { return rejected_.connect(std::move(h)); }
    boost::asio::awaitable<void> SetArmedAsync(bool armed) override {
        if (RefuseArming) throw std::runtime_error(*RefuseArming);
        return book_.SetArmedAsync(armed);
    }
    boost::asio::awaitable<Order> PlaceAsync(Side side, OrderKind kind, double price, std::int32_t quantity,
                                             bool protective, std::optional<std::string> key) override {
        if (RefusePlacements) throw std::runtime_error(*RefusePlacements);
        co_return co_await book_.PlaceAsync(side, kind, price, quantity, protective, std::move(key));
    }
    boost::asio::awaitable<void> CancelAsync(std::int32_t id) override { return book_.CancelAsync(id); }
    boost::asio::awaitable<void> ModifyAsync(std::int32_t id, double price) override {
        return book_.ModifyAsync(id, price);
    }
    boost::asio::awaitable<BreakEvenResult> BreakEvenAsync(std::optional<double> bid, std::optional<double> ask,
                                                           std::int32_t offset) override {
        if (RefuseBreakEven) throw std::runtime_error(*RefuseBreakEven);
        return book_.BreakEvenAsync(bid, ask, offset);
    }
    boost::asio::awaitable<void> CloseAllAsync() override { return book_.CloseAllAsync(); }
    boost::asio::awaitable<void> DisposeAsync() override { return book_.DisposeAsync(); }

private:
    SimulatedTradingSession book_;
    boost::signals2::signal<void(const std::exception_ptr&)> faulted_;
    boost::signals2::signal<void(const std::string&)> rejected_;
};

CopyGroup Group(std::vector<CopyLink> slaves) {
    return {"Fondo", "M", std::make_shared<const std::vector<CopyLink>>(std::move(slaves))};
}

template <class T>
std::string RefusalOf(boost::asio::awaitable<T> operation, std::optional<Order>* placed = nullptr) {
    try {
        RunAwaitable(std::move(operation));
    } catch (const OrderRefusedException& e) {
        if (placed) *placed = e.PlacedOrder();
        return e.what();
    }
    return "";
}

std::size_t Working(const ITradingSession& session) { return session.Latest() ? session.Latest()->Orders->size() : 0; }

TEST(GroupTradingSessionTest, ConstructionAndWhatItReports) {
    auto master = std::make_shared<SimulatedTradingSession>(Micro(), 5);
    auto slave = std::make_shared<RefusingSession>(50);
    EXPECT_THROW(
        {
            try {
                GroupTradingSession group(Group({{"S", 2}}), {{"M", master}});
            } catch (const vc::core::common::ArgumentOutOfRangeError& e) {
                EXPECT_STREQ(e.what(), "Falta la sesión de la cuenta S del grupo Fondo");
                throw;
            }
        },
        vc::core::common::ArgumentOutOfRangeError);

    GroupTradingSession group(Group({{"S", 2}}), {{"M", master}, {"S", slave}});
    EXPECT_EQ(group.Account(), "grupo Fondo");
    EXPECT_EQ(group.MaxQuantity(), 5);
    EXPECT_FALSE(group.IsSimulated());  // a broker session among the members
    EXPECT_EQ(&group.TradeInstrument(), &master->TradeInstrument());
    EXPECT_TRUE(group.Armed());
    RunAwaitable(slave->SetArmedAsync(false));
    EXPECT_FALSE(group.Armed());
    EXPECT_EQ(RefusalOf(group.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 1)),
              "Grupo Fondo: S no está lista; no se envía nada");
    RunAwaitable(group.SetArmedAsync(true));
    EXPECT_TRUE(slave->Armed());
    EXPECT_THROW(group.SessionOf("X"), vc::core::common::KeyNotFoundError);

    // 3 × 2 on the slave is above the group's maximum of 5: nobody receives anything.
    EXPECT_EQ(RefusalOf(group.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 3)),
              "Grupo Fondo: 3 × 2 contratos en S supera el máximo de 5 por orden; no se envía nada");
    EXPECT_EQ(master->Latest(), nullptr);
    EXPECT_EQ(slave->Latest(), nullptr);
}

// A fill the master's session holds from before the group was put together goes to whoever
// listens to the group first; the slave's fills are not the group's.
TEST(GroupTradingSessionTest, TheMastersFillsFromBeforeAnyoneListenedGoToTheGroupsFirstListener) {
    auto master = std::make_shared<RefusingSession>();
    master->Unheard.push_back({Side::Buy, 1, 5000.25, {}, "M-1", std::nullopt});
    auto slave = std::make_shared<RefusingSession>();
    slave->Unheard.push_back({Side::Buy, 2, 5000.25, {}, "S-1", std::nullopt});
    GroupTradingSession group(Group({{"S", 2}}), {{"M", master}, {"S", slave}});
    std::vector<std::string> heard;
    group.ExecutionReported([&](const ExecutionReport& r) { heard.push_back(r.ExecId); });
    EXPECT_EQ(heard, std::vector<std::string>{"M-1"});
}

TEST(GroupTradingSessionTest, MasterFailuresSurfaceUnchangedAndSlaveFailuresAreCollected) {
    auto master = std::make_shared<RefusingSession>();
    auto slave = std::make_shared<SimulatedTradingSession>(Micro());
    auto other = std::make_shared<RefusingSession>();
    GroupTradingSession group(Group({{"S", 1}, {"T", 2}}), {{"M", master}, {"S", slave}, {"T", other}});

    master->RefusePlacements = "Orden rechazada por el bróker";
    EXPECT_THROW(
        {
            try {
                RunAwaitable(group.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 1));
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Orden rechazada por el bróker");
                EXPECT_EQ(dynamic_cast<const OrderRefusedException*>(&e), nullptr);
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(slave->Latest(), nullptr);

    master->RefusePlacements.reset();
    other->RefusePlacements = "sin conexión";
    std::optional<Order> placed;
    EXPECT_EQ(RefusalOf(group.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 2, false, "ob"), &placed),
              "Grupo Fondo: no se pudo enviar a todas las cuentas (T: sin conexión)");
    ASSERT_TRUE(placed);  // the master's live order, to protect or cancel
    EXPECT_EQ(placed->OrderId, 1);
    EXPECT_EQ(placed->Quantity, 2);
    EXPECT_EQ(placed->StrategyKey, "ob");
    EXPECT_EQ(Working(*master), 1u);
    EXPECT_EQ(Working(*slave), 1u);
    EXPECT_EQ(Working(*other), 0u);

    // Faults of any member are the group's; executions only the master's.
    std::vector<std::string> faults;
    std::vector<std::string> executions;
    boost::signals2::scoped_connection f = group.Faulted([&](const std::exception_ptr& e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            faults.push_back(x.what());
        }
    });
    boost::signals2::scoped_connection x =
        group.ExecutionReported([&](const ExecutionReport& r) { executions.push_back(r.ExecId); });
    other->Fault("sondeo fallido");
    slave->OnQuote(99.75, 100);
    EXPECT_EQ(faults, std::vector<std::string>{"sondeo fallido"});
    EXPECT_TRUE(executions.empty());
    master->Book().OnQuote(99.75, 100);
    EXPECT_EQ(executions, std::vector<std::string>{"SIM-1"});
    // Break-even: the account that holds nothing is named beside the others' outcomes.
    EXPECT_EQ(RefusalOf(group.BreakEvenAsync(101, 101.25)),
              "Grupo Fondo: el break even no quedó igual en todas las cuentas (M: Break even aplicado; S: Break even "
              "aplicado; T: No hay posición abierta)");
    EXPECT_EQ(RunAwaitable(other->BreakEvenAsync(101, 101.25, 0)), BreakEvenResult::NoPosition);
}

// Arming and break-even go on past a failing account: the others are switched and protected, and
// the refusal names the one that failed.
TEST(GroupTradingSessionTest, ArmingAndBreakEvenReachEveryAccount) {
    auto master = std::make_shared<SimulatedTradingSession>(Micro());
    auto slave = std::make_shared<RefusingSession>();
    auto third = std::make_shared<SimulatedTradingSession>(Micro(), 50, "T");
    GroupTradingSession group(Group({{"S", 1}, {"T", 1}}), {{"M", master}, {"S", slave}, {"T", third}});
    RunAwaitable(group.PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));
    master->OnQuote(99.75, 100);
    slave->Book().OnQuote(99.75, 100);
    third->OnQuote(99.75, 100);

    slave->RefuseArming = "sin conexión";
    EXPECT_EQ(RefusalOf(group.SetArmedAsync(false)),
              "Grupo Fondo: no se pudo desactivar el envío en todas las cuentas (S: sin conexión)");
    EXPECT_FALSE(master->Armed());
    EXPECT_FALSE(third->Armed());
    slave->RefuseArming.reset();
    RunAwaitable(group.SetArmedAsync(true));

    slave->RefuseBreakEven = "sin respuesta";
    EXPECT_EQ(RefusalOf(group.BreakEvenAsync(101, 101.25)),
              "Grupo Fondo: el break even no quedó igual en todas las cuentas (M: Break even aplicado; S: sin "
              "respuesta; T: Break even aplicado)");
    EXPECT_EQ(Working(*third), 1u) << "the account after the failing one has its stop";
    // Every account protected, whether now or before: the master's result.
    slave->RefuseBreakEven.reset();
    EXPECT_EQ(RunAwaitable(group.BreakEvenAsync(101, 101.25)), BreakEvenResult::AlreadyProtected);
    EXPECT_EQ(Working(*slave), 1u);
}

TEST(GroupTradingSessionTest, TwoSimulatedAccountsTradedAsOne) {
    auto master = std::make_shared<SimulatedTradingSession>(Micro());
    auto slave = std::make_shared<SimulatedTradingSession>(Micro(), 50, "S");
    GroupTradingSession group(Group({{"S", 2}}), {{"M", master}, {"S", slave}});
    EXPECT_TRUE(group.IsSimulated());
    EXPECT_EQ(group.MaxQuantity(), 50);
    std::vector<TradingSnapshotPtr> snapshots;
    boost::signals2::scoped_connection s =
        group.SnapshotChanged([&](const TradingSnapshotPtr& p) { snapshots.push_back(p); });

    // Place: 2 on the master, 4 on the slave.
    const Order entry = RunAwaitable(group.PlaceAsync(Side::Buy, OrderKind::Limit, 100, 2));
    EXPECT_EQ(entry, Order(1, Side::Buy, OrderKind::Limit, 100, 2));
    EXPECT_EQ(*slave->Latest()->Orders, std::vector<Order>{Order(1, Side::Buy, OrderKind::Limit, 100, 4)});
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0], master->Latest());
    EXPECT_EQ(group.Latest(), master->Latest());
    const Order stop = RunAwaitable(group.PlaceAsync(Side::Sell, OrderKind::Stop, 95, 1));

    // Modify with the twin missing on the slave: the master moves, the refusal names the slave.
    RunAwaitable(slave->CancelAsync(2));
    EXPECT_EQ(RefusalOf(group.ModifyAsync(stop.OrderId, 96)),
              "Grupo Fondo: el cambio no llegó a todas las cuentas (S no tiene esa orden; el cambio solo se hizo en "
              "la maestra)");
    EXPECT_EQ((*master->Latest()->Orders)[1].Price, 96);
    // With the twin there, both move; the twin is found by side, kind and price, not by id.
    RunAwaitable(group.ModifyAsync(entry.OrderId, 99.5));
    EXPECT_EQ((*master->Latest()->Orders)[0].Price, 99.5);
    EXPECT_EQ((*slave->Latest()->Orders)[0].Price, 99.5);
    // An id the master does not have: only the master is asked, nothing more is said.
    RunAwaitable(group.CancelAsync(77));

    // Fills: 2 and 4 contracts, in step.
    master->OnQuote(99.25, 99.5);
    slave->OnQuote(99.25, 99.5);
    EXPECT_TRUE(group.OutOfSyncAccounts().empty());
    slave->SetLastQuote(99.25, 99.5);
    RunAwaitable(slave->CloseAllAsync());
    EXPECT_EQ(group.OutOfSyncAccounts(), std::vector<std::string>{"S tiene 0 y debería tener 4"});

    // Close-all on every account: the master fails without a quote, the slave closes; one refusal.
    EXPECT_EQ(RefusalOf(group.CloseAllAsync()),
              "Grupo Fondo: no se pudo cerrar todo en todas las cuentas (M: Sin cotización: no se puede cerrar la "
              "posición)");
    master->SetLastQuote(99.25, 99.5);
    RunAwaitable(group.CloseAllAsync());
    EXPECT_EQ(master->Latest()->PositionQuantity, 0);
    EXPECT_TRUE(master->Latest()->Orders->empty());
    EXPECT_TRUE(group.OutOfSyncAccounts().empty());

    // A short master of 1 and a slave of multiplier 3 holding -3 agree.
    auto third = std::make_shared<SimulatedTradingSession>(Micro());
    GroupTradingSession triple(Group({{"T", 3}}), {{"M", master}, {"T", third}});
    RunAwaitable(triple.PlaceAsync(Side::Sell, OrderKind::Market, 0, 1));
    master->OnQuote(99, 99.25);
    EXPECT_EQ(triple.OutOfSyncAccounts(), std::vector<std::string>{"T tiene 0 y debería tener -3"});
    third->OnQuote(99, 99.25);
    EXPECT_TRUE(triple.OutOfSyncAccounts().empty());
}

// Every member's refusal is told with its account; the divergence line follows every member's
// snapshot and names the member that did not do what the group asked, the master too.
TEST(GroupTradingSessionTest, MembersRefusalsAreToldAndTheMemberThatDiffersIsNamed) {
    auto master = std::make_shared<RefusingSession>();
    auto slave = std::make_shared<RefusingSession>();
    GroupTradingSession group(Group({{"S", 2}}), {{"M", master}, {"S", slave}});
    std::vector<std::string> told;
    boost::signals2::scoped_connection r = group.OrderRejected([&](const std::string& t) { told.push_back(t); });
    int memberSnapshots = 0;
    boost::signals2::scoped_connection m = group.MembersChanged([&] { ++memberSnapshots; });

    // The master's market sell is refused after it was taken; the slave's fills.
    const Order entry = RunAwaitable(group.PlaceAsync(Side::Sell, OrderKind::Market, 0, 2));
    master->Reject(entry.OrderId, "Rithmic rechazó la orden en MESZ6: mercado cerrado");
    const int before = memberSnapshots;
    slave->Book().OnQuote(5000, 5000.25);
    EXPECT_GT(memberSnapshots, before);
    EXPECT_EQ(told, std::vector<std::string>{"M: Rithmic rechazó la orden en MESZ6: mercado cerrado"});
    EXPECT_EQ(group.OutOfSyncAccounts(), std::vector<std::string>{"M tiene 0 y debería tener -2"});
    // The same words for the slave's refusal of its close: told again, for that account.
    slave->RefusePlacements.reset();
    slave->Reject(0, "Rithmic rechazó la orden en MESZ6: mercado cerrado");
    EXPECT_EQ(told.back(), "S: Rithmic rechazó la orden en MESZ6: mercado cerrado");
    EXPECT_EQ(told.size(), 2u);

    // Back in step once a position moved: what was refused before no longer counts.
    slave->Book().SetLastQuote(5000, 5000.25);
    RunAwaitable(slave->CloseAllAsync());
    EXPECT_TRUE(group.OutOfSyncAccounts().empty());
    // A slave that fails its entry is the one named, measured against the master.
    slave->RefusePlacements = "sin conexión";
    EXPECT_NE(RefusalOf(group.PlaceAsync(Side::Buy, OrderKind::Market, 0, 1)), "");
    master->Book().OnQuote(5000, 5000.25);
    EXPECT_EQ(group.OutOfSyncAccounts(), std::vector<std::string>{"S tiene 0 y debería tener 2"});

    // Both refused since they were last in step: the refusals tell nothing apart, the master is
    // the measure again.
    slave->RefusePlacements.reset();
    const Order more = RunAwaitable(group.PlaceAsync(Side::Buy, OrderKind::Limit, 4990, 1));
    master->Reject(more.OrderId, "rechazada");
    EXPECT_EQ(group.OutOfSyncAccounts(), std::vector<std::string>{"S tiene 0 y debería tener 2"});
}

// Each member's exit leg is sized from its own position: a member that holds nothing there, or
// holds the other side, gets none; a protective stop already working there is brought to the
// member's whole position instead of a second one being placed.
TEST(GroupTradingSessionTest, ExitsAreSizedFromEachMembersOwnPosition) {
    struct Case {
        const char* what;
        int slaveLong;     // contracts the slave bought (negative: sold)
        int slaveCovered;  // of a sell stop already working on the slave
        int slavePlaced;   // the stop the group's exit adds there
        int slaveStops;    // contracts the slave's protective sell stops hold then
    };
    const Case cases[] = {{"la esclava no tiene nada", 0, 0, 0, 0},
                          {"la esclava tiene su parte", 2, 0, 2, 2},
                          {"la esclava tiene más", 3, 0, 3, 3},
                          {"parte cubierta", 2, 1, 0, 2},
                          {"la esclava está corta", -2, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto master = std::make_shared<SimulatedTradingSession>(Micro());
        auto slave = std::make_shared<SimulatedTradingSession>(Micro(), 50, "S");
        GroupTradingSession group(Group({{"S", 2}}), {{"M", master}, {"S", slave}});
        RunAwaitable(master->PlaceAsync(Side::Buy, OrderKind::Market, 0, 1));
        master->OnQuote(5000, 5000.25);
        if (c.slaveLong != 0) {
            RunAwaitable(slave->PlaceAsync(c.slaveLong > 0 ? Side::Buy : Side::Sell, OrderKind::Market, 0,
                                           std::abs(c.slaveLong)));
            slave->OnQuote(5000, 5000.25);
        }
        if (c.slaveCovered > 0) RunAwaitable(slave->PlaceAsync(Side::Sell, OrderKind::Stop, 4990, c.slaveCovered, true));
        const std::optional<Order> placed = RunAwaitable(group.PlaceExitAsync(Side::Sell, OrderKind::Stop, 4995, true));
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->Quantity, 1);
        EXPECT_TRUE(placed->IsProtective);
        int added = 0;
        int stops = 0;
        if (slave->Latest())
            for (const Order& o : *slave->Latest()->Orders) {
                if (o.Price == 4995) added += o.Quantity;
                if (o.IsProtective && o.Side == Side::Sell) stops += o.Quantity;
            }
        EXPECT_EQ(added, c.slavePlaced);
        EXPECT_EQ(stops, c.slaveStops);
    }
}

// A member whose entry fills after the master's exits went out gets the legs then, sized from its
// position, once; a member that had its share keeps what it has (a leg taken off by hand is not put
// back); with every member flat there is nothing left to follow.
TEST(GroupTradingSessionTest, AMemberThatFillsLateGetsTheLegsOnce) {
    auto master = std::make_shared<SimulatedTradingSession>(Micro());
    auto late = std::make_shared<SimulatedTradingSession>(Micro(), 50, "L");
    auto early = std::make_shared<SimulatedTradingSession>(Micro(), 50, "E");
    GroupTradingSession group(Group({{"L", 2}, {"E", 1}}), {{"M", master}, {"L", late}, {"E", early}});
    RunAwaitable(group.PlaceAsync(Side::Sell, OrderKind::Limit, 5000, 1));
    master->OnQuote(5000, 5000.25);
    early->OnQuote(5000, 5000.25);
    RunAwaitable(group.PlaceExitAsync(Side::Buy, OrderKind::Stop, 5010, true));
    RunAwaitable(group.PlaceExitAsync(Side::Buy, OrderKind::Limit, 4990, false));
    ASSERT_EQ(Working(*late), 1u) << "its entry only";
    EXPECT_TRUE(group.FollowsExits());
    const auto removed = (*early->Latest()->Orders)[1];
    RunAwaitable(early->CancelAsync(removed.OrderId));  // the target taken off by hand

    RunAwaitable(group.FollowExitsAsync());  // still flat: nothing yet
    EXPECT_EQ(Working(*late), 1u);
    late->OnQuote(5000, 5000.25);
    ASSERT_EQ(late->Latest()->PositionQuantity, -2);
    RunAwaitable(group.FollowExitsAsync());
    RunAwaitable(group.FollowExitsAsync());
    ASSERT_EQ(Working(*late), 2u);
    for (const Order& o : *late->Latest()->Orders) {
        EXPECT_EQ(o.Side, Side::Buy);
        EXPECT_EQ(o.Quantity, 2);
        EXPECT_EQ(o.IsProtective, o.Kind == OrderKind::Stop);
    }
    EXPECT_EQ(Working(*early), 1u);
    EXPECT_FALSE(group.FollowsExits());

    for (auto* member : {master.get(), late.get(), early.get()}) member->SetLastQuote(5000, 5000.25);
    RunAwaitable(group.CloseAllAsync());
    RunAwaitable(group.FollowExitsAsync());
    EXPECT_FALSE(group.FollowsExits());
}

// A member's event is on its way on the member's thread when the group goes: the group outlives
// the handler (its destructor waits for it), and no handler of the group runs after it went.
TEST(GroupTradingSessionTest, AMembersEventOnItsWayWhenTheGroupGoesFindsItWhole) {
    auto master = std::make_shared<SimulatedTradingSession>(Micro(), 5);
    auto slave = std::make_shared<RefusingSession>(50);
    auto group = std::make_unique<GroupTradingSession>(
        Group({{"S", 2}}), std::map<std::string, GroupTradingSession::SessionPtr>{{"M", master}, {"S", slave}});
    std::atomic<bool> entered = false, release = false, gone = false, goneDuringHandler = false;
    boost::signals2::connection heard = group->Faulted([&](const std::exception_ptr&) {
        entered = true;
        while (!release) std::this_thread::yield();
        goneDuringHandler = gone.load();
    });
    std::thread member([&] { slave->Fault("sondeo fallido"); });
    ASSERT_TRUE(vc::test::Eventually([&] { return entered.load(); }));
    std::thread closing([&] {
        group.reset();
        gone = true;
    });
    EXPECT_FALSE(vc::test::Eventually([&] { return gone.load(); }, std::chrono::milliseconds(300)));
    release = true;
    member.join();
    closing.join();
    EXPECT_FALSE(goneDuringHandler);
    slave->Fault("después");  // nobody of the group listens any more
    EXPECT_TRUE(gone);
}

}  // namespace
