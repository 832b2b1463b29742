/*
 * Runs the simulated hedge over the chart panels' closed candles and, when real orders are on,
 * turns its new signals into orders on the route. Tick drives it: housekeeping on orders and books
 * comes first, then a recalculation if bars or settings changed, then the announcement of signals,
 * which starts a trading round. Rounds and the manual close share sendGate_, so one finishes
 * before the other reads the book. Fills come back through OnExecution into one of two books, real
 * or simulator, and those books decide what an exit has to buy back.
 */
#include "Core/Strategies/HedgeStrategyManager.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <fmt/format.h>

#include "Core/Brokers/Order.h"
#include "Core/Chart/ChartSnapshot.h"
#include "Core/Common/AppLog.h"
#include "Core/Common/NumberFormat.h"
#include "Core/Gamma/GammaSnapshots.h"
#include "Core/Hedge/HedgeBars.h"
#include "Core/Hedge/HedgeOrders.h"
#include "Core/Hedge/HedgeSimulator.h"
#include "Core/Market/Timeframes.h"
#include "Core/Panel/TradingPanelModel.h"

namespace vc::core::strategies {

namespace asio = boost::asio;
using hedge::HedgeBar;
using hedge::HedgeOrderPlan;
using hedge::HedgeSettings;

namespace {

std::string HedgeFormat(double value) { return common::FormatNumber(value, "0.00"); }

// Where the session's fills are held; none while it names no account or contract.
std::optional<hedge::HedgePlace> PlaceOf(const HedgeRouteState& state) {
    if (state.Account.empty() || state.Contract.empty()) return std::nullopt;
    return hedge::HedgePlace{state.Account, state.Contract};
}

// An instrument whose trade instrument cannot be obtained stands for itself, so one odd panel does
// not abort Tick.
std::string TradeSymbolOf(const market::Instrument& instrument) {
    try {
        return instrument.TradeInstrument().Symbol;
    } catch (const std::exception&) {
        return instrument.Symbol;
    }
}

// The point value of the contract traded, not of the one charted, with the same fallback as
// TradeSymbolOf.
double TradePointValueOf(const market::Instrument& instrument) {
    try {
        return instrument.TradeInstrument().PointValue;
    } catch (const std::exception&) {
        return instrument.PointValue;
    }
}

// Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
// null; StartRound tests it first.
std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "error desconocido";
    }
}

}  // namespace

HedgeStrategyManager::HedgeStrategyManager(hedge::HedgeSettingsStore settingsStore, PanelsFunction panels,
                                           NotifyFunction notify, std::shared_ptr<HedgeRoute> route,
                                           std::unique_ptr<hedge::HedgeRealStateStore> realStore, Services services)
    : settingsStore_(std::move(settingsStore)),
      panels_(std::move(panels)),
      notify_(std::move(notify)),
      route_(std::move(route)),
      realStore_(std::move(realStore)),
      services_(std::move(services)) {
    settings_ = settingsStore_.Load();
    if (!settingsStore_.Warning().empty()) Notify(settingsStore_.Warning());
    hedge::HedgeRealState state;
    if (realStore_) {
        state = realStore_->Load();
        if (!realStore_->Warning().empty()) Notify(realStore_->Warning());
    }
    // The saved book is restored before the execution signal is connected, so that a fill is
    // applied on top of the saved contracts. Without a store the book starts from a default state.
    realBook_ = hedge::HedgeRealBook::Restore(state);
    if (route_) {
        executions_ = route_->TradingPanel().ExecutionReported.connect(
            [this](const brokers::ExecutionReport& report) { OnExecution(report); });
        routePlace_ = PlaceOf(route_->State());
    }
    // Settled before the notices below, so contracts that have already expired are not announced
    // as still open.
    SettleExpiredContract();
    if (realBook_.OpenContracts() > 0 && realBook_.Place()) {
        Notify("Cobertura real: quedaban " + std::to_string(realBook_.OpenContracts()) +
               " MES en corto abiertos de la sesión anterior. Se cerrarán con la siguiente salida o con "
               "\"Cerrar cobertura real\".");
    } else if (realBook_.OpenContracts() > 0) {
        Notify("Cobertura real: quedaban " + std::to_string(realBook_.OpenContracts()) +
               " MES en corto de la sesión anterior, sin constar en qué cuenta ni contrato: no se recomprarán "
               "solos, usa \"Cerrar cobertura real\".");
    }
}

