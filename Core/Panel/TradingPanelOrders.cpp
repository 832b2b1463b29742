// The order-sending switch, the runner, order entry and the chart, hotkey and strategy operations
// of a trading panel.

#include <cmath>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "Core/Brokers/BracketHelpers.h"
#include "Core/Brokers/BracketLegs.h"
#include "Core/Brokers/BreakEvenMessages.h"
#include "Core/Brokers/OrderRefusedException.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/Errors.h"
#include "Core/Copy/GroupTradingSession.h"
#include "Core/Market/PriceMath.h"
#include "Core/Panel/PanelTexts.h"
#include "Core/Panel/TradingPanelModel.h"
#include "Core/Panel/TradingDestinations.h"

namespace vc::core::panel {

namespace asio = boost::asio;
using brokers::Order;
using brokers::OrderKind;
using brokers::Side;

namespace {

using AskStart = std::function<void(PanelHooks::Answer)>;

// Refusal texts for a cancel or a move asked for while busy_ is set. Run would skip such a request
// without touching the message, so CancelOrder and MoveOrderFromChart check busy_ themselves and
// show these.
constexpr std::string_view CancelWhileBusy =
    "Hay otra orden en curso: la cancelación no se ha enviado, pídela otra vez cuando termine";
constexpr std::string_view MoveWhileBusy =
    "Hay otra orden en curso: la orden no se ha movido, muévela otra vez cuando termine";

// Waits for a callback-style answer of the user; the answer resumes on the waiter's executor.
asio::awaitable<bool> AskPanelUser(AskStart start) {
    // Turns the callback into something a coroutine can co_await. The start function travels as an
    // argument of the initiation, so it is moved along with the operation instead of being held by
    // reference.
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(bool)>(
        [](auto handler, AskStart start) {
            using Handler = decltype(handler);
            // The completion handler can be moved but not copied, while a callback kept in a
            // std::function must be copyable. The shared slot solves that, and its copies see the
            // same state: the first answer empties it and a second one finds nothing to resume.
            auto slot = std::make_shared<std::optional<Handler>>(std::move(handler));
            start([slot](bool answer) {
                if (!*slot) return;
                Handler h = std::move(**slot);
                slot->reset();
                const auto executor = asio::get_associated_executor(h);
                // Posted rather than called directly, because a hook may answer while start is
                // still running. The coroutine then continues from its own executor and not inside
                // the hook's call stack.
                asio::post(executor, [h = std::move(h), answer]() mutable { std::move(h)(answer); });
            });
        },
        asio::use_awaitable, std::move(start));
}

// Copies the text out of the exception, so that it can outlive the catch block.
std::string ErrorTextOf(const std::exception& error) { return error.what(); }

// Sends an entry and, once the order has its id, has the panel plan the exits for it. The raw
// panel pointer is valid only while alive has not expired, so it must not be touched after a
// co_await without that check. Arguments are taken by value because the coroutine outlives the
// caller's frame.
asio::awaitable<void> PlaceEntryAsync(std::weak_ptr<bool> alive, TradingPanelModel* panel,
                                      TradingPanelModel::SessionPtr session, Side side, OrderKind kind, double price,
                                      std::int32_t quantity, bool withBracket, std::int32_t stopTicks,
                                      std::int32_t targetTicks, std::int32_t triggerTicks,
                                      std::optional<double> referencePrice) {
    std::optional<Order> placed;
    std::exception_ptr refusal;
    try {
        // The last argument carries a strategy's key in PlaceStrategyEntryAsync; an entry made by
        // hand has none.
        placed = co_await session->PlaceAsync(side, kind, price, quantity, false, std::nullopt);
    } catch (const brokers::OrderRefusedException& refused) {
        // A copy group whose slave failed: the master's order works all the same and needs its plan.
        if (!refused.PlacedOrder()) throw;
        placed = *refused.PlacedOrder();
        // The refusal is kept until the plan is attached and rethrown at the end, so the order
        // gets its exits and Run still reports the failure.
        refusal = std::current_exception();
    }
    // The expiry test must come first, since the session comparison already dereferences the
    // panel. If another session was opened during the wait, the plan is dropped rather than
    // attached to orders of the wrong session.
    if (!alive.expired() && withBracket && panel->Session() == session) {
        Order order = *placed;
        // A market order is sent with price 0, which is no base for exit distances. With a
        // reference of 100.25 the plan is computed as if the entry were at 100.25, under the real
        // order id.
        if (referencePrice) order = Order(order.OrderId, side, OrderKind::Market, *referencePrice, quantity);
        panel->PlanBracket(order, stopTicks, targetTicks, triggerTicks, session->TradeInstrument().TickSize);
    }
    if (refusal) std::rethrow_exception(refusal);
}

// Run accepts operations without a result, so the outcome leaves through the shared optional. It
// stays empty when the request throws, and StartBreakEven's callback relies on that.
asio::awaitable<void> BreakEvenOnSession(TradingPanelModel::SessionPtr session, std::optional<double> bid,
                                         std::optional<double> ask, std::int32_t offset,
                                         std::shared_ptr<std::optional<brokers::BreakEvenResult>> result) {
    *result = co_await session->BreakEvenAsync(bid, ask, offset);
}

// Places an exit and notes the error text before passing the exception on. Run needs the exception
// for the panel's message, while its after callback gets a bare RunOutcome and takes the text for
// the chart from here.
asio::awaitable<void> PlaceExitRecordingError(TradingPanelModel::SessionPtr session, Side side, OrderKind kind,
                                              double price, std::int32_t quantity,
                                              std::shared_ptr<std::optional<std::string>> error) {
    try {
        // A copy group sizes the exit from each member's own position.
        if (auto* group = dynamic_cast<copy::GroupTradingSession*>(session.get()))
            co_await group->PlaceExitAsync(side, kind, price, kind == OrderKind::Stop);
        else
            co_await session->PlaceAsync(side, kind, price, quantity, kind == OrderKind::Stop, std::nullopt);
    } catch (const std::exception& e) {
        *error = ErrorTextOf(e);
        // Without the rethrow Run would count the exit as placed and show the success text.
        throw;
    }
}

}  // namespace

// Quotes and prices -------------------------------------------------------------------------------

std::shared_ptr<const chart::ChartSnapshot> TradingPanelModel::Quote() const {
    // Null when no quote source is configured, so callers must test the pointer before reading Bid
    // or Ask, which may themselves be empty.
    return services_.Quotes ? services_.Quotes() : nullptr;
}

// A bracket belongs to an order that opens a position. With a position already open the order may
// add to it or reduce it, so it goes without a plan even if the input is ticked. A session without
// a snapshot yet counts as flat.
bool TradingPanelModel::WithBracket() const {
    if (!inputs_.Bracket) return false;
    const brokers::TradingSnapshotPtr latest = session_ ? session_->Latest() : nullptr;
    return !latest || latest->PositionQuantity == 0;
}

// Zero stands for an unknown tick size; Snap treats it as a reason to leave the price alone.
double TradingPanelModel::TickSize() const { return session_ ? session_->TradeInstrument().TickSize : 0; }

// Puts a price on the instrument's tick grid by converting it to a number of ticks and back, so
// that prices dragged on a chart or computed by a strategy become multiples of the tick.
double TradingPanelModel::Snap(double price) const {
    const double tick = TickSize();
    // Written as a negated comparison so that NaN is caught together with zero and negative ticks;
    // this also avoids a division by zero further on.
    if (!(tick > 0)) return price;
    return market::PriceMath::TicksToPrice(market::PriceMath::PriceToTicks(price, tick), tick);
}

double TradingPanelModel::Now() const {
    // The clock's time as seconds in a double, the form in which plans are stamped when they are
    // attached.
    return std::chrono::duration<double>(services_.Clock->Now()).count();
}

// Order-sending switch ----------------------------------------------------------------------------

void TradingPanelModel::ArmIfWanted(const SessionPtr& session) {
    // autoArm_ holds the last choice made in ToggleArmedAsync, so a session is armed here only if
    // the user had sending switched on.
    if (!autoArm_) return;
    const bool accepted = services_.Hooks.OrderRiskAccepted && services_.Hooks.OrderRiskAccepted();
    // A simulated session needs no accepted risk. For any other one a missing hook counts as not
    // accepted, and clearing autoArm_ means later sessions are not armed either until the user
    // switches sending on again.
    if (!session->IsSimulated() && !accepted) {
        autoArm_ = false;
        return;
    }
    // Goes around Run, so it neither waits for busy_ nor sets it, and a failure ends in the log
    // instead of the panel's message. The lambda has parameters instead of captures because a
    // coroutine copies its parameters into its frame, whereas captures would die with the
    // temporary lambda.
    asio::co_spawn(
        services_.Ui,
        [](SessionPtr s, std::weak_ptr<bool> alive, TradingPanelModel* panel) -> asio::awaitable<void> {
            std::exception_ptr failure;
            try {
                co_await s->SetArmedAsync(true);
                common::AppLog::Info("Envio de ordenes activado al abrir la sesion " + s->Account() + " " +
                                     s->TradeInstrument().Symbol);
                // The panel may have gone while the session was being armed; the pointer is used
                // only after this check.
                if (!alive.expired()) panel->PostToUi([panel] { panel->Refresh(); });
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    common::AppLog::Warning("No se pudo activar el envio al abrir la sesion " + s->Account() + ": " +
                                            e.what());
                }
            }
        }(session, alive_, this),
        asio::detached);
}

