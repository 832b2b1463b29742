// The trading panel's seeded scenario (PanelExitScenario) on a Rithmic account of the loopback
// gateway: the panel opens its session through the account as the program does, and the gateway
// fills, resizes and reports as the seed says; the PnL plant may go away for some steps while the
// order plant goes on, lag while close-all runs, and start its day's fill counts again at 0 while
// the market is closed; the market may open as close-all is pressed (the waiting market orders
// fill when their cancels arrive), and a press again finds the first's close before the order
// plant's book lists it; a gateway may leave the fill counts out; and the order plant may go as a
// panel opens, a fill's notice coming after the new session's first book or between its position
// read and that book. A session may not know
// the position only while the PnL plant is away and a fill there cannot be matched. CI runs a few seeds;
// VC_SCENARIO_SEEDS=N runs N, VC_SCENARIO_SEED=S replays one.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Rithmic/RithmicFields.h"
#include "Rithmic/RithmicOrderTags.h"
#include "Rithmic/RithmicTradingAccount.h"
#include "Rithmic/RithmicTradingSession.h"
#include "Rithmic/Rti/request_modify_order.pb.h"
#include "Rithmic/Rti/request_new_order.pb.h"
#include "Support/Eventually.h"
#include "Support/FakeRithmic/LoopbackRithmic.h"
#include "Support/PanelExitScenario.h"
#include "Support/RunOnPool.h"

namespace rithmic_panel_scenario_test {

using vc::core::brokers::OrderKind;
using vc::core::brokers::Side;
using vc::rithmic::RithmicFields;
using vc::rithmic::RithmicOrderTags;
using vc::rithmic::RithmicTradingAccount;
using vc::rithmic::RithmicTradingSession;
using vc::test::Eventually;
using vc::test::FakeRithmicGateway;
using vc::test::GatewayOrder;
using vc::test::LoopbackRithmic;
using vc::test::RunOnPool;
using vc::test::ScenarioSteps;
using Notice = rti::RithmicOrderNotification;

namespace {

constexpr int OrderPlant = 2;
constexpr int PnlPlant = 4;
constexpr int ShowOrders = 320;  // the order plant's book read
constexpr int PositionRead = 402;  // the PnL plant's position snapshot
// Where a fill's notice held while a panel opens is released.
enum LateNotice : int { None, AtRead, AtBook };
constexpr const char* ExternalBasket = "X1";

// The program's sessions: the account's, as the program's connection makes them.
class AccountSessions final : public vc::core::panel::IPanelSessionFactory {
public:
    boost::asio::awaitable<vc::core::panel::IbContract> ResolveIbContractAsync(
        std::shared_ptr<vc::core::brokers::IIbGateway>, vc::core::market::Instrument) override {
        co_return vc::core::panel::IbContract{};
    }
    SessionPtr CreateIbSession(std::shared_ptr<vc::core::brokers::IIbGateway>, std::string,
                               vc::core::panel::IbContract, vc::core::market::Instrument, std::int32_t) override {
        return nullptr;
    }
    void RefreshIbPositions(const std::shared_ptr<vc::core::brokers::IIbGateway>&) override {}
    boost::asio::awaitable<std::optional<std::string>> ResolveRithmicContractAsync(vc::core::market::Instrument) override {
        co_return std::string(FakeRithmicGateway::Symbol);
    }
    boost::asio::awaitable<SessionPtr> CreateRithmicSessionAsync(std::shared_ptr<void> account,
                                                                 vc::core::market::Instrument instrument,
                                                                 std::string contract, std::int32_t maxQuantity) override {
        co_return co_await std::static_pointer_cast<RithmicTradingAccount>(account)->CreateSessionAsync(
            std::move(instrument), std::move(contract), maxQuantity);
    }
    boost::asio::awaitable<void> CloseRithmicSessionAsync(std::shared_ptr<void> account, SessionPtr session) override {
        auto rithmic = std::dynamic_pointer_cast<RithmicTradingSession>(std::move(session));
        if (rithmic) co_await std::static_pointer_cast<RithmicTradingAccount>(account)->CloseSessionAsync(std::move(rithmic));
    }
};

class RithmicGateway : public vc::test::PanelScenarioGateway {
public:
    explicit RithmicGateway(bool fillCounts = true) : fillCounts_(fillCounts) {
        loopback_.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
            s.KeepsPosition = true;
            s.LeavesFillCountsOut = !fillCounts;
            s.RefusesEndedOrders = true;
            s.NotifiesOrders = true;
            s.Book = {FakeRithmicGateway::OrderNotification(ExternalBasket, "OTRA", true, false, 4900, 1)};
        });
        vc::rithmic::RithmicSessionTiming timing;
        timing.RefreshDelay = std::chrono::milliseconds(10);
        timing.FlattenConfirm = std::chrono::milliseconds(50);
        // The book reads held since close-all was pressed on a closed market are answered once the
        // next press has sent its first order or cancel.
        loopback_.Gateway.OnReceived([gateway = &loopback_.Gateway, release = release_, resizes = resizes_,
                                      away = pnlAway_, late = lateNotice_](int infra, const FakeRithmicGateway::MessagePtr& m) {
            const int id = RithmicFields::TemplateId(*m);
            if (infra == OrderPlant && (id == 312 || id == 316) && release->exchange(false)) gateway->ReleaseRequests(ShowOrders);
            // A late fill's notice goes between the new session's position read and its first book.
            int reading = LateNotice::AtRead;
            if (infra == PnlPlant && id == PositionRead) late->compare_exchange_strong(reading, LateNotice::AtBook);
            int booking = LateNotice::AtBook;
            if (infra == OrderPlant && id == ShowOrders && late->compare_exchange_strong(booking, LateNotice::None))
                gateway->ReleaseMessages(OrderPlant);
            const int position = gateway->CurrentPosition().Net;
            resizes->Moved(position);
            if (infra != OrderPlant || id != 314) return;
            const auto& modify = static_cast<const rti::RequestModifyOrder&>(*m);
            for (const Notice& n : gateway->Book())
                if (n.basket_id() == modify.basket_id() && RithmicOrderTags::IsProtective(n.user_tag()))
                    resizes->Resized(n.basket_id(), n.transaction_type() == Notice::SELL,
                                     n.total_unfilled_size() != 0 ? n.total_unfilled_size() : n.quantity(),
                                     modify.quantity(), position, away->load());
        });
        account_ = std::make_shared<RithmicTradingAccount>("Demo", loopback_.Credentials(), loopback_.Chooser(),
                                                          LoopbackRithmic::ShortTiming(), timing);
        RunOnPool(account_->OpenAsync());
    }
    ~RithmicGateway() override {
        if (pnlDown_) loopback_.Gateway.ReleaseLogins(PnlPlant);
        RunOnPool(account_->DisposeAsync());
    }