// Expires the weak pointers of suspended coroutines, which then return without touching this
// object.
HedgeStrategyManager::~HedgeStrategyManager() { alive_.reset(); }

void HedgeStrategyManager::Notify(const std::string& text) const {
    if (notify_) notify_(text);
}

HedgeStrategyManager::Instant HedgeStrategyManager::Now() const {
    return services_.Clock ? services_.Clock() : std::chrono::system_clock::now();
}

hedge::HedgeStats HedgeStrategyManager::Stats() const { return hedge::HedgeStats::Of(hedges_, lastPrice_); }

// Dollars per point times points times contracts: 5 * 8.5 * 2 = 85.
double HedgeStrategyManager::PnlDollars() const { return pointValue_ * Stats().TotalPoints * settings_.Contracts; }

// Chosen anew at each call from the route's present state, so the answer can change across a
// co_await if the panel switches session. Without a route it is the real book.
const hedge::HedgeRealBook& HedgeStrategyManager::ActiveBook() const {
    return route_ && route_->State().IsSimulated ? simulatorBook_ : realBook_;
}

// A live candle is left out because it can still change: 300 candles with a live one count as 299.
std::int32_t HedgeStrategyManager::ClosedCandles(const chart::ChartSnapshot& snapshot) {
    return snapshot.Candles.Count() - (snapshot.Candles.Live() ? 1 : 0);
}

// The four housekeeping calls stand before the early returns below, so they run even when neither
// bars nor price have moved.
void HedgeStrategyManager::Tick() {
    WatchSlowOrders();
    SettleExpiredContract();
    AlignBookWithAccount();
    FollowRoutePlace();
    std::vector<SnapshotPtr> panels = panels_ ? panels_() : std::vector<SnapshotPtr>{};
    // Null snapshots go first, since the loops below dereference each panel.
    std::erase(panels, nullptr);

    std::vector<SnapshotPtr> mesPanels;
    for (const SnapshotPtr& panel : panels)
        if (TradeSymbolOf(panel->Instrument) == HedgeSettings::HedgedSymbol) mesPanels.push_back(panel);
    // The first MES panel supplies price and point value; failing that the first panel of any
    // kind, and with no panels there is no reference.
    const SnapshotPtr reference = !mesPanels.empty() ? mesPanels.front() : panels.empty() ? nullptr : panels.front();

    // A fingerprint of the input: symbol, timeframe and closed candle count of each panel, in
    // order. Updates of a live candle leave it alone, so the simulation is rerun when a candle
    // closes or the panels change, not at each price.
    std::string key;
    for (const SnapshotPtr& panel : panels) {
        if (!key.empty()) key += ';';
        key += panel->Instrument.Symbol;
        key += '|';
        key += panel->Timeframe.Code;
        key += '|';
        key += std::to_string(ClosedCandles(*panel));
    }

    // Takes the last price, else the close of the last closed candle, else 0.
    double price = 0;
    if (reference) {
        const std::int32_t closed = ClosedCandles(*reference);
        if (reference->LastPrice)
            price = *reference->LastPrice;
        else if (closed > 0)
            price = reference->Candles[closed - 1].Close();
    }

    // Same bars and settings: the hedges stand, and a new price matters just for valuing an open
    // one. With none open the price is not even stored.
    if (keyValid_ && keyText_ == key && keySettings_ == settings_) {
        if (price == priceSeen_) return;
        const bool open = std::any_of(hedges_.begin(), hedges_.end(), [](const auto& h) { return h.IsOpen(); });
        if (!open) return;
        priceSeen_ = price;
        lastPrice_ = price;
        Changed();
        return;
    }

    keyText_ = std::move(key);
    keySettings_ = settings_;
    keyValid_ = true;
    priceSeen_ = price;
    lastPrice_ = price;
    // Without a reference the earlier point value is kept.
    if (reference) pointValue_ = TradePointValueOf(reference->Instrument);
    Recalculate(mesPanels);
    if (playing_) AnnounceNewSignals();
    Changed();
}

// Raises Changed when the session's account or contract changes, appears or vanishes, which the
// bar fingerprint in Tick would not notice.
void HedgeStrategyManager::FollowRoutePlace() {
    const std::optional<hedge::HedgePlace> place = route_ ? PlaceOf(route_->State()) : std::nullopt;
    if (place == routePlace_) return;
    routePlace_ = place;
    Changed();
}