// Started as a coroutine because switching on may have to wait for the user's answers.
void TradingPanelModel::ToggleArmed(bool want) { Spawn(ToggleArmedAsync(want)); }

// Switching off, or switching on a simulated session, goes straight to the runner. Switching on
// any other session takes two answers in a row: the order risk first, then a confirmation naming
// the account. A no to the first skips the second.
asio::awaitable<void> TradingPanelModel::ToggleArmedAsync(bool want) {
    const std::weak_ptr<bool> alive = alive_;
    const SessionPtr session = session_;
    if (!session) co_return;
    if (want && !session->IsSimulated()) {
        const bool real = IsRealAccount();
        const std::string accountText = real ? "REALES a la cuenta" : "a la cuenta";
        // A copy of the hooks is held across the waits, so the question callbacks do not depend on
        // the panel still existing.
        const PanelHooks hooks = services_.Hooks;
        // Fails closed: without a window or with one of the hooks missing nobody can be asked, and
        // that counts as a refusal.
        bool granted = hooks.HasWindow && hooks.HasWindow() && hooks.EnsureOrderRisk && hooks.Confirm;
        if (granted) {
            AskStart ask = [hooks, text = session->Account() + " (" + sessionLabel_ + ")"](PanelHooks::Answer answer) {
                hooks.EnsureOrderRisk(text, std::move(answer));
            };
            granted = co_await AskPanelUser(std::move(ask));
        }
        // Expiry is tested again here because building the request reads sessionLabel_, a member
        // of the panel.
        if (granted && !alive.expired()) {
            ConfirmRequest request{"Activar el envío de órdenes",
                                   "Vas a permitir que esta ventana envíe órdenes " + accountText + " " +
                                       session->Account() + " (" + sessionLabel_ +
                                       "). Cada pulsación de Comprar, Vender, BE o Close llegará al broker.",
                                   "Activar", real};
            AskStart ask = [hooks, request](PanelHooks::Answer answer) { hooks.Confirm(request, std::move(answer)); };
            granted = co_await AskPanelUser(std::move(ask));
        }
        if (alive.expired()) co_return;
        if (!granted) {
            // Sets the toggle back to unchecked after a refusal, since nothing was sent to the
            // session.
            view_.ToggleChecked = false;
            ViewChanged();
            co_return;
        }
    }
    // Remembered before the request runs, so ArmIfWanted follows the user's wish for the next
    // session even if this request fails. The session used below is the one captured at the start,
    // which is the one the questions named.
    autoArm_ = want;
    Run([session, want] { return session->SetArmedAsync(want); },
        std::string(want ? "Envío de órdenes activado" : "Envío de órdenes desactivado"));
}