    vc::core::panel::DestinationKind Destination() const override { return vc::core::panel::DestinationKind::Rithmic; }
    vc::test::ScenarioShapes Shapes() const override {
        vc::test::ScenarioShapes shapes;
        shapes.AgainWhileItsCloseWaits = true;
        shapes.TargetsFollowEachFill = true;
        return shapes;
    }
    vc::core::panel::RithmicLinkState Rithmic() const override {
        vc::core::panel::RithmicLinkState state;
        state.Present = true;
        state.State = vc::core::panel::LinkState::Connected;
        state.Account = account_;
        state.IsPaper = true;
        state.HasDataHub = true;
        state.ConnectionName = "Demo";
        return state;
    }
    std::shared_ptr<vc::core::panel::IPanelSessionFactory> Factory() override { return factory_; }

    int Position() const override { return loopback_.Gateway.CurrentPosition().Net; }

    std::vector<GatewayOrder> Working() const override {
        std::vector<GatewayOrder> orders;
        for (const Notice& n : loopback_.Gateway.Book()) orders.push_back(ToOrder(n));
        return orders;
    }

    int Filled(const std::string& id) const override {
        int filled = 0;
        for (const Notice& n : loopback_.Gateway.Ended())
            if (n.basket_id() == id) filled = n.total_fill_size();
        for (const Notice& n : loopback_.Gateway.Book())
            if (n.basket_id() == id) filled = n.total_fill_size();
        return filled;
    }

    std::size_t PlacedMark() const override { return Number(loopback_.Gateway.LastBasket()); }
    std::string FirstPlacedSince(std::size_t mark) const override {
        return Number(loopback_.Gateway.LastBasket()) > mark ? "B" + std::to_string(mark + 1) : std::string();
    }