// Builds the bars of one timeframe from the panel that yields the longest history. No value means
// an unknown code or no panel fine enough; an empty vector means that a suitable panel exists but
// gave no bars. Recalculate words its problem text by that difference.
std::optional<std::vector<HedgeBar>> HedgeStrategyManager::BarsFor(const std::vector<SnapshotPtr>& panels,
                                                                   std::string_view code) {
    const market::Timeframe* target = market::Timeframes::Find(code);
    if (!target) return std::nullopt;
    std::optional<std::vector<HedgeBar>> best;
    std::vector<HedgeBar> bars;
    for (const SnapshotPtr& panel : panels) {
        const int length = panel->Timeframe.Seconds;
        // Longer candles cannot be split into shorter ones, so such a panel is of no use; an equal
        // length is fine.
        if (length > target->Seconds) continue;
        const std::int32_t closed = ClosedCandles(*panel);
        bars.clear();
        bars.reserve(static_cast<std::size_t>(std::max(closed, 0)));
        for (std::int32_t i = 0; i < closed; ++i) {
            const auto& candle = panel->Candles[i];
            bars.push_back(HedgeBar{candle.OpenTime(), candle.OpenTime() + length, candle.Open(), candle.High(),
                                    candle.Low(), candle.Close()});
        }
        std::vector<HedgeBar> aggregated = hedge::HedgeBars::Aggregate(bars, *target);
        // Strictly greater, so on a tie the earlier panel stays.
        if (!best || aggregated.size() > best->size()) best = std::move(aggregated);
    }
    return best;
}

// Clears the previous result first, so each early return leaves no hedges and a problem text that
// says why. The vectors are reused when two timeframes coincide, which saves aggregating the same
// candles twice.
void HedgeStrategyManager::Recalculate(const std::vector<SnapshotPtr>& mesPanels) {
    hedges_.clear();
    problem_.reset();
    if (mesPanels.empty()) {
        problem_ = "Ningún panel es MES o ES: la cobertura calcula sobre MES o ES. Cambia de gráfico.";
        return;
    }
    // These dereferences require all three timeframes to be set in the settings.
    const std::string& entryCode = *settings_.EntryTimeframe;
    const std::string& exitCode = *settings_.ExitTimeframe;
    const std::string& contextCode = *settings_.ContextTimeframe;

    const std::optional<std::vector<HedgeBar>> entry = BarsFor(mesPanels, entryCode);
    std::optional<std::vector<HedgeBar>> exitOwn;
    if (exitCode != entryCode) exitOwn = BarsFor(mesPanels, exitCode);
    const std::optional<std::vector<HedgeBar>>& exit = exitCode == entryCode ? entry : exitOwn;
    std::optional<std::vector<HedgeBar>> contextOwn;
    if (settings_.ContextFilter && contextCode != entryCode) contextOwn = BarsFor(mesPanels, contextCode);
    // An empty vector that is present, unlike an absent one: a switched-off filter must not be
    // reported below as a missing timeframe.
    const std::optional<std::vector<HedgeBar>> noContext = std::vector<HedgeBar>{};
    const std::optional<std::vector<HedgeBar>>& context =
        !settings_.ContextFilter ? noContext : contextCode == entryCode ? entry : contextOwn;

    // Entry, then exit, then context: the first one that no panel can build is named.
    const std::string* missing = !entry ? &entryCode : !exit ? &exitCode : !context ? &contextCode : nullptr;
    if (missing) {
        problem_ = "Ningún panel puede reconstruir " + *missing + ": necesita un panel de " + *missing + " o menor.";
        return;
    }

    hedges_ = hedge::HedgeSimulator::Run(*entry, *exit, *context, settings_);

    // Two swing lengths are the least history expected: a SwingLength of 50 asks for 100 bars.
    // Falling short sets a problem text but keeps whatever the simulator returned.
    const std::size_t needed = 2 * static_cast<std::size_t>(settings_.SwingLength);
    if (entry->size() < needed) {
        problem_ = "Solo hay " + std::to_string(entry->size()) + " velas de " + entryCode +
                   " cargadas: sube el histórico del panel de " + entryCode +
                   " (o menor) para que detecte la estructura.";
    } else if (settings_.ContextFilter && context->size() < needed) {
        problem_ = "Solo hay " + std::to_string(context->size()) + " velas de " + contextCode +
                   " cargadas: el filtro de contexto necesita más histórico en un panel de " + contextCode +
                   " (o menor).";
    }
}