// Logs at once but leaves the message and the chart to a task posted to the UI, so the caller need
// not be on the UI executor.
void TradingPanelModel::RejectedByBroker(const std::string& reason) {
    common::AppLog::Warning(reason);
    PostToUi([this, reason] {
        SetMessage(reason);
        ChartOrderRejected(reason);
    });
}

// Runner ------------------------------------------------------------------------------------------

void TradingPanelModel::SetMessage(std::string text) {
    view_.Message = std::move(text);
    ViewChanged();
}

// Runs one operation at a time. A request that arrives while another is running is not queued:
// after gets Skipped immediately, inside this call, and the message stays as it was. Otherwise
// after is called once the operation has ended, unless the panel has gone by then.
void TradingPanelModel::Run(Operation operation, std::optional<std::string> successText,
                            std::function<void(RunOutcome)> after) {
    if (busy_) {
        if (after) after(RunOutcome::Skipped);
        return;
    }
    // Set before the coroutine is spawned, so a second click handled before it starts is already
    // turned away.
    busy_ = true;
    view_.Message = std::string(PanelTexts::Sending);
    Refresh();
    asio::co_spawn(services_.Ui,
                   [alive = std::weak_ptr<bool>(alive_), operation = std::move(operation)]() {
                       return WhileAlive(alive, operation());
                   },
                   [this, alive = std::weak_ptr<bool>(alive_), successText = std::move(successText),
                    after = std::move(after)](const std::exception_ptr& error) {
                       // Nothing of the panel may be touched once it has gone, and after is
                       // dropped too, because the callbacks capture the panel.
                       if (alive.expired()) return;
                       if (!error) {
                           // Without a success text the message is cleared. StartBreakEven uses
                           // this, as its text depends on the result and is set in after.
                           view_.Message = successText.value_or("");
                       } else {
                           try {
                               std::rethrow_exception(error);
                           } catch (const brokers::OrderRefusedException& refused) {
                               // A refusal already reads as a full sentence for the user, so it is
                               // shown without the failure prefix that other errors get.
                               view_.Message = refused.what();
                           } catch (const std::exception& e) {
                               view_.Message = std::string(PanelTexts::FailedPrefix) + e.what();
                           } catch (...) {
                               view_.Message = std::string(PanelTexts::FailedPrefix) + "error desconocido";
                           }
                       }
                       // Cleared before Refresh and after, so the view is redrawn as idle and the
                       // callback may start another operation without being skipped.
                       busy_ = false;
                       Refresh();
                       if (after) after(error ? RunOutcome::Failed : RunOutcome::Succeeded);
                   });
}