    std::vector<int> MarketOrdersSent() const override {
        std::vector<int> sent;
        for (const auto& message : loopback_.Gateway.Received(OrderPlant, 312)) {
            const auto& request = static_cast<const rti::RequestNewOrder&>(*message);
            if (request.price_type() != rti::RequestNewOrder::MARKET) continue;
            sent.push_back(request.transaction_type() == rti::RequestNewOrder::BUY ? request.quantity()
                                                                                   : -request.quantity());
        }
        return sent;
    }

    void Fill(const GatewayOrder& order, int quantity, double price, ScenarioSteps& steps) override {
        const FakeRithmicGateway::Execution execution = loopback_.Gateway.Execute(order.Id, quantity, price);
        resizes_->Moved(Position());
        // No trade comes while the trading day changes: the first fill after it is heard once the
        // day's start is (its position first, on the same plant, then its notice).
        const bool afterDayStart = std::exchange(dayStarted_, false) && !pnlDown_;
        const bool fillFirst = !afterDayStart && steps.Between(0, 1) == 0;
        steps.Add(std::string("  ") + (pnlDown_        ? "solo el aviso de ejecución (PnL ausente)"
                                       : fillFirst     ? "aviso de ejecución primero"
                                       : afterDayStart ? "posición primero (el cambio de día ya se oyó)"
                                                       : "posición primero"));
        if (fillFirst) {
            // Without counts, the update goes once every session heard the notice, so that it is
            // known to hold that fill.
            const auto sessions = account_->Sessions();
            auto heard = std::make_shared<std::atomic<std::size_t>>(0);
            std::vector<boost::signals2::scoped_connection> listening;
            if (!fillCounts_ && !pnlDown_)
                for (const auto& session : sessions)
                    listening.emplace_back(session->ExecutionReported([heard](const auto&) { ++*heard; }));
            loopback_.Gateway.Send(OrderPlant, execution.Fill);
            if (!listening.empty()) Eventually([&] { return *heard >= sessions.size(); }, std::chrono::seconds(5));
        }
        if (!pnlDown_ && execution.Position) loopback_.Gateway.Send(PnlPlant, *execution.Position);
        if (afterDayStart)
            Eventually([&] {
                for (const auto& session : account_->Sessions())
                    if (!session->Latest() || session->Latest()->PositionQuantity != execution.Position->net_quantity())
                        return false;
                return true;
            });
        if (!fillFirst) loopback_.Gateway.Send(OrderPlant, execution.Fill);
        if (!pnlDown_) {
            noticeLast_ = !fillFirst;
            filledSeen_ = FilledSum();
        }
    }