// Each recalculation rebuilds hedges_ from scratch, so the two sets of bar times remember what was
// already told. All new signals of one pass go into a single round, where they can be sorted
// together.
void HedgeStrategyManager::AnnounceNewSignals() {
    std::vector<Signal> signals;
    for (const hedge::SimulatedHedge& h : hedges_) {
        // insert reports true just for a time not seen before, which makes each entry and exit
        // count once however often the hedge is recalculated.
        if (announcedEntries_.insert(h.EntryTime).second) {
            signals.push_back({h.EntryTime, true, reconfiguring_});
            Notify("Cobertura simulada: abre corto de " + std::to_string(settings_.Contracts) + " MES en " +
                   HedgeFormat(h.EntryPrice) + " (BOS bajista en " + *settings_.EntryTimeframe + ")");
        }
        if (h.ExitTime && announcedExits_.insert(*h.ExitTime).second) {
            signals.push_back({*h.ExitTime, false, reconfiguring_});
            // The hedge is a short, so it gains when price falls: entry 5000 and exit 4990 give 10
            // points, exit 5010 gives -10.
            Notify("Cobertura simulada: cierra el corto en " + HedgeFormat(h.ExitPrice.value_or(0)) +
                   " (BOS interno alcista en " + *settings_.ExitTimeframe + ") · " +
                   HedgeFormat(h.EntryPrice - h.ExitPrice.value_or(0)) + " puntos");
        }
    }
    if (realOrders_ && !signals.empty()) StartRound(std::move(signals));
}

void HedgeStrategyManager::StartRound(std::vector<Signal> signals) {
    // The completion handler may run after this object is gone: it logs in any case, but calls
    // Notify only while alive_ still exists.
    asio::co_spawn(services_.Ui, TradeSignalsAsync(std::move(signals)),
                   [this, alive = std::weak_ptr<bool>(alive_)](std::exception_ptr error) {
                       if (!error) return;
                       const std::string text = ErrorText(error);
                       common::AppLog::Error("Cobertura real: la ronda de señales terminó con un error", error);
                       if (!alive.expired()) Notify("Cobertura real: error al tratar las señales: " + text);
                   });
}

// Starts announcing from now on. Tick runs while playing_ is still false, so the hedges are
// brought up to date silently, and those found are then marked as announced. Setting playing_
// earlier would report, and with real orders on could trade, the whole history.
void HedgeStrategyManager::Play() {
    if (playing_) return;
    Tick();
    announcedEntries_.clear();
    announcedExits_.clear();
    for (const hedge::SimulatedHedge& h : hedges_) {
        announcedEntries_.insert(h.EntryTime);
        if (h.ExitTime) announcedExits_.insert(*h.ExitTime);
    }
    playing_ = true;
    Notify("Cobertura en simulación en marcha: avisará de cada apertura y cierre (" + *settings_.EntryTimeframe +
           " entrada, " + *settings_.ExitTimeframe + " salida)");
    Changed();
}

void HedgeStrategyManager::Stop() {
    if (!playing_) return;
    playing_ = false;
    // With announcements off no exit signal would reach the route, so real orders cannot stay on
    // by themselves.
    DisableRealOrders();
    Notify("Cobertura en simulación parada: no avisará de nuevas señales");
    Changed();
}

// The normalized settings take effect even if saving fails; the user is then told that they were
// not stored.
void HedgeStrategyManager::Configure(const HedgeSettings& settings) {
    settings_ = settings.Normalized();
    try {
        settingsStore_.Save(settings_);
    } catch (const std::exception& failure) {
        common::AppLog::Error("No se pudieron guardar los ajustes de la cobertura", std::current_exception());
        Notify(std::string("Cobertura: no se guardaron los ajustes: ") + failure.what());
    }
    // Forgetting the fingerprint forces a full recalculation in the Tick below, even if the new
    // settings equal the old ones.
    keyValid_ = false;
    keyText_.clear();
    keySettings_.reset();
    // Tick runs to its end without suspending, so the flag marks just the signals born of this
    // change. Each signal carries its own copy, since the round may still be running after the
    // flag is cleared.
    reconfiguring_ = true;
    Tick();
    reconfiguring_ = false;
    Changed();
}