// Order entry -------------------------------------------------------------------------------------

void TradingPanelModel::SendLimit(Side side, bool cross) {
    // Sends a limit order at the best price of one side of the quote. Without cross a buy joins
    // the bid and a sell the ask; with cross they take the opposite side. With no price on that
    // side nothing is sent.
    const SessionPtr session = session_;
    if (!session) return;
    const auto quote = Quote();
    // With bid 100.00 and ask 100.25, a buy goes at 100.00 and a crossing buy at 100.25; a sell
    // goes at 100.25 and a crossing sell at 100.00.
    const bool atBid = (side == Side::Buy) != cross;
    const std::optional<double> price = quote ? (atBid ? quote->Bid : quote->Ask) : std::nullopt;
    if (!price) {
        SetMessage(std::string(PanelTexts::NoLimitQuote));
        return;
    }
    // Inputs, quantity and bracket choice are fixed at the moment of the request. Reading them
    // after the order is sent could pick up later edits, or find the position already open and
    // drop the bracket.
    const PanelInputs in = inputs_;
    const std::int32_t quantity = in.Quantity();
    const bool withBracket = WithBracket();
    Run([alive = std::weak_ptr<bool>(alive_), this, session, side, p = *price, quantity, withBracket, in] {
        return PlaceEntryAsync(alive, this, session, side, OrderKind::Limit, p, quantity, withBracket, in.StopTicks,
                               in.TargetTicks, in.TriggerTicks, std::nullopt);
    },
        PanelTexts::LimitSent(side, quantity, *price));
}

// A market order carries no price, yet a quote is required: the side it is expected to fill at,
// ask for a buy and bid for a sell, is the base from which the bracket is planned.
void TradingPanelModel::SendMarket(Side side) {
    const SessionPtr session = session_;
    if (!session) return;
    const auto quote = Quote();
    const std::optional<double> reference = quote ? (side == Side::Buy ? quote->Ask : quote->Bid) : std::nullopt;
    if (!reference) {
        SetMessage(std::string(PanelTexts::NoMarketQuote));
        return;
    }
    const PanelInputs in = inputs_;
    const std::int32_t quantity = in.Quantity();
    const bool withBracket = WithBracket();
    // Price 0 goes to the session, while r goes along as the reference for the plan.
    Run([alive = std::weak_ptr<bool>(alive_), this, session, side, r = *reference, quantity, withBracket, in] {
        return PlaceEntryAsync(alive, this, session, side, OrderKind::Market, 0, quantity, withBracket, in.StopTicks,
                               in.TargetTicks, in.TriggerTicks, r);
    },
        PanelTexts::MarketSent(side, quantity));
}

// A request made by the user, hence without a fired watch to restore.
void TradingPanelModel::BreakEven(std::optional<std::int32_t> offsetTicks) { StartBreakEven(offsetTicks, std::nullopt); }

