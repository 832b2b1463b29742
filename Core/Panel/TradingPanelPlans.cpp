// A trading panel's view of its session and its bracket plans and break-even watch.

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/BracketLegs.h"
#include "Core/Brokers/BreakEvenRules.h"
#include "Core/Brokers/BreakEvenWatchFactory.h"
#include "Core/Brokers/TradingLogic.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Core/Market/PriceMath.h"
#include "Core/Panel/PanelPalette.h"
#include "Core/Panel/PanelTexts.h"
#include "Core/Panel/TradingPanelModel.h"

namespace vc::core::panel {

namespace asio = boost::asio;
using brokers::BracketHelpers;
using brokers::BracketLegs;
using brokers::Order;
using brokers::OrderKind;
using brokers::Side;

// Display -----------------------------------------------------------------------------------------

void TradingPanelModel::Refresh() {
    const SessionPtr session = session_;
    const bool armed = session && session->Armed();
    const bool simulated = session && session->IsSimulated();
    const bool real = session && !simulated && IsRealAccount();
    view_.ChipColor = std::string(PanelTexts::ChipColor(static_cast<bool>(session), simulated, real));
    view_.Title = PanelTexts::Title(static_cast<bool>(session), simulated, static_cast<bool>(replayClock_), real,
                                    session ? session->Account() : std::string(), sessionLabel_);
    view_.ToggleEnabled = session && !busy_;
    view_.ToggleChecked = armed;
    view_.ToggleText = armed ? "Envío de órdenes: ACTIVADO" : "Envío de órdenes: DESACTIVADO";
    view_.ToggleBackground =
        armed && !simulated ? std::optional<std::string>(PanelPalette::Real) : std::optional<std::string>();
    view_.ContractsMaximum = session ? session->MaxQuantity() : NoSessionMaxQuantity;
    view_.BreakEvenEnabled = armed && !busy_;
    const std::optional<std::string> bracketError = BracketOffsetError();
    view_.TradeEnabled = armed && !busy_ && !bracketError;
    view_.OffsetError = bracketError.has_value();
    if (bracketError) {
        view_.Message = *bracketError;
        bracketErrorShown_ = true;
    } else if (bracketErrorShown_) {
        view_.Message.clear();
        bracketErrorShown_ = false;
    }
    const brokers::TradingSnapshotPtr snapshot = session ? session->Latest() : nullptr;
    FollowProtection(snapshot);
    view_.Position = PanelTexts::Position(snapshot);
    if (stopLost_) view_.Position += PanelTexts::NoStop;
    if (const auto* group = dynamic_cast<const copy::GroupTradingSession*>(session.get())) {
        const std::vector<std::string> outOfSync = group->OutOfSyncAccounts();
        if (!outOfSync.empty()) {
            view_.Position += "\nDescuadre: ";
            for (std::size_t i = 0; i < outOfSync.size(); ++i) view_.Position += (i ? "; " : "") + outOfSync[i];
        }
    }
    ProcessPlans(session, snapshot);
    FollowGroupExits(session);
    FollowClosedPosition(snapshot);
    RefreshPnl();
    FillOrders(snapshot);
    ViewChanged();
    StateChanged();
}

void TradingPanelModel::RefreshPnl() { ShowOpenResult(Quote()); }

void TradingPanelModel::FollowShownQuote(const std::shared_ptr<const chart::ChartSnapshot>& shown) {
    if (!shown) return;
    const std::string before = view_.Result;
    const std::string beforeColor = view_.ResultColor;
    ShowOpenResult(shown);
    if (view_.Result != before || view_.ResultColor != beforeColor) ViewChanged();
}

void TradingPanelModel::ShowOpenResult(const std::shared_ptr<const chart::ChartSnapshot>& chart) {
    const brokers::TradingSnapshotPtr snapshot = session_ ? session_->Latest() : nullptr;
    view_.Result.clear();
    if (chart) valuedQuote_ = chart;
    if (!snapshot || snapshot->PositionQuantity == 0 || !chart) return;
    // Valued where the position would close, like the chart's position line.
    const std::optional<double> points =
        brokers::TradingLogic::OpenPoints(snapshot->PositionQuantity, snapshot->AveragePrice, chart->Bid, chart->Ask);
    if (!points) return;
    const market::Instrument& instrument = session_->TradeInstrument();
    view_.ResultColor = std::string(PanelTexts::ResultColor(*points));
    view_.Result = PanelTexts::Result(*points, snapshot->PositionQuantity, instrument.TickSize, instrument.PointValue);
}

void TradingPanelModel::FillOrders(const brokers::TradingSnapshotPtr& snapshot) {
    view_.Orders.clear();
    if (!snapshot) return;
    const bool enabled = session_ && session_->Armed() && !busy_;
    for (const Order& order : *snapshot->Orders)
        view_.Orders.push_back({order.OrderId, order.Description(), !order.External, enabled});
}

void TradingPanelModel::Tick() {
    RefreshPnl();
    ViewChanged();
    CheckBreakEvenWatch();
    // A panel on Interactive Brokers without its session: a look-up whose wait is over, or another
    // panel's that ended, also when the links say nothing.
    if (!shutDown_ && instrument_ && !selectedGroup_ && destination_ == DestinationKind::Ibkr && !session_ &&
        services_.Links) {
        const IbLinkState ib = services_.Links->Ib();
        if (ib.Gateway && ib.State == LinkState::Connected) Rebind();
    }
}

// Plans -------------------------------------------------------------------------------------------

std::optional<std::string> TradingPanelModel::BracketOffsetError() const {
    if (!inputs_.Bracket) return std::nullopt;
    return brokers::BreakEvenRules::OffsetError(inputs_.TriggerTicks, inputs_.OffsetTicks);
}

void TradingPanelModel::PlanBracket(const Order& order, std::int32_t stopTicks, std::int32_t targetTicks,
                                    std::int32_t triggerTicks, double tickSize) {
    std::shared_ptr<brokers::Bracket> plan = BracketHelpers::DefaultBracket(order, tickSize, stopTicks, targetTicks, 0);
    plan->BreakEvenPrice = BracketHelpers::DefaultLegPrice(order, BracketLegs::Target, tickSize, triggerTicks);
    plan->BreakEvenOffsetTicks = inputs_.OffsetTicks;
    plans_.Attach(order.OrderId, std::move(plan), Now());
    StateChanged();
}

void TradingPanelModel::SetPlanLeg(std::int32_t orderId, const std::string& leg, bool hasPrice, double price) {
    if (orderId == BracketHelpers::PositionOrderId) {
        SetPositionLeg(leg, hasPrice, price);
        return;
    }
    std::optional<double> newPrice;
    if (hasPrice && session_) newPrice = Snap(price);
    const Order* entry = nullptr;
    const brokers::TradingSnapshotPtr latest = session_ ? session_->Latest() : nullptr;
    if (latest)
        for (const Order& order : *latest->Orders)
            if (order.OrderId == orderId) {
                entry = &order;
                break;
            }
    if (newPrice && entry && entry->Price == *newPrice) {
        StateChanged();
        return;
    }
    const auto it = plans_.Plans().find(orderId);
    const bool planned = it != plans_.Plans().end();
    if (leg == BracketLegs::BreakEven && newPrice && planned && entry) {
        const brokers::Bracket& plan = *it->second;
        const double clamped = brokers::BreakEvenRules::ClampTriggerPrice(plan.EntrySide, entry->Price, *newPrice,
                                                                          plan.BreakEvenOffsetTicks, TickSize());
        if (clamped != *newPrice) SetMessage(PanelTexts::BreakEvenTooClose(plan.BreakEvenOffsetTicks));
        newPrice = clamped;
    }
    if (planned) it->second->SetPrice(leg, newPrice);
    StateChanged();
}

void TradingPanelModel::SetPositionLeg(const std::string& leg, bool hasPrice, double price) {
    if (leg == BracketLegs::BreakEven)
        SetPositionBreakEven(hasPrice, price);
    else if (hasPrice)
        PlacePositionExitFromChart(leg, price);
}

void TradingPanelModel::SetPositionBreakEven(bool hasPrice, double price) {
    if (!hasPrice) {
        watch_.reset();
        SetMessage("BE desarmado");
        StateChanged();
        return;
    }
    if (!session_) return;
    const brokers::TradingSnapshotPtr latest = session_->Latest();
    if (!latest || latest->PositionQuantity == 0) return;
    const double p = Snap(price);
    const bool isShort = latest->PositionQuantity < 0;
    if ((p - latest->AveragePrice) * (isShort ? -1.0 : 1.0) <= 0) {
        const std::string text = "El BE debe estar a favor de la entrada: por encima en compras, por debajo en ventas";
        SetMessage(text);
        ChartOrderRejected(text);
        StateChanged();
        return;
    }
    const std::int32_t offset = inputs_.OffsetTicks;
    const Side side = isShort ? Side::Sell : Side::Buy;
    const double trigger =
        brokers::BreakEvenRules::ClampTriggerPrice(side, latest->AveragePrice, p, offset, TickSize());
    if (trigger != p)
        SetPositionMessage(session_, PanelTexts::BreakEvenTooClose(offset));
    else
        SetPositionMessage(session_, "BE armado en " + common::FormatNumber(trigger, "0.00###"));
    watch_ = brokers::BreakEvenWatch{side, trigger, offset, false};
    StateChanged();
}

void TradingPanelModel::ProcessPlans(const SessionPtr& session, const brokers::TradingSnapshotPtr& snapshot) {
    if (!session || !snapshot) return;
    CheckCoverWatches(snapshot);
    const double now = Now();
    plans_.Adopt(*snapshot->Orders, now);
    const bool unknown = snapshot->PositionUnknown;
    for (const brokers::BracketPlans::FilledPlan& filled :
         plans_.Observe(*snapshot->Orders, snapshot->PositionQuantity, now, !unknown))
        PlaceExits(session, filled.Plan, snapshot->PositionQuantity,
                   unknown ? std::optional(filled.FilledHeard) : std::nullopt);
    // Exits held back while sending was off go out once it is on, for the position still open on
    // their side; a position closed meanwhile takes them with it.
    if (heldExits_.empty()) return;
    const std::int32_t position = snapshot->PositionQuantity;
    if (position == 0) {
        heldExits_.clear();
        return;
    }
    if (!session->Armed()) return;
    std::vector<std::shared_ptr<brokers::Bracket>> held = std::exchange(heldExits_, {});
    for (std::shared_ptr<brokers::Bracket>& plan : held)
        if ((plan->EntrySide == Side::Buy) == (position > 0)) PlaceExits(session, std::move(plan), position);
}

void TradingPanelModel::FollowGroupExits(const SessionPtr& session) {
    auto group = std::dynamic_pointer_cast<copy::GroupTradingSession>(session);
    if (!group || !group->FollowsExits()) return;
    if (followingGroupExits_) {
        followGroupExitsAgain_ = true;
        return;
    }
    followingGroupExits_ = true;
    Spawn(FollowGroupExitsAsync(std::move(group)));
}

asio::awaitable<void> TradingPanelModel::FollowGroupExitsAsync(std::shared_ptr<copy::GroupTradingSession> group) {
    const std::weak_ptr<bool> alive = alive_;
    do {
        followGroupExitsAgain_ = false;
        std::string failure;
        try {
            co_await group->FollowExitsAsync();
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (alive.expired()) co_return;
        if (!failure.empty()) {
            common::AppLog::Warning(failure);
            SetPositionMessage(group, failure);
        }
    } while (followGroupExitsAgain_ && session_ == group);
    followingGroupExits_ = false;
}

void TradingPanelModel::PlaceExits(SessionPtr session, std::shared_ptr<brokers::Bracket> plan,
                                   std::int32_t positionQuantity, std::optional<std::int32_t> ownFill) {
    Spawn(PlaceExitsAsync(std::move(session), std::move(plan), positionQuantity, ownFill));
}

asio::awaitable<void> TradingPanelModel::PlaceExitsAsync(SessionPtr session, std::shared_ptr<brokers::Bracket> plan,
                                                         std::int32_t positionQuantity,
                                                         std::optional<std::int32_t> ownFill) {
    const std::weak_ptr<bool> alive = alive_;
    if (!session->Armed()) {
        // Kept until sending is armed again; the window hears of the unprotected position.
        heldExits_.push_back(std::move(plan));
        const std::string text =
            "La entrada se ejecutó pero el envío de órdenes está desactivado: el SL y el TP se colocarán al activarlo";
        SetPositionMessage(session, text);
        ChartOrderRejected(text);
        co_return;
    }
    // While the position cannot be known, the exits are those of the entry's own fill: its stop
    // alone (the session adds it to the stop that works); a target sized so could close more than
    // the position or turn it.
    if (ownFill) positionQuantity = plan->EntrySide == Side::Buy ? *ownFill : -*ownFill;
    std::vector<brokers::ExitOrder> exits = BracketHelpers::ExitOrdersFor(*plan, positionQuantity);
    if (ownFill) std::erase_if(exits, [](const brokers::ExitOrder& e) { return e.Kind != OrderKind::Stop; });
    const auto quote = Quote();
    const std::optional<double> bid = quote ? quote->Bid : std::nullopt;
    const std::optional<double> ask = quote ? quote->Ask : std::nullopt;
    std::vector<std::string> placed;   // legs working now, in order
    std::vector<PanelTexts::CoveredLeg> covered;  // legs that orders already working stand for
    std::vector<std::string> crossed;  // why a leg was not sent
    std::string sending;
    std::optional<Order> stop;  // the stop this entry's exits count on
    std::vector<std::pair<std::int32_t, std::string>> coveringTarget;  // orders other than own exits
    std::vector<std::string> memberFailures;  // a copy group's members whose exit was not placed
    try {
        for (const brokers::ExitOrder& exit : exits) {
            const std::string leg(exit.Kind == OrderKind::Stop ? BracketLegs::Stop : BracketLegs::Target);
            // A leg the market has already passed would fill at once and close the position. Without
            // the quote to judge it, the leg goes out: a missing stop is the greater harm.
            if ((positionQuantity > 0 ? bid : ask)) {
                if (std::optional<std::string> reason =
                        BracketHelpers::CrossedExitReason(leg, positionQuantity, exit.Price, bid, ask)) {
                    crossed.push_back(std::move(*reason));
                    continue;
                }
            }
            // Only what working exits of that kind and exits on their way do not cover yet: a second
            // exit would close more than the position.
            std::int32_t& inFlight = exit.Kind == OrderKind::Stop ? stopsInFlight_ : targetsInFlight_;
            // Another platform's orders cover nothing of the program's exits.
            std::vector<Order> covering;
            const brokers::TradingSnapshotPtr latest = session->Latest();
            if (latest && !ownFill)
                for (const Order& order : *latest->Orders)
                    if (order.Side == exit.Side && order.Kind == exit.Kind && !order.External) covering.push_back(order);
            const std::int32_t quantity =
                ownFill ? *ownFill
                        : BracketHelpers::UncoveredExitQuantity(positionQuantity, exit.Side, exit.Kind, covering) - inFlight;
            // A copy group sizes the leg from each member's own position.
            auto* const group = dynamic_cast<copy::GroupTradingSession*>(session.get());
            if (group || quantity > 0) {
                sending = leg;
                if (!group) inFlight += quantity;
                std::exception_ptr placeFailure;
                std::optional<Order> sent;
                try {
                    const bool protective = exit.Kind == OrderKind::Stop;
                    if (group)
                        sent = co_await group->PlaceExitAsync(exit.Side, exit.Kind, exit.Price, protective,
                                                              plan->StrategyKey);
                    else
                        sent = co_await session->PlaceAsync(exit.Side, exit.Kind, exit.Price, quantity, protective,
                                                            plan->StrategyKey);
                } catch (const brokers::OrderRefusedException& refused) {
                    // Members that failed are named; the master's exit works and counts as placed.
                    if (group && refused.PlacedOrder()) {
                        sent = refused.PlacedOrder();
                        memberFailures.emplace_back(refused.what());
                    } else {
                        placeFailure = std::current_exception();
                    }
                } catch (...) {
                    placeFailure = std::current_exception();
                }
                if (alive.expired()) co_return;
                if (!group) inFlight -= quantity;
                if (placeFailure) std::rethrow_exception(placeFailure);
                if (sent) {
                    if (session_ == session) ownExits_.insert(sent->OrderId);
                    if (exit.Kind == OrderKind::Stop) {
                        stop = sent;
                        // Protected from now on, even when the panel goes before its book lists the stop.
                        if (const std::optional<ProtectedPositions::Key> key = ProtectionKey(); key && session_ == session)
                            services_.Protections->Protect(*key, plan->EntrySide);
                    }
                    placed.push_back(leg);
                    continue;
                }
            }
            // Covered: by the panel's own exits (another plan's, filled together), or by an order that
            // was working before, which the user must know stands for the leg.
            std::vector<std::string> others;
            for (const Order& order : covering)
                if (!ownExits_.contains(order.OrderId)) {
                    others.push_back(PanelTexts::OrderAt(order));
                    if (exit.Kind == OrderKind::Limit) coveringTarget.emplace_back(order.OrderId, others.back());
                } else if (exit.Kind == OrderKind::Stop && !stop) {
                    stop = order;
                }
            if (others.empty())
                placed.push_back(leg);
            else
                covered.push_back({leg, std::move(others)});
        }
        watch_ = brokers::BreakEvenWatchFactory::WatchFromPlan(*plan);
        StateChanged();
        std::string said = PanelTexts::ExitsPlaced(placed, covered);
        // The position's one stop (the broker's answer, or the panel's own that covers) works at its
        // own price: the price this plan asked is not where it is.
        const auto asked = std::find_if(exits.begin(), exits.end(),
                                        [](const brokers::ExitOrder& e) { return e.Kind == OrderKind::Stop; });
        const double tick = session->TradeInstrument().TickSize;
        if (stop && asked != exits.end() && tick > 0 &&
            market::PriceMath::PriceToTicks(stop->Price, tick) != market::PriceMath::PriceToTicks(asked->Price, tick))
            said += "; " + PanelTexts::StopKept(stop->Price, asked->Price);
        for (const std::string& failure : memberFailures) said += "; " + failure;
        SetPositionMessage(session, std::move(said));
        for (const std::string& reason : crossed) ChartOrderRejected(reason);
        // The stop's fill closes the position and the broker cancels what was left on the exit
        // side: the order that stood for the target goes with it.
        if (stop && !coveringTarget.empty() && session_ == session)
            coverWatches_.push_back({std::move(coveringTarget), stop->OrderId, stop->Side, stop->Price, false});
    } catch (const std::exception& e) {
        std::string text = placed.empty() ? std::string("La entrada se ejecutó pero fallaron las salidas: ") + e.what()
                                          : "La entrada se ejecutó pero falló el " + sending + " (el " +
                                                placed.front() + " sí está colocado): " + e.what();
        // The line shows it only while the panel still trades that session: the log keeps it.
        common::AppLog::Warning(session->Account() + ": " + text);
        SetPositionMessage(session, std::move(text));
    }
}

void TradingPanelModel::SetPositionMessage(const SessionPtr& session, std::string text) {
    // Of a session the panel has left, it would speak of a position this panel no longer trades.
    if (session != session_) return;
    SetMessage(std::move(text));
    // Said while no position is open, it stays as said.
    const brokers::TradingSnapshotPtr latest = session ? session->Latest() : nullptr;
    if (latest && latest->PositionQuantity != 0) positionMessage_ = view_.Message;
}

void TradingPanelModel::FollowClosedPosition(const brokers::TradingSnapshotPtr& snapshot) {
    if (positionMessage_.empty() || !snapshot || snapshot->PositionQuantity != 0) return;
    if (view_.Message != positionMessage_) {
        positionMessage_.clear();
        return;
    }
    // Still said of the position: it goes when the panel leaves the session.
    view_.Message = positionMessage_ = std::string(PanelTexts::PositionClosed);
}

std::optional<ProtectedPositions::Key> TradingPanelModel::ProtectionKey() const {
    if (!services_.Protections || !session_ || session_->IsSimulated() || sessionLabel_.empty()) return std::nullopt;
    const std::string broker = selectedGroup_                              ? "el grupo " + selectedGroup_->Name
                               : destination_ == DestinationKind::Rithmic ? std::string("Rithmic")
                                                                          : std::string("IBKR");
    return ProtectedPositions::Key{broker, session_->Account(), sessionLabel_};
}

void TradingPanelModel::FollowProtection(const brokers::TradingSnapshotPtr& snapshot) {
    stopLost_ = false;
    const std::optional<ProtectedPositions::Key> key = ProtectionKey();
    // Judged only on a position and a book read whole and confirmed by the broker.
    if (!key || !snapshot || !snapshot->PositionLoaded || !snapshot->OrdersLoaded || snapshot->PositionStale) return;
    ProtectedPositions& record = *services_.Protections;
    const bool opening = !std::exchange(protectionLooked_, true);
    const bool untold = std::exchange(stopGoneUntold_, false);
    const std::int32_t position = snapshot->PositionQuantity;
    if (position == 0) {
        record.Forget(*key);
        return;
    }
    const Side side = position > 0 ? Side::Buy : Side::Sell;
    const bool stopped = std::any_of(snapshot->Orders->begin(), snapshot->Orders->end(), [&](const Order& o) {
        return !o.External && o.IsProtective && o.Kind == OrderKind::Stop &&
               brokers::TradingLogic::IsExitSide(o, position) && !cancelledStops_.contains(o.OrderId);
    });
    if (stopped) {
        record.Protect(*key, side);
        return;
    }
    const std::optional<Side> protectedSide = record.Find(*key);
    if (!protectedSide) return;
    // Turned since: another position, which no stop of the program protected.
    if (*protectedSide != side) {
        record.Forget(*key);
        return;
    }
    stopLost_ = true;
    stopGoneUntold_ = untold || opening;
    // Told once what the panel is running (the switch being armed) has said its own.
    if (!stopGoneUntold_ || busy_) return;
    stopGoneUntold_ = false;
    const std::string text = PanelTexts::StopGone(key->Broker, position, key->Contract);
    common::AppLog::Warning(session_->Account() + ": " + text);
    SetPositionMessage(session_, text);
    ChartOrderRejected(text);
}

void TradingPanelModel::NoteExecution(const brokers::ExecutionReport& report) {
    // An entry counts as filled by its own execution: one that was cancelled or refused never is.
    if (report.OrderId) {
        plans_.NoteFill(*report.OrderId, Now(), report.Quantity);
        if (session_) ProcessPlans(session_, session_->Latest());
    }
    // A fill on the stop's side at or beyond its trigger: the order covering the target could not
    // have filled there (a limit fills only at its price or better).
    if (coverWatches_.empty()) return;
    for (CoverWatch& w : coverWatches_) {
        if (report.Side != w.ExitSide) continue;
        const bool stopped = w.ExitSide == Side::Sell ? report.Price <= w.StopPrice : report.Price >= w.StopPrice;
        (stopped ? w.StopFilled : w.ClosedOtherwise) = true;
    }
    if (session_) CheckCoverWatches(session_->Latest());
}

void TradingPanelModel::CheckCoverWatches(const brokers::TradingSnapshotPtr& snapshot) {
    if (coverWatches_.empty() || !snapshot) return;
    std::erase_if(coverWatches_, [&](CoverWatch& w) {
        std::vector<std::string> gone;
        for (const auto& [id, text] : w.Covering) {
            const bool working = std::any_of(snapshot->Orders->begin(), snapshot->Orders->end(),
                                             [id = id](const Order& o) { return o.OrderId == id; });
            if (!working) gone.push_back(text);
        }
        for (const Order& order : *snapshot->Orders)
            if (order.OrderId == w.StopId) w.StopPrice = order.Price;  // a break-even may have moved it
        if (gone.empty()) return false;
        if (w.StopFilled) {
            const std::string text = PanelTexts::CoverCancelled(gone, BracketLegs::Stop, BracketLegs::Target);
            SetMessage(text);
            common::AppLog::Warning(text);
            return true;
        }
        // Gone another way (cancelled by the user, filled itself, or the position closed by another
        // fill): nothing to tell. A flat position waits for the report of the fill that closed it.
        return snapshot->PositionQuantity != 0 || w.ClosedOtherwise;
    });
}

void TradingPanelModel::DiscardAllPlans() {
    std::vector<std::int32_t> ids;
    for (const auto& [id, plan] : plans_.Plans()) ids.push_back(id);
    for (const std::int32_t id : ids) plans_.Discard(id);
    heldExits_.clear();
    coverWatches_.clear();
    ownExits_.clear();
    positionMessage_.clear();
    watch_.reset();
    StateChanged();
}

void TradingPanelModel::CheckBreakEvenWatch() {
    if (!watch_) return;
    if (!session_) return;
    const brokers::TradingSnapshotPtr latest = session_->Latest();
    if (!latest || latest->PositionQuantity == 0) {
        watch_.reset();
        StateChanged();
        return;
    }
    const auto chart = Quote();
    if (!chart || !watch_->IsReached(chart->Bid, chart->Ask)) return;
    if (!session_->Armed() || busy_) return;
    const brokers::BreakEvenWatch fired = *watch_;
    watch_.reset();
    StateChanged();
    StartBreakEven(fired.OffsetTicks, fired);
}

}  // namespace vc::core::panel