// Returns the reason for refusing, or nothing once enabled. Hedges already announced are not
// traded in retrospect, because AnnounceNewSignals passes on new times alone.
std::optional<std::string> HedgeStrategyManager::EnableRealOrders() {
    if (!route_) return "no hay ruta de órdenes en esta ventana";
    if (!playing_) return "pon la cobertura en Play antes de activar las órdenes reales";
    const HedgeRouteState state = route_->State();
    if (!state.CanSend) return state.Problem.value_or("");
    realOrders_ = true;
    Notify("Cobertura REAL activada en " + state.Account + (state.IsSimulated ? " (simulador)" : "") +
           ": abrirá " + std::to_string(settings_.Contracts) + " MES en corto y recomprará con cada salida");
    Changed();
    return std::nullopt;
}

void HedgeStrategyManager::DisableRealOrders() {
    if (!realOrders_) return;
    realOrders_ = false;
    // Nothing is bought back here: the count goes into the notice so the user knows what remains
    // to be closed by hand.
    const std::int32_t open = ActiveBook().OpenContracts();
    if (open <= 0)
        Notify("Cobertura real desactivada: no enviará más órdenes");
    else
        Notify("Cobertura real desactivada: hay " + std::to_string(open) +
               " MES en corto abiertos que ya no se cerrarán solos. Usa \"Cerrar cobertura real\" o ciérralos a "
               "mano.");
    Changed();
}

// Sends the orders of one batch of signals. The signals come by value because the coroutine
// outlives the call that started it. After each wait alive is tested before any member is used,
// and a signal that cannot be sent is reported and skipped so that the next one still gets its
// turn.
asio::awaitable<void> HedgeStrategyManager::TradeSignalsAsync(std::vector<Signal> signals) {
    const std::weak_ptr<bool> alive = alive_;
    common::AsyncLock::Guard gate = co_await sendGate_.LockAsync();
    if (alive.expired() || !route_) co_return;
    // Oldest first, and at the same time exits before entries, so a short is bought back before
    // the next one is opened.
    std::stable_sort(signals.begin(), signals.end(), [](const Signal& a, const Signal& b) {
        if (a.Time != b.Time) return a.Time < b.Time;
        return !a.IsEntry && b.IsEntry;
    });
    for (const Signal& signal : signals) {
        // Read again for each signal: the previous one may have waited on the broker, and the
        // session, quote or permission may have changed since.
        const HedgeRouteState state = route_->State();
        const std::string what = signal.IsEntry ? "apertura" : "cierre";
        if (!state.CanSend) {
            Notify("Cobertura real: no se envía el " + what + " (" + state.Problem.value_or("") + ")");
            continue;
        }
        const auto now = std::chrono::floor<std::chrono::seconds>(Now()).time_since_epoch().count();
        const double age = std::abs(static_cast<double>(now) - signal.Time);
        // Outside the simulator the age limit applies to all signals. On the simulator it applies
        // after a change of settings alone, so a replay over old bars can still trade.
        if (!state.IsSimulated) {
            if (age > static_cast<double>(MaxSignalAge.count())) {
                Notify("Cobertura real: la señal de " + what + " es antigua (de hace más de " +
                       std::to_string(MaxSignalAge.count() / 60) + " min): no se envía");
                continue;
            }
        } else if (signal.FromReconfigure) {
            // New settings can turn old bars into signals: on the simulator only those of the last
            // bar of their timeframe are traded.
            const std::string& code = signal.IsEntry ? *settings_.EntryTimeframe : *settings_.ExitTimeframe;
            const market::Timeframe* timeframe = market::Timeframes::Find(code);
            // With a timeframe of 300 seconds, a signal 300 seconds old is still traded and one of
            // 301 is not.
            if (timeframe && age > static_cast<double>(timeframe->Seconds)) {
                Notify("Cobertura real: la señal de " + what + " es antigua (de hace más de una vela de " + code +
                       "): no se envía");
                continue;
            }
        }
        std::optional<std::string> refusal;
        std::optional<HedgeOrderPlan> plan;
        if (signal.IsEntry) {
            plan = hedge::HedgeOrders::ForEntry(ActiveBook().OpenContracts(), settings_, state.MaxQuantity, state.Bid,
                                                state.TickSize, refusal);
        } else {
            // Working hedge orders are cancelled before the exit is planned; an entry left working
            // could fill after the buy-back and open a short again.
            const std::int32_t cancelled = co_await route_->CancelWorkingAsync();
            if (alive.expired()) co_return;
            if (cancelled > 0)
                Notify("Cobertura real: cancelada la orden de entrada sin ejecutar (" + std::to_string(cancelled) +
                       ")");
            // Tested after the cancellation, so a refusal still leaves no entry order working. The
            // manual close skips this test, which is why the refusal text points to it.
            refusal = UnknownPlaceRefusal();
            if (!refusal) plan = ExitPlan(state, refusal);
        }
        if (!plan) {
            Notify("Cobertura real: no se envía el " + what + " (" + refusal.value_or("") + ")");
            continue;
        }
        const std::optional<std::string> error = co_await SendAsync(*plan, what);
        if (alive.expired()) co_return;
        if (error) Notify("Cobertura real: el " + what + " no salió: " + *error);
    }
}