// Moves to break-even on request or for a watch that has just fired, which is passed in so it can
// be put back if the attempt came to nothing. Without an explicit offset the one from the panel's
// inputs applies.
void TradingPanelModel::StartBreakEven(std::optional<std::int32_t> offsetTicks,
                                       std::optional<brokers::BreakEvenWatch> fired) {
    const SessionPtr session = session_;
    if (!session) return;
    const auto quote = Quote();
    // A missing quote does not stop the request here; the empty values are passed on, and NoQuote
    // is one of the results handled below.
    const std::optional<double> bid = quote ? quote->Bid : std::nullopt;
    const std::optional<double> ask = quote ? quote->Ask : std::nullopt;
    const std::int32_t offset = offsetTicks.value_or(inputs_.OffsetTicks);
    auto result = std::make_shared<std::optional<brokers::BreakEvenResult>>();
    Run([session, bid, ask, offset, result] { return BreakEvenOnSession(session, bid, ask, offset, result); },
        std::nullopt, [this, result, fired, session](RunOutcome outcome) {
            // Empty when the operation was skipped or threw; in the latter case Run has already
            // put the error in the message.
            if (*result) {
                const std::string_view text = brokers::BreakEvenMessages::ByResult(**result);
                if (!text.empty()) SetPositionMessage(session, std::string(text));
            }
            // A watch whose request failed or found no quote or the price back beyond the entry is
            // armed again, so that the next check tries once more.
            const bool retry = outcome != RunOutcome::Succeeded ||
                               *result == brokers::BreakEvenResult::NoQuote ||
                               *result == brokers::BreakEvenResult::PriceBeyondEntry;
            // Restored only if no newer watch was set meanwhile and the session is still the same;
            // otherwise the old watch would overwrite the new one or act on another position.
            if (fired && retry && !watch_ && session_ == session) {
                watch_ = fired;
                StateChanged();
            }
        });
}

// Without confirmation the close starts within this call. With it, a coroutine is needed to wait
// for the answer.
void TradingPanelModel::CloseAll(bool confirm) {
    if (!session_) return;
    if (!confirm) {
        RunCloseAll();
        return;
    }
    Spawn(CloseAllAsync(true));
}

asio::awaitable<void> TradingPanelModel::CloseAllAsync(bool confirm) {
    const std::weak_ptr<bool> alive = alive_;
    const PanelHooks hooks = services_.Hooks;
    if (confirm) {
        // With no way to ask, a close that needed confirmation does not happen.
        if (!hooks.HasWindow || !hooks.HasWindow() || !hooks.Confirm) co_return;
        const brokers::TradingSnapshotPtr latest = session_ ? session_->Latest() : nullptr;
        ConfirmRequest request{"Cerrar todo", PanelTexts::CloseAllQuestion(latest ? latest->PositionQuantity : 0),
                               "Cerrar todo", true};
        AskStart ask = [hooks, request](PanelHooks::Answer answer) { hooks.Confirm(request, std::move(answer)); };
        const bool yes = co_await AskPanelUser(std::move(ask));
        // Expiry is tested before RunCloseAll, which works on the panel and takes the session that
        // is current after the answer.
        if (alive.expired() || !yes) co_return;
    }
    RunCloseAll();
}

// Closes and then reports through done. With no session there is nothing to close, so it reports
// Succeeded at once, inside this call; otherwise done arrives later through the UI queue.
void TradingPanelModel::CloseAllThen(std::function<void(RunOutcome)> done) {
    if (!session_) {
        if (done) done(RunOutcome::Succeeded);
        return;
    }
    RunCloseAll(std::move(done));
}

void TradingPanelModel::RunCloseAll(std::function<void(RunOutcome)> done) {
    const SessionPtr session = session_;
    // Returns without calling done, which is why CloseAllThen deals with the missing session
    // before coming here.
    if (!session) return;
    // The plans go only with a close that went out: after a refusal or a failure the entries and
    // the position they protect may still be there.
    Run([session] { return session->CloseAllAsync(); }, std::string("Cierre enviado"),
        [this, done = std::move(done)](RunOutcome outcome) {
            // Run leaves the message alone when it skips, so the busy text has to be set here for
            // the user to learn that the close was not sent.
            if (outcome == RunOutcome::Succeeded)
                DiscardAllPlans();
            else if (outcome == RunOutcome::Skipped)
                SetMessage(std::string(PanelTexts::Busy));
            // After what the session raised while it closed (its fill) has reached the panel.
            if (done) PostToUi([done, outcome] { done(outcome); });
        });
}

// Chart operations --------------------------------------------------------------------------------

void TradingPanelModel::RefuseFromChart(const std::string& text, bool showInPanel) {
    // The chart is told in either case; the panel's message is changed only when the caller asks
    // for it.
    if (showInPanel) SetMessage(text);
    ChartOrderRejected(text);
}

