/*
 * Turns timer ticks into limit entries for one chart. A tick runs one evaluation, which passes a
 * chain of gates (chart, session, symbol, hours, daily loss) and then expires old entries,
 * collects new plans and sends queued ones. Plans wait in queue_ and move to live_ once the panel
 * returns an order id; fills come back through the panel's signal into the ledger, which feeds the
 * loss check. Any await may let a stop, a reset or the destructor run, so code after it checks
 * alive_ and, where placing goes on, the run number.
 */
#include "Core/Strategies/StrongObStrategyManager.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <span>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "Core/AutoStrategies/MadridSession.h"
#include "Core/AutoStrategies/OrderCapacity.h"
#include "Core/AutoStrategies/RangePlanner.h"
#include "Core/AutoStrategies/StrongObPlanner.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Common/TimeZones.h"
#include "Core/Market/FootprintCandle.h"
#include "Core/Panel/TradingPanelModel.h"

namespace vc::core::strategies {

namespace asio = boost::asio;
using autostrategies::AutoStrategySettings;
using autostrategies::GuardVerdict;
using autostrategies::MadridSession;
using autostrategies::OrderCapacity;
using brokers::Order;
using brokers::Side;

namespace {

const char* SideWord(Side side) { return side == Side::Buy ? "Buy" : "Sell"; }

std::string Price(double value) { return common::FormatNumber(value, "0.00"); }

// Keeps the fraction of a second, as the ledger is fed its times as a double.
double UnixSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::unique_ptr<brokers::StrategyLedger> MadridLedger() {
    // The daily loss counts over the Madrid day, like the guard's hard stop.
    return std::make_unique<brokers::StrategyLedger>(
        common::TimeZone::Find(rangestrategy::StrategyTimeZone::MadridName));
}

}  // namespace

StrongObStrategyManager::StrongObStrategyManager(const AutoStrategySettings& settings, ChartProvider chart,
                                                 FundsProvider funds, LogFunction log, SaveFunction save,
                                                 ClockFunction clock, FastModeFunction fastMode, Services services)
    : settings_(settings.Normalized()),
      chart_(std::move(chart)),
      funds_(std::move(funds)),
      log_(std::move(log)),
      save_(std::move(save)),
      clock_(std::move(clock)),
      fastMode_(std::move(fastMode)),
      services_(std::move(services)),
      guard_(std::make_shared<autostrategies::OrderGuard>()),
      ledger_(MadridLedger()) {
    if (services_.Timer) {
        timer_ = services_.Timer([this, alive = std::weak_ptr<bool>(alive_)] {
            // The callback holds only a weak reference to alive_, so a tick arriving after
            // destruction ends before it touches the manager.
            if (alive.expired()) return;
            asio::co_spawn(
                services_.Ui,
                [this, alive]() -> asio::awaitable<void> {
                    // Checked again because the coroutine may start later than the callback that
                    // spawned it, and the manager may be gone by then.
                    if (alive.expired()) co_return;
                    co_await TickAsync();
                },
                asio::detached);
        });
        if (timer_) timer_->SetInterval(interval_);
    }
}

StrongObStrategyManager::~StrongObStrategyManager() {
    // Expiring alive_ comes first: suspended coroutines hold weak references to it and return on
    // resuming instead of using freed members.
    alive_.reset();
    if (timer_) timer_->Stop();
}

// An unset strategy key compares unequal, so it counts as Strong OB here.
bool StrongObStrategyManager::IsRanges() const { return settings_.Strategy == AutoStrategySettings::RangesKey; }

std::string StrongObStrategyManager::DisplayName() const { return IsRanges() ? "Rangos y rupturas" : "Strong OB"; }

// With a ratio of 2 and 3 contracts a Strong OB strategy reads "Strong OB · 2R · 3 ct"; ranges
// leave the ratio out.
std::string StrongObStrategyManager::Summary() const {
    const std::string contracts = std::to_string(settings_.Contracts) + " ct";
    if (IsRanges()) return DisplayName() + " · " + contracts;
    return DisplayName() + " · " + common::FormatNumber(settings_.RiskReward, "0.##") + "R · " + contracts;
}

std::int32_t StrongObStrategyManager::Capacity() const {
    return OrderCapacity::Total(settings_, funds_ ? funds_() : std::nullopt, LiveCount());
}

StrongObStrategyManager::Instant StrongObStrategyManager::Now() const {
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

void StrongObStrategyManager::SetStatus(const std::string& text) {
    // Ticks set the same text over and over, so listeners are told only when it differs.
    if (text == status_) return;
    status_ = text;
    Changed();
}

void StrongObStrategyManager::Play() {
    if (running_) return;
    running_ = true;
    // A closed-candle count is never -1, so the first evaluation that gets past the gates plans at
    // once instead of waiting for the next close.
    lastClosedCount_ = -1;
    if (timer_) timer_->Start();
    status_ = "En marcha";
    if (log_) log_("Estrategia " + DisplayName() + " en marcha");
    Changed();
}

// The state changes before the first await: an evaluation suspended in the panel then fails
// StillRun on resuming. The run number is needed besides running_, because a Play during the
// cancels would set running_ to true again and the old evaluation would carry on. A second call
// while already stopped does nothing. The reason is taken by value so that it lives in the
// coroutine's own frame.
asio::awaitable<void> StrongObStrategyManager::StopAsync(std::string reason) {
    if (!running_) co_return;
    const std::weak_ptr<bool> alive = alive_;
    running_ = false;
    ++run_;
    if (timer_) timer_->Stop();
    queue_.clear();
    co_await CancelAllPendingAsync();
    if (alive.expired()) co_return;
    status_ = "Parada";
    if (log_) log_("Estrategia " + DisplayName() + " " + reason);
    Changed();
}

// Queued plans and working entries are left as they are. A queued plan keeps its old prices but is
// sent with the new contract count, and the new settings reach the planner at the next closed
// candle.
void StrongObStrategyManager::Update(const AutoStrategySettings& settings) {
    settings_ = settings.Normalized();
    if (save_) save_();
    Changed();
}

// Forgets all trading state without sending any cancel and without changing running_, so a running
// strategy goes on with fresh state. The guard is replaced rather than cleared, because a send in
// progress still holds the old one. The room pause is cleared too, as a clock that jumps back
// would otherwise leave it far in the future.
void StrongObStrategyManager::ResetForReplay() {
    ++run_;
    queue_.clear();
    live_.clear();
    ledger_ = MadridLedger();
    guard_ = std::make_shared<autostrategies::OrderGuard>();
    madridDay_.reset();
    lastClosedCount_ = -1;
    roomBlockedUntil_ = Instant::min();
    Changed();
}

void StrongObStrategyManager::OnExecution(const brokers::ExecutionReport& report) {
    // Fills without a key or with another strategy's key stay out of this ledger. Fills are
    // recorded while stopped as well, since exits can still execute then.
    if (!report.StrategyKey || report.StrategyKey != settings_.Strategy) return;
    ledger_->RecordFill(report.Side, report.Quantity, report.Price, UnixSeconds(report.Time));
    Changed();
}

// The interval follows the fast mode first, even if this tick evaluates nothing. ticking_ keeps
// evaluations from overlapping when a panel call takes longer than the interval, which may be only
// 150 ms. Exceptions end up in the status line and the next tick tries again.
asio::awaitable<void> StrongObStrategyManager::TickAsync() {
    const bool fast = fastMode_ && fastMode_();
    const auto wanted = fast ? FastInterval : NormalInterval;
    if (wanted != interval_) {
        interval_ = wanted;
        if (timer_) timer_->SetInterval(interval_);
    }
    if (!running_ || ticking_) co_return;
    const std::weak_ptr<bool> alive = alive_;
    ticking_ = true;
    std::optional<std::string> error;
    try {
        co_await EvaluateAsync();
    } catch (const std::exception& failure) {
        error = failure.what();
    } catch (...) {
        error = "error desconocido";
    }
    // The failure text is a local, so nothing of the manager is read before this check.
    if (alive.expired()) co_return;
    if (error) SetStatus("Error: " + *error);
    ticking_ = false;
}

// Reads the newest snapshot at the time of the call, unlike the list an evaluation copies once and
// uses to its end.
StrongObStrategyManager::Orders StrongObStrategyManager::WorkingOrders() const {
    if (!panel_ || !panel_->Session()) return {};
    const brokers::TradingSnapshotPtr latest = panel_->Session()->Latest();
    return latest ? *latest->Orders : Orders{};
}

// The gates run in order; the first that fails sets the status and ends the evaluation. The
// snapshot pointer and the order list are locals of this coroutine, so the references given to the
// awaited helpers stay valid while those are suspended.
asio::awaitable<void> StrongObStrategyManager::EvaluateAsync() {
    const std::weak_ptr<bool> alive = alive_;
    const std::uint64_t run = run_;
    const std::optional<StrategyChart> chart = chart_ ? chart_() : std::nullopt;
    if (!chart || !chart->Trading) {
        SetStatus("Este gráfico no tiene operativa");
        co_return;
    }
    const std::shared_ptr<const chart::ChartSnapshot> snapshot = chart->Snapshot ? chart->Snapshot() : nullptr;
    panel_ = chart->Trading;
    // One connection per panel: connecting on every tick would record the same fill several times.
    // Earlier panels stay connected, so their late fills still count, and the scoped connections
    // end with the manager.
    if (!subscribed_.contains(panel_)) {
        subscribed_.emplace(panel_, panel_->ExecutionReported.connect(
                                        [this](const brokers::ExecutionReport& report) { OnExecution(report); }));
    }
    if (!snapshot || snapshot->Candles.Count() == 0) {
        SetStatus("Esperando velas del gráfico");
        co_return;
    }
    const panel::TradingPanelModel::SessionPtr session = panel_->Session();
    if (!session) {
        SetStatus("Sin sesión de trading: conecta con IBKR o usa la simulada");
        co_return;
    }
    if (!session->Armed()) {
        SetStatus("El envío de órdenes está desactivado (panel de operativa, T)");
        co_return;
    }
    const market::Instrument& traded = session->TradeInstrument();
    const market::Instrument chartTraded = snapshot->Instrument.TradeInstrument();
    const auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    // The chart's instrument is first mapped to the one it trades, and case is ignored, so only a
    // real difference of symbol blocks trading.
    if (upper(traded.Symbol) != upper(chartTraded.Symbol)) {
        SetStatus("El gráfico opera " + chartTraded.Symbol + " y la cuenta opera " + traded.Symbol);
        co_return;
    }
    contractPointValue_ = traded.PointValue;
    const Instant now = Now();
    // The live candle is left out: 120 candles with a live one give 119 closed, the newest at
    // index 118.
    const std::int32_t closedCount = snapshot->Candles.Count() - (snapshot->Candles.Live() ? 1 : 0);
    const std::int32_t newestClosed = closedCount - 1;

    const std::chrono::year_month_day day = MadridSession::Day(now);
    // Tests for a different day rather than a later one, so a clock that moves back to an earlier
    // day counts as well.
    if (!madridDay_ || *madridDay_ != day) {
        madridDay_ = day;
        guard_->NewDay();
    }

    const brokers::TradingSnapshotPtr latest = session->Latest();
    const Orders orders = latest ? *latest->Orders : Orders{};
    // Runs before the checks below so that filled or cancelled entries no longer take up room or
    // get cancelled again.
    PruneFinished(orders, now);

    if (!MadridSession::IsOpen(settings_, now)) {
        // If the guard refuses the mass cancel, live_ keeps its entries and the next tick asks
        // again. The queue is emptied either way, so no plan carries over into the next session.
        if (!live_.empty() && guard_->TryCancelAll(settings_, newestClosed, now)) {
            co_await CancelAllPendingAsync();
            if (!StillRun(alive, run)) co_return;
        }
        queue_.clear();
        SetStatus("Fuera de sesión");
        co_return;
    }
    // Playing again after the loss stop ends here for as long as the guard reports the stop.
    if (guard_->HardStopped()) {
        SetStatus("Parada por la pérdida diaria");
        co_return;
    }
    ledger_->RollDayIfNeeded(UnixSeconds(now));
    if (ledger_->DailyLimitBreached(settings_.DailyLossLimit, contractPointValue_)) {
        // The stop is engaged before the first await, so it already holds while the cancels are
        // under way. Entries are withdrawn before the positions are closed, otherwise one could
        // fill after the close. Only alive is checked in between: a manual stop at that moment
        // does not prevent the close.
        guard_->EngageHardStop();
        panel::TradingPanelModel* panel = panel_;
        co_await CancelAllPendingAsync();
        if (alive.expired()) co_return;
        panel->CloseAll(false);
        co_await StopAsync("parada: alcanzada la pérdida diaria");
        co_return;
    }

    // Expiring comes before placing, so the room it frees can be used in this same evaluation.
    co_await ExpireOldAsync(orders, newestClosed, now);
    if (!StillRun(alive, run)) co_return;
    if (closedCount != lastClosedCount_) {
        lastClosedCount_ = closedCount;
        Collect(*snapshot, *chart, closedCount, traded.TickSize);
    }
    // A plan confirmed at candle 500 may still be sent while the newest closed candle is 502 and
    // is dropped at 503. This also removes old plans the planner has just returned.
    std::erase_if(queue_, [newestClosed](const rangestrategy::EntryPlan& plan) {
        return newestClosed - plan.ConfirmedIndex > 2;
    });
    co_await PlaceQueuedAsync(*snapshot, orders, newestClosed, now, run);
    if (!StillRun(alive, run)) co_return;
    SetStatus(queue_.empty() ? std::string("En marcha")
                             : "En marcha · " + std::to_string(queue_.size()) + " señal(es) esperando sitio");
}

// Plans over the last 400 closed candles at most and queues the plans whose zone is neither
// waiting nor working. Zones used earlier and since finished are not filtered here; the guard
// turns them away when they are about to be sent.
void StrongObStrategyManager::Collect(const chart::ChartSnapshot& snapshot, const StrategyChart& chart,
                                      std::int32_t closedCount, double tickSize) {
    const std::int32_t start = std::max(0, closedCount - PlanningWindow);
    std::vector<market::FootprintCandle> candles;
    candles.reserve(static_cast<std::size_t>(closedCount - start));
    for (std::int32_t i = start; i < closedCount; ++i) {
        const market::FrozenCandle& c = snapshot.Candles[i];
        candles.emplace_back(c.OpenTime(), c.Open(), c.High(), c.Low(), c.Close(), c.TickSize());
    }
    std::vector<rangestrategy::EntryPlan> plans;
    if (IsRanges()) {
        plans = autostrategies::RangePlanner::Plan(candles, *settings_.Ranges, tickSize, snapshot.LastPrice);
    } else {
        const indicators::StrongObSettings ob =
            chart.StrongObSettings ? chart.StrongObSettings() : indicators::StrongObSettings{};
        plans = autostrategies::StrongObPlanner::Plan(candles, ob, settings_, tickSize, snapshot.LastPrice);
    }
    for (rangestrategy::EntryPlan& plan : plans) {
        const bool known =
            std::ranges::any_of(queue_, [&](const auto& q) { return q.ZoneKey == plan.ZoneKey; }) ||
            std::ranges::any_of(live_, [&](const Placed& p) { return p.ZoneKey == plan.ZoneKey; });
        if (known) continue;
        // The planner counts from the start of its window, the rest of the class from the start of
        // the chart. With 1000 closed candles the window starts at 600, so index 399 becomes 999.
        plan.ConfirmedIndex += start;
        queue_.push_back(std::move(plan));
    }
}

asio::awaitable<void> StrongObStrategyManager::PlaceQueuedAsync(const chart::ChartSnapshot& snapshot,
                                                                const Orders& orders, std::int32_t newestClosed,
                                                                Instant now, std::uint64_t run) {
    const std::weak_ptr<bool> alive = alive_;
    // Loops over a copy, since drop erases from queue_ and a stop during an await clears it. For
    // the same reason drop looks the plan up by value.
    const std::vector<rangestrategy::EntryPlan> plans = queue_;
    const auto drop = [this](const rangestrategy::EntryPlan& plan) {
        const auto it = std::ranges::find(queue_, plan);
        if (it != queue_.end()) queue_.erase(it);
    };
    for (const rangestrategy::EntryPlan& plan : plans) {
        if (snapshot.LastPrice) {
            const double last = *snapshot.LastPrice;
            // A limit the market has already reached would fill at once instead of waiting for the
            // retrace. A buy at 5000.00 is dropped with the last price at 4999.75 and sent with it
            // at 5000.25.
            if (plan.Side == Side::Buy ? last <= plan.Entry : last >= plan.Entry) {
                drop(plan);
                continue;
            }
        }
        const std::optional<double> funds = funds_ ? funds_() : std::nullopt;
        // With no room left, at most one old entry is withdrawn and the evaluation ends. The plan
        // stays queued and a later tick tries it again.
        if (OrderCapacity::Additional(settings_, funds, LiveCount()) == 0) {
            co_await MakeRoomAsync(orders, now);
            co_return;
        }
        // The guard outlives this send even when the manager is reset or destroyed meanwhile.
        const std::shared_ptr<autostrategies::OrderGuard> guard = guard_;
        autostrategies::OrderGuard::Placement placement =
            guard->TryPlace(settings_, plan.ZoneKey, newestClosed, LiveCount(), now);
        if (placement.Verdict() == GuardVerdict::ZoneAlreadyUsed) {
            drop(plan);
            continue;
        }
        // Any other refusal keeps the plan in the queue for the next tick, until it gets too old.
        if (!placement.Allowed()) co_return;
        panel::TradingPanelModel* panel = panel_;
        const std::string key = settings_.Strategy.value_or(std::string(AutoStrategySettings::StrongObKey));
        panel::StrategyEntryResult result;
        try {
            result = co_await panel->PlaceStrategyEntryAsync(key, plan.Side, brokers::OrderKind::Limit,
                                                             settings_.Contracts, plan.Entry, plan.Stop, plan.Target);
        } catch (...) {
            // The placement must be finished on failure too, before the exception goes on to
            // TickAsync; the plan stays queued.
            placement.Finish();
            throw;
        }
        placement.Finish();
        if (alive.expired()) co_return;
        // Taken once, right after the send, as the branches below need it both for a refused and
        // for a placed entry.
        const bool sameRun = StillRun(alive, run);
        if (!result.OrderId) {
            drop(plan);
            if (log_) log_(DisplayName() + ": no se pudo colocar la entrada (" + result.Error.value_or("sin orden") + ")");
            if (!sameRun) co_return;
            continue;
        }
        // Working despite a refusal in part: counted like any entry, and the refusal is told.
        if (result.Error && log_)
            log_(DisplayName() + ": la entrada quedó colocada solo en parte (" + *result.Error + ")");
        if (!sameRun) {
            // Stopped while this entry was being sent: withdraw it at once.
            co_await panel->CancelStrategyEntryAsync(*result.OrderId);
            co_return;
        }
        drop(plan);
        live_.push_back(Placed{plan.ZoneKey, plan.Side, plan.Entry, newestClosed, now, *result.OrderId});
        if (log_)
            log_(DisplayName() + ": " + SideWord(plan.Side) + " limit @ " + Price(plan.Entry) + " · stop " +
                 Price(plan.Stop) + " · objetivo " + Price(plan.Target));
        Changed();
    }
}

// Withdraws the entry placed at the oldest candle, then pauses for 3 seconds, so that fast ticks
// do not cancel one entry after another before the freed room shows.
asio::awaitable<void> StrongObStrategyManager::MakeRoomAsync(const Orders& orders, Instant now) {
    if (now < roomBlockedUntil_ || live_.empty()) co_return;
    const std::weak_ptr<bool> alive = alive_;
    const Placed* oldest = autostrategies::OrderCapacity::Oldest(live_, [](const Placed& p) { return p.PlacedCandle; });
    // A copy, because the pointer leads into live_, which can change during the await.
    const Placed victim = *oldest;
    if (FindOrder(orders, victim) && panel_) {
        co_await panel_->CancelStrategyEntryAsync(victim.OrderId);
        if (alive.expired()) co_return;
    }
    const auto it = std::ranges::find(live_, victim);
    if (it != live_.end()) live_.erase(it);
    guard_->NoteCancel(settings_, now);
    roomBlockedUntil_ = now + RoomPause;
    if (log_)
        log_(DisplayName() + ": sin sitio para otra orden, cancelada la más antigua (" + SideWord(victim.Side) +
             " @ " + Price(victim.Entry) + ")");
    Changed();
}

asio::awaitable<void> StrongObStrategyManager::ExpireOldAsync(const Orders& orders, std::int32_t newestClosed,
                                                              Instant now) {
    // Expired entries are gathered first, as erasing from live_ while looping over it would break
    // the iteration. With a limit of 10 candles, an entry placed at candle 100 is withdrawn once
    // candle 110 has closed.
    const std::weak_ptr<bool> alive = alive_;
    std::vector<Placed> expired;
    for (const Placed& p : live_)
        if (newestClosed - p.PlacedCandle >= settings_.MaxIdleCandles) expired.push_back(p);
    for (const Placed& p : expired) {
        if (FindOrder(orders, p) && panel_) {
            co_await panel_->CancelStrategyEntryAsync(p.OrderId);
            if (alive.expired()) co_return;
        }
        const auto it = std::ranges::find(live_, p);
        if (it != live_.end()) live_.erase(it);
        guard_->NoteCancel(settings_, now);
    }
}

// Works on a fresh order list and on copies of live_ and the panel pointer, since both members may
// change during the cancels. Entries no longer among the working orders need no cancel and are
// just forgotten.
asio::awaitable<void> StrongObStrategyManager::CancelAllPendingAsync() {
    const std::weak_ptr<bool> alive = alive_;
    const Orders orders = WorkingOrders();
    panel::TradingPanelModel* panel = panel_;
    const std::vector<Placed> placed = live_;
    for (const Placed& p : placed) {
        if (panel && FindOrder(orders, p)) {
            co_await panel->CancelStrategyEntryAsync(p.OrderId);
            if (alive.expired()) co_return;
        }
    }
    live_.clear();
    guard_->NoteCancel(settings_, Now());
    Changed();
}

// A new entry may not be in the order snapshot yet, so a missing order counts as finished only
// after more than 10 seconds.
void StrongObStrategyManager::PruneFinished(const Orders& orders, Instant now) {
    std::erase_if(live_, [&](const Placed& p) { return now - p.PlacedAt > PruneGrace && !FindOrder(orders, p); });
}

// The id alone is not enough: the key must match too, and external orders and protective exits are
// never taken for an entry. The pointer leads into the given list and is valid only as long as
// that list.
const Order* StrongObStrategyManager::FindOrder(const Orders& orders, const Placed& placed) const {
    for (const Order& order : orders) {
        if (order.OrderId == placed.OrderId && order.StrategyKey == settings_.Strategy && !order.External &&
            !order.IsProtective)
            return &order;
    }
    return nullptr;
}

}  // namespace vc::core::strategies