// Plans the buy-back for both the exit signal and the manual close. Without a plan, the reason is
// left in refusal.
std::optional<HedgeOrderPlan> HedgeStrategyManager::ExitPlan(const HedgeRouteState& state,
                                                              std::optional<std::string>& refusal) {
    // The account's short as it is now (a fill may have come while working orders were cancelled):
    // the exit buys back no more than it, so a short closed by hand does not turn into a long.
    const std::int32_t net = route_->State().NetPosition;
    // A net position of -3 is a short of 3; a flat or long account gives 0.
    const std::int32_t accountShort = net < 0 ? -net : 0;
    const std::int32_t open = ActiveBook().OpenContracts();
    refusal = BuyBackRefusal(state);
    if (refusal) return std::nullopt;
    std::optional<HedgeOrderPlan> plan = hedge::HedgeOrders::ForExit(open, settings_, state.MaxQuantity, state.Ask,
                                                                     state.TickSize, refusal, accountShort);
    // With 3 contracts in the book and a net position of -2, a plan for 2 is explained to the user
    // as a partial buy-back.
    if (plan && plan->Contracts < open)
        Notify("Cobertura real: la cuenta tiene " + std::to_string(accountShort) + " MES en corto y la cobertura cuenta " +
               std::to_string(open) + ": se recompran " + std::to_string(plan->Contracts));
    return plan;
}

// Covers contracts whose account and contract month were not recorded: an automatic exit cannot
// tell whether this session holds them.
std::optional<std::string> HedgeStrategyManager::UnknownPlaceRefusal() const {
    const std::int32_t open = ActiveBook().OpenContracts();
    if (open <= 0 || ActiveBook().Place()) return std::nullopt;
    return "no consta en qué cuenta ni contrato están los " + std::to_string(open) +
           " MES de la cobertura: no se recompran solos, usa \"Cerrar cobertura real\"";
}

std::optional<std::string> HedgeStrategyManager::BuyBackRefusal(const HedgeRouteState& state) const {
    // Bought in another account or contract, it would close nothing of the hedge.
    const std::int32_t open = ActiveBook().OpenContracts();
    const std::optional<hedge::HedgePlace>& place = ActiveBook().Place();
    // No objection when nothing is open, when the place is not known on either side, or when both
    // places agree. The unknown place of the book is UnknownPlaceRefusal's concern.
    if (open <= 0 || !place || state.Account.empty() || place->Is(state.Account, state.Contract)) return std::nullopt;
    return "los " + std::to_string(open) + " MES de la cobertura están en " + place->Text() + " y esta sesión opera " +
           state.Account + " · " + state.Contract + ": ciérralos allí";
}