// Places an order at a price picked on the chart. Unlike the limit button it takes the price from
// the user and needs no quote; each refusal goes to the chart and leaves the panel's message
// untouched.
void TradingPanelModel::PlaceFromChart(Side side, OrderKind kind, double price) {
    const SessionPtr session = session_;
    if (!session) return RefuseFromChart(std::string(PanelTexts::NoSessionForChart), false);
    if (!session->Armed()) return RefuseFromChart(std::string(PanelTexts::DisarmedForChart), false);
    const std::optional<std::string> offsetError = BracketOffsetError();
    // If the bracket offsets are wrong and the panel is busy as well, the offset error is the one
    // shown.
    if (busy_ || offsetError) return RefuseFromChart(offsetError.value_or(std::string(PanelTexts::Busy)), false);
    const double p = Snap(price);
    const PanelInputs in = inputs_;
    const std::int32_t quantity = in.Quantity();
    const bool withBracket = WithBracket();
    // No reference price is passed: the order's own price is the base for the plan.
    Run([alive = std::weak_ptr<bool>(alive_), this, session, side, kind, p, quantity, withBracket, in] {
        return PlaceEntryAsync(alive, this, session, side, kind, p, quantity, withBracket, in.StopTicks,
                               in.TargetTicks, in.TriggerTicks, std::nullopt);
    },
        PanelTexts::ChartOrderSent(side, kind, quantity, p));
}

void TradingPanelModel::MoveOrderFromChart(std::int32_t orderId, double price) {
    const SessionPtr session = session_;
    if (!session) return;
    // Refused at once: the chart puts the line back where the order still is.
    if (busy_) return RefuseFromChart(std::string(MoveWhileBusy), true);
    const double p = Snap(price);
    // The price before the move, read now because the snapshot will show the new one afterwards.
    // If the order is not in the snapshot it stays empty, and MoveOrderAsync then leaves the plan
    // as it is.
    std::optional<double> from;
    if (const brokers::TradingSnapshotPtr latest = session->Latest())
        for (const Order& order : *latest->Orders)
            if (order.OrderId == orderId) from = order.Price;
    Run([this, session, orderId, p, from] { return MoveOrderAsync(session, orderId, p, from); },
        "Orden movida a " + PanelTexts::Price(p));
}

asio::awaitable<void> TradingPanelModel::MoveOrderAsync(SessionPtr session, std::int32_t orderId, double price,
                                                        std::optional<double> from) {
    const std::weak_ptr<bool> alive = alive_;
    // A refused move throws here, so the plan changes only after the order has really been
    // modified.
    co_await session->ModifyAsync(orderId, price);
    if (alive.expired() || !from || session_ != session) co_return;
    // The plan of a moved entry keeps its distances: its legs move by as much as the entry.
    const auto it = plans_.Plans().find(orderId);
    if (it == plans_.Plans().end()) co_return;
    brokers::Bracket& plan = *it->second;
    // An entry moved from 100 to 101 gives a shift of 1: a stop at 99 goes to 100 and a target at
    // 102 to 103. Legs that are not set are skipped.
    const double shift = price - *from;
    for (std::optional<double>* leg : {&plan.StopPrice, &plan.TargetPrice, &plan.BreakEvenPrice})
        if (*leg) *leg = Snap(**leg + shift);
    StateChanged();
}

void TradingPanelModel::CancelOrder(std::int32_t orderId) {
    const SessionPtr session = session_;
    if (!session) return;
    if (busy_) return RefuseFromChart(std::string(CancelWhileBusy), true);
    Run([this, session, orderId] { return CancelOrdersAsync(session, {orderId}); },
        std::string("Cancelación enviada"));
}