    void SetMarket(bool open, double price, ScenarioSteps& steps) override {
        loopback_.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
            s.MarketOrdersWork = !open;
            s.WaitingMarketFillsAtCancel.reset();
            if (open)
                s.MarketFillPrice = price;
            else
                s.MarketFillPrice.reset();
        });
        if (!open) {
            // The trading day changes while the market is closed.
            if (steps.Between(0, 2) == 0) {
                steps.Add("  cambia el día: los contadores de ejecuciones del PnL vuelven a 0");
                loopback_.Gateway.StartDay();
                dayStarted_ = !pnlDown_;
                if (!pnlDown_) noticeLast_ = false;
                dayChangedAway_ = pnlDown_;
            }
            return;
        }
        FillWaiting(price, steps);
    }

    // The market orders that wait fill whole at the open.
    void FillWaiting(double price, ScenarioSteps& steps) {
        for (const Notice& n : loopback_.Gateway.Book())
            if (n.price_type() == Notice::MARKET) {
                const GatewayOrder order = ToOrder(n);
                steps.Add(fmt::format("  se ejecuta la orden a mercado {} que esperaba ({})", order.Id, order.Remaining));
                Fill(order, order.Remaining, price, steps);
            }
    }

    void ChangeSizeElsewhere(const GatewayOrder& order, int total) override {
        loopback_.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
            for (Notice& n : s.Book)
                if (n.basket_id() == order.Id) {
                    n.set_quantity(n.total_fill_size() + total);
                    n.set_total_unfilled_size(total);
                }
        });
        rti::ExchangeOrderNotification streamed =
            FakeRithmicGateway::ExchangeNotification(rti::ExchangeOrderNotification::MODIFY);
        streamed.set_basket_id(order.Id);
        for (const Notice& n : loopback_.Gateway.Book())
            if (n.basket_id() == order.Id) streamed.set_user_tag(n.user_tag());
        streamed.set_quantity(total);
        loopback_.Gateway.Send(OrderPlant, streamed);
    }

    // With the market closed, the order plant's book reads wait from close-all's press until the
    // next press has sent its first order or cancel (or the step ends), and the market opens as
    // that press comes: it finds the first's close waiting before any book lists it.
    bool ClosingAll(bool marketOpen, double price, ScenarioSteps& steps) override {
        const bool again = booksHeld_;
        if (again) *release_ = true;
        if (!pnlDown_ && steps.Between(0, 1) == 0) {
            steps.Add("  el aviso de posición (PnL) se retrasa mientras se cierra todo");
            loopback_.Gateway.HoldMessages(PnlPlant);
            pnlHeld_ = true;
        }
        // The market does not open while the day's start is still on its way.
        if (marketOpen || dayStarted_ || (steps.Between(0, 1) == 0 && !again)) {
            if (!marketOpen && !booksHeld_) {
                steps.Add("  el libro de órdenes se lee tarde hasta la siguiente orden del cierre");
                loopback_.Gateway.HoldRequests(ShowOrders);
                booksHeld_ = true;
            }
            return false;
        }
        steps.Add(fmt::format("  el mercado abre a {} al pulsar: lo que esperaba se ejecuta al llegarle la cancelación", price));
        loopback_.Gateway.Edit([&](FakeRithmicGateway::Script& s) {
            s.MarketOrdersWork = false;
            s.MarketFillPrice = price;
            s.WaitingMarketFillsAtCancel = price;
        });
        opening_ = {price, &steps};
        return true;
    }
    bool Settle() override {
        if (std::exchange(noticesLate_, false)) {
            *lateNotice_ = LateNotice::None;
            loopback_.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Delays.erase(ShowOrders); });
            loopback_.Gateway.ReleaseMessages(OrderPlant);
        }
        if (pnlHeld_) loopback_.Gateway.ReleaseMessages(PnlPlant);
        pnlHeld_ = false;
        *release_ = false;
        if (std::exchange(booksHeld_, false)) loopback_.Gateway.ReleaseRequests(ShowOrders);
        // The open reaches what close-all did not cancel.
        if (const auto opened = std::exchange(opening_, std::nullopt)) {
            loopback_.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.WaitingMarketFillsAtCancel.reset(); });
            FillWaiting(opened->first, *opened->second);
        }
        return true;
    }
    void EndOnItsOwn(const GatewayOrder& order) override {
        loopback_.Gateway.Edit(
            [&](FakeRithmicGateway::Script& s) { std::erase_if(s.Book, [&](const Notice& n) { return n.basket_id() == order.Id; }); });
    }

    // Sometimes the order plant goes as a panel opens again while another is open: an own limit
    // order fills meanwhile (the PnL plant tells it), the plant comes back, and the fill's notice
    // comes after the new session's first book (at the next Settle), or between its position read
    // and that book.
    void PanelOpening(ScenarioSteps& steps) override {
        if (pnlDown_ || account_->Sessions().empty() || steps.Between(0, 1) == 0) return;
        std::vector<GatewayOrder> own;
        for (const Notice& n : loopback_.Gateway.Book())
            if (const GatewayOrder o = ToOrder(n); o.Own && o.Kind == OrderKind::Limit) own.push_back(o);
        if (own.empty()) return;
        const GatewayOrder& o = own[static_cast<std::size_t>(steps.Between(0, static_cast<int>(own.size()) - 1))];
        const int quantity = steps.Between(1, o.Remaining);
        const bool beforeBook = steps.Between(0, 1) == 0;
        steps.Add(fmt::format("  se va la conexión de órdenes; se ejecutan {} de la orden {} a {}; vuelve, y el aviso "
                              "de la ejecución llega {} de la nueva sesión",
                              quantity, o.Id, o.Price,
                              beforeBook ? "entre su lectura de la posición y su primer libro" : "tras el primer libro"));
        const int before = loopback_.Gateway.Logins(OrderPlant);
        loopback_.Gateway.HoldMessages(OrderPlant);
        loopback_.Gateway.HoldLogins(OrderPlant);
        loopback_.Gateway.DropSessions(OrderPlant);
        Eventually([&] { return loopback_.Gateway.HeldLogins(OrderPlant) >= 1; }, std::chrono::seconds(5));
        const FakeRithmicGateway::Execution execution = loopback_.Gateway.Execute(o.Id, quantity, o.Price);
        resizes_->Moved(Position());
        if (execution.Position) loopback_.Gateway.Send(PnlPlant, *execution.Position);
        loopback_.Gateway.Send(OrderPlant, execution.Fill);  // held until the next Settle
        noticesLate_ = true;
        if (beforeBook) {
            // The release, posted as the book read comes, goes out before that read's answer.
            loopback_.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Delays[ShowOrders] = std::chrono::milliseconds(0); });
            *lateNotice_ = LateNotice::AtRead;
        }
        // The session that was there hears the fill from its book after the update; the new one
        // counts it in its first book and hears nothing new from the notice.
        noticeLast_ = true;
        filledSeen_ = FilledSum();
        loopback_.Gateway.ReleaseLogins(OrderPlant);
        Eventually([&] { return loopback_.Gateway.Logins(OrderPlant) > before; }, std::chrono::seconds(10));
    }

    bool CanLosePositionReport() const override { return true; }
    // The plant may go between a fill's notice and its position update (where the gateway gives
    // fill counts): every session hears the notice, the update goes with the plant.
    void LosePositionReport(ScenarioSteps& steps) override {
        if (fillCounts_ && steps.Between(0, 1) == 0)
            if (const std::optional<GatewayOrder> order = Fillable(steps)) {
                const int quantity = steps.Between(1, order->Remaining);
                // No trade comes while the trading day changes: none while its start may be on its way.
                if (!dayStarted_) {
                    steps.Add(fmt::format("  se ejecutan {} de la orden {}: su aviso llega, su posición se va con el PnL",
                                          quantity, order->Id));
                    const FakeRithmicGateway::Execution execution =
                        loopback_.Gateway.Execute(order->Id, quantity, order->Price);
                    resizes_->Moved(Position());
                    UntilHeard([&] { loopback_.Gateway.Send(OrderPlant, execution.Fill); });
                }
            }
        // Without counts, fills heard since the last position update (a notice after its update,
        // or a market order the gateway filled on its own) cannot be matched once the plant goes.
        unmatchable_ = !fillCounts_ && (noticeLast_ || FilledSum() != filledSeen_);
        filledAtLoss_ = FilledByOrder();
        lossMark_ = Number(loopback_.Gateway.LastBasket());
        loopback_.Gateway.HoldLogins(PnlPlant);
        loopback_.Gateway.DropSessions(PnlPlant);
        pnlDown_ = true;
        *pnlAway_ = true;
        dayStarted_ = false;  // heard or lost: the position read at the login holds it
        Eventually([&] { return loopback_.Gateway.HeldLogins(PnlPlant) >= 1; }, std::chrono::seconds(5));
    }
    // Before the plant is back the trading day may change, and an order may fill (where the gateway
    // gives fill counts): its notice heard while the plant is away, or only after the login's read
    // of the position, which counts it (unless no session listens).
    void RestorePositionReport(ScenarioSteps& steps) override {
        const bool changedAway = std::exchange(dayChangedAway_, false);
        const int draw = steps.Between(0, 3);
        if (draw == 0 && !changedAway) {
            steps.Add("  cambia el día sin el PnL: sus contadores de ejecuciones vuelven a 0");
            loopback_.Gateway.StartDay();
        }
        const bool lateDraw = draw == 1 || ((draw == 0 || changedAway) && steps.Between(0, 1) == 0);
        std::optional<rti::ExchangeOrderNotification> late;
        if (draw != 3 && fillCounts_)
            if (const std::optional<GatewayOrder> order = Fillable(steps)) {
                const int quantity = steps.Between(1, order->Remaining);
                if (lateDraw && !account_->Sessions().empty()) {
                    steps.Add(fmt::format("  se ejecutan {} de la orden {}: su aviso llega tras leerse la posición",
                                          quantity, order->Id));
                    late = loopback_.Gateway.Execute(order->Id, quantity, order->Price).Fill;
                    resizes_->Moved(Position());
                } else {
                    steps.Add(fmt::format("  se ejecutan {} de la orden {}; su aviso llega con el PnL ausente",
                                          quantity, order->Id));
                    const FakeRithmicGateway::Execution execution =
                        loopback_.Gateway.Execute(order->Id, quantity, order->Price);
                    resizes_->Moved(Position());
                    UntilHeard([&] { loopback_.Gateway.Send(OrderPlant, execution.Fill); });
                }
            }
        const int before = loopback_.Gateway.Logins(PnlPlant);
        loopback_.Gateway.ReleaseLogins(PnlPlant);
        pnlDown_ = false;
        *pnlAway_ = false;
        // The sessions read the position again after the plant's login (the scenario waits for it).
        Eventually([&] { return loopback_.Gateway.Logins(PnlPlant) > before; }, std::chrono::seconds(10));
        if (!late) return;
        Eventually([&] {
            for (const auto& session : account_->Sessions())
                if (!session->Latest() || session->Latest()->PositionStale) return false;
            return true;
        });
        UntilHeard([&] { loopback_.Gateway.Send(OrderPlant, *late); });
    }

    std::string Disagreement(vc::core::brokers::ITradingSession& session) override {
        auto& rithmic = dynamic_cast<RithmicTradingSession&>(session);
        if (rithmic.Refreshing() || rithmic.FollowingPosition()) return "la sesión está ocupada";
        const auto latest = rithmic.Latest();
        if (latest && latest->PositionUnknown && !Unmatchable())
            return fmt::format("la sesión no sabe la posición {} sin una ejecución que no pueda casar", Position());
        if (!latest || (!latest->PositionUnknown && latest->PositionQuantity != Position()))
            return fmt::format("la sesión lee la posición {} y la pasarela tiene {}", latest ? latest->PositionQuantity : 0,
                               Position());
        std::vector<std::tuple<Side, OrderKind, double, int>> mine, theirs;
        for (const auto& o : *latest->Orders) mine.emplace_back(o.Side, o.Kind, o.Kind == OrderKind::Market ? 0 : o.Price, o.Quantity);
        for (const GatewayOrder& o : Working()) theirs.emplace_back(o.Side, o.Kind, o.Price, o.Remaining);
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        if (mine != theirs) return "la sesión y la pasarela no listan las mismas órdenes";
        return {};
    }

    std::vector<vc::test::StopResize> StopResizes() const override { return resizes_->All(); }
    void StepBegins() override {
        resizes_->Mark(Position());
        loopback_.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Delays.erase(314); });
    }
    void SlowStopResizes() override {
        loopback_.Gateway.Edit([](FakeRithmicGateway::Script& s) { s.Delays[314] = std::chrono::milliseconds(150); });
    }

    std::string ExternalTouched() const override {
        const auto book = loopback_.Gateway.Book();
        const bool there = std::any_of(book.begin(), book.end(), [](const Notice& n) {
            return n.basket_id() == ExternalBasket && n.total_unfilled_size() == 1;
        });
        return there ? std::string() : "se tocó la orden de otra plataforma";
    }