// Sends one order and returns the error text instead of throwing, so a round can go on to its next
// signal. An empty result means the order was sent, or that the manager no longer exists, hence
// the callers' own test of alive. Callers hold sendGate_.
asio::awaitable<std::optional<std::string>> HedgeStrategyManager::SendAsync(HedgeOrderPlan plan, std::string what) {
    const std::weak_ptr<bool> alive = alive_;
    brokers::Order order;
    std::optional<std::string> error;
    try {
        order = co_await route_->SendAsync(plan);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    // Returned before the test of alive because it touches no member.
    if (error) co_return error;
    if (alive.expired()) co_return std::nullopt;
    // The wait for a fill is measured from the moment the broker accepted the order.
    pendingSince_ = Now();
    slowWarned_ = false;
    Notify("Cobertura real: enviada la orden de " + what + ": " +
           (plan.Side == brokers::Side::Buy ? "Buy" : "Sell") + " " + std::to_string(plan.Contracts) +
           " MES limit " + HedgeFormat(order.Price) + " (#" + std::to_string(order.OrderId) + ")");
    co_return std::nullopt;
}

// Closes the hedge at the user's request, whether or not real orders are enabled. It waits for the
// same gate as the signal rounds, so it cannot plan from a book that a round is still acting on.
asio::awaitable<std::optional<std::string>> HedgeStrategyManager::CloseRealAsync() {
    if (!route_) co_return std::string("no hay ruta de órdenes");
    const std::weak_ptr<bool> alive = alive_;
    common::AsyncLock::Guard gate = co_await sendGate_.LockAsync();
    if (alive.expired()) co_return std::nullopt;
    const HedgeRouteState state = route_->State();
    if (!state.CanSend) co_return state.Problem.value_or("");
    const std::int32_t cancelled = co_await route_->CancelWorkingAsync();
    if (alive.expired()) co_return std::nullopt;
    std::optional<std::string> refusal;
    // Read after the cancellation, so a fill that arrived during that wait is included.
    const std::int32_t open = ActiveBook().OpenContracts();
    const std::optional<HedgeOrderPlan> plan = ExitPlan(state, refusal);
    if (!plan) {
        // Success only when nothing is left short: cancelling an order does not close a position.
        if (cancelled >= 1 && open <= 0) co_return std::nullopt;
        co_return refusal;
    }
    co_return co_await SendAsync(*plan, "cierre manual");
}

// Books a fill and tells the user the new total. When Apply returns false nothing has changed, so
// the file, the notice and the timers are left alone.
void HedgeStrategyManager::OnExecution(const brokers::ExecutionReport& report) {
    // The book of the session that filled: the panel reports only its current session's fills. A
    // simulated session numbers its executions afresh, so there they are told apart by session.
    const std::shared_ptr<brokers::ITradingSession> session = route_ ? route_->TradingPanel().Session() : nullptr;
    const bool simulated = session && session->IsSimulated();
    hedge::HedgeRealBook& book = simulated ? simulatorBook_ : realBook_;
    brokers::ExecutionReport booked = report;
    // The session's serial makes the id distinct: execution "1" of session 4 is booked as "4:1"
    // and does not collide with "1" of session 5.
    if (simulated) booked.ExecId = std::to_string(session->Serial()) + ":" + report.ExecId;
    if (!book.Apply(booked, session ? PlaceOf(route_->State()) : std::nullopt)) return;
    bookNote_.reset();
    // The simulator's book lives in memory alone; saving it would mix simulated contracts into the
    // real state.
    if (&book == &realBook_) SaveRealBook();
    Notify(std::string("Cobertura real: ejecutado ") + (report.Side == brokers::Side::Sell ? "vendidas" : "compradas") +
           " " + std::to_string(report.Quantity) + " MES a " + HedgeFormat(report.Price) +
           " · cobertura abierta: " + std::to_string(book.OpenContracts()) + " MES");
    // A fill restarts the slow-order watch: if part of the order is still working, WatchSlowOrders
    // begins a new count at the next Tick.
    pendingSince_.reset();
    slowWarned_ = false;
    Changed();
}

// A failed write is logged and announced but not thrown, so the fill stays booked in memory.
void HedgeStrategyManager::SaveRealBook() {
    if (!realStore_) return;
    try {
        realStore_->Save(realBook_.State());
    } catch (const std::exception& failure) {
        common::AppLog::Error("No se pudo guardar el estado de la cobertura real", std::current_exception());
        Notify(std::string("Cobertura real: no se guardó el estado: ") + failure.what());
    }
}

// Lowers the book when the account holds a smaller short than the hedge counts, as happens when
// contracts are bought back elsewhere. The shortfall must last for BookAlignAfter in the same
// session, so a passing gap between the reported position and the booked fills changes nothing.
void HedgeStrategyManager::AlignBookWithAccount() {
    const std::shared_ptr<brokers::ITradingSession> session = route_ ? route_->TradingPanel().Session() : nullptr;
    const HedgeRouteState state = session ? route_->State() : HedgeRouteState{};
    hedge::HedgeRealBook& book = state.IsSimulated ? simulatorBook_ : realBook_;
    // An account net long MES may hold the hedge's short inside it: the book is left as it is. So
    // is a book held in another account or contract month, or in one it does not know.
    const std::int64_t accountShort = -std::int64_t{state.NetPosition};
    const std::optional<hedge::HedgePlace>& place = book.Place();
    // Without a session the default state has NetPositionKnown false, so the test ends here and
    // neither route_ nor session is dereferenced while null. Working hedge orders also hold the
    // correction back, since their fills would move both counts.
    if (!state.NetPositionKnown || accountShort < 0 || book.OpenContracts() <= accountShort ||
        !place || !place->Is(state.Account, state.Contract) || !route_->WorkingOrders().empty()) {
        shortfallSince_.reset();
        return;
    }
    // Starts the clock at the first sight of a shortfall, or afresh when the session is another
    // one.
    if (!shortfallSince_ || shortfallSession_ != session->Serial()) {
        shortfallSince_ = Now();
        shortfallSession_ = session->Serial();
        return;
    }
    if (Now() - *shortfallSince_ < BookAlignAfter) return;
    shortfallSince_.reset();
    const std::int32_t counted = book.OpenContracts();
    // With 3 in the book and a net position of -1, the book goes down to 1. The cast loses
    // nothing: the value is at least 0 and below the 32-bit count.
    book.LimitTo(static_cast<std::int32_t>(accountShort));
    if (&book == &realBook_) SaveRealBook();
    const std::string text = "Cobertura real: la cuenta " + state.Account + (state.IsSimulated ? " (simulador)" : "") +
                             " tiene " + std::to_string(accountShort) + " MES en corto y la cobertura contaba " +
                             std::to_string(counted) + ": se cerraron fuera de la cobertura y ahora cuenta " +
                             std::to_string(accountShort);
    common::AppLog::Warning(text);
    bookNote_ = text;
    Notify(text);
    Changed();
}

// Empties the real book once its contract has expired. With the count at 0 the next call returns
// at the first test, so the notice is given once. Contracts without a recorded place stay, as
// there is no expiry to look up.
void HedgeStrategyManager::SettleExpiredContract() {
    const std::int32_t counted = realBook_.OpenContracts();
    if (counted <= 0 || !realBook_.Place()) return;
    // A copy, because the notice still needs account and contract after LimitTo has changed the
    // book.
    const hedge::HedgePlace place = *realBook_.Place();
    const auto now = std::chrono::floor<std::chrono::seconds>(Now());
    const std::optional<std::chrono::year_month_day> expiry =
        place.ExpiryDay(std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(now)});
    // Compared with an exact UTC instant rather than by calendar day, so the contracts remain in
    // the book until that moment on the expiry day.
    if (!expiry || now < gamma::GammaSnapshots::FutureExpiryUtc(*expiry)) return;
    realBook_.LimitTo(0);
    SaveRealBook();
    const std::string text =
        "Cobertura real: el contrato " + place.Contract + " venció el " +
        fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(expiry->day()), static_cast<unsigned>(expiry->month()),
                    static_cast<int>(expiry->year())) +
        ": los " + std::to_string(counted) + " MES en corto de " + place.Account +
        " se liquidaron al vencimiento y la cobertura real queda a 0";
    common::AppLog::Warning(text);
    bookNote_ = text;
    Notify(text);
    Changed();
}

// Warns once when a hedge order has been working for SlowOrderAfter without a fill. It sends and
// cancels nothing; with no working order left, timer and warning are reset for the next one.
void HedgeStrategyManager::WatchSlowOrders() {
    if (!route_ || !realOrders_) return;
    if (route_->WorkingOrders().empty()) {
        pendingSince_.reset();
        slowWarned_ = false;
        return;
    }
    // Covers a working order with no start time, for example the rest of a partly filled one, by
    // counting from now.
    if (!pendingSince_) pendingSince_ = Now();
    if (slowWarned_) return;
    if (Now() - *pendingSince_ >= SlowOrderAfter) {
        slowWarned_ = true;
        Notify("Cobertura real: la orden lleva más de 20 segundos sin ejecutarse. Muévela o cancélala desde el "
               "panel de operativa; no se reenvía sola.");
    }
}

}  // namespace vc::core::strategies