// Cancels the orders one after another and goes on after a failure, so one refusal does not keep
// the rest from being cancelled. A single order's failure is passed on unchanged; several are
// gathered into one refusal at the end.
asio::awaitable<void> TradingPanelModel::CancelOrdersAsync(SessionPtr session, std::vector<std::int32_t> ids) {
    const std::weak_ptr<bool> alive = alive_;
    std::vector<std::string> failures;
    // The trader's own cancel of the position's stop: the position is no longer one the program protects.
    std::set<std::int32_t> protective;
    // Collected before the first cancel, because a cancelled order may have left the snapshot by
    // the time its id is looked up.
    if (const brokers::TradingSnapshotPtr latest = session->Latest())
        for (const Order& order : *latest->Orders)
            if (order.IsProtective && !order.External) protective.insert(order.OrderId);
    for (const std::int32_t id : ids) {
        std::exception_ptr failure;
        try {
            co_await session->CancelAsync(id);
        } catch (...) {
            failure = std::current_exception();
        }
        // The panel's plans and protections are out of reach once it has gone, so the remaining
        // ids are not tried either.
        if (alive.expired()) co_return;
        // An entry's plan goes only with its cancelled entry: one that could not be cancelled may
        // still fill and needs its exits.
        if (!failure) {
            if (session_ == session) plans_.Discard(id);
            if (protective.contains(id) && session_ == session) {
                // Notes the stop as cancelled by the user and forgets the protection kept for the
                // position. Both belong to the current session, hence the comparison above.
                cancelledStops_.insert(id);
                if (const std::optional<ProtectedPositions::Key> key = ProtectionKey()) services_.Protections->Forget(*key);
            }
            continue;
        }
        if (ids.size() == 1) std::rethrow_exception(failure);
        failures.push_back("#" + std::to_string(id) + ": " + common::ExceptionMessage(failure));
    }
    // Reached even if some cancels failed, because the others have already changed the plans.
    StateChanged();
    if (failures.empty()) co_return;
    std::string joined;
    for (const std::string& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
    // Thrown so that Run reports Failed instead of the success text. If two of three fail, the
    // message says 2 de 3 and lists each as its id and reason, separated by semicolons.
    throw brokers::OrderRefusedException("No se pudieron cancelar " + std::to_string(failures.size()) + " de " +
                                         std::to_string(ids.size()) + " órdenes (" + joined + ")");
}

// Places a missing stop or target for the open position. The checks run from the general to the
// particular: session, switch, position, leg already there, price, and finally busy. The refusals
// are shown both in the panel and on the chart.
void TradingPanelModel::PlacePositionExitFromChart(const std::string& leg, double price) {
    const SessionPtr session = session_;
    if (!session) return RefuseFromChart(std::string(PanelTexts::NoSessionForChart), true);
    if (!session->Armed())
        return RefuseFromChart("Envío de órdenes desactivado: el " + leg +
                                   " no se ha colocado. Actívalo en el panel de operativa (T)",
                               true);
    const brokers::TradingSnapshotPtr latest = session->Latest();
    if (!latest || latest->PositionQuantity == 0)
        return RefuseFromChart("No hay posición abierta: el " + leg + " no se ha colocado", true);
    const std::int32_t position = latest->PositionQuantity;
    const std::vector<std::string> missing = brokers::BracketHelpers::MissingExitLegs(position, *latest->Orders);
    if (std::find(missing.begin(), missing.end(), leg) == missing.end())
        return RefuseFromChart("La posición ya tiene un " + leg, true);
    const double p = Snap(price);
    // A leg dropped exactly on the average price is taken as no request at all, so it ends without
    // a message.
    if (p == latest->AveragePrice) return;
    const auto quote = Quote();
    const std::optional<std::string> reason = brokers::BracketHelpers::CrossedExitReason(
        leg, position, p, quote ? quote->Bid : std::nullopt, quote ? quote->Ask : std::nullopt);
    if (reason) return RefuseFromChart(*reason, true);
    if (busy_)
        return RefuseFromChart("Hay otra orden en curso: el " + leg +
                                   " no se ha colocado, suéltalo otra vez cuando termine",
                               true);
    // An exit trades against the position and for its full size: a position of -3 gives a buy of
    // 3. For a copy group, PlaceExitRecordingError leaves this quantity out.
    const Side side = position > 0 ? Side::Sell : Side::Buy;
    const OrderKind kind = leg == brokers::BracketLegs::Stop ? OrderKind::Stop : OrderKind::Limit;
    auto error = std::make_shared<std::optional<std::string>>();
    Run([session, side, kind, p, quantity = std::abs(position), error] {
        return PlaceExitRecordingError(session, side, kind, p, quantity, error);
    },
        leg + " colocado @ " + PanelTexts::Price(p), [this, leg, error](RunOutcome) {
            // Run has already shown the failure in the panel; the chart needs its own notice, with
            // the text recorded by the operation.
            if (*error) ChartOrderRejected("El " + leg + " no se ha colocado: " + **error);
        });
}

// Hotkeys -----------------------------------------------------------------------------------------

void TradingPanelModel::SendLimitFromHotkey(Side side, bool cross) {
    // A hotkey that cannot act is ignored without a message. Checking busy_ and the offsets here
    // matters because SendLimit itself tests neither these nor the switch.
    if (session_ && session_->Armed() && !busy_ && !BracketOffsetError()) SendLimit(side, cross);
}

void TradingPanelModel::SendMarketFromHotkey(Side side) {
    if (session_ && session_->Armed() && !busy_ && !BracketOffsetError()) SendMarket(side);
}

void TradingPanelModel::BreakEvenFromHotkey() {
    // No offset check, unlike the entry hotkeys: no bracket is planned here, and the offset comes
    // from the inputs.
    if (session_ && session_->Armed() && !busy_) BreakEven(std::nullopt);
}

void TradingPanelModel::CloseAllFromHotkey() {
    // Closes without asking; the armed switch is the condition that guards this key.
    if (session_ && session_->Armed() && !busy_) CloseAll(false);
}

void TradingPanelModel::CancelOrdersFromHotkey() {
    const SessionPtr session = session_;
    if (!session || !session->Armed() || busy_) return;
    // Orders marked External are left out, so the key cancels only the program's own ones.
    std::vector<std::int32_t> ids;
    if (const brokers::TradingSnapshotPtr latest = session->Latest())
        for (const Order& order : *latest->Orders)
            if (!order.External) ids.push_back(order.OrderId);
    // With no ids the operation still runs: it sends nothing and succeeds, which is how this text
    // reaches the panel.
    std::string text = ids.empty() ? "No hay órdenes propias que cancelar" : "Cancelación de las órdenes enviada";
    Run([this, session, ids] { return CancelOrdersAsync(session, ids); }, std::move(text));
}

// Strategies --------------------------------------------------------------------------------------

asio::awaitable<StrategyEntryResult> TradingPanelModel::PlaceStrategyEntryAsync(std::string strategyKey, Side side,
                                                                                OrderKind kind,
                                                                                std::int32_t quantity, double entry,
                                                                                double stop, double target) {
    // A strategy's entry does not go through Run, so it is neither held back by busy_ nor shown in
    // the panel's message. Ordinary failures are returned in the result instead of thrown.
    const std::weak_ptr<bool> alive = alive_;
    const SessionPtr session = session_;
    if (!session) co_return StrategyEntryResult{std::nullopt, "no hay sesión de trading (conecta con IBKR o usa datos simulados)"};
    if (!session->Armed()) co_return StrategyEntryResult{std::nullopt, "el envío de órdenes está desactivado"};
    const double e = Snap(entry);
    // Strategies give absolute exit prices, so the plan is built directly from them, snapped to
    // the tick, rather than from the panel's distances. It is attached only once the order id is
    // known.
    auto plan = std::make_shared<brokers::Bracket>(side, quantity, Snap(stop), Snap(target), kind, e, std::nullopt, 0);
    plan->StrategyKey = strategyKey;
    std::optional<Order> order;
    std::optional<std::string> error;
    try {
        order = co_await session->PlaceAsync(side, kind, e, quantity, false, strategyKey);
    } catch (const brokers::OrderRefusedException& refused) {
        // An order that works despite the refusal (a copy group whose slave failed) is the entry.
        error = ErrorTextOf(refused);
        // The result may therefore carry both an order id and an error; an id means that an order
        // is working, whatever the error says.
        order = refused.PlacedOrder();
    } catch (const std::exception& failure) {
        error = ErrorTextOf(failure);
    }
    if (!order) co_return StrategyEntryResult{std::nullopt, error};
    if (!alive.expired()) {
        // Done only while the panel exists; the order id is returned in any case, since the order
        // has been placed.
        plans_.Attach(order->OrderId, plan, Now());
        StateChanged();
    }
    co_return StrategyEntryResult{order->OrderId, error};
}

// Returns an empty optional on success and the error text otherwise. It bypasses Run just as the
// strategy entry does.
asio::awaitable<std::optional<std::string>> TradingPanelModel::CancelStrategyEntryAsync(std::int32_t orderId) {
    const SessionPtr session = session_;
    if (!session) co_return std::string("no hay sesión de trading");
    const std::weak_ptr<bool> alive = alive_;
    std::optional<std::string> error;
    try {
        co_await session->CancelAsync(orderId);
    } catch (const std::exception& failure) {
        error = ErrorTextOf(failure);
    }
    // A failed cancel keeps the plan, because the entry may still fill and would need its exits.
    // After a change of session the plans are no longer those of this order.
    if (!error && !alive.expired() && session_ == session) {
        plans_.Discard(orderId);
        StateChanged();
    }
    co_return error;
}

// The first match wins: a simulated session hides the chosen destination, and a selected group
// comes before the single accounts.
std::string TradingPanelModel::AccountLabel() const {
    if (session_ && session_->IsSimulated()) return "Simulado";
    if (selectedGroup_) return "Grupo: " + selectedGroup_->Name;
    if (destination_ == DestinationKind::Rithmic) {
        const RithmicLinkState rithmic = services_.Links ? services_.Links->Rithmic() : RithmicLinkState{};
        // Falls back to the generic name while the link has not reported a connection name, or
        // when there are no links at all.
        return rithmic.ConnectionName.value_or("Rithmic");
    }
    return services_.Links ? services_.Links->Ib().Account : std::string();
}

}  // namespace vc::core::panel