private:
    // Each order's filled size, by id (working or ended).
    std::map<std::string, int> FilledByOrder() const {
        std::map<std::string, int> filled;
        for (const Notice& n : loopback_.Gateway.Ended()) filled[n.basket_id()] = n.total_fill_size();
        for (const Notice& n : loopback_.Gateway.Book()) filled[n.basket_id()] = n.total_fill_size();
        return filled;
    }
    int FilledSum() const {
        int sum = 0;
        for (const auto& [id, filled] : FilledByOrder()) sum += filled;
        return sum;
    }
    // While the PnL plant is away, a fill no count can match: one heard before the loss that no
    // update followed, or (without counts) one of an order placed before the loss.
    bool Unmatchable() const {
        if (!pnlDown_) return false;
        if (unmatchable_) return true;
        if (fillCounts_) return false;
        for (const auto& [id, filled] : FilledByOrder())
            if (Number(id) <= lossMark_) {
                const auto before = filledAtLoss_.find(id);
                if (filled > (before == filledAtLoss_.end() ? 0 : before->second)) return true;
            }
        return false;
    }
    // One of the program's limit or stop orders working, as the seed picks it.
    std::optional<GatewayOrder> Fillable(ScenarioSteps& steps) const {
        std::vector<GatewayOrder> own;
        for (const GatewayOrder& o : Working())
            if (o.Own && o.Kind != OrderKind::Market) own.push_back(o);
        if (own.empty()) return std::nullopt;
        return own[static_cast<std::size_t>(steps.Between(0, static_cast<int>(own.size()) - 1))];
    }
    // Sends a fill's notice and waits until every session of the account has heard it.
    void UntilHeard(const std::function<void()>& send) {
        const auto sessions = account_->Sessions();
        auto heard = std::make_shared<std::atomic<int>>(0);
        std::vector<boost::signals2::scoped_connection> listening;
        for (const auto& session : sessions)
            listening.emplace_back(session->ExecutionReported([heard](const auto&) { ++*heard; }));
        send();
        Eventually([&] { return heard->load() >= static_cast<int>(sessions.size()); });
    }

    static std::size_t Number(const std::string& basket) {
        return basket.size() > 1 && basket[0] == 'B' ? std::stoul(basket.substr(1)) : 0;
    }
    static GatewayOrder ToOrder(const Notice& n) {
        GatewayOrder o;
        o.Id = n.basket_id();
        o.Side = n.transaction_type() == Notice::BUY ? Side::Buy : Side::Sell;
        o.Kind = n.price_type() == Notice::LIMIT    ? OrderKind::Limit
                 : n.price_type() == Notice::MARKET ? OrderKind::Market
                                                    : OrderKind::Stop;
        o.Price = o.Kind == OrderKind::Limit ? n.price() : o.Kind == OrderKind::Stop ? n.trigger_price() : 0;
        o.Remaining = n.total_unfilled_size() != 0 ? n.total_unfilled_size() : n.quantity();
        o.Own = RithmicOrderTags::IsOwn(n.user_tag());
        o.Protective = RithmicOrderTags::IsProtective(n.user_tag());
        o.Exit = o.Protective || RithmicOrderTags::IsExit(n.user_tag());
        return o;
    }

    const bool fillCounts_;
    LoopbackRithmic loopback_;
    std::shared_ptr<RithmicTradingAccount> account_;
    std::shared_ptr<AccountSessions> factory_ = std::make_shared<AccountSessions>();
    bool pnlDown_ = false;
    bool pnlHeld_ = false;  // the PnL plant's messages wait until the next Settle
    bool booksHeld_ = false;  // the order plant's book reads wait (close-all pressed on a closed market)
    std::shared_ptr<std::atomic<bool>> release_ = std::make_shared<std::atomic<bool>>(false);  // at the next order or cancel
    bool dayStarted_ = false;  // the day's start went to the PnL plant, and no fill since
    bool dayChangedAway_ = false;  // the day changed while the PnL plant was away
    std::optional<std::pair<double, ScenarioSteps*>> opening_;  // the market opened at close-all's press
    bool noticesLate_ = false;  // the order plant's notices wait until the next Settle
    bool noticeLast_ = false;   // the last fill's notice came after its position update
    int filledSeen_ = 0;        // the fills made by Fill so far (others are the gateway's own)
    bool unmatchable_ = false;  // a fill heard before the PnL plant went cannot be matched
    std::map<std::string, int> filledAtLoss_;  // each order's fills as the PnL plant went
    std::size_t lossMark_ = 0;  // the orders placed before it went
    std::shared_ptr<vc::test::StopResizeLog> resizes_ = std::make_shared<vc::test::StopResizeLog>();
    std::shared_ptr<std::atomic<bool>> pnlAway_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> lateNotice_ = std::make_shared<std::atomic<int>>(LateNotice::None);
};

class RithmicGatewayWithoutFillCounts final : public RithmicGateway {
public:
    RithmicGatewayWithoutFillCounts() : RithmicGateway(false) {}
};

TEST(RithmicPanelScenarioTest, ThePanelsExitsFollowThePositionOnRithmic) {
    vc::test::RunPanelExitSeeds<RithmicGateway>(25);
}

// The same on a gateway whose position reports leave the day's fill counts out.
TEST(RithmicPanelScenarioTest, ThePanelsExitsFollowThePositionOnAGatewayWithoutFillCounts) {
    vc::test::RunPanelExitSeeds<RithmicGatewayWithoutFillCounts>(12);
}

}  // namespace

}  // namespace rithmic_panel_scenario_test
